#include "engine/dsp/FilterTables.h"
#include "engine/dsp/InstructionSet.h"
#include "engine/filters/FilterBatch.h"
#include "engine/filters/FilterSection.h"
#include "support/FilterProbe.h"
#include "support/FilterTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace vorntest;
using Complex = std::complex<double>;
using vorn::FilterType;

namespace {

// One voice's filter section driven the way the voice drives it: settings
// every 8 samples, then one sample per channel.
struct Rig
{
    vorn::Params p;
    vorn::FilterSection section;
    vorn::FilterModulation mod;
    float rate;
    size_t count = 0;
    int startLatency = 0;

    explicit Rig (const vorn::Params& params, float sampleRate = 48000.0f) : p (params), rate (sampleRate)
    {
        startLatency = section.start (p);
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

vorn::Params filterPatch (FilterType type, float cutoff, float res, float drive = 0.0f)
{
    vorn::Params p;
    p.f_type = vorn::choiceOf (type);
    p.f_cutoff = cutoff;
    p.f_res = res;
    p.f_drive = drive;
    return p;
}

double gainDb (const vorn::Params& p, double f, float rate = 48000.0f, float amplitude = 0.05f)
{
    Rig rig (p, rate);
    return measuredGainDb ([&rig] (float x) { return rig (x); }, f, rate, amplitude);
}

// ---- The responses the filter designs should have at resonance 0 ----------

double db (double magnitude) { return 20.0 * std::log10 (magnitude); }

// Second-order state-variable responses at the sample rate, bilinear.
double svfDb (FilterType type, double fc, double f, double rate)
{
    const double w = warped (f, fc, rate);
    const double k = 1.0 / 0.707;
    const Complex s (0.0, w);
    const Complex den = s * s + k * s + 1.0;
    switch (type)
    {
        case FilterType::lp12: return db (std::abs (1.0 / den));
        case FilterType::lp24: return 2.0 * db (std::abs (1.0 / den));
        case FilterType::hp12: return db (std::abs (s * s / den));
        case FilterType::bandPass: return db (std::abs (k * s / den));
        default: return db (std::abs ((s * s + 1.0) / den));
    }
}

// Four leaky integrators y += g (x - y) at twice the rate.
double ladderDb (double fc, double f, double rate, int stages = 4)
{
    const double R = 2.0 * rate;
    const double g = 1.0 - std::exp (-2.0 * M_PI * fc / R);
    const Complex z1 = std::polar (1.0, -2.0 * M_PI * f / R);
    return stages * db (std::abs (g / (1.0 - (1.0 - g) * z1)));
}

// Trapezoidal one-poles at twice the rate.
double onePolesDb (double fc, double f, double rate, int stages)
{
    const double w = warped (f, fc, 2.0 * rate);
    return stages * db (1.0 / std::sqrt (1.0 + w * w));
}

// The continuous diode ladder: four coupled stages, solved directly.
Complex diodeLadder (double w)
{
    const Complex s (0.0, w);
    Complex m[4][5] = {
        { 2.0 + s, -1.0, 0.0, 0.0, 1.0 },
        { -0.5, 1.0 + s, -0.5, 0.0, 0.0 },
        { 0.0, -1.125, 2.25 + s, -1.125, 0.0 },
        { 0.0, 0.0, -0.98877, 0.98877 + s, 0.0 },
    };
    for (int c = 0; c < 4; ++c)
        for (int r = c + 1; r < 4; ++r)
        {
            const Complex f = m[r][c] / m[c][c];
            for (int j = c; j < 5; ++j)
                m[r][j] -= f * m[c][j];
        }
    Complex y[4];
    for (int r = 3; r >= 0; --r)
    {
        Complex acc = m[r][4];
        for (int j = r + 1; j < 4; ++j)
            acc -= m[r][j] * y[j];
        y[r] = acc / m[r][r];
    }
    return y[3];
}

double diodeDb (double fc, double f, double rate)
{
    const double w180 = 1.02183; // where the ladder's phase reaches 180 degrees
    const double S = 2.0 * rate;
    const double w = std::tan (M_PI * f / S) / std::tan (M_PI * fc / (w180 * S));
    const double dc = warped (f, 44.7, S); // the output DC blocker
    return db (std::abs (diodeLadder (w))) + db (dc / std::sqrt (1.0 + dc * dc));
}

double expectedDb (FilterType type, double fc, double f, double rate)
{
    switch (type)
    {
        case FilterType::ladder24: return ladderDb (fc, f, rate);
        case FilterType::diode18: return diodeDb (fc, f, rate);
        case FilterType::ota24: return onePolesDb (fc, f, rate, 4);
        case FilterType::cem24: return onePolesDb (fc, f, rate, 4) + db (1.4); // input scale 1.4
        case FilterType::svf12Multimode:
        {
            const double w = warped (f, fc, 2.0 * rate);
            return db (std::abs (1.0 / Complex (1.0 - w * w, 1.4 * w)));
        }
        case FilterType::scream12: return onePolesDb (fc, f, rate, 2);
        default: return svfDb (type, fc, f, rate);
    }
}

class FilterSectionTest : public ::testing::Test
{
protected:
    void SetUp() override { vorn::prepareFilterTables(); }
    ScopedFlushDenormals flush;
};

} // namespace

TEST_F (FilterSectionTest, EveryTypeHasItsResponseAroundTheCutoffAtResonanceZero)
{
    // Expected levels at the cutoff, the figures the designs give:
    //   LP 12, HP 12 -3.01 dB; LP 24 -6.02; Band Pass 0; Notch: a notch;
    //   Ladder 24 and OTA 24 four -3 dB poles, -12.04; CEM-Style 24 the same
    //   plus its 1.4 input scale, -9.12; SVF 12 Multimode (damping 1.4) -2.92;
    //   Scream 12 two poles, -6.02; Diode 18 1/kCrit = -25.6 dB, as its cutoff
    //   is where it would self-oscillate.
    struct Case
    {
        double rate;
        double fc;
    };
    const Case settings[] = { { 48000.0, 1000.0 }, { 48000.0, 5000.0 }, { 44100.0, 300.0 } };
    for (const FilterType type : kAllFilterTypes)
        for (const auto& c : settings)
            for (const double ratio : { 0.5, 1.0, 2.0 })
            {
                const double f = c.fc * ratio;
                const double measured = gainDb (filterPatch (type, float (c.fc), 0.0f), f, float (c.rate));
                const double expected = expectedDb (type, c.fc, f, c.rate);
                const double tolerance = type == FilterType::scream12 ? 0.15 : 0.1; // Scream keeps a little feedback
                if (type == FilterType::notch && ratio == 1.0)
                    EXPECT_LT (measured, -40.0) << "notch at " << c.fc;
                else
                    EXPECT_NEAR (measured, expected, tolerance) << "type " << type << ", cutoff " << c.fc << ", at " << f << " Hz, rate " << c.rate;
            }

    // The figures at the cutoff itself, spelled out.
    const std::pair<FilterType, double> atCutoff[] = { { FilterType::lp12, -3.01 }, { FilterType::lp24, -6.02 }, { FilterType::hp12, -3.01 }, { FilterType::bandPass, 0.0 }, { FilterType::ladder24, -12.04 }, { FilterType::diode18, -25.63 }, { FilterType::ota24, -12.04 }, { FilterType::cem24, -9.12 }, { FilterType::svf12Multimode, -2.92 }, { FilterType::scream12, -6.02 } };
    for (const auto& [type, expected] : atCutoff)
        EXPECT_NEAR (gainDb (filterPatch (type, 1000.0f, 0.0f), 1000.0), expected, 0.15) << "type " << type;
}

TEST_F (FilterSectionTest, StateVariableResonanceSetsThePeak)
{
    // q = 14 r^2 + 0.707: the low-pass peaks at q at its cutoff.
    for (const float r : { 0.5f, 1.0f })
    {
        const double q = 14.0 * r * r + 0.707;
        EXPECT_NEAR (gainDb (filterPatch (FilterType::lp12, 1000.0f, r), 1000.0), db (q), 0.1) << r;
        EXPECT_NEAR (gainDb (filterPatch (FilterType::hp12, 1000.0f, r), 1000.0), db (q), 0.1) << r;
        EXPECT_NEAR (gainDb (filterPatch (FilterType::bandPass, 1000.0f, r), 1000.0), 0.0, 0.1) << r; // band-pass stays at unity
    }
    // Resonance outside 0..1 acts as its nearest end.
    EXPECT_NEAR (gainDb (filterPatch (FilterType::lp12, 1000.0f, 3.0f), 1000.0), db (14.707), 0.1);
    EXPECT_NEAR (gainDb (filterPatch (FilterType::lp12, 1000.0f, -1.0f), 1000.0), -3.01, 0.1);
}

TEST_F (FilterSectionTest, MultimodeMorphsFromLowPassThroughNotchToHighPass)
{
    auto mm = [] (float mode, int bandPass, double f) {
        vorn::Params p = filterPatch (FilterType::svf12Multimode, 1000.0f, 0.0f);
        p.f_mode = mode;
        p.f_bp = bandPass;
        return gainDb (p, f);
    };
    EXPECT_NEAR (mm (0.0f, 0, 250.0), 0.0, 0.3);
    EXPECT_LT (mm (0.0f, 0, 4000.0), -20.0);
    EXPECT_LT (mm (0.5f, 0, 1000.0), -40.0); // notch at unit level around it
    EXPECT_NEAR (mm (0.5f, 0, 125.0), 0.0, 0.3);
    EXPECT_NEAR (mm (0.5f, 0, 8000.0), 0.0, 0.3);
    EXPECT_NEAR (mm (1.0f, 0, 1000.0), -2.92, 0.1);
    EXPECT_LT (mm (1.0f, 0, 250.0), -20.0);
    EXPECT_NEAR (mm (0.3f, 1, 1000.0), 0.0, 0.1); // band-pass ignores the mode
    EXPECT_NEAR (mm (0.3f, 1, 250.0), mm (0.9f, 1, 250.0), 0.01);
}

TEST_F (FilterSectionTest, SelfOscillationWhereTheFeedbackExceedsTheLoopLoss)
{
    // Full resonance after one short kick, then silence: the ladder (k about
    // 4.5 against the 4 that a four-pole ladder needs), OTA 24 (4.15),
    // CEM-Style 24 (4.3) and Scream 12 keep ringing at the cutoff; the diode
    // stops at 97 % of its oscillating feedback, and the state-variable types
    // only ring. The ladder's discrete stages and its one-sample feedback
    // make it ring a few percent sharp.
    struct Case
    {
        FilterType type;
        double fc;
        bool oscillates;
        double pitchTolerance;
    };
    const Case cases[] = {
        { FilterType::ladder24, 200.0, true, 0.05 },
        { FilterType::ladder24, 1000.0, true, 0.05 },
        { FilterType::ladder24, 2000.0, true, 0.05 },
        { FilterType::ota24, 200.0, true, 0.01 },
        { FilterType::ota24, 1000.0, true, 0.01 },
        { FilterType::ota24, 5000.0, true, 0.01 },
        { FilterType::cem24, 200.0, true, 0.02 },
        { FilterType::cem24, 1000.0, true, 0.01 },
        { FilterType::cem24, 5000.0, true, 0.01 },
        { FilterType::scream12, 200.0, true, 0.01 },
        { FilterType::scream12, 1000.0, true, 0.01 },
        { FilterType::scream12, 5000.0, true, 0.01 },
        { FilterType::diode18, 1000.0, false, 0.02 },
        { FilterType::diode18, 5000.0, false, 0.02 },
        { FilterType::lp12, 1000.0, false, 0.01 },
        { FilterType::lp24, 1000.0, false, 0.01 },
        { FilterType::hp12, 1000.0, false, 0.01 },
        { FilterType::bandPass, 1000.0, false, 0.01 },
        { FilterType::notch, 1000.0, false, 0.01 },
        { FilterType::svf12Multimode, 1000.0, false, 0.01 },
    };
    for (const auto& c : cases)
    {
        Rig rig (filterPatch (c.type, float (c.fc), 1.0f));
        std::vector<float> in (48000, 0.0f);
        in[0] = 0.5f;
        const auto out = rig.run (in);
        ASSERT_TRUE (allFinite (out));
        // It rings at the cutoff in either case.
        EXPECT_NEAR (zeroCrossingFrequency (out, 48000.0, 200, 4800) / c.fc, 1.0, c.pitchTolerance) << "type " << c.type << " at " << c.fc;
        const double late = rms (out, 36000);
        if (c.oscillates)
        {
            EXPECT_GT (late, 0.03) << "type " << c.type << " at " << c.fc;
            EXPECT_NEAR (zeroCrossingFrequency (out, 48000.0, 36000) / c.fc, 1.0, c.pitchTolerance) << "type " << c.type << " at " << c.fc;
        }
        else
        {
            EXPECT_LT (late, 1.0e-6) << "type " << c.type << " at " << c.fc;
        }
    }
}

TEST_F (FilterSectionTest, DiodeAtFullResonanceRingsLongAtItsCutoff)
{
    // 97 % of the oscillating feedback: a slowly decaying ring right at the
    // cutoff, louder at the cutoff than the same filter without resonance.
    std::vector<float> in (4800, 0.0f);
    in[0] = 0.5f;
    Rig resonant (filterPatch (FilterType::diode18, 1000.0f, 1.0f));
    Rig plain (filterPatch (FilterType::diode18, 1000.0f, 0.0f));
    const auto ring = resonant.run (in);
    const auto dry = plain.run (in);
    EXPECT_GT (rms (ring, 1920, 4800), 1000.0 * rms (dry, 1920, 4800)); // 40 to 100 ms after the kick
    EXPECT_GT (gainDb (filterPatch (FilterType::diode18, 1000.0f, 1.0f), 1000.0), gainDb (filterPatch (FilterType::diode18, 1000.0f, 0.0f), 1000.0) + 20.0);
}

TEST_F (FilterSectionTest, CutoffLimitsOfEachFamily)
{
    // Below 20 Hz counts as 20 Hz (the diode 80 Hz); the top is capped at
    // min(0.45 x rate, 20 kHz) for the state-variable types and
    // min(0.4 x rate, 18 kHz) for the ladder and the analog models.
    const auto in = noise (0.3f, 4096);
    auto sameOutput = [&in] (FilterType type, float a, float b, float rate) {
        Rig ra (filterPatch (type, a, 0.5f), rate);
        Rig rb (filterPatch (type, b, 0.5f), rate);
        return ra.run (in) == rb.run (in);
    };
    for (const FilterType type : kAllFilterTypes)
    {
        const float bottom = type == FilterType::diode18 ? 80.0f : 20.0f;
        EXPECT_TRUE (sameOutput (type, 5.0f, bottom, 48000.0f)) << type;
        EXPECT_FALSE (sameOutput (type, bottom, bottom * 1.5f, 48000.0f)) << type;
        for (const float rate : { 44100.0f, 48000.0f, 96000.0f })
        {
            const float top = type < FilterType::ladder24 ? std::min (0.45f * rate, 20000.0f) : std::min (0.4f * rate, 18000.0f);
            EXPECT_TRUE (sameOutput (type, top, 40000.0f, rate)) << type << " at " << rate;
            EXPECT_FALSE (sameOutput (type, top * 0.8f, top, rate)) << type << " at " << rate;
        }
    }
}

TEST_F (FilterSectionTest, LoudNoiseAndExtremeSettingsStayFiniteWithCleanTails)
{
    const auto loud = noise (10.0f, 12000, 7);
    for (const FilterType type : kAllFilterTypes)
        for (const float cutoff : { 1.0f, 20.0f, 20000.0f, 1.0e6f })
            for (const float res : { -1.0f, 0.0f, 1.0f, 2.0f })
                for (const float drive : { 0.0f, 1.0f })
                    for (const int hq : { 0, 1, 2 })
                    {
                        if (hq > 0 && type != FilterType::ladder24)
                            continue;
                        vorn::Params p = filterPatch (type, cutoff, res, drive);
                        p.f_hq = hq;
                        p.f_input = 18.0f;
                        p.f_stage_sat = 1.0f;
                        p.f_bass_comp = 1.0f;
                        p.f_mode = 0.5f;
                        Rig rig (p);
                        auto out = rig.run (loud);
                        const auto tail = rig.run (std::vector<float> (24000, 0.0f)); // half a second
                        const std::string what = "type " + nameOf (type) + ", cutoff " + std::to_string (cutoff)
                            + ", res " + std::to_string (res) + ", drive " + std::to_string (drive) + ", hq " + std::to_string (hq);
                        ASSERT_TRUE (allFinite (out)) << what;
                        ASSERT_TRUE (allFinite (tail)) << what;
                        EXPECT_FALSE (hasDenormals (out)) << what;
                        EXPECT_FALSE (hasDenormals (tail)) << what;
                        // Saturating paths stay near full scale; the linear
                        // state-variable types grow with their resonance peak.
                        EXPECT_LT (peak (out), type >= FilterType::ladder24 || drive > 0.0f ? 20.0 : 5000.0) << what;
                        if (res <= 0.0f)
                            EXPECT_LT (peak (tail, tail.size() - 2400), 1.0e-5) << what;
                    }
}

TEST_F (FilterSectionTest, CutoffFollowsEnvelopeAccentMatrixKeyAndDrift)
{
    vorn::Params p = filterPatch (FilterType::lp12, 500.0f, 0.0f);
    p.f_env = 0.5f;
    p.f_key = 1.0f;
    p.drift = 0.8f;
    vorn::FilterModulation m;
    m.envCutoffOct = vorn::FilterSection::envCutoffOctaves (0.5f, p); // 1.5 octaves
    m.accentCutoffOct = vorn::FilterSection::accentCutoffOctaves (0.5f, 1.27f);
    m.cutoffMod = -0.25f; // -1.5 octaves
    m.driftCutoff = 0.5f; // 0.1 octave at drift 0.8
    m.note = 72;          // +1 octave with full key tracking
    const double octaves = 1.5 + 0.635 - 1.5 + 0.1 + 1.0;
    EXPECT_NEAR (vorn::FilterSection::cutoffHz (p, m), 500.0 * std::exp2 (octaves), 0.01);

    // Heard: the low-pass is 3 dB down where the modulated cutoff lies.
    vorn::FilterModulation up;
    up.envCutoffOct = 1.0f;
    Rig rig (p);
    rig.mod = up;
    EXPECT_NEAR (measuredGainDb ([&rig] (float x) { return rig (x); }, 1000.0, 48000.0), -3.01, 0.1);

    // The diode never goes below 80 Hz, however far it is pulled down.
    vorn::Params diode = filterPatch (FilterType::diode18, 100.0f, 0.0f);
    vorn::FilterSection s;
    s.start (diode);
    vorn::FilterModulation down;
    down.cutoffMod = -1.0f;
    s.update (diode, down, 48000.0f);
    EXPECT_EQ (s.cutoff, 80.0f);
}

TEST_F (FilterSectionTest, ResonanceAndDriveModulationAddToTheirParameters)
{
    Rig resonant (filterPatch (FilterType::lp12, 1000.0f, 0.0f));
    resonant.mod.resonanceMod = 1.0f;
    EXPECT_NEAR (measuredGainDb ([&resonant] (float x) { return resonant (x); }, 1000.0, 48000.0), db (14.707), 0.1);

    // Drive from the matrix alone brings in both drive stages.
    const auto in = sine (200.0, 48000.0, 0.5f, 24000);
    Rig clean (filterPatch (FilterType::lp12, 20000.0f, 0.0f));
    Rig driven (filterPatch (FilterType::lp12, 20000.0f, 0.0f));
    driven.mod.driveMod = 1.0f;
    const auto a = clean.run (in);
    const auto b = driven.run (in);
    EXPECT_LT (toDb (magnitudeAt (a, 600.0, 48000.0, 8000) / magnitudeAt (a, 200.0, 48000.0, 8000)), -80.0);
    EXPECT_GT (toDb (magnitudeAt (b, 600.0, 48000.0, 8000) / magnitudeAt (b, 200.0, 48000.0, 8000)), -30.0);
}

TEST_F (FilterSectionTest, HardDriveBrightnessFollowsTheCutoff)
{
    // The hard stage's tone filter sits at six times the cutoff: harmonics it
    // adds far above a low cutoff are damped.
    auto harmonic = [] (float cutoff) {
        Rig rig (filterPatch (FilterType::lp12, cutoff, 0.0f, 1.0f));
        const auto out = rig.run (sine (100.0, 48000.0, 0.3f, 24000));
        return toDb (magnitudeAt (out, 2500.0, 48000.0, 8000) / magnitudeAt (out, 100.0, 48000.0, 8000));
    };
    EXPECT_LT (harmonic (200.0f), harmonic (5000.0f) - 12.0);
}

TEST_F (FilterSectionTest, StartReportsThePathLatency)
{
    struct Case
    {
        FilterType type;
        float drive;
        int hq;
        int latency;
    };
    const Case cases[] = { { FilterType::lp12, 0.0f, 0, 0 }, { FilterType::notch, 0.5f, 0, 46 }, { FilterType::ladder24, 0.0f, 0, 23 }, { FilterType::svf12Multimode, 0.0f, 0, 23 }, { FilterType::ota24, 0.3f, 0, 69 }, { FilterType::ladder24, 0.3f, 1, 23 }, { FilterType::ladder24, 0.0f, 2, 34 }, { FilterType::ladder24, 1.0f, 7, 34 }, { FilterType::diode18, 0.0f, 2, 23 } };
    for (const auto& c : cases)
    {
        vorn::Params p = filterPatch (c.type, 1000.0f, 0.0f, c.drive);
        p.f_hq = c.hq;
        vorn::FilterSection s;
        EXPECT_EQ (s.start (p), c.latency) << "type " << c.type << ", drive " << c.drive << ", hq " << c.hq;
    }

    // Heard: the oversampled analog filter and the two drive stages each
    // delay a wide-open path by 23 samples.
    std::vector<float> impulse (256, 0.0f);
    impulse[0] = 0.05f;
    Rig analog (filterPatch (FilterType::ota24, 18000.0f, 0.0f));
    Rig drivenSvf (filterPatch (FilterType::lp12, 20000.0f, 0.0f, 0.02f));
    EXPECT_NEAR (double (peakIndex (analog.run (impulse))), 23.0, 2.0);
    EXPECT_NEAR (double (peakIndex (drivenSvf.run (impulse))), 46.0, 2.0);
}

// What a signal mixed around the path waits: the pure delay after each
// update, in half samples, with the drive the stages really take (the
// patch's under modulation), and the ladder's four-times path with its half
// sample whatever the drive.
TEST_F (FilterSectionTest, LatencyFollowsTheDriveTheStagesTake)
{
    struct Case
    {
        FilterType type;
        float drive;
        int hq;
        float driveMod;
        int halves;
    };
    const Case cases[] = { { FilterType::lp12, 0.0f, 0, 0.0f, 0 }, { FilterType::lp12, 0.0f, 0, 0.3f, 92 }, { FilterType::notch, 0.5f, 0, -0.5f, 0 }, { FilterType::ladder24, 0.0f, -1, 0.0f, 46 }, { FilterType::ladder24, 0.4f, -1, 0.0f, 138 }, { FilterType::ladder24, 0.4f, 1, 0.0f, 46 }, { FilterType::ladder24, 0.0f, 2, 0.2f, 57 }, { FilterType::scream12, 0.2f, 0, -0.1f, 138 }, { FilterType::diode18, 0.1f, 2, -0.1f, 46 } };
    for (const auto& c : cases)
    {
        vorn::Params p = filterPatch (c.type, 1000.0f, 0.0f, c.drive);
        p.f_hq = c.hq;
        vorn::FilterSection s;
        s.start (p);
        vorn::FilterModulation m;
        m.driveMod = c.driveMod;
        EXPECT_EQ (s.latencyHalves (p, m), c.halves)
            << "type " << c.type << ", drive " << c.drive << " + " << c.driveMod << ", hq " << c.hq;
    }
}

TEST_F (FilterSectionTest, ChannelsAreIndependent)
{
    for (const FilterType type : kAllFilterTypes)
    {
        vorn::Params p = filterPatch (type, 1000.0f, 0.5f, 0.5f);
        vorn::FilterSection s;
        s.start (p);
        vorn::FilterModulation m;
        std::vector<float> right;
        for (int i = 0; i < 2000; ++i)
        {
            if (i % 8 == 0)
                s.update (p, m, 48000.0f);
            s.process (i % 50 == 0 ? 0.8f : 0.0f, 0);
            right.push_back (s.process (0.0f, 1));
        }
        EXPECT_EQ (peak (right), 0.0) << type;
    }
}

TEST_F (FilterSectionTest, NoteStartClearsEveryState)
{
    for (const FilterType type : kAllFilterTypes)
    {
        vorn::Params p = filterPatch (type, 1000.0f, 0.9f, 0.6f);
        Rig rig (p);
        rig.run (noise (0.8f, 3000));
        rig.section.start (p);
        const auto after = rig.run (std::vector<float> (256, 0.0f));
        EXPECT_EQ (peak (after), 0.0) << type;
    }
}

TEST_F (FilterSectionTest, StereoFrameMatchesTheTwoChannelsOneByOne)
{
    const auto left = noise (0.7f, 3000, 11);
    const auto right = saw (97.0, 48000.0, 0.6f, 3000);
    for (const FilterType type : kAllFilterTypes)
        for (const float drive : { 0.0f, 0.6f })
            for (const int options : { 0, 1, 2, 3 }) // ladder: neutral, HQ 2x, HQ 4x, every option on
            {
                if (options > 0 && type != FilterType::ladder24)
                    continue;
                vorn::Params p = filterPatch (type, 700.0f, 0.8f, drive);
                p.f_hq = options == 1 || options == 2 ? options : 0;
                if (options == 3)
                {
                    p.f_input = 9.0f;
                    p.f_stage_sat = 0.4f;
                    p.f_bass_comp = 0.7f;
                    p.f_slope = 1;
                }
                vorn::FilterSection one, both;
                one.start (p);
                both.start (p);
                vorn::FilterModulation m;
                for (size_t i = 0; i < left.size(); ++i)
                {
                    if (i % 8 == 0)
                    {
                        m.envCutoffOct = float (i % 800) / 400.0f; // a moving cutoff
                        one.update (p, m, 48000.0f);
                        both.update (p, m, 48000.0f);
                    }
                    const float l1 = one.process (left[i], 0);
                    const float r1 = one.process (right[i], 1);
                    float l2 = left[i], r2 = right[i];
                    both.processStereo (l2, r2);
                    ASSERT_EQ (l1, l2) << "type " << type << ", drive " << drive << ", options " << options << ", sample " << i;
                    ASSERT_EQ (r1, r2) << "type " << type << ", drive " << drive << ", options " << options << ", sample " << i;
                }
            }
}

// ---- The exponentials of a chunk's updates, worked out together -----------

namespace {

// The vector paths' exponential arrays this processor can run.
std::vector<const vorn::FilterSection::ExpArrays*> expArrayPaths()
{
    std::vector<const vorn::FilterSection::ExpArrays*> paths { &vorn::FilterSection::baselineExpArrays() };
#if VORN_HAS_AVX2_PATH
    if (vorn::processorHasAvx2AndFma())
        paths.push_back (&vorn::filterLanePasses<vorn::avx2::Isa>().expArrays);
#endif
    return paths;
}

} // namespace

// A chunk's updates have their exponentials worked out together; each
// must be bit for bit what the update alone works out, whatever the
// modulation (huge, tiny, NaN) and the patch (drift, the diode's floor, the
// ladder's rate).
TEST_F (FilterSectionTest, ExponentialsOfManyUpdatesAreEachUpdatesOwn)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<vorn::FilterModulation> mods;
    for (int i = 0; i < 40; ++i)
    {
        vorn::FilterModulation m;
        m.envCutoffOct = 0.37f * float (i % 13) - 2.0f;
        m.accentCutoffOct = i % 3 == 0 ? 1.5f : 0.0f;
        m.cutoffMod = 0.11f * float (i % 7) - 0.3f;
        m.driftCutoff = 0.05f * float (i % 9) - 0.2f;
        m.note = 20 + 3 * i;
        mods.push_back (m);
    }
    // Beyond every limit: the cutoff far above and below the families'
    // ranges, infinite and undefined.
    for (const float oct : { 40.0f, -40.0f, 200.0f, -200.0f, inf, -inf, nan, 1.0e-30f })
    {
        vorn::FilterModulation m;
        m.envCutoffOct = oct;
        mods.push_back (m);
    }
    vorn::FilterModulation walkNaN;
    walkNaN.driftCutoff = nan;
    mods.push_back (walkNaN);

    struct Case
    {
        const char* what;
        FilterType type;
        float drift;
        float bassComp;
        int hq;
        float rate;
    };
    const Case cases[] = {
        { "ladder", FilterType::ladder24, 0.0f, 0.0f, -1, 48000.0f },
        { "ladder restoring the low end", FilterType::ladder24, 0.0f, 0.6f, -1, 48000.0f },
        { "ladder with drift, by four", FilterType::ladder24, 0.015f, 1.0f, 2, 44100.0f },
        { "ladder with large drift, by two", FilterType::ladder24, 0.5f, 0.3f, 1, 96000.0f },
        { "diode's floor", FilterType::diode18, 0.01f, 0.0f, -1, 48000.0f },
        { "state-variable", FilterType::lp24, 0.0f, 0.0f, -1, 192000.0f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        vorn::Params p = filterPatch (c.type, 700.0f, 0.4f, 0.3f);
        p.drift = 0.8f;
        p.f_drift = c.drift;
        p.f_key = 0.5f;
        p.f_hq = c.hq;
        p.f_bass_comp = c.bassComp;
        vorn::FilterSection section;
        section.start (p);
        // Off, the low-end restore's coefficient is not worked out.
        EXPECT_EQ (section.ladder.restoresLowEnd (p), c.bassComp > 0.0f);
        // Every count of a chunk's updates (at most 32), from varying
        // places in the list, on each vector path.
        const auto same = [] (float a, float b) {
            return std::memcmp (&a, &b, sizeof (a)) == 0 || (std::isnan (a) && std::isnan (b));
        };
        for (const auto* arrays : expArrayPaths())
        {
            for (size_t count = 1; count <= vorn::FilterChunk::kMaxUpdates; ++count)
            {
                std::vector<vorn::FilterSection::UpdateExps> got (count);
                const size_t first = (count * 7) % (mods.size() - count + 1);
                section.workOutExps (p, mods.data() + first, int (count), c.rate, got.data(), *arrays);
                for (size_t u = 0; u < count; ++u)
                {
                    const auto want = section.exps (p, mods[first + u], c.rate);
                    EXPECT_TRUE (same (got[u].cutoff, want.cutoff) && same (got[u].toneCoef, want.toneCoef)
                                 && same (got[u].ladder.g, want.ladder.g)
                                 && same (got[u].ladder.lowCoef, want.ladder.lowCoef))
                        << "update " << u << " of " << count << ": cutoff " << got[u].cutoff << " vs " << want.cutoff
                        << ", tone " << got[u].toneCoef << " vs " << want.toneCoef << ", g " << got[u].ladder.g
                        << " vs " << want.ladder.g << ", low " << got[u].ladder.lowCoef << " vs "
                        << want.ladder.lowCoef;
                }
            }
        }
    }
}
