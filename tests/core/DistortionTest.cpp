/*
 * Checks the oversampled distortion stage for level, harmonic content, parameter limits, latency,
 * aliasing, stability and stereo consistency. Each test builds its stages with distortionAt, sends
 * a synthetic signal through run on channel 0 or steps the stage by hand, and then measures the
 * output. Filter state lives in the stage object, so tests take a new one for each setting and
 * reuse one only where the state must carry over. The fixture prepares the shared filter tables
 * before each test body.
 */
#include "engine/dsp/FilterTables.h"
#include "engine/effects/RatDistortion.h"
#include "support/FilterProbe.h"

#include <gtest/gtest.h>

using namespace vorntest;

namespace {

// The stage is taken by reference, so a second call continues from the state the first one left.
// The drive and tone arguments affect only the make-up gain and must repeat the values the stage
// was set to.
std::vector<float> run (vorn::RatDistortion& d, const std::vector<float>& in, bool withMakeUp = false, float drive = 0.0f, float tone = 0.0f)
{
    const float gain = withMakeUp ? vorn::RatDistortion::makeUp (drive, tone) : 1.0f;
    return mapSamples (in, [&] (float x) { return gain * d.process (x, 0); });
}

vorn::RatDistortion distortionAt (float drive, float tone, float sampleRate = 48000.0f)
{
    vorn::RatDistortion d;
    d.setParams (drive, tone, sampleRate);
    return d;
}

// The grid's measuring signal: a 110 Hz saw at 0.25 through a 1.5 kHz
// one-pole, at 48 kHz.
std::vector<float> gridSignal()
{
    return saw (110.0, 48000.0, 0.25f, 24000, 1500.0);
}

class DistortionTest : public ::testing::Test
{
protected:
    void SetUp() override { vorn::prepareFilterTables(); }
    // As a member it lives as long as the fixture object, so it covers SetUp and the whole test
    // body.
    ScopedFlushDenormals flush;
};

} // namespace

TEST_F (DistortionTest, MakeUpKeepsTheLevelAcrossDriveAndTone)
{
    const auto in = gridSignal();
    // Steps of 0.125 and 0.25 give 9 drives by 5 tones, 45 pairs with both ends included.
    for (float drive = 0.0f; drive <= 1.0001f; drive += 0.125f)
        for (float tone = 0.0f; tone <= 1.0001f; tone += 0.25f)
        {
            auto d = distortionAt (drive, tone);
            // Both levels skip the first 4000 samples, which keeps the filters' settling out of
            // the ratio.
            const double level = toDb (rms (run (d, in, true, drive, tone), 4000) / rms (in, 4000));
            EXPECT_NEAR (level, 0.0, 0.15) << "drive " << drive << ", tone " << tone;
        }
}

TEST_F (DistortionTest, DriveRaisesDistortionAndToneOpensTheTop)
{
    // Gives a harmonic's level in dB relative to the fundamental, so a constant output gain
    // cancels and no make-up is needed.
    auto harmonicRatio = [] (float drive, float tone, double harmonic, float amplitude = 0.25f) {
        const auto in = sine (200.0, 48000.0, amplitude, 24000);
        auto d = distortionAt (drive, tone);
        const auto out = run (d, in);
        return toDb (magnitudeAt (out, 200.0 * harmonic, 48000.0, 8000) / magnitudeAt (out, 200.0, 48000.0, 8000));
    };
    EXPECT_LT (harmonicRatio (0.0f, 1.0f, 3.0, 0.05f), -40.0);                           // quiet and undriven: nearly clean
    EXPECT_GT (harmonicRatio (0.0f, 1.0f, 3.0), -30.0);                                  // the diodes' soft knee
    EXPECT_GT (harmonicRatio (1.0f, 1.0f, 3.0), -15.0);                                  // square-ish
    EXPECT_GT (harmonicRatio (1.0f, 1.0f, 9.0), harmonicRatio (1.0f, 0.0f, 9.0) + 10.0); // tone
}

TEST_F (DistortionTest, NegativeDriveAndToneActAsTheirLowestSetting)
{
    const auto in = saw (110.0, 48000.0, 0.3f, 4000);
    auto a = distortionAt (-0.5f, -1.0f);
    auto b = distortionAt (0.0f, 0.0f);
    const auto outA = run (a, in);
    const auto outB = run (b, in);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (outA[i], outB[i], 2.0e-4f) << i; // 475.16 Hz versus 475.16 Hz
    // A tolerance of zero demands equal results: -1 must count as 0 here, and 3 and 2 as 1 below.
    EXPECT_NEAR (vorn::RatDistortion::makeUp (-1.0f, -1.0f), vorn::RatDistortion::makeUp (0.0f, 0.0f), 0.0f);
    EXPECT_NEAR (vorn::RatDistortion::makeUp (3.0f, 2.0f), vorn::RatDistortion::makeUp (1.0f, 1.0f), 0.0f);
}

TEST_F (DistortionTest, LatencyMatchesTheDryDelay)
{
    // At drive 0 with the tone open the stage is nearly linear: its impulse
    // response peaks after the oversampling latency, so the engine's dry copy
    // delayed by as much lines up.
    auto d = distortionAt (0.0f, 1.0f);
    std::vector<float> in (128, 0.0f);
    // With the impulse at index 0, the index of the output's peak is the latency itself.
    in[0] = 0.05f;
    EXPECT_EQ (peakIndex (run (d, in)), size_t (vorn::kHalfBandLatency));
}

TEST_F (DistortionTest, DrivenFiveKilohertzSineAliasing)
{
    // A hard clipper at twice the rate still folds the upper harmonics of a
    // 5 kHz tone back: stated limits at -12 dBFS, components below 20 kHz.
    const auto in = sine (5000.0, 48000.0, 0.25f, 24000);
    struct Case
    {
        float drive, tone;
        double maxTotalDb;
    };
    const Case cases[] = { { 0.0f, 1.0f, -90.0 }, { 0.25f, 1.0f, -28.0 }, { 1.0f, 1.0f, -16.0 } };
    for (const auto& c : cases)
    {
        auto d = distortionAt (c.drive, c.tone);
        const auto alias = aliasLevel (run (d, in), 5000.0, 48000.0, 8000);
        EXPECT_LT (alias.totalDb, c.maxTotalDb) << "drive " << c.drive;

        // Better than running the same stage at the base rate.
        auto naive = distortionAt (c.drive, c.tone, 24000.0f);
        // Calls tick once per input sample, bypassing the oversampling in process. Ticks normally
        // come at twice the rate given to setParams, so 24000 there fits ticks at 48 kHz.
        const auto naiveOut = mapSamples (in, [&naive] (float x) { return 0.6f * naive.tick (naive.channels[0], 2.0f * x); });
        EXPECT_LT (alias.totalDb, aliasLevel (naiveOut, 5000.0, 48000.0, 8000).totalDb - 5.0) << "drive " << c.drive;
    }
}

TEST_F (DistortionTest, LoudInputStaysFiniteAndTheTailDecays)
{
    auto d = distortionAt (1.0f, 1.0f);
    auto out = run (d, noise (1000.0f, 24000));
    // Same stage as above, so the silence starts from the state left by the loud noise.
    const auto tail = run (d, std::vector<float> (48000, 0.0f));
    ASSERT_TRUE (allFinite (out));
    ASSERT_TRUE (allFinite (tail));
    EXPECT_LT (peak (out), 2.0);
    EXPECT_FALSE (hasDenormals (tail));
    EXPECT_LT (peak (tail, 40000), 1.0e-6);
}

TEST_F (DistortionTest, StereoFrameMatchesTheTwoChannelsOneByOne)
{
    const auto left = noise (0.5f, 2000, 5);
    const auto right = saw (110.0, 48000.0, 0.4f, 2000);
    auto one = distortionAt (0.7f, 0.3f);
    auto both = distortionAt (0.7f, 0.3f);
    for (size_t i = 0; i < left.size(); ++i)
    {
        const float l1 = one.process (left[i], 0);
        const float r1 = one.process (right[i], 1);
        float l2 = left[i], r2 = right[i];
        // Overwrites both arguments with the output, hence the fresh copies for each frame.
        both.processStereo (l2, r2);
        ASSERT_EQ (l1, l2) << i;
        ASSERT_EQ (r1, r2) << i;
    }
}
