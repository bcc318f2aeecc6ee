// The kick pitch detector on synthetic kicks, captured as the tuner thread
// does: from 40 ms after the hit, at about 11 kHz, at most 3000 samples.

#include "engine/effects/KickTuner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A kick: a decaying sine whose pitch falls from (1 + sweep) x f0 to f0 with a
// 10 ms time constant. Returns the capture that starts 40 ms after the hit.
std::vector<float> kickCapture (double f0, double rate, double sweep = 0.0, double decaySeconds = 0.25, int count = 3000)
{
    std::vector<float> x (static_cast<size_t> (count));
    const double skip = 0.04;
    const double tau = 0.01;
    double phase = 0.0;
    const int start = int (skip * rate);
    for (int i = 0; i < start + count; ++i)
    {
        const double t = double (i) / rate;
        const double f = f0 * (1.0 + sweep * std::exp (-t / tau));
        if (i >= start)
            x[size_t (i - start)] = float (0.8 * std::exp (-t / decaySeconds) * std::sin (phase));
        phase += 2.0 * M_PI * f / rate;
    }
    return x;
}

} // namespace

TEST (KickTuner, MeasuresDecayingSineKicksWithinHalfAHertz)
{
    // The tuner's stream rate at 44.1, 48 and 96 kHz hosts.
    for (double rate : { 11025.0, 12000.0, 96000.0 / 9.0 })
        for (double f0 : { 40.0, 50.0, 60.0, 110.0 })
            for (double sweep : { 0.0, 2.0 })
            {
                const auto x = kickCapture (f0, rate, sweep);
                const float hz = vorn::KickTuner::measure (x.data(), int (x.size()), float (rate));
                EXPECT_NEAR (hz, f0, 0.5) << f0 << " Hz at " << rate << ", sweep " << sweep;
            }
}

TEST (KickTuner, ShortAndFastDecayingKicksStillMeasure)
{
    // A tight kick: 80 ms decay, and a capture that ended at -30 dB.
    for (double f0 : { 45.0, 55.0 })
    {
        const auto x = kickCapture (f0, 11025.0, 1.0, 0.08, 1200);
        EXPECT_NEAR (vorn::KickTuner::measure (x.data(), int (x.size()), 11025.0f), f0, 0.5) << f0;
    }
}

TEST (KickTuner, SteadySineAndOctaveBelowTheSearchRange)
{
    std::vector<float> x (3000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float (std::sin (2.0 * M_PI * 50.0 * double (i) / 11025.0));
    EXPECT_NEAR (vorn::KickTuner::measure (x.data(), 3000, 11025.0f), 50.0, 0.05);

    // 200 Hz has a period shorter than the smallest lag: it reads at twice
    // its period.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float (std::sin (2.0 * M_PI * 200.0 * double (i) / 11025.0));
    EXPECT_NEAR (vorn::KickTuner::measure (x.data(), 3000, 11025.0f), 100.0, 0.5);
}

TEST (KickTuner, NoPitchGivesZero)
{
    std::vector<float> silence (3000, 0.0f);
    EXPECT_EQ (vorn::KickTuner::measure (silence.data(), 3000, 11025.0f), 0.0f);

    const auto x = kickCapture (50.0, 11025.0);
    EXPECT_EQ (vorn::KickTuner::measure (x.data(), 100, 11025.0f), 0.0f) << "too short";
    EXPECT_EQ (vorn::KickTuner::measure (x.data(), 3000, 22050.0f), 0.0f) << "30 Hz would need a lag beyond the storage";

    // White-ish noise has no clear period.
    std::vector<float> noise (3000);
    unsigned s = 1;
    for (float& v : noise)
    {
        s = s * 1664525u + 1013904223u;
        v = float (s >> 8) / float (1u << 24) - 0.5f;
    }
    EXPECT_EQ (vorn::KickTuner::measure (noise.data(), 3000, 11025.0f), 0.0f);
}

TEST (KickTuner, AnyRateOrCountIsSafe)
{
    // Whatever rate arrives (a host at an odd rate, a zero or garbage value),
    // the tuner stays inside its storage and the capture, and answers a
    // finite pitch or 0.
    const auto x = kickCapture (50.0, 11025.0);
    const float rates[] = { 0.0f, -11025.0f, 1.0f, 50.0f, 100.0f, 119.0f, 120.0f, 239.0f, 480.0f, 4000.0f,
                            15539.0f, 15541.0f, 16000.0f, 192000.0f, 1e9f, 3e38f,
                            std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
    for (float rate : rates)
        for (int count : { 0, 1, 2, 7, 240, 1036, 1040, 3000 })
        {
            const float hz = vorn::KickTuner::measure (x.data(), count, rate);
            EXPECT_TRUE (std::isfinite (hz)) << rate << " " << count;
            EXPECT_GE (hz, 0.0f) << rate << " " << count;
        }
    EXPECT_EQ (vorn::KickTuner::measure (nullptr, 3000, 11025.0f), 0.0f);
}
