// A host may restore state and change programs on a thread of its own while
// the editor and the 50 ms timer read the preset identity, the undo stacks and
// the load snapshot, and the audio thread plays. Run under ThreadSanitizer as
// well (its filter takes every "Concurrency" suite).

#include "support/ProcessorAccess.h"
#include "support/ProcessorInternals.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <thread>

TEST (ConcurrencyState, HostStateCallsAgainstTheEditorTimerAndAudio)
{
    vorntest::Rig rig (48000.0, 256);
    auto& proc = rig.proc;

    std::vector<juce::MemoryBlock> chunks;
    for (int row : { 0, 26, 5, 152 })
    {
        VornSynthProcessor source;
        vorntest::loadProgram (source, row);
        chunks.emplace_back();
        source.getStateInformation (chunks.back());
    }

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            buffer.clear();
            proc.processBlock (buffer, midi);
            ++blocks;
        }
    });

    std::thread host ([&] {
        for (int i = 0; i < 24; ++i)
        {
            const auto& chunk = chunks[(size_t) i % chunks.size()];
            proc.setStateInformation (chunk.getData(), (int) chunk.getSize());
            vorntest::internals (proc).setCurrentProgramAt (i % 40, vorntest::internals (proc).restoreTimeMs() + 5000);
            juce::MemoryBlock saved;
            proc.getStateInformation (saved);
        }
    });

    // The message thread: what the editor and the timer read, and its own loads.
    int reads = 0;
    for (int i = 0; i < 24; ++i)
    {
        const auto identity = proc.presetIdentity();
        reads += identity.name.isNotEmpty() ? 1 : 0;
        reads += proc.undoLabel().length() >= 0 ? 1 : 0;
        proc.getCurrentProgram();
        vorntest::loadProgram (proc, i % 7);
        vorntest::internals (proc).checkLoadedStateAt (juce::Time::getMillisecondCounter() + 10000);
        if (i % 5 == 0)
            proc.undoLastLoad();
        proc.generatePattern (i % 2 == 0, 1234u + (juce::uint32) i);
        proc.undoPatternChange();
    }

    host.join();
    stop.store (true);
    audio.join();
    EXPECT_EQ (reads, 48);
    EXPECT_GT (blocks.load(), 0);
    EXPECT_LE (proc.undoDepth(), vornstate::PresetRecord::kMaxUndoSteps);
}
