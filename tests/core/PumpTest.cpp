// Duck & Pump: the gain curve on the beat, on its own clock, on kick hits and
// on the side-chain level, and the bass-only duck.

#include "engine/effects/Pump.h"
#include "support/FxKit.h"
#include "support/Signal.h"

#include <gtest/gtest.h>

#include <random>

using namespace vorntest;

namespace {

constexpr float kRate = 48000.0f;
constexpr double kBeatsPerSample = 120.0 / (60.0 * 48000.0); // 120 BPM

vorn::Params pumpPatch (int source)
{
    vorn::Params p;
    p.pump_on = 1;
    p.pump_src = source;
    p.pump_rate = 0; // 1/4
    p.pump_depth = 1.0f;
    p.pump_release = 0.5f;
    p.pump_attack = 0.002f;
    p.pump_curve = 0.0f;
    p.pump_bass = 0;
    return p;
}

// Runs the pump over a constant signal of 1 in blocks of the given sizes,
// with ppq from a clock that starts at 0; returns the output (= the gain).
std::vector<float> runPump (vorn::Pump& pump, const vorn::Params& p, size_t n, const std::vector<int>& blocks,
                            std::vector<float>* curve = nullptr)
{
    std::vector<float> l (n, 1.0f), r (n, 1.0f);
    if (curve != nullptr)
        curve->assign (n, -1.0f);
    double ppq = 0.0;
    size_t pos = 0;
    for (size_t k = 0; pos < n; ++k)
    {
        const int m = int (std::min<size_t> (size_t (blocks[k % blocks.size()]), n - pos));
        pump.apply (l.data() + pos, r.data() + pos, m, ppq, kBeatsPerSample, p, kRate, nullptr, 0,
                    curve != nullptr ? curve->data() + pos : nullptr, nullptr, 0);
        ppq += m * kBeatsPerSample;
        pos += size_t (m);
    }
    return l;
}

} // namespace

TEST (Pump, InternalDuckOverOneBeat)
{
    vorn::Pump pump;
    const vorn::Params p = pumpPatch (0);
    std::vector<float> curve;
    const size_t beat = 24000; // 0.5 s at 120 BPM
    const auto out = runPump (pump, p, beat * 3, { 512 }, &curve);
    EXPECT_EQ (out, curve) << "the output carries exactly the reported gain";

    // Look at the second beat (the first starts from a gain of 1 at ppq 0 too).
    const size_t b = beat;
    double lowest = 1.0;
    size_t lowestAt = b;
    for (size_t i = b; i < b + beat; ++i)
        if (out[i] < lowest)
        {
            lowest = out[i];
            lowestAt = i;
        }
    EXPECT_LT (toDb (lowest), -30.0) << "full duck at the beat";
    EXPECT_LT (double (lowestAt - b) / kRate, 0.02);

    // Half-way through the swell (release 0.5 of a beat: 0.25 s) the gain is
    // half; the swell is over after 0.25 s and the sound stays up to the next beat.
    EXPECT_NEAR (out[b + size_t (0.125 * kRate)], 0.5, 0.03);
    size_t recovered = lowestAt;
    while (recovered < b + beat && out[recovered] < 0.891f)
        ++recovered;
    EXPECT_NEAR (double (recovered - b) / kRate, 0.20, 0.01) << "back within 1 dB";
    for (size_t i = b + size_t (0.26 * kRate); i < b + beat; ++i)
        ASSERT_GT (out[i], 0.999f) << "at " << (i - b);
    // Three whole beats: the phase is at the start of the cycle (or a hair before it).
    EXPECT_LT (std::min (pump.phase, 1.0f - pump.phase), 1e-6f);
}

TEST (Pump, OwnClockAt120BpmDucksEveryHalfSecondWhateverTheBlocks)
{
    // While the host is stopped the processor runs its own beat clock and
    // hands the pump its position; the duck then comes every 24000 samples,
    // the same with any block sizes.
    const vorn::Params p = pumpPatch (0);
    vorn::Pump a, b;
    const size_t n = size_t (kRate * 4);
    const auto even = runPump (a, p, n, { 256 });
    const auto ragged = runPump (b, p, n, { 1, 700, 33, 4096, 128, 17 });

    // The clock adds up block lengths in beats, so a duck may start one
    // sample apart between the two, never more, and never drifts.
    auto duckStarts = [] (const std::vector<float>& x) {
        std::vector<size_t> starts;
        for (size_t i = 1; i < x.size(); ++i)
            if (x[i] < 0.5f && x[i - 1] >= 0.5f)
                starts.push_back (i);
        return starts;
    };
    const auto s1 = duckStarts (even), s2 = duckStarts (ragged);
    ASSERT_EQ (s1.size(), 8u);
    ASSERT_EQ (s2.size(), 8u);
    for (size_t k = 0; k < s1.size(); ++k)
    {
        EXPECT_LE (std::max (s1[k], s2[k]) - std::min (s1[k], s2[k]), 1u) << k;
        if (k > 0)
            EXPECT_NEAR (double (s1[k] - s1[k - 1]), 24000.0, 1.0) << k;
    }
    EXPECT_NEAR (double (s1.back() - s1.front()), 7 * 24000.0, 1.0);
}

TEST (Pump, RateChoicesSetTheCycle)
{
    const double beats[4] = { 1.0, 0.5, 2.0, 4.0 };
    for (int rate = 0; rate < 4; ++rate)
    {
        vorn::Params p = pumpPatch (0);
        p.pump_rate = rate;
        vorn::Pump pump;
        const auto out = runPump (pump, p, size_t (kRate * 6), { 512 });
        std::vector<size_t> starts;
        for (size_t i = 1; i < out.size(); ++i)
            if (out[i] < 0.5f && out[i - 1] >= 0.5f)
                starts.push_back (i);
        ASSERT_GE (starts.size(), 2u) << rate;
        EXPECT_NEAR (double (starts[1] - starts[0]), beats[rate] * 24000.0, 1.0) << rate;
    }
}

TEST (Pump, KickHitDucksFromTheOnsetAndNotBefore)
{
    vorn::Params p = pumpPatch (1);
    vorn::Pump pump;
    const size_t n = 4096;
    std::vector<float> l (n, 1.0f), r (n, 1.0f), curve (n);

    // Before any kick: no duck at all.
    pump.apply (l.data(), r.data(), int (n), 0.0, kBeatsPerSample, p, kRate, nullptr, 0, curve.data(), nullptr, 0);
    EXPECT_EQ (peak (l), 1.0);
    EXPECT_GT (*std::min_element (l.begin(), l.end()), 0.9999f);

    // A kick at sample 100 of the next block.
    std::fill (l.begin(), l.end(), 1.0f);
    const int onset = 100;
    pump.apply (l.data(), r.data(), int (n), 0.0, kBeatsPerSample, p, kRate, &onset, 1, curve.data(), nullptr, 0);
    for (int i = 0; i < onset; ++i)
        ASSERT_GT (l[size_t (i)], 0.9999f) << i;
    EXPECT_LT (l[size_t (onset)], 0.999f) << "the duck starts on the onset";
    EXPECT_LT (l[size_t (onset) + 480], 0.02f) << "down within 10 ms (2 ms attack)";

    // The swell is over after half a beat; after a whole beat the phase reads 1.
    std::vector<float> rest (size_t (kRate), 1.0f), restR (size_t (kRate), 1.0f);
    pump.apply (rest.data(), restR.data(), int (rest.size()), 0.0, kBeatsPerSample, p, kRate, nullptr, 0, nullptr, nullptr, 0);
    const size_t swellEnd = size_t (0.26 * kRate) - (n - size_t (onset));
    EXPECT_GT (rest[swellEnd], 0.999f);
    EXPECT_FLOAT_EQ (pump.phase, 1.0f);
}

TEST (Pump, SidechainLevelShapedByTheCurve)
{
    struct Case
    {
        float curve, level, expectedGain;
    };
    const Case cases[] = {
        { 0.0f, 0.25f, 0.75f },
        { 1.0f, 0.25f, 1.0f - std::pow (0.25f, 0.25f) }, // about 0.29
        { -1.0f, 0.25f, 1.0f - std::pow (0.25f, 4.0f) }, // about 0.996
        { 0.0f, 1.0f, 0.0f },
    };
    for (const Case& c : cases)
    {
        vorn::Params p = pumpPatch (2);
        p.pump_curve = c.curve;
        vorn::Pump pump;
        const size_t n = 4800;
        std::vector<float> l (n, 1.0f), r (n, 1.0f), sc (n, c.level);
        pump.apply (l.data(), r.data(), int (n), 0.0, kBeatsPerSample, p, kRate, nullptr, 0, nullptr, sc.data(), int (n));
        EXPECT_NEAR (l.back(), c.expectedGain, 1e-4) << "curve " << c.curve << ", level " << c.level;
    }
}

TEST (Pump, SidechainDuckFallsWithinAFractionOfAMillisecondAndHoldsTheLastValue)
{
    vorn::Params p = pumpPatch (2);
    vorn::Pump pump;
    const size_t n = 960;
    std::vector<float> l (n, 1.0f), r (n, 1.0f), sc (n, 0.0f);
    std::fill (sc.begin() + 100, sc.end(), 1.0f);
    // Only the first 480 side-chain values are valid: the rest hold the last.
    pump.apply (l.data(), r.data(), int (n), 0.0, kBeatsPerSample, p, kRate, nullptr, 0, nullptr, sc.data(), 480);
    // At most 0.3 ms from 1 to 0, the corners softened by a 0.3 ms smoother.
    auto timeBelow = [&l] (float level) {
        size_t i = 100;
        while (i < l.size() && l[i] > level)
            ++i;
        return double (i - 100) / kRate;
    };
    EXPECT_GT (timeBelow (0.5f), 0.0002);
    EXPECT_LT (timeBelow (0.5f), 0.0006);
    EXPECT_LT (timeBelow (0.01f), 0.002);
    EXPECT_LT (l.back(), 1e-4f);
}

TEST (Pump, SwitchedOffReturnsSmoothlyToFullLevel)
{
    vorn::Params p = pumpPatch (0);
    vorn::Pump pump;
    std::vector<float> curve;
    runPump (pump, p, 2400, { 256 }); // mid-duck
    ASSERT_LT (pump.gain, 0.5f);
    p.pump_on = 0;
    const auto out = runPump (pump, p, 4800, { 256 }, &curve);
    EXPECT_EQ (out, curve);
    EXPECT_LT (out[0], 0.6f) << "no jump";
    EXPECT_LT (largestStep (out), 0.02);
    EXPECT_EQ (out.back(), 1.0f);
}

TEST (Pump, BassOnlyDucksTheLowsAndLeavesTheHighs)
{
    vorn::Params p = pumpPatch (2);
    p.pump_bass = 1;
    p.pump_xover = 120.0f;
    ScopedFlushDenormals flush;
    for (double f : { 40.0, 2000.0 })
    {
        vorn::Pump pump;
        const size_t n = size_t (kRate * 0.5);
        auto l = sine (n, f, kRate, 0.5);
        auto r = l;
        const auto in = l;
        std::vector<float> sc (n, 1.0f); // full duck throughout
        for (size_t pos = 0; pos < n; pos += 512)
        {
            const int m = int (std::min<size_t> (512, n - pos));
            pump.apply (l.data() + pos, r.data() + pos, m, 0.0, kBeatsPerSample, p, kRate, nullptr, 0, nullptr,
                        sc.data() + pos, m);
        }
        const double gainDb = toDb (rms (l, n / 2) / rms (in, n / 2));
        if (f < 100.0)
            EXPECT_LT (gainDb, -30.0) << f;
        else
            EXPECT_NEAR (gainDb, 0.0, 0.1) << f;
    }
}

TEST (Pump, SilenceStaysSilent)
{
    vorn::Params p = pumpPatch (0);
    p.pump_bass = 1;
    vorn::Pump pump;
    std::vector<float> l (48000, 0.0f), r (48000, 0.0f);
    pump.apply (l.data(), r.data(), 48000, 0.0, kBeatsPerSample, p, kRate, nullptr, 0, nullptr, nullptr, 0);
    EXPECT_EQ (peak (l), 0.0);
    EXPECT_FALSE (hasDenormals (l));
}

// Kick hits keep restarting the cycle while the pump is switched off, so that
// switching it on mid-cycle ducks where the cycle stands; long after the last
// hit (past every cycle) switching on brings no duck.
TEST (Pump, SwitchedOffKickHitsStillSetTheCycle)
{
    const struct
    {
        const char* name;
        int rate;          // pump_rate choice
        double beatsLater; // from the hit to switching on
        bool ducks;
    } cases[] = {
        { "quarter, a tenth of a beat after the hit", 0, 0.1, true },
        { "quarter, five beats after the hit", 0, 5.0, false },
        { "bar, a beat after the hit", 3, 1.0, true },
        { "bar, six beats after the hit", 3, 6.0, false },
    };
    for (const auto& c : cases)
    {
        vorn::Params p = pumpPatch (vorn::kPumpKickHit);
        p.pump_rate = c.rate;
        p.pump_release = 1.0f;
        vorn::Pump pump;
        const int block = 512;
        std::vector<float> l (block, 1.0f), r (block, 1.0f);
        p.pump_on = 0;
        for (int k = 0; k < 20; ++k) // long before any hit: past every cycle
            pump.apply (l.data(), r.data(), block, 0.0, kBeatsPerSample, p, kRate, nullptr, 0, nullptr, nullptr, 0);
        const int onset = 100;
        pump.apply (l.data(), r.data(), block, 0.0, kBeatsPerSample, p, kRate, &onset, 1, nullptr, nullptr, 0);
        long rest = std::lround (c.beatsLater / kBeatsPerSample) - (block - onset);
        for (; rest > 0; rest -= block)
            pump.apply (l.data(), r.data(), (int) std::min<long> (block, rest), 0.0, kBeatsPerSample, p, kRate, nullptr, 0,
                        nullptr, nullptr, 0);

        p.pump_on = 1;
        std::vector<float> on (4800, 1.0f), onR (4800, 1.0f);
        pump.apply (on.data(), onR.data(), (int) on.size(), 0.0, kBeatsPerSample, p, kRate, nullptr, 0, nullptr, nullptr, 0);
        const float lowest = *std::min_element (on.begin(), on.end());
        if (c.ducks)
            EXPECT_LT (lowest, 0.9f) << c.name;
        else
            EXPECT_GT (lowest, 0.9999f) << c.name;
    }
}
