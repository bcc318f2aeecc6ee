// The hand-offs between threads, exercised by real threads: bank writers on
// two threads (as the editor and a host's state thread would be) against an
// audio thread that try-locks its copy once per block. Run under
// ThreadSanitizer as well (scripts/test.sh builds that variant).

#include "presets/FactoryPatches.h"
#include "support/ProcessorInternals.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Every step of a written pattern carries the same stamp, so a torn copy shows.
vorn::SeqPattern stamped (int stamp)
{
    vorn::SeqPattern p;
    for (auto& s : p.steps)
    {
        s.note = stamp % 13;
        s.mod = stamp % 101 - 50;
        s.oct = stamp % 3;
    }
    p.len = 1 + stamp % 16;
    return p;
}

bool consistent (const vorn::SeqPattern& p)
{
    for (const auto& s : p.steps)
        if (s.note != p.steps[0].note || s.mod != p.steps[0].mod || s.oct != p.steps[0].oct)
            return false;
    return true;
}

} // namespace

TEST (Concurrency, BankWritersNeverTearTheAudioCopy)
{
    vorntest::Rig rig (48000.0, 256);
    vorntest::loadPatch (rig.proc, vorn::initPatch());
    rig.proc.setPattern (0, stamped (0));
    for (int k = 1; k < 32; ++k)
        rig.proc.setPattern (k, stamped (k));

    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 }, blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            rig.proc.processBlock (buffer, midi);
            ++blocks;
            const auto* copy = vorntest::internals (rig.proc).audioPatterns();
            for (int k = 0; k < vornstate::PatternBank::kNumPatterns; ++k)
                if (! consistent (copy[k]))
                    ++torn;
        }
    });

    // The "message thread": patterns, the edit pattern shown in the parameters.
    std::thread editor ([&] {
        for (int i = 0; i < 400; ++i)
        {
            rig.proc.setPattern (i % 32, stamped (1000 + i));
            if (i % 7 == 0)
                vorntest::internals (rig.proc).showInParams (i % 32, true);
        }
    });

    // The "host state thread": whole-bank writes.
    std::thread host ([&] {
        for (int i = 0; i < 200; ++i)
            rig.proc.patternBank().write ([&] (vornstate::Bank& bank) {
                for (int k = 0; k < 32; ++k)
                    bank.patterns[k] = stamped (5000 + i * 32 + k);
                bank.chainLength = i % 17;
            });
    });

    editor.join();
    host.join();
    while (blocks.load() < 50)
        std::this_thread::yield();
    stop.store (true);
    audio.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (vorntest::internals (rig.proc).bulkWriteDepth(), 0);
    EXPECT_FALSE (vorntest::internals (rig.proc).bulkApply());

    // The copy catches up with the last version once the writers are gone.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    rig.proc.processBlock (buffer, midi);
    auto in = vorntest::internals (rig.proc);
    EXPECT_EQ (in.audioBankVersion(), in.bankVersion().load());
}

TEST (Concurrency, AHeldLockCostsTheAudioThreadOnlyFreshness)
{
    vorntest::Rig rig (48000.0, 256);
    rig.block();
    auto in = vorntest::internals (rig.proc);
    const int version = in.audioBankVersion();
    {
        const juce::SpinLock::ScopedLockType hold (in.patternLock());
        in.bankUnlocked().patterns[5] = stamped (77);
        ++in.bankVersion();
        for (int i = 0; i < 3; ++i)
        {
            rig.block(); // must not wait
            EXPECT_EQ (in.audioBankVersion(), version);
        }
    }
    rig.block();
    EXPECT_EQ (in.audioBankVersion(), in.bankVersion().load());
    EXPECT_EQ (in.audioPatterns()[5], stamped (77));
}

TEST (Concurrency, StepEditsSoundInTheNextBlockButNotDuringABulkWrite)
{
    vorntest::Rig rig (48000.0, 256);
    rig.block();
    vorntest::setParam (rig.proc, "s3_note", 9);
    rig.block();
    EXPECT_EQ (vorntest::internals (rig.proc).audioPatterns()[0].steps[2].note, 9) << "heard before the 50 ms save-back";
    EXPECT_EQ (rig.proc.patternBank().copy().patterns[0].steps[2].note, 0);

    {
        vorntest::ProcessorInternals::BulkWrite bulk (rig.proc);
        vorntest::setParam (rig.proc, "s3_note", 4);
        rig.block();
        EXPECT_EQ (vorntest::internals (rig.proc).audioPatterns()[0].steps[2].note, 9) << "half-written steps are not taken";
    }
    rig.block();
    EXPECT_EQ (vorntest::internals (rig.proc).audioPatterns()[0].steps[2].note, 4);
}
