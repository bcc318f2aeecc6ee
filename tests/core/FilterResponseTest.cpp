// The filter page's curve against the filter a voice actually runs: a quiet
// sine through the engine's filter section, its level measured, and the
// curve's level at that frequency beside it.

#include "engine/dsp/FilterTables.h"
#include "engine/filters/FilterResponse.h"
#include "engine/filters/FilterSection.h"
#include "support/FilterProbe.h"
#include "support/FilterTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vorntest;
using vorn::FilterType;

namespace {

struct Setting
{
    FilterType type;
    float cutoff, resonance;
    float mode = 0.0f;
    int bandPass = 0;
    int slope = 2;
    float bassComp = 0.0f;
    double rate = 48000.0;
};

vorn::Params patchOf (const Setting& c)
{
    vorn::Params p;
    p.f_type = vorn::choiceOf (c.type);
    p.f_cutoff = c.cutoff;
    p.f_res = c.resonance;
    p.f_drive = 0.0f;
    p.f_mode = c.mode;
    p.f_bp = c.bandPass;
    p.f_slope = c.slope;
    p.f_bass_comp = c.bassComp;
    return p;
}

vorn::FilterCurveSettings curveOf (const Setting& c)
{
    vorn::FilterCurveSettings s;
    s.type = vorn::choiceOf (c.type);
    s.cutoff = c.cutoff;
    s.resonance = c.resonance;
    s.mode = c.mode;
    s.bandPass = c.bandPass;
    s.slope = c.slope;
    s.hasBassComp = true;
    s.bassComp = c.bassComp;
    s.sampleRate = c.rate;
    return s;
}

// The level the engine's filter section gives a quiet sine at f.
double engineDb (const Setting& c, double f)
{
    const auto p = patchOf (c);
    vorn::FilterSection section;
    vorn::FilterModulation mod;
    section.start (p);
    size_t count = 0;
    return measuredGainDb ([&] (float x) {
        if (count++ % 8 == 0)
            section.update (p, mod, float (c.rate));
        return section.process (x, 0);
    },
                           f, c.rate, 0.02f);
}

std::string describe (const Setting& c)
{
    return nameOf (c.type) + " cutoff " + std::to_string (int (c.cutoff)) + " res " + std::to_string (c.resonance);
}

class FilterResponseTest : public ::testing::Test
{
protected:
    void SetUp() override { vorn::prepareFilterTables(); }
    ScopedFlushDenormals flush;
};

} // namespace

TEST_F (FilterResponseTest, CurveFollowsTheEngineFilterEveryType)
{
    // Below, at and above the cutoff, plain and resonant. The curve is an
    // analog picture of a digital filter: it may part from the engine by the
    // bilinear warp and by stages it leaves out (the diode's feedback
    // high-pass). The ladder's picture is the loosest: its one-sample
    // feedback in the engine lifts a resonant peak by most of a decibel.
    const float resonances[] = { 0.0f, 0.5f };
    for (const FilterType type : kAllFilterTypes)
        for (const float res : resonances)
            for (const double ratio : { 0.5, 1.0, 2.0 })
            {
                const Setting c { type, 1000.0f, res };
                const double f = c.cutoff * ratio;
                const double curve = vorn::FilterResponse (curveOf (c)).levelDb (f);
                if (type == FilterType::notch && ratio == 1.0)
                {
                    EXPECT_LT (curve, -100.0) << "the notch's zero";
                    continue;
                }
                const double tolerance = type == FilterType::ladder24 ? 1.0 : 0.3;
                EXPECT_NEAR (curve, engineDb (c, f), tolerance) << describe (c) << " at " << f << " Hz";
            }
}

TEST_F (FilterResponseTest, CurveFollowsTheEngineOptionsAndOtherRates)
{
    struct Case
    {
        Setting s;
        double f;
    };
    const Case cases[] = {
        // The ladder's slopes and its low-end restore.
        { { FilterType::ladder24, 1000.0f, 0.0f, 0.0f, 0, 0 }, 2000.0 },
        { { FilterType::ladder24, 1000.0f, 0.0f, 0.0f, 0, 1 }, 2000.0 },
        { { FilterType::ladder24, 1000.0f, 0.6f, 0.0f, 0, 2, 1.0f }, 100.0 },
        { { FilterType::ladder24, 1000.0f, 0.6f, 0.0f, 0, 2, 0.5f }, 100.0 },
        // The multimode's morph and its band-pass.
        { { FilterType::svf12Multimode, 1000.0f, 0.0f, 0.25f }, 500.0 },
        { { FilterType::svf12Multimode, 1000.0f, 0.0f, 0.9f }, 2000.0 },
        { { FilterType::svf12Multimode, 1000.0f, 0.4f, 0.2f, 1 }, 1000.0 },
        // Other rates and cutoffs.
        { { FilterType::diode18, 3000.0f, 0.3f, 0.0f, 0, 2, 0.0f, 44100.0 }, 1500.0 },
        { { FilterType::ota24, 300.0f, 0.7f, 0.0f, 0, 2, 0.0f, 96000.0 }, 300.0 },
        { { FilterType::cem24, 4000.0f, 0.2f, 0.0f, 0, 2, 0.0f, 44100.0 }, 2000.0 },
        { { FilterType::scream12, 500.0f, 0.8f, 0.0f, 0, 2, 0.0f, 96000.0 }, 700.0 },
        { { FilterType::lp24, 200.0f, 0.6f, 0.0f, 0, 2, 0.0f, 44100.0 }, 200.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (vorn::FilterResponse (curveOf (c.s)).levelDb (c.f), engineDb (c.s, c.f),
                     c.s.type == FilterType::ladder24 ? 1.0 : 0.3)
            << describe (c.s) << " mode " << c.s.mode << " bp " << c.s.bandPass << " slope " << c.s.slope
            << " bass " << c.s.bassComp << " rate " << c.s.rate << " at " << c.f << " Hz";
}

TEST_F (FilterResponseTest, PeaksAndFloors)
{
    auto at = [] (FilterType type, double res, double f, double cutoff = 1000.0) {
        vorn::FilterCurveSettings s;
        s.type = vorn::choiceOf (type);
        s.cutoff = cutoff;
        s.resonance = res;
        s.sampleRate = 48000.0;
        return vorn::FilterResponse (s).levelDb (f);
    };
    // LP 24 peaks at Q squared, LP 12 and HP 12 at Q.
    const double q = 14.0 + 0.707;
    EXPECT_NEAR (at (FilterType::lp24, 1.0, 1000.0), 40.0 * std::log10 (q), 1e-9);
    EXPECT_NEAR (at (FilterType::lp12, 1.0, 1000.0), 20.0 * std::log10 (q), 1e-9);
    EXPECT_NEAR (at (FilterType::hp12, 1.0, 1000.0), 20.0 * std::log10 (q), 1e-9);
    // A notch exactly at its cutoff is floored, not minus infinity.
    EXPECT_DOUBLE_EQ (at (FilterType::notch, 0.0, 1000.0), -180.0);
    // The diode curve below 80 Hz is the 80 Hz curve.
    EXPECT_DOUBLE_EQ (at (FilterType::diode18, 0.5, 300.0, 30.0), at (FilterType::diode18, 0.5, 300.0, 80.0));
    // A sample rate not known yet draws at 48 kHz.
    vorn::FilterCurveSettings unknown;
    unknown.type = vorn::choiceOf (FilterType::ota24);
    unknown.resonance = 0.5;
    unknown.sampleRate = 0.0;
    EXPECT_DOUBLE_EQ (vorn::FilterResponse (unknown).levelDb (900.0), at (FilterType::ota24, 0.5, 900.0));
}

TEST_F (FilterResponseTest, LadderOptionsShapeTheCurve)
{
    auto ladder = [] (int slope, bool hasBass, double bass, double f) {
        vorn::FilterCurveSettings s;
        s.type = vorn::choiceOf (FilterType::ladder24);
        s.cutoff = 1000.0;
        s.resonance = 0.5;
        s.slope = slope;
        s.hasBassComp = hasBass;
        s.bassComp = bass;
        return vorn::FilterResponse (s).levelDb (f);
    };
    // Two octaves above the cutoff each pole takes about 12 dB more.
    EXPECT_NEAR (ladder (1, false, 0, 4000.0) - ladder (2, false, 0, 4000.0), 12.3, 0.5);
    EXPECT_NEAR (ladder (0, false, 0, 4000.0) - ladder (1, false, 0, 4000.0), 12.3, 0.5);
    // A patch without a slope draws two poles.
    EXPECT_DOUBLE_EQ (ladder (-1, false, 0, 4000.0), ladder (0, false, 0, 4000.0));
    // The restore lifts the lows by (1 + k) / (1 + k / 2); 0 changes nothing and above 1 acts as 1.
    const double k = 4.5 * 0.5;
    EXPECT_NEAR (ladder (2, true, 1.0, 20.0) - ladder (2, true, 0.0, 20.0), 20.0 * std::log10 ((1 + k) / (1 + 0.5 * k)), 0.05);
    EXPECT_DOUBLE_EQ (ladder (2, true, 0.0, 200.0), ladder (2, false, 0.0, 200.0));
    EXPECT_DOUBLE_EQ (ladder (2, true, 3.0, 200.0), ladder (2, true, 1.0, 200.0));
}

TEST (FilterSweep, SpansTwentyHertzToTwentyKilohertz)
{
    EXPECT_DOUBLE_EQ (vorn::FilterResponse::sweepFrequency (0, 226), 20.0);
    EXPECT_NEAR (vorn::FilterResponse::sweepFrequency (226, 226), 20000.0, 1e-9);
    EXPECT_NEAR (vorn::FilterResponse::sweepFrequency (113, 226), 20.0 * std::sqrt (1000.0), 1e-9);
}
