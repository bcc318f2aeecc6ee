#include "presets/FactoryPatches.h"
#include "processor/core/OfflineRender.h"
#include "sequencer/SeqText.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

vorn::OfflineRenderJob jobOf (std::vector<vorn::SeqPattern> patterns, double tempo = 120.0, double rate = 44100.0)
{
    vorn::OfflineRenderJob job;
    job.sound = vorn::initPatch();
    job.sound.seq_rate = 1; // 1/16
    job.patterns = std::move (patterns);
    job.tempo = tempo;
    job.sampleRate = rate;
    return job;
}

float peakOf (const std::vector<float>& v, size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t i = from; i < std::min (to, v.size()); ++i)
        peak = std::max (peak, std::abs (v[i]));
    return peak;
}

// The first sample whose level passes `threshold`, or -1.
long firstAbove (const std::vector<float>& v, float threshold)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (std::abs (v[i]) > threshold)
            return (long) i;
    return -1;
}

struct StepsCase
{
    const char* name;
    std::vector<int> lengths;
    int steps;
};

class OfflineRenderSteps : public ::testing::TestWithParam<StepsCase>
{
};

} // namespace

// The played steps: each pattern once, its length clamped into 1..16.
TEST_P (OfflineRenderSteps, PatternPartCoversEveryStepOnce)
{
    std::vector<vorn::SeqPattern> run;
    for (int len : GetParam().lengths)
    {
        vorn::SeqPattern p;
        p.len = len;
        run.push_back (p);
    }
    const auto plan = vorn::planOfflineRender (jobOf (run));
    // 1/16 at 120 BPM and 44.1 kHz: 5512.5 samples per step.
    EXPECT_EQ (plan.patternSamples, (std::int64_t) std::ceil (GetParam().steps * 5512.5));
}

INSTANTIATE_TEST_SUITE_P (Lengths, OfflineRenderSteps,
                          ::testing::Values (StepsCase { "OnePatternOf16", { 16 }, 16 },
                                             StepsCase { "LengthFive", { 5 }, 5 },
                                             StepsCase { "ChainOf16And8", { 16, 8 }, 24 },
                                             StepsCase { "LengthZeroPlaysOneStep", { 0 }, 1 },
                                             StepsCase { "LengthAbove16PlaysSixteen", { 40 }, 16 }),
                          [] (const auto& c) { return vorntest::caseName (c.param.name); });

TEST (OfflineRender, PlanAtTheUsualRate)
{
    const auto plan = vorn::planOfflineRender (jobOf ({ vorn::SeqPattern() }));
    EXPECT_EQ (plan.patternSamples, 88200); // 4 beats
    EXPECT_EQ (plan.tailLimit, 176400);     // 4 s
    EXPECT_EQ (plan.silenceLimit, 4410);    // 0.1 s

    auto slow = jobOf ({ vorn::SeqPattern() });
    slow.sound.seq_rate = 9; // out of range: the slowest rate that exists (1/12 beat per step)
    EXPECT_EQ (vorn::planOfflineRender (slow).patternSamples, (std::int64_t) std::ceil (16.0 / 12.0 * 22050.0));
}

// A note placed on step 9 sounds 8 steps after the start, and the render
// ends in the tail once more than 0.1 s has been quiet.
TEST (OfflineRender, NotesSoundOnTheirStepAndTheTailEndsInSilence)
{
    auto job = jobOf ({ vorn::seqPattern ("_ _ _ _ _ _ _ _ C _ _ _ _ _ _ _") });
    const auto out = vorn::renderOffline (job);
    ASSERT_FALSE (out.cancelled);
    ASSERT_EQ (out.left.size(), out.right.size());

    const auto plan = vorn::planOfflineRender (job);
    ASSERT_GE ((std::int64_t) out.left.size(), plan.patternSamples);
    EXPECT_LE ((std::int64_t) out.left.size(), plan.patternSamples + plan.tailLimit + vorn::kOfflineBlock - 1);

    // Silent before step 9, then the note: within 2 ms of 8 x 5512.5 samples.
    const long onset = firstAbove (out.left, 0.01f);
    EXPECT_NEAR ((double) onset, 8 * 5512.5, 90.0);
    EXPECT_GT (peakOf (out.left, 44100, 50000), 0.05f);
    for (const auto* ch : { &out.left, &out.right })
        for (float s : *ch)
            ASSERT_TRUE (std::isfinite (s));

    // The note died long before the patterns end: the tail is the shortest
    // there is, 18 quiet blocks (4608 samples, the first run above 4410).
    EXPECT_EQ ((std::int64_t) out.left.size(), plan.patternSamples + 18 * 256);
}

// A note on the last step rings into the tail: the render runs on until 18
// blocks in a row are quiet, and the block before them is not.
TEST (OfflineRender, TheTailRunsUntilTheSoundHasDied)
{
    auto job = jobOf ({ vorn::seqPattern ("_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ C") });
    job.sound.env[0].r = 0.6f; // a long release
    const auto out = vorn::renderOffline (job);
    const auto plan = vorn::planOfflineRender (job);

    const size_t end = out.left.size();
    ASSERT_GT ((std::int64_t) end, plan.patternSamples + 18 * 256);
    EXPECT_LT ((std::int64_t) end, plan.patternSamples + plan.tailLimit);
    EXPECT_EQ ((end - (size_t) plan.patternSamples) % 256, 0u);
    const size_t quiet = end - 18 * 256;
    EXPECT_LT (std::max (peakOf (out.left, quiet, end), peakOf (out.right, quiet, end)), vorn::kOfflineQuietPeak);
    EXPECT_GE (std::max (peakOf (out.left, quiet - 256, quiet), peakOf (out.right, quiet - 256, quiet)),
               vorn::kOfflineQuietPeak);
}

// A chain plays each pattern once, in order: the second pattern's first note
// comes 16 steps in.
TEST (OfflineRender, AChainPlaysItsPatternsInOrder)
{
    auto job = jobOf ({ vorn::seqPattern ("_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _"), vorn::seqPattern ("C _ _ _ _ _ _ _") });
    const auto out = vorn::renderOffline (job);
    EXPECT_EQ (vorn::planOfflineRender (job).patternSamples, (std::int64_t) std::ceil (24 * 5512.5));
    EXPECT_NEAR ((double) firstAbove (out.left, 0.01f), 16 * 5512.5, 90.0);
}

TEST (OfflineRender, StopsWhenAsked)
{
    std::atomic<bool> stop { true };
    const auto out = vorn::renderOffline (jobOf ({ vorn::seqPattern ("C D E F") }), &stop);
    EXPECT_TRUE (out.cancelled);
    EXPECT_TRUE (out.left.empty());
}
