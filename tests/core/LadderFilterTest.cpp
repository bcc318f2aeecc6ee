#include "engine/dsp/FilterTables.h"
#include "engine/filters/FilterSection.h"
#include "support/FilterProbe.h"

#include <gtest/gtest.h>

using namespace vorntest;

namespace {

struct LadderRig
{
    vorn::Params p;
    vorn::FilterSection section;
    vorn::FilterModulation mod;
    float rate;
    size_t count = 0;

    explicit LadderRig (const vorn::Params& params, float sampleRate = 48000.0f) : p (params), rate (sampleRate)
    {
        section.start (p);
    }

    float operator() (float x)
    {
        if (count++ % 8 == 0)
            section.update (p, mod, rate);
        return section.process (x, 0);
    }

    std::vector<float> run (const std::vector<float>& in)
    {
        return mapSamples (in, [this] (float x) { return (*this) (x); });
    }
};

vorn::Params ladderPatch (float cutoff, float res)
{
    vorn::Params p;
    p.f_type = vorn::choiceOf (vorn::FilterType::ladder24);
    p.f_cutoff = cutoff;
    p.f_res = res;
    p.f_drive = 0.0f;
    p.f_hq = 0;
    return p;
}

double gainDb (const vorn::Params& p, double f, float amplitude = 0.05f)
{
    LadderRig rig (p);
    return measuredGainDb ([&rig] (float x) { return rig (x); }, f, 48000.0, amplitude);
}

// Leaky-integrator stages at twice the rate.
double stagesDb (double fc, double f, int stages)
{
    const double R = 96000.0;
    const double g = 1.0 - std::exp (-2.0 * M_PI * fc / R);
    const auto z1 = std::polar (1.0, -2.0 * M_PI * f / R);
    return stages * 20.0 * std::log10 (std::abs (g / (1.0 - (1.0 - g) * z1)));
}

class LadderFilterTest : public ::testing::Test
{
protected:
    void SetUp() override { vorn::prepareFilterTables(); }
    ScopedFlushDenormals flush;
};

} // namespace

TEST_F (LadderFilterTest, SlopesTakeTheSecondThirdAndFourthStage)
{
    const std::pair<int, int> slopes[] = { { 0, 2 }, { 1, 3 }, { 2, 4 } }; // 12, 18, 24 dB
    for (const auto& [slope, stages] : slopes)
        for (const double f : { 500.0, 1000.0, 2000.0, 4000.0 })
        {
            vorn::Params p = ladderPatch (1000.0f, 0.0f);
            p.f_slope = slope;
            EXPECT_NEAR (gainDb (p, f), stagesDb (1000.0, f, stages), 0.1) << "slope " << slope << " at " << f;
        }
    // Out-of-range slope choices act as the nearest one.
    vorn::Params p = ladderPatch (1000.0f, 0.0f);
    p.f_slope = 9;
    EXPECT_NEAR (gainDb (p, 2000.0), stagesDb (1000.0, 2000.0, 4), 0.1);
}

TEST_F (LadderFilterTest, SlopeChangeCrossfadesOverAboutFiveMilliseconds)
{
    vorn::Params p = ladderPatch (1000.0f, 0.0f);
    LadderRig rig (p);
    const auto in = sine (1000.0, 48000.0, 0.5f, 24000);
    std::vector<float> out (in.size());
    const size_t change = 12000;
    for (size_t i = 0; i < in.size(); ++i)
    {
        if (i == change)
            rig.p.f_slope = 0;
        out[i] = rig (in[i]);
    }
    const double before = rms (out, change - 4800, change);
    const double soon = rms (out, change + 48, change + 96);      // 1..2 ms in
    const double after = rms (out, change + 2400, change + 7200); // 50..150 ms in
    EXPECT_NEAR (toDb (after / before), stagesDb (1000.0, 1000.0, 2) - stagesDb (1000.0, 1000.0, 4), 0.2);
    // Under way after 1 ms (the 2- and 4-stage outputs differ in phase, so
    // the level passes through a shallow dip), arrived within 25 ms.
    EXPECT_LT (soon, after * 0.8);
    EXPECT_NEAR (rms (out, change + 1200, change + 1248) / after, 1.0, 0.02);
    // No click: no step larger than the sine's own at the new level.
    EXPECT_LT (largestStep (out, change - 10, change + 2400), largestStep (out, change + 2400, change + 4800) * 1.05);
}

TEST_F (LadderFilterTest, InputDriveLevelIsMatchedAcrossDriveAndSaturation)
{
    // The match grid is measured with a 1.5 kHz-dulled saw (phase step
    // 0.00114583329 at the ladder's doubled rate: 110 Hz at a 48 kHz host)
    // through the ladder at 1 kHz and resonance 0.3; on that signal the
    // output level stays within half a dB of the undriven ladder.
    const auto in = saw (110.0, 48000.0, 0.7f, 48000, 1500.0);
    auto level = [&in] (float driveDb, float sat) {
        vorn::Params p = ladderPatch (1000.0f, 0.3f);
        p.f_input = driveDb;
        p.f_stage_sat = sat;
        LadderRig rig (p);
        return rms (rig.run (in), 12000);
    };
    const double reference = level (0.0f, 0.0f);
    for (float driveDb = -12.0f; driveDb <= 18.0f; driveDb += 2.5f)
        for (float sat = 0.0f; sat <= 1.0001f; sat += 0.125f)
            EXPECT_NEAR (toDb (level (driveDb, sat) / reference), 0.0, 0.5) << driveDb << " dB, saturation " << sat;

    // Out of range: below -12 dB acts as -12 dB, above +18 dB as +18 dB,
    // saturation above 1 as 1.
    EXPECT_EQ (level (-30.0f, 0.5f), level (-12.0f, 0.5f));
    EXPECT_EQ (level (24.0f, 2.0f), level (18.0f, 1.0f));
}

TEST_F (LadderFilterTest, InputDriveAndSaturationColourTheSound)
{
    const auto in = sine (200.0, 48000.0, 0.5f, 24000);
    auto thirdHarmonic = [&in] (float driveDb, float sat) {
        vorn::Params p = ladderPatch (5000.0f, 0.0f);
        p.f_input = driveDb;
        p.f_stage_sat = sat;
        LadderRig rig (p);
        const auto out = rig.run (in);
        return toDb (magnitudeAt (out, 600.0, 48000.0, 8000) / magnitudeAt (out, 200.0, 48000.0, 8000));
    };
    const double clean = thirdHarmonic (-12.0f, 0.0f);
    EXPECT_GT (thirdHarmonic (18.0f, 0.0f), clean + 20.0);
    EXPECT_GT (thirdHarmonic (0.0f, 1.0f), thirdHarmonic (0.0f, 0.0f) + 6.0);
}

TEST_F (LadderFilterTest, BassCompensationRestoresTheLowEndUnderResonance)
{
    // Feedback k with input gain 1 + k/2 leaves (1 + k/2)/(1 + k) at DC.
    const double g = 1.0 - std::exp (-2.0 * M_PI * 2000.0 / 96000.0);
    const double k = (4.0 * g + 4.5) * 0.8;
    vorn::Params p = ladderPatch (2000.0f, 0.8f);
    EXPECT_NEAR (gainDb (p, 40.0), 20.0 * std::log10 ((1.0 + 0.5 * k) / (1.0 + k)), 0.2);
    p.f_bass_comp = 1.0f;
    EXPECT_NEAR (gainDb (p, 40.0), 0.0, 0.3);
    p.f_bass_comp = 0.5f;
    EXPECT_NEAR (gainDb (p, 40.0), 20.0 * std::log10 (0.5 * (1.0 + 0.5 * k) / (1.0 + k) + 0.5), 0.3);
}

TEST_F (LadderFilterTest, LadderDriftMovesTheCutoffByUpToTwoPercent)
{
    // Ladder drift 0.02 (and anything above) with the walk at +1 raises the
    // cutoff by 2 %; the same cutoff set directly sounds the same.
    vorn::Params drifting = ladderPatch (1000.0f, 0.0f);
    drifting.f_drift = 0.5f;
    LadderRig rig (drifting);
    rig.mod.driftCutoff = 1.0f;
    const double drifted = measuredGainDb ([&rig] (float x) { return rig (x); }, 1000.0, 48000.0);
    EXPECT_NEAR (drifted, gainDb (ladderPatch (1020.0f, 0.0f), 1000.0), 0.01);
    EXPECT_GT (drifted, gainDb (ladderPatch (1000.0f, 0.0f), 1000.0) + 0.2);
}

TEST_F (LadderFilterTest, SelfOscillationStaysBoundedAndOnPitch)
{
    for (const float fc : { 100.0f, 500.0f, 1500.0f })
    {
        LadderRig rig (ladderPatch (fc, 1.0f));
        std::vector<float> in (96000, 0.0f);
        in[0] = 0.01f;
        const auto out = rig.run (in);
        EXPECT_LT (peak (out), 1.5) << fc;
        EXPECT_GT (rms (out, 72000), 0.05) << fc;
        EXPECT_NEAR (zeroCrossingFrequency (out, 48000.0, 72000) / fc, 1.0, 0.03) << fc;
    }
}

TEST_F (LadderFilterTest, HighQualityPathsKeepTheResponseAndCutAliasing)
{
    for (const int hq : { 1, 2 })
    {
        vorn::Params p = ladderPatch (1000.0f, 0.0f);
        p.f_hq = hq;
        // Four times the rate for HQ 4x: the stages' coefficients follow.
        const double R = hq == 2 ? 192000.0 : 96000.0;
        const double g = 1.0 - std::exp (-2.0 * M_PI * 1000.0 / R);
        const auto z1 = std::polar (1.0, -2.0 * M_PI * 1000.0 / R);
        const double expected = 4.0 * 20.0 * std::log10 (std::abs (g / (1.0 - (1.0 - g) * z1)));
        EXPECT_NEAR (gainDb (p, 1000.0), expected, 0.1) << hq;
    }

    // A driven 5 kHz sine at -12 dBFS, full drive, cutoff wide open: aliasing
    // below 20 kHz.
    const auto in = sine (5000.0, 48000.0, 0.25f, 24000);
    double total[3];
    for (const int hq : { 0, 1, 2 })
    {
        vorn::Params p = ladderPatch (18000.0f, 0.0f);
        p.f_hq = hq;
        p.f_drive = 1.0f;
        LadderRig rig (p);
        total[hq] = aliasLevel (rig.run (in), 5000.0, 48000.0, 8000).totalDb;
    }
    EXPECT_LT (total[0], -45.0);
    EXPECT_LT (total[1], -45.0);
    EXPECT_LT (total[2], -70.0);
}

TEST_F (LadderFilterTest, HighQualityFactorIsLatchedAtNoteStart)
{
    // A note started at HQ 4x keeps 4x when the option is set to Normal.
    const auto in = noise (0.5f, 4000, 3);
    vorn::Params p = ladderPatch (800.0f, 0.7f);
    p.f_drive = 0.4f;
    p.f_hq = 2;
    LadderRig latched (p), steady (p);
    latched.p.f_hq = 0;
    EXPECT_EQ (latched.run (in), steady.run (in));

    vorn::Params normal = p;
    normal.f_hq = 0;
    LadderRig other (normal);
    EXPECT_NE (other.run (in), LadderRig (p).run (in));
}

TEST_F (LadderFilterTest, HighQualityLatency)
{
    // Wide-open ladder: the impulse comes out after the oversampling delay
    // (23 samples at 2x; 23 + 5.5 at 4x, the inner stage counting half).
    std::vector<float> impulse (256, 0.0f);
    impulse[0] = 0.05f;
    for (const auto& [hq, latency] : { std::pair<int, double> { 1, 23.0 }, { 2, 28.5 } })
    {
        vorn::Params p = ladderPatch (18000.0f, 0.0f);
        p.f_hq = hq;
        LadderRig rig (p);
        EXPECT_NEAR (double (peakIndex (rig.run (impulse))), latency, 2.0) << hq;
    }
}
