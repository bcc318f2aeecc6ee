// A host may restore state and change programs on a thread of its own while
// the editor and the 50 ms timer read the preset identity, the undo stacks and
// the load snapshot, and the audio thread plays. Run under ThreadSanitizer as
// well (its filter takes every "Concurrency" suite).

#include "support/ProcessorAccess.h"
#include "support/ProcessorInternals.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A host changing programs on its own thread (a VST3 host with the editor
// closed) while the message thread runs the 50 ms timer's pattern step: the
// save-back must never copy the step parameters of the program before over
// the patterns the new one brought.
TEST (ConcurrencyState, AHostProgramChangeKeepsItsPatternAgainstTheTimersSaveBack)
{
    VornSynthProcessor proc;

    // Rows that bring patterns, each first pattern unlike the others, so that
    // one written over by its predecessor shows.
    std::vector<std::pair<int, vorn::SeqPattern>> rows;
    for (int row = 0; row < proc.getNumPrograms() && rows.size() < 4; ++row)
        if (const auto preset = vornpresets::programPreset (row, proc.hostParameters(), false);
            preset && ! preset->patterns.empty()
            && std::none_of (rows.begin(), rows.end(), [&] (const auto& r) { return r.second == preset->patterns[0]; }))
            rows.emplace_back (row, preset->patterns[0]);
    ASSERT_GE (rows.size(), 2u);

    constexpr int kChanges = 3000;
    std::atomic<bool> done { false };
    std::atomic<int> timerSteps { 0 };
    int lostInBank = 0, lostInSteps = 0;

    std::thread host ([&] {
        for (int i = 0; i < kChanges; ++i)
        {
            const auto& [row, pattern] = rows[(size_t) i % rows.size()];
            proc.setCurrentProgram (row);
            // Two whole timer steps later a save-back that began during the change has ended.
            const int seen = timerSteps.load();
            while (timerSteps.load() < seen + 2)
                std::this_thread::yield();
            const auto& bank = proc.patternBank();
            lostInBank += bank.pattern (bank.editPattern()) == pattern ? 0 : 1;
            lostInSteps += vorntest::internals (proc).patternFromParams() == pattern ? 0 : 1;
        }
        done.store (true);
    });

    // The message thread: the timer's pattern step, over and over.
    while (! done.load())
    {
        proc.updatePatterns();
        ++timerSteps;
    }
    host.join();

    EXPECT_EQ (lostInBank, 0) << "of " << kChanges << " program changes";
    EXPECT_EQ (lostInSteps, 0) << "of " << kChanges << " program changes";
}
