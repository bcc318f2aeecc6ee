// The tempo-synced echo: times, feedback, ping-pong, limits, ducking, and the
// way it forgets its echoes when switched off.

#include "engine/effects/Delay.h"
#include "support/FxKit.h"
#include "support/Signal.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vorntest;

namespace {

constexpr float kRate = 48000.0f;

struct DelayRig
{
    std::unique_ptr<vorn::Delay> delay = std::make_unique<vorn::Delay>();
    vorn::Params p;
    ScopedFlushDenormals flush;

    DelayRig()
    {
        delay->prepare (kRate);
        p.dly_on = 1;
        p.dly_mode = 0;
        p.dly_mix = 1.0f; // wet only
        p.dly_fb = 0.0f;
        p.dly_locut = 20.0f;
        p.dly_hicut = 20000.0f;
        p.dly_duck = 0.0f;
        p.master = 0.5f;
    }

    // Runs the delay in place over s, in chunks of 256 as the chain does.
    void run (Stereo& s, float seconds)
    {
        const auto fx = fxValuesOf (p);
        for (size_t pos = 0; pos < s.size(); pos += 256)
        {
            const int n = int (std::min<size_t> (256, s.size() - pos));
            const std::vector<float> dryL (s.left.begin() + long (pos), s.left.begin() + long (pos) + n);
            const std::vector<float> dryR (s.right.begin() + long (pos), s.right.begin() + long (pos) + n);
            delay->process (s.left.data() + pos, s.right.data() + pos, n, p.dly_on, p.dly_mode, fx.data(),
                            dryL.data(), dryR.data(), seconds, kRate, 2.0f * p.master);
        }
    }

    // Lets the on-fade settle (0.3 s of silence) so a test signal meets the full effect.
    void settle (float seconds)
    {
        Stereo quiet (size_t (kRate * 0.3));
        run (quiet, seconds);
    }

    float seconds() const
    {
        const auto fx = fxValuesOf (p);
        return vorn::delayTimeSeconds (p, fx[vorn::kFxDelayTime], 0.0f);
    }
};

size_t peakIndex (const std::vector<float>& x, size_t from = 0, size_t to = size_t (-1))
{
    to = std::min (to, x.size());
    size_t best = from;
    for (size_t i = from; i < to; ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}

} // namespace

TEST (Delay, SyncedTimesAt120Bpm)
{
    // Every division, in beats of half a second: 1/16T ... 1/2.
    const double beats[12] = { 1.0 / 6, 0.25, 0.375, 1.0 / 3, 0.5, 0.75, 2.0 / 3, 1.0, 1.5, 4.0 / 3, 2.0, 3.0 };
    for (int div = 0; div < 12; ++div)
    {
        DelayRig rig;
        rig.p.tempo = 120.0f;
        rig.p.dly_sync = 1;
        rig.p.dly_div = div;
        const size_t expected = size_t (std::lround (beats[div] * 0.5 * kRate));
        Stereo s (expected + 4800);
        s.left[0] = s.right[0] = 1.0f;
        rig.settle (rig.seconds());
        rig.run (s, rig.seconds());
        EXPECT_EQ (peakIndex (s.left), expected) << "division " << div;
        EXPECT_EQ (peakIndex (s.right), expected) << "division " << div;
        EXPECT_GT (s.left[expected], 0.8f);
    }
}

TEST (Delay, SyncedTimeFollowsTempoAndIsCappedAtFourSeconds)
{
    vorn::Params p;
    p.dly_sync = 1;
    p.dly_div = 7; // 1/4
    p.tempo = 30.0f;
    EXPECT_FLOAT_EQ (vorn::delayTimeSeconds (p, 0.35f, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ (vorn::delayTimeSeconds (p, 0.35f, 1.0f), 4.0f); // 8 s asked, capped
    p.tempo = 5.0f;                                                  // counts as 20 BPM
    EXPECT_FLOAT_EQ (vorn::delayTimeSeconds (p, 0.35f, 0.0f), 3.0f);
    p.dly_sync = 0;
    EXPECT_FLOAT_EQ (vorn::delayTimeSeconds (p, 0.35f, 0.0f), 0.35f);
}

TEST (Delay, FeedbackDecaysByItsAmountPerEcho)
{
    for (float fb : { 0.3f, 0.5f, 0.9f })
    {
        DelayRig rig;
        rig.p.dly_fb = fb;
        // A 20 ms burst at 1 kHz, where the cut filters in the loop are flat.
        const size_t d = 4800;
        Stereo s (d * 8);
        const auto burst = sine (960, 1000.0, kRate, 0.5);
        std::copy (burst.begin(), burst.end(), s.left.begin() + long (d / 2));
        s.right = s.left;
        rig.settle (float (d) / kRate);
        rig.run (s, float (d) / kRate);
        for (int k = 1; k < 6; ++k)
        {
            const double a = rms (s.left, k * d, (k + 1) * d);
            const double b = rms (s.left, (k + 1) * d, (k + 2) * d);
            EXPECT_NEAR (b / a, fb, 0.01) << "feedback " << fb << ", echo " << k;
        }
    }
}

TEST (Delay, PingPongStartsLeftAndAlternates)
{
    DelayRig rig;
    rig.p.dly_mode = 1;
    rig.p.dly_fb = 0.7f;
    const size_t d = 2400;
    Stereo s (d * 5);
    s.left[0] = 1.0f; // left only
    rig.settle (float (d) / kRate);
    rig.run (s, float (d) / kRate);
    for (int k = 1; k <= 4; ++k)
    {
        const double l = peak (s.left, k * d - 10, k * d + 10);
        const double r = peak (s.right, k * d - 10, k * d + 10);
        if (k % 2 == 1)
            EXPECT_GT (l, 100.0 * r) << "echo " << k << " on the left";
        else
            EXPECT_GT (r, 100.0 * l) << "echo " << k << " on the right";
    }
}

TEST (Delay, LoudInputAndTopFeedbackStayBounded)
{
    DelayRig rig;
    rig.p.dly_fb = 0.95f;
    rig.p.dly_hicut = 20000.0f;
    Stereo s (size_t (kRate * 3));
    for (size_t i = 0; i < s.size(); ++i)
        s.left[i] = s.right[i] = (i / 37) % 2 ? 8.0f : -8.0f; // a loud square
    rig.run (s, 0.05f);
    EXPECT_TRUE (allFinite (s.left));
    EXPECT_LE (peak (rig.delay->ring), 2.0); // both channels
}

TEST (Delay, DuckingLowersEchoesUnderLoudDrySound)
{
    // A steady echo source: the delayed copy of a held tone. The dry level
    // seen by the detector is the chunk's own input (here the same tone).
    auto echoLevel = [] (float inputLevel, float ducking) {
        DelayRig rig;
        rig.p.dly_duck = ducking;
        rig.p.dly_mix = 0.5f; // dry at full level, wet at full level
        Stereo s (size_t (kRate * 1.0));
        s.left = s.right = sine (s.size(), 1000.0, kRate, inputLevel);
        const auto in = s.left;
        rig.settle (0.01f);
        rig.run (s, 0.01f);
        std::vector<float> wet (s.size());
        for (size_t i = 0; i < s.size(); ++i)
            wet[i] = s.left[i] - in[i];
        return rms (wet, s.size() / 2) / rms (in, s.size() / 2);
    };
    // Peak 0.5 at detector gain 1: -6 dB, far above -18 dB: echoes at 10 %.
    EXPECT_NEAR (toDb (echoLevel (0.5f, 1.0f) / echoLevel (0.5f, 0.0f)), -20.0, 0.3);
    // Below -36 dB the echoes come back fully.
    EXPECT_NEAR (toDb (echoLevel (0.01f, 1.0f) / echoLevel (0.01f, 0.0f)), 0.0, 0.1);
}

TEST (Delay, SwitchedOffAndOnAgainHasForgottenItsEchoes)
{
    DelayRig rig;
    rig.p.dly_fb = 0.9f;
    const float seconds = 1.0f;
    Stereo s (size_t (kRate * 1.5));
    for (size_t i = 0; i < 4800; ++i)
        s.left[i] = s.right[i] = 0.5f * std::sin (float (i) * 0.1f);
    rig.settle (seconds);
    rig.run (s, seconds);
    ASSERT_GT (peak (s.left, size_t (kRate)), 0.1) << "the echo was there";

    // Off long enough to fade out (a few blocks), then on again with silence in.
    rig.p.dly_on = 0;
    Stereo gap (size_t (kRate * 0.3));
    rig.run (gap, seconds);
    rig.p.dly_on = 1;
    Stereo after (size_t (kRate * 3));
    rig.run (after, seconds);
    EXPECT_EQ (peak (after.left), 0.0);
    EXPECT_EQ (peak (after.right), 0.0);

    // New echoes still come, at the right place.
    Stereo again (size_t (kRate * 1.2));
    again.left[0] = again.right[0] = 1.0f;
    rig.settle (seconds);
    rig.run (again, seconds);
    EXPECT_EQ (peakIndex (again.left), size_t (kRate));
}

TEST (Delay, GlidingTimeMovesSmoothlyAtLargeWritePositions)
{
    // Quadrature input (sine left, cosine right) lets the delay be read back
    // from the output's phase, sample by sample, to a tiny fraction of a sample.
    DelayRig rig;
    const double f = 100.0, w = 2.0 * M_PI * f / kRate;
    const size_t warm = 200000; // write position near the top of the 2^18 buffer
    const size_t glide = 20000;
    Stereo s (warm + glide);
    for (size_t i = 0; i < s.size(); ++i)
    {
        s.left[i] = float (std::sin (w * double (i)));
        s.right[i] = float (std::cos (w * double (i)));
    }
    Stereo first (warm), second (glide);
    std::copy (s.left.begin(), s.left.begin() + long (warm), first.left.begin());
    std::copy (s.right.begin(), s.right.begin() + long (warm), first.right.begin());
    std::copy (s.left.begin() + long (warm), s.left.end(), second.left.begin());
    std::copy (s.right.begin() + long (warm), s.right.end(), second.right.begin());
    rig.run (first, 1000.0f / kRate);
    rig.run (second, 1100.0f / kRate); // glides over 80 ms toward 1100 samples

    std::vector<double> delay (glide);
    double unwrap = 0.0, last = 0.0;
    for (size_t i = 0; i < glide; ++i)
    {
        double ph = std::atan2 (second.left[i], second.right[i]);
        if (i > 0)
        {
            while (ph + unwrap - last > M_PI)
                unwrap -= 2.0 * M_PI;
            while (ph + unwrap - last < -M_PI)
                unwrap += 2.0 * M_PI;
        }
        last = ph + unwrap;
        delay[i] = (w * double (warm + i) - last) / w; // plus a constant filter lag
    }
    EXPECT_NEAR (delay.back() - delay.front(), 100.0, 2.0);
    double worst = 0.0;
    for (size_t i = 2; i < glide; ++i)
        worst = std::max (worst, std::abs (delay[i] - 2.0 * delay[i - 1] + delay[i - 2]));
    EXPECT_LT (worst, 0.003) << "the read position moves in steps";
}

TEST (Delay, UnpreparedPassesThrough)
{
    vorn::Delay d;
    vorn::Params p;
    const auto fx = fxValuesOf (p);
    float l[4] = { 1, 2, 3, 4 }, r[4] = { 4, 3, 2, 1 };
    d.process (l, r, 4, 1, 0, fx.data(), l, r, 0.1f, kRate, 1.0f);
    EXPECT_EQ (l[2], 3.0f);
    EXPECT_EQ (r[2], 2.0f);
}
