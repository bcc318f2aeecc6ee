// Chorus modes (sweep rate and delay range read back from the output's
// phase) and the phaser's notches.

#include "engine/effects/Chorus.h"
#include "engine/effects/Phaser.h"
#include "support/FxKit.h"
#include "support/Signal.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vorntest;

namespace {

constexpr float kRate = 48000.0f;

void runChorus (vorn::Chorus& c, Stereo& s, const vorn::Params& p)
{
    for (size_t pos = 0; pos < s.size(); pos += 256)
    {
        const int n = int (std::min<size_t> (256, s.size() - pos));
        c.process (s.left.data() + pos, s.right.data() + pos, n, p, kRate, p.chorus_mix, p.chorus_width);
    }
}

struct Sweep
{
    double minMs, maxMs, rateHz;
};

// Feeds a 100 Hz tone; with full mix and width the left output is tap A
// alone, whose delay is read back from its phase (I/Q over one period).
Sweep measureSweep (int chorus1, int chorus2, double seconds)
{
    ScopedFlushDenormals flush;
    auto chorus = std::make_unique<vorn::Chorus>();
    chorus->reset();
    vorn::Params p;
    p.chorus_on = 1;
    p.chorus_1 = chorus1;
    p.chorus_2 = chorus2;
    p.chorus_mix = 1.0f;
    p.chorus_width = 1.0f;
    const double f = 100.0, w = 2.0 * M_PI * f / kRate;
    const size_t period = size_t (kRate / f);
    const size_t n = size_t (kRate * seconds);
    Stereo s (n);
    s.left = s.right = sine (n, f, kRate);
    runChorus (*chorus, s, p);

    const double c = 1.0 - std::exp (-2.0 * M_PI * 7000.0 / kRate);
    const double poleLag = (1.0 - c) / c;

    // Running I/Q sums over one period of the tone.
    const size_t start = size_t (kRate * 0.3); // after the on-fade
    std::vector<double> delayMs;
    double si = 0, sq = 0;
    for (size_t i = start; i < n; ++i)
    {
        si += s.left[i] * std::sin (w * double (i));
        sq += s.left[i] * std::cos (w * double (i));
        if (i >= start + period)
        {
            const size_t j = i - period;
            si -= s.left[j] * std::sin (w * double (j));
            sq -= s.left[j] * std::cos (w * double (j));
            // The phase read as a lag of 0..10 ms (one period of the tone),
            // less the two 7 kHz one-poles' own lag of (1 - c) / c samples each.
            const double lag = std::fmod (2.0 * M_PI - std::atan2 (sq, si), 2.0 * M_PI);
            delayMs.push_back ((lag / w - 2.0 * poleLag) / kRate * 1000.0);
        }
    }
    Sweep r { 1e9, -1e9, 0.0 };
    for (double d : delayMs)
    {
        r.minMs = std::min (r.minMs, d);
        r.maxMs = std::max (r.maxMs, d);
    }
    // Rate from the rising crossings of the middle of the range.
    const double mid = 0.5 * (r.minMs + r.maxMs);
    std::vector<double> rises;
    for (size_t i = 1; i < delayMs.size(); ++i)
        if (delayMs[i - 1] < mid && delayMs[i] >= mid)
            rises.push_back (double (i));
    if (rises.size() >= 2)
        r.rateHz = double (rises.size() - 1) / ((rises.back() - rises.front()) / kRate);
    return r;
}

} // namespace

TEST (Chorus, ModesSweepAtTheirRatesOverTheirDelayRanges)
{
    struct Case
    {
        const char* mode;
        int chorus1, chorus2;
        double seconds;
        Sweep expected;
        double tolMs;
    };
    const Case cases[] = {
        { "I", 1, 0, 6.5, { 1.66, 5.35, 0.513 }, 0.06 },
        { "I (no switch on)", 0, 0, 6.5, { 1.66, 5.35, 0.513 }, 0.06 },
        { "II", 0, 1, 4.0, { 1.66, 5.35, 0.863 }, 0.06 },
        // The one-period reading window rounds the fast sweep's corners by
        // about 0.02 ms.
        { "I+II", 1, 1, 1.5, { 3.3, 3.7, 9.75 }, 0.03 },
    };
    for (const Case& c : cases)
    {
        const Sweep m = measureSweep (c.chorus1, c.chorus2, c.seconds);
        EXPECT_NEAR (m.minMs, c.expected.minMs, c.tolMs) << c.mode;
        EXPECT_NEAR (m.maxMs, c.expected.maxMs, c.tolMs) << c.mode;
        EXPECT_NEAR (m.rateHz, c.expected.rateHz, c.expected.rateHz * 0.01) << c.mode;
    }
}

TEST (Chorus, WidthZeroIsMonoAndMixZeroIsDry)
{
    ScopedFlushDenormals flush;
    vorn::Params p;
    p.chorus_on = 1;
    p.chorus_width = 0.0f;
    p.chorus_mix = 0.5f;
    auto chorus = std::make_unique<vorn::Chorus>();
    chorus->reset();
    Stereo s (24000);
    s.left = s.right = sine (s.size(), 440.0, kRate, 0.5);
    runChorus (*chorus, s, p);
    EXPECT_EQ (s.left, s.right);

    p.chorus_mix = 0.0f;
    p.chorus_width = 1.0f;
    auto dry = std::make_unique<vorn::Chorus>();
    dry->reset();
    Stereo t (24000);
    t.left = sine (t.size(), 440.0, kRate, 0.5);
    t.right = sine (t.size(), 300.0, kRate, 0.5);
    const Stereo in = t;
    runChorus (*dry, t, p);
    EXPECT_EQ (t.left, in.left);
    EXPECT_EQ (t.right, in.right);
}

namespace {

// Phaser gain in dB at one frequency: sweep frozen (depth 0) at 700 Hz.
double phaserGainDb (int stages, double frequency, float feedback = 0.0f)
{
    ScopedFlushDenormals flush;
    vorn::Phaser ph;
    vorn::Params p;
    p.ph_depth = 0.0f;
    p.ph_mix = 0.5f;
    p.ph_fb = feedback;
    p.ph_stereo = 0.0f;
    const auto fx = fxValuesOf (p);
    const size_t n = 14400;
    auto x = sine (n, frequency, kRate, 0.25);
    const auto in = x;
    auto y = x;
    for (size_t pos = 0; pos < n; pos += 256)
    {
        const int m = int (std::min<size_t> (256, n - pos));
        ph.process (x.data() + pos, y.data() + pos, m, 1, stages, fx.data(), 0.5f, kRate);
    }
    return toDb (rms (x, n / 2) / rms (in, n / 2));
}

int countNotches (int stages)
{
    std::vector<double> g;
    for (double f = 40.0; f < 20000.0; f *= 1.03)
        g.push_back (phaserGainDb (stages, f));
    int notches = 0;
    for (size_t i = 1; i + 1 < g.size(); ++i)
        if (g[i] < g[i - 1] && g[i] <= g[i + 1] && g[i] < -12.0)
            ++notches;
    return notches;
}

} // namespace

TEST (Phaser, FourStagesGiveTwoNotchesAndEightGiveFour)
{
    EXPECT_EQ (countNotches (0), 2);
    EXPECT_EQ (countNotches (1), 4);
    // Four stages: the notches lie where each stage turns 45 and 135 degrees,
    // about 290 Hz and 1.69 kHz for a 700 Hz centre.
    EXPECT_LT (phaserGainDb (0, 700.0 * std::tan (M_PI / 8.0)), -25.0);
    EXPECT_LT (phaserGainDb (0, 700.0 * std::tan (3.0 * M_PI / 8.0)), -25.0);
}

TEST (Phaser, FeedbackBeyondItsRangeIsLimited)
{
    for (double f : { 300.0, 1000.0 })
        EXPECT_NEAR (phaserGainDb (0, f, 2.0f), phaserGainDb (0, f, 1.0f), 1e-6) << f;
}

TEST (Phaser, StageChangeGlidesWithoutAClick)
{
    ScopedFlushDenormals flush;
    vorn::Phaser ph;
    vorn::Params p;
    p.ph_mix = 0.5f;
    const auto fx = fxValuesOf (p);
    const size_t n = 48000;
    auto x = sine (n, 500.0, kRate, 0.5);
    auto y = x;
    for (size_t pos = 0; pos < n; pos += 256)
    {
        const int m = int (std::min<size_t> (256, n - pos));
        ph.process (x.data() + pos, y.data() + pos, m, 1, pos < n / 2 ? 0 : 1, fx.data(), 0.4f, kRate);
    }
    // A 500 Hz sine of 0.5 moves at most about 0.033 per sample.
    EXPECT_LT (largestStep (x, 1000), 0.05);
    EXPECT_TRUE (allFinite (x));
}
