/*
 * Checks the values an audio thread publishes for readers elsewhere: a peak meter that empties
 * when taken, a ring of scope columns, and the object that holds them with counters and tempo. The
 * first two tests run on one thread and expect exact results. The last sets a writer thread
 * against a polling reader, so it can check only bounds while both run and exact values after the
 * join.
 */
#include "processor/core/PublishedValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

TEST (PublishedValues, AMeterHoldsItsPeakUntilTakenThenStartsFromZero)
{
    vorn::MaxHold meter;
    for (float x : { 0.2f, 0.7f, 0.4f })
        meter.raise (x);
    EXPECT_EQ (meter.take(), 0.7f);
    EXPECT_EQ (meter.take(), 0.0f) << "taken twice in a row: nothing raised in between";

    // Were the peak not reset by take, this 0.1 would stay hidden behind the earlier 0.7.
    meter.raise (0.1f);
    EXPECT_EQ (meter.take(), 0.1f) << "a lower peak after a take shows";
}

TEST (PublishedValues, ThePumpScopeWrapsAfterTwoHundredFiftySixColumns)
{
    vorn::PumpScope scope;
    constexpr int n = vorn::PumpScope::kColumns;
    // Each column's side-chain value is its own number, so a slot tells which push filled it:
    // pushes n and n + 1 land in slots 0 and 1, and slot 2 still holds push 2.
    for (int c = 0; c < n + 2; ++c)
        scope.pushColumn (1.0f - (float) c / 1000.0f, (float) c);

    EXPECT_EQ (scope.writeIndex(), 2) << "the slot written next";
    EXPECT_EQ (scope.sideChainPeak (0), (float) n) << "the newest two overwrote the oldest";
    EXPECT_EQ (scope.sideChainPeak (1), (float) (n + 1));
    EXPECT_EQ (scope.sideChainPeak (2), 2.0f) << "the oldest column still shown";
    EXPECT_FLOAT_EQ (scope.gain (1), 1.0f - (float) (n + 1) / 1000.0f);

    scope.clearGains();
    for (int c : { 0, 1, n - 1 })
        EXPECT_EQ (scope.gain (c), 1.0f) << c;
    EXPECT_EQ (scope.writeIndex(), 2) << "clearing the gains keeps the ring's place";
}

// What the editor's timers see while the audio thread publishes: no torn
// value, meters never above what was raised, and the last values once the
// audio thread stops (ThreadSanitizer in scripts/test.sh sees the hand-off).
TEST (PublishedValues, AReaderOnAnotherThreadSeesWholeValues)
{
    vorn::PublishedValues values;
    std::atomic<bool> done { false };
    constexpr int blocks = 20000;

    std::thread audio ([&] {
        for (int b = 1; b <= blocks; ++b)
        {
            values.audioBlockCount.increment();
            values.currentStep.store (b % 16);
            values.hostTempo.exchange (100.0 + b % 7);
            values.modViewValue.store (b % vorn::kNumReadouts, (float) b);
            values.pumpScope.pushColumn (0.5f, (float) (b % 3));
            values.outputPeak.raise ((float) (b % 100) / 100.0f);
        }
        // Set after the last block, so the reader's loop cannot end before everything is
        // published. It may also end without a single pass if the writer finishes first.
        done.store (true);
    });

    float highestTaken = 0.0f;
    int lastCount = 0;
    while (! done.load())
    {
        const int count = values.audioBlockCount();
        // The checks in this loop must not return early, as an ASSERT would: destroying the still
        // joinable thread ends the program.
        EXPECT_GE (count, lastCount) << "the block count never goes back";
        lastCount = count;
        const int step = values.currentStep();
        EXPECT_TRUE (step >= -1 && step < 16) << step; // -1 until the first block
        const double tempo = values.hostTempo();
        // 120 is the tempo before the first exchange; after that the writer gives 100 to 106.
        EXPECT_TRUE (tempo == 120.0 || (tempo >= 100.0 && tempo < 107.0)) << tempo;
        const int w = values.pumpScope.writeIndex();
        EXPECT_TRUE (w >= 0 && w < vorn::PumpScope::kColumns) << w;
        highestTaken = std::max (highestTaken, values.outputPeak.take());
    }
    // The join orders all of the writer's stores before the reads below, which is why exact values
    // can be expected.
    audio.join();

    // The highest peak raised is 99 / 100. Only an upper bound holds, since the reader may miss
    // peaks raised after its last take.
    EXPECT_LE (highestTaken, 0.99f);
    EXPECT_EQ (values.audioBlockCount(), blocks);
    EXPECT_EQ (values.currentStep(), blocks % 16);
    EXPECT_EQ (values.pumpScope.writeIndex(), blocks % vorn::PumpScope::kColumns);
}
