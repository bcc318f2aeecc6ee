// The audio callback must never allocate. A global operator new that counts
// while a flag is set catches any allocation inside processBlock. The flag is
// the calling thread's own: a thread that starts meanwhile (the kick tuner,
// late under load) allocates on its own stack of calls, not in processBlock.

#include "presets/FactoryPatches.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
thread_local bool counting = false;
std::atomic<int> allocations { 0 };
} // namespace

void* operator new (std::size_t size)
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size) { return operator new (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

TEST (NoAllocation, ProcessBlockAllocatesNothing)
{
    vorntest::Rig rig (48000.0, 512);
    auto patch = vorn::twangBassPatch();
    patch.seq_on = 1;
    patch.seq_keys = 2;
    patch.chorus_on = patch.ph_on = patch.dly_on = patch.rev_on = patch.eq_on = patch.comp_on = 1;
    patch.pump_on = 1;
    patch.dist_on = 1;
    patch.dist_mix = 0.5f;
    vorntest::loadPatch (rig.proc, patch);
    rig.head.playing = true;

    // Warm up (first blocks may take the bank copy and settle filters).
    rig.run (0.1);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    counting = true;
    for (int b = 0; b < 200; ++b)
    {
        midi.clear();
        if (b % 10 == 0)
            for (int k = 0; k < 8; ++k)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 5 * k, (juce::uint8) 100), 30 * k);
        if (b % 10 == 5)
            for (int k = 0; k < 8; ++k)
                midi.addEvent (juce::MidiMessage::noteOff (1, 40 + 5 * k), 30 * k);
        for (int c = 0; c < 2; ++c)
            buffer.clear (c, 0, 512);
        buffer.setSample (0, 0, b % 20 == 0 ? 0.9f : 0.0f); // a click into the side chain
        rig.proc.processBlock (buffer, midi);
    }
    counting = false;
    EXPECT_EQ (allocations.load(), 0);
}
