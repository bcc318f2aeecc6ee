#include "engine/dsp/FilterTables.h"
#include "engine/filters/DriveStage.h"
#include "support/FilterProbe.h"

#include <gtest/gtest.h>

using namespace vorntest;

namespace {

vorn::DriveStage stageAt (bool hard, float drive, float sampleRate = 48000.0f, bool makeUp = true)
{
    vorn::DriveStage s = vorn::DriveStage::make (hard);
    s.set (drive, sampleRate, makeUp);
    return s;
}

std::vector<float> run (vorn::DriveStage& s, const std::vector<float>& in)
{
    return mapSamples (in, [&s] (float x) { return s.process (x, 0); });
}

class DriveStageTest : public ::testing::Test
{
protected:
    void SetUp() override { vorn::prepareFilterTables(); }
    ScopedFlushDenormals flush;
};

} // namespace

TEST_F (DriveStageTest, DriveZeroPassesTheSignalUnchangedAndUndelayed)
{
    const auto in = noise (0.8f, 512);
    for (const bool hard : { false, true })
    {
        auto s = stageAt (hard, 0.0f);
        EXPECT_EQ (run (s, in), in) << (hard ? "hard" : "soft");
    }
}

TEST_F (DriveStageTest, LowDriveMixesDryAndDrivenInStep)
{
    // At drive 0.05 the stage is half dry, half driven; both halves are
    // delayed by the oversampling latency, so an impulse stays one impulse.
    for (const bool hard : { false, true })
    {
        auto s = stageAt (hard, 0.05f);
        if (hard)
            s.tailCoefs.toneCoef = 1.0f;
        std::vector<float> in (128, 0.0f);
        in[0] = 0.1f;
        const auto out = run (s, in);
        EXPECT_EQ (peakIndex (out), size_t (vorn::kHalfBandLatency)) << (hard ? "hard" : "soft");
        // The hard half is smeared by its low-pass; the soft one arrives whole.
        EXPECT_GT (std::abs (out[vorn::kHalfBandLatency]), hard ? 0.06f : 0.095f) << (hard ? "hard" : "soft");
    }
    // Half of a step's height comes through at once after the latency (the dry
    // half), the rest as the oversampled path settles around the same instant.
    auto soft = stageAt (false, 0.05f);
    std::vector<float> step (128, 0.0f);
    std::fill (step.begin() + 10, step.end(), 0.2f);
    const auto out = run (soft, step);
    EXPECT_LT (std::abs (out[10 + vorn::kHalfBandLatency - 3]), 0.02f);
    EXPECT_NEAR (out.back(), 0.2f, 0.01f);
}

TEST_F (DriveStageTest, SoftStageKeepsTheLevelOfASawAcrossTheDriveRange)
{
    for (const float rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        const auto plain = saw (110.0, rate, 0.7f, 24000);
        const auto dull = saw (110.0, rate, 0.7f, 24000, 1500.0);
        for (float drive = 0.1f; drive <= 1.0001f; drive += 0.1f)
        {
            auto a = stageAt (false, drive, rate);
            auto b = stageAt (false, drive, rate);
            EXPECT_NEAR (toDb (rms (run (a, plain), 4000) / rms (plain, 4000)), 0.0, 0.05) << rate << " Hz, drive " << drive;
            EXPECT_NEAR (toDb (rms (run (b, dull), 4000) / rms (dull, 4000)), 0.0, 0.2) << rate << " Hz, drive " << drive;
        }
    }
}

TEST_F (DriveStageTest, SoftStageAddsEvenHarmonics)
{
    auto s = stageAt (false, 1.0f);
    const auto out = run (s, sine (500.0, 48000.0, 0.7f, 24000));
    const double fundamental = magnitudeAt (out, 500.0, 48000.0, 4000);
    EXPECT_GT (toDb (magnitudeAt (out, 1000.0, 48000.0, 4000) / fundamental), -50.0); // the bias
    EXPECT_GT (toDb (magnitudeAt (out, 1500.0, 48000.0, 4000) / fundamental), -40.0);
}

TEST_F (DriveStageTest, HardStageMakeUpHoldsItsLevelAcrossTheDriveRange)
{
    // The make-up grid is measured with a 110 Hz saw through a 1.5 kHz
    // one-pole, the tone filter at 9 kHz; it restores that signal's level
    // with 7 % (0.59 dB) to spare at every drive, also between grid points.
    const double target = toDb (1.07);
    for (const float rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        const auto in = saw (110.0, rate, 0.7f, 24000, 1500.0);
        for (float drive = 0.025f; drive <= 1.0001f; drive += 0.0625f)
        {
            auto s = stageAt (true, drive, rate);
            s.tailCoefs.toneCoef = float (1.0 - std::exp (-2.0 * M_PI * 9000.0 / rate));
            const double level = toDb (rms (run (s, in), 4000) / rms (in, 4000));
            EXPECT_NEAR (level, target, 0.15) << rate << " Hz, drive " << drive;
        }
    }
}

TEST_F (DriveStageTest, HardStageWithoutMakeUpGetsLouderWithDrive)
{
    const auto in = saw (110.0, 48000.0, 0.2f, 12000, 1500.0);
    double last = -100.0;
    for (const float drive : { 0.2f, 0.4f, 0.6f, 1.0f })
    {
        auto s = stageAt (true, drive, 48000.0f, false);
        const double level = rms (run (s, in), 4000);
        EXPECT_GT (level, last) << drive;
        last = level;
    }
}

TEST_F (DriveStageTest, HardStageIsAsymmetricAtFullDrive)
{
    // The negative half saturates later and reaches 1 / 0.55.
    auto s = stageAt (true, 1.0f, 48000.0f, false);
    float pos = 0.0f, neg = 0.0f;
    for (float x = -2.0f; x <= 2.0f; x += 0.01f)
    {
        pos = std::max (pos, s.sat (x));
        neg = std::min (neg, s.sat (x));
    }
    EXPECT_NEAR (pos, 1.0f, 1.0e-6f);
    EXPECT_NEAR (neg, -1.0f / 0.55f, 1.0e-3f);
    EXPECT_NEAR (s.sat (0.01f), std::tanh (0.26f), 1.0e-3f); // gain 26
}

TEST_F (DriveStageTest, DrivenFiveKilohertzSineAliasesLittle)
{
    // A 5 kHz sine at -12 dBFS, 48 kHz, full drive; components below 20 kHz
    // that are not harmonics of 5 kHz.
    const auto in = sine (5000.0, 48000.0, 0.25f, 24000);

    auto soft = stageAt (false, 1.0f);
    const auto softAlias = aliasLevel (run (soft, in), 5000.0, 48000.0, 8000);
    EXPECT_LT (softAlias.totalDb, -100.0);

    auto hard = stageAt (true, 1.0f);
    hard.tailCoefs.toneCoef = 1.0f; // tone filter wide open: only the 8 kHz low-pass helps
    const auto hardAlias = aliasLevel (run (hard, in), 5000.0, 48000.0, 8000);
    EXPECT_LT (hardAlias.totalDb, -45.0);

    // The same curve at the base rate folds far more back.
    const auto naive = mapSamples (in, [&hard] (float x) { return hard.sat (x); });
    EXPECT_LT (hardAlias.totalDb, aliasLevel (naive, 5000.0, 48000.0, 8000).totalDb - 25.0);
}

TEST_F (DriveStageTest, LoudInputStaysFiniteAndBounded)
{
    const auto in = noise (100.0f, 24000);
    for (const bool hard : { false, true })
        for (const float drive : { 0.001f, 0.5f, 1.0f, 7.0f, -3.0f })
        {
            auto s = stageAt (hard, drive);
            std::vector<float> out = run (s, in);
            out.resize (out.size() + 4800);
            for (size_t i = in.size(); i < out.size(); ++i)
                out[i] = s.process (0.0f, 0);
            ASSERT_TRUE (allFinite (out));
            EXPECT_FALSE (hasDenormals (out));
            if (drive > 0.1f) // fully driven: bounded by the curve
                EXPECT_LT (peak (out), hard ? 8.0 : 4.0) << drive;
            EXPECT_LT (peak (out, out.size() - 100), 1.0e-3) << drive; // the tail dies away
        }
}

TEST_F (DriveStageTest, ChannelsAreIndependentAndClearRestartsFromSilence)
{
    auto s = stageAt (false, 0.5f);
    for (int i = 0; i < 100; ++i)
        s.process (0.9f, 0);
    EXPECT_EQ (s.process (0.0f, 1), 0.0f);
    s.clear();
    EXPECT_EQ (s.process (0.0f, 0), 0.0f);
}
