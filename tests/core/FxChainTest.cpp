// The effects chain's master section: EQ, compressor, bass mono, the FX
// low-cut split and the master stage, measured on the signal that comes out.

#include "support/FxKit.h"
#include "support/Signal.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace vorntest;

namespace {

constexpr double kRate = 48000.0;

std::unique_ptr<vorn::FxChain> makeChain (double rate = kRate)
{
    auto chain = std::make_unique<vorn::FxChain>();
    chain->prepare (float (rate));
    return chain;
}

// Gain in dB of the chain at one frequency, small signal (so the master
// stage, tanh (x) at master 0.5, is linear), after the fades have settled.
double chainGainDb (const vorn::Params& p, double frequency)
{
    ScopedFlushDenormals flush;
    auto chain = makeChain();
    const size_t n = size_t (kRate * 0.6);
    Stereo s (n);
    s.left = s.right = sine (n, frequency, kRate, 0.005);
    const auto in = s.left;
    runChain (*chain, s, p);
    const size_t from = size_t (kRate * 0.3);
    return toDb (rms (s.left, from) / rms (in, from));
}

} // namespace

TEST (FxChainEq, BandGainsAtTheirFrequencies)
{
    struct Case
    {
        const char* what;
        float loGain, midGain, hiGain;
        double frequency;
        double expectedDb;
    };
    // Shelves reach half their gain at their frequency and the full gain
    // well beyond it; the bell has its full gain at its centre.
    const Case cases[] = {
        { "low shelf +12 at 100 Hz", 12.0f, 0.0f, 0.0f, 100.0, 6.0 },
        { "low shelf +12, far below", 12.0f, 0.0f, 0.0f, 15.0, 12.0 },
        { "low shelf -12, far below", -12.0f, 0.0f, 0.0f, 15.0, -12.0 },
        { "low shelf +12, far above", 12.0f, 0.0f, 0.0f, 5000.0, 0.0 },
        { "bell +9 at 1 kHz", 0.0f, 9.0f, 0.0f, 1000.0, 9.0 },
        { "bell -15 at 1 kHz", 0.0f, -15.0f, 0.0f, 1000.0, -15.0 },
        { "bell +9, a decade above", 0.0f, 9.0f, 0.0f, 10000.0, 0.0 },
        { "high shelf +6 at 6 kHz", 0.0f, 0.0f, 6.0f, 6000.0, 3.0 },
        { "high shelf -18, far above", 0.0f, 0.0f, -18.0f, 20000.0, -18.0 },
        { "high shelf +6, far below", 0.0f, 0.0f, 6.0f, 100.0, 0.0 },
    };
    for (const Case& c : cases)
    {
        vorn::Params p = quietPatch();
        p.eq_on = 1;
        p.eq_lo_freq = 100.0f;
        p.eq_lo_gain = c.loGain;
        p.eq_mid_freq = 1000.0f;
        p.eq_mid_gain = c.midGain;
        p.eq_mid_q = 2.0f;
        p.eq_hi_freq = 6000.0f;
        p.eq_hi_gain = c.hiGain;
        p.eq_mix = 1.0f;
        const double tol = std::abs (c.expectedDb) > 10.0 ? 0.6 : 0.35;
        EXPECT_NEAR (chainGainDb (p, c.frequency), c.expectedDb, tol) << c.what;
    }
}

TEST (FxChainEq, FlatSettingsAndHalfMixLeaveOrBlendTheSound)
{
    vorn::Params p = quietPatch();
    p.eq_on = 1;
    p.eq_lo_gain = p.eq_mid_gain = p.eq_hi_gain = 0.0f;
    for (double f : { 50.0, 1000.0, 9000.0 })
        EXPECT_NEAR (chainGainDb (p, f), 0.0, 0.01) << f;

    // Mix 0.5 blends half the +12 dB bell with the dry sound: (1 + 4) / 2.
    p.eq_mid_gain = 12.0f;
    p.eq_mix = 0.5f;
    EXPECT_NEAR (chainGainDb (p, 1000.0), toDb (2.5), 0.2);
}

namespace {

// Feeds a constant level (DC, so the detector sees a steady value) and
// returns the chain's gain in dB per sample, with the master stage undone.
std::vector<double> compressorGainDb (const vorn::Params& p, const std::vector<float>& level)
{
    ScopedFlushDenormals flush;
    auto chain = makeChain();
    Stereo s (level.size());
    s.left = s.right = level;
    runChain (*chain, s, p, 256);
    std::vector<double> g (level.size());
    for (size_t i = 0; i < level.size(); ++i)
        g[i] = toDb (std::atanh (double (s.left[i])) / double (level[i]));
    return g;
}

vorn::Params compressorPatch()
{
    vorn::Params p = quietPatch();
    p.comp_on = 1;
    p.comp_thresh = -40.0f;
    p.comp_ratio = 4.0f;
    p.comp_attack = 0.001f;
    p.comp_release = 0.01f;
    p.comp_makeup = 6.0f;
    p.comp_mix = 1.0f;
    return p;
}

} // namespace

TEST (FxChainCompressor, StaticCurveWithSoftKneeAndMakeUp)
{
    // dB over the threshold -> gain reduction: none below the knee, the full
    // ratio from 3 dB over, the quadratic knee between.
    struct Case
    {
        double overDb, reductionDb;
    };
    const Case cases[] = { { -10.0, 0.0 }, { -3.0, 0.0 }, { 0.0, 0.5625 }, { 1.5, 1.5 * 0.0 + 0.75 * 4.5 * 4.5 / 12.0 }, { 3.0, 2.25 }, { 10.0, 7.5 }, { 20.0, 15.0 } };
    const vorn::Params p = compressorPatch();
    for (const Case& c : cases)
    {
        const float level = float (std::pow (10.0, (-40.0 + c.overDb) / 20.0));
        const std::vector<float> in (size_t (kRate * 0.3), level);
        const auto g = compressorGainDb (p, in);
        EXPECT_NEAR (g.back(), 6.0 - c.reductionDb, 0.02) << c.overDb << " dB over";
    }
}

TEST (FxChainCompressor, AttackAndReleaseTimes)
{
    vorn::Params p = compressorPatch();
    p.comp_attack = 0.01f;
    p.comp_release = 0.1f;
    p.comp_makeup = 0.0f;
    const float quiet = float (std::pow (10.0, -60.0 / 20.0)); // far below the threshold
    const float loud = float (std::pow (10.0, -30.0 / 20.0));  // 10 dB over: 7.5 dB reduction
    const size_t step1 = size_t (kRate * 0.2), step2 = size_t (kRate * 0.6);
    std::vector<float> in (size_t (kRate * 1.6), quiet);
    std::fill (in.begin() + long (step1), in.begin() + long (step2), loud);
    const auto g = compressorGainDb (p, in);

    // Time for the reduction to cover 63 % of its way: the time constant.
    auto timeTo = [&g] (size_t from, double db) {
        for (size_t i = from; i < g.size(); ++i)
            if ((db < 0.0 && g[i] <= db) || (db > 0.0 && g[i] >= -db))
                return double (i - from) / kRate;
        return -1.0;
    };
    EXPECT_NEAR (g[step2 - 1], -7.5, 0.02);
    EXPECT_NEAR (timeTo (step1, -7.5 * 0.632), 0.010, 0.0005);
    EXPECT_NEAR (timeTo (step2, 7.5 * 0.368), 0.100, 0.002);
    EXPECT_NEAR (g.back(), 0.0, 0.01);
}

TEST (FxChainCompressor, MetersShowReductionAndInputLevel)
{
    ScopedFlushDenormals flush;
    vorn::Params p = compressorPatch();
    auto chain = makeChain();
    const float level = float (std::pow (10.0, -30.0 / 20.0));
    Stereo s (size_t (kRate * 0.3));
    std::fill (s.left.begin(), s.left.end(), level);
    std::fill (s.right.begin(), s.right.end(), level);
    runChain (*chain, s, p, 1000);
    EXPECT_NEAR (chain->compMeter[0], 7.5, 0.02);
    EXPECT_NEAR (chain->compMeter[1], level, 1e-6); // 2 x master 0.5 = the signal's own level

    // An empty block leaves the meters alone.
    const auto fx = fxValuesOf (p);
    chain->process (s.left.data(), s.right.data(), 0, p, fx.data(), 1.0f, 0.3f);
    EXPECT_NEAR (chain->compMeter[0], 7.5, 0.02);
}

TEST (FxChainBassMono, LowsBecomeMonoAndHighsKeepTheirWidth)
{
    ScopedFlushDenormals flush;
    vorn::Params p = quietPatch();
    p.bass_mono = 1;
    p.bass_mono_freq = 120.0f;

    struct Case
    {
        double frequency, sideGainDb, tolerance;
    };
    // 8th-order high-pass on the side: far below it nothing is left.
    for (const Case c : { Case { 40.0, -200.0, 0.0 }, Case { 1000.0, 0.0, 0.1 }, Case { 5000.0, 0.0, 0.1 } })
    {
        auto chain = makeChain();
        const size_t n = size_t (kRate * 0.5);
        Stereo s (n);
        s.left = sine (n, c.frequency, kRate, 0.005);
        s.right = sine (n, c.frequency, kRate, -0.005); // opposite phase: all side
        runChain (*chain, s, p);
        std::vector<float> side (n), mid (n);
        for (size_t i = 0; i < n; ++i)
        {
            side[i] = (s.left[i] - s.right[i]) * 0.5f;
            mid[i] = (s.left[i] + s.right[i]) * 0.5f;
        }
        const size_t from = n / 2;
        const double sideDb = toDb (rms (side, from) / (0.005 / std::sqrt (2.0)));
        if (c.sideGainDb < -100.0)
            EXPECT_LT (sideDb, -50.0) << c.frequency;
        else
            EXPECT_NEAR (sideDb, c.sideGainDb, c.tolerance) << c.frequency;
        EXPECT_LT (rms (mid, from), 1e-7) << "no side turns into mid at " << c.frequency;
    }

    // Mono content passes at its level at every frequency (the mid only
    // passes all-passes).
    for (double f : { 40.0, 120.0, 1000.0 })
    {
        auto chain = makeChain();
        const size_t n = size_t (kRate * 0.5);
        Stereo s (n);
        s.left = s.right = sine (n, f, kRate, 0.005);
        const auto in = s.left;
        runChain (*chain, s, p);
        EXPECT_NEAR (toDb (rms (s.left, n / 2) / rms (in, n / 2)), 0.0, 0.01) << f;
    }
}

TEST (FxChainMaster, SaturatesAtTwiceMaster)
{
    ScopedFlushDenormals flush;
    for (float master : { 0.0f, 0.5f, 1.0f })
    {
        vorn::Params p = quietPatch();
        p.master = master;
        auto chain = makeChain();
        Stereo s (256);
        for (size_t i = 0; i < 256; ++i)
            s.left[i] = s.right[i] = -2.0f + 4.0f * float (i) / 255.0f;
        const auto in = s.left;
        runChain (*chain, s, p, 256);
        for (size_t i = 0; i < 256; ++i)
            ASSERT_NEAR (s.left[i], std::tanh (2.0 * master * in[i]), 1e-6) << master << " at " << in[i];
    }
}

namespace {

// The part of the output that an effect's wet signal adds: the chain with the
// effect at full mix minus the same chain with its mix at 0 (same switches,
// so the same split), relative to the input level.
double wetShareDb (void (*setup) (vorn::Params&, float mix), float lowCut, double frequency, double rate = kRate)
{
    ScopedFlushDenormals flush;
    const size_t n = size_t (rate * 2.0);
    const size_t start = size_t (rate * 0.5); // the split has faded in and glided up by then
    Stereo out[2] = { Stereo (n), Stereo (n) };
    for (int k = 0; k < 2; ++k)
    {
        vorn::Params p = quietPatch();
        p.fx_lowcut = lowCut;
        setup (p, k == 0 ? 1.0f : 0.0f);
        auto chain = makeChain (rate);
        // A burst of 0.5 s, then silence for any tail.
        const auto burst = sine (size_t (rate * 0.5), frequency, rate, 0.01);
        std::copy (burst.begin(), burst.end(), out[k].left.begin() + long (start));
        std::copy (burst.begin(), burst.end(), out[k].right.begin() + long (start));
        runChain (*chain, out[k], p);
    }
    std::vector<float> diff (n);
    for (size_t i = 0; i < n; ++i)
        diff[i] = out[0].left[i] - out[1].left[i];
    return toDb (rms (diff, start) / (0.01 / std::sqrt (2.0)));
}

void chorusOn (vorn::Params& p, float mix)
{
    p.chorus_on = 1;
    p.chorus_mix = mix;
}
void phaserOn (vorn::Params& p, float mix)
{
    p.ph_on = 1;
    p.ph_mix = mix;
    p.ph_depth = 1.0f;
    p.ph_fb = 0.8f;
    p.ph_rate = 2.0f;
}
void delayOn (vorn::Params& p, float mix)
{
    p.dly_on = 1;
    p.dly_mix = mix;
    p.dly_fb = 0.6f;
    p.dly_locut = 20.0f;
    p.dly_sync = 0;
    p.dly_time = 0.1f;
}
void reverbOn (vorn::Params& p, float mix)
{
    p.rev_on = 1;
    p.rev_mix = mix;
    p.rev_locut = 20.0f;
    p.rev_decay = 3.0f;
}

} // namespace

TEST (FxChainSplit, LowsBypassChorusPhaserDelayAndReverb)
{
    struct Case
    {
        const char* name;
        void (*setup) (vorn::Params&, float);
    };
    const Case cases[] = { { "chorus", chorusOn }, { "phaser", phaserOn }, { "delay", delayOn }, { "reverb", reverbOn } };
    for (const Case& c : cases)
    {
        // Split at 300 Hz: a 50 Hz tone never reaches the effect.
        EXPECT_LT (wetShareDb (c.setup, 300.0f, 50.0), -45.0) << c.name;
        // Well above the split the effect is at work...
        EXPECT_GT (wetShareDb (c.setup, 300.0f, 2500.0), -15.0) << c.name;
        // ...and with the low cut at its lowest (off) the lows reach it too.
        EXPECT_GT (wetShareDb (c.setup, 20.0f, 50.0), -20.0) << c.name;
    }
    // At every sample rate: at the highest, the split's fade-in once came to
    // rest a hair below its end, so the crossover never left 5 Hz and the
    // lows went through the effects.
    for (double rate : { 44100.0, 96000.0, 192000.0 })
        EXPECT_LT (wetShareDb (reverbOn, 300.0f, 50.0, rate), -45.0) << rate << " Hz";
}

TEST (FxChainSplit, EffectsOffReturnsExactlyToTheDrySound)
{
    ScopedFlushDenormals flush;
    vorn::Params on = quietPatch();
    chorusOn (on, 0.5f);
    on.fx_lowcut = 200.0f;
    vorn::Params off = quietPatch();
    off.fx_lowcut = 200.0f;

    auto chain = makeChain();
    auto reference = makeChain();
    std::mt19937 rng (5);
    std::normal_distribution<float> noise (0.0f, 0.1f);
    const size_t n = size_t (kRate * 0.5);
    Stereo s (n);
    for (size_t i = 0; i < n; ++i)
        s.left[i] = s.right[i] = noise (rng);
    runChain (*chain, s, on);

    // Switched off: the crossover glides down to 5 Hz, then the split fades
    // out; after a second the chain is an exact wire again.
    const size_t m = size_t (kRate * 1.5);
    Stereo a (m), b (m);
    for (size_t i = 0; i < m; ++i)
        a.left[i] = a.right[i] = b.left[i] = b.right[i] = noise (rng);
    runChain (*chain, a, off);
    runChain (*reference, b, off);
    const size_t from = size_t (kRate * 1.0);
    EXPECT_TRUE (std::equal (a.left.begin() + long (from), a.left.end(), b.left.begin() + long (from)));
    EXPECT_TRUE (std::equal (a.right.begin() + long (from), a.right.end(), b.right.begin() + long (from)));
    EXPECT_EQ (chain->splitFade, 0.0f);
    EXPECT_LT (chain->splitFreq, 5.1f);
    // The way out made no click.
    EXPECT_LT (largestStep (a.left), 1.0);
}

TEST (FxChainSilence, SilenceInGivesSilenceOut)
{
    ScopedFlushDenormals flush;
    vorn::Params p;
    p.chorus_on = p.ph_on = p.dly_on = p.rev_on = p.eq_on = p.comp_on = p.bass_mono = 1;
    p.rev_type = 3;
    p.eq_lo_gain = 6.0f;
    p.eq_hi_gain = -6.0f;
    p.comp_makeup = 12.0f;
    auto chain = makeChain();

    // Pure silence stays exactly silent.
    Stereo s (size_t (kRate * 2.0));
    runChain (*chain, s, p);
    EXPECT_EQ (peak (s.left), 0.0);
    EXPECT_EQ (peak (s.right), 0.0);

    // After a loud burst the tails die away to nothing: no DC, no denormals.
    Stereo t (size_t (kRate * 30.0));
    std::mt19937 rng (9);
    std::normal_distribution<float> noise (0.0f, 0.3f);
    for (size_t i = 0; i < size_t (kRate * 0.3); ++i)
    {
        t.left[i] = noise (rng);
        t.right[i] = noise (rng);
    }
    runChain (*chain, t, p);
    EXPECT_TRUE (allFinite (t.left) && allFinite (t.right));
    EXPECT_FALSE (hasDenormals (t.left) || hasDenormals (t.right));
    const size_t last = t.size() - size_t (kRate);
    EXPECT_LT (rms (t.left, last), 1e-6);
    double mean = 0.0;
    for (size_t i = last; i < t.size(); ++i)
        mean += t.left[i] + t.right[i];
    EXPECT_LT (std::abs (mean / double (2 * (t.size() - last))), 1e-7);
}

namespace {

void eqOn (vorn::Params& p, float)
{
    p.eq_on = 1;
    p.eq_mid_gain = 12.0f;
    p.eq_mid_freq = 200.0f;
}
void compOn (vorn::Params& p, float)
{
    p.comp_on = 1;
    p.comp_thresh = -40.0f;
    p.comp_ratio = 8.0f;
    p.comp_makeup = 12.0f;
}
void noStage (vorn::Params&, float) {}

// Largest sample-to-sample step of the chain's output for a 200 Hz tone,
// with the stage switched on for the whole run or only from 0.25 s to 0.75 s.
double largestStepOf (void (*setup) (vorn::Params&, float), bool toggled)
{
    ScopedFlushDenormals flush;
    auto chain = makeChain();
    const size_t n = size_t (kRate * 1.2);
    Stereo s (n);
    s.left = s.right = sine (n, 200.0, kRate, 0.1);
    vorn::Params off = quietPatch();
    vorn::Params on = off;
    setup (on, 1.0f);
    const auto fx = fxValuesOf (on);
    for (size_t pos = 0; pos < n; pos += 256)
    {
        const double t = double (pos) / kRate;
        const vorn::Params& p = (! toggled || (t >= 0.25 && t < 0.75)) ? on : off;
        chain->process (s.left.data() + pos, s.right.data() + pos, 256, p, fx.data(), 0.5f, 0.2f);
    }
    return largestStep (s.left, 1);
}

} // namespace

TEST (FxChainSwitching, StagesFadeInAndOutWithoutClicks)
{
    struct Case
    {
        const char* name;
        void (*setup) (vorn::Params&, float);
    };
    const Case cases[] = { { "chorus", chorusOn }, { "phaser", phaserOn }, { "delay", delayOn }, { "reverb", reverbOn }, { "eq", eqOn }, { "compressor", compOn } };
    for (const Case& c : cases)
    {
        // The steepest the tone gets with the stage steadily on or off.
        const double steady = std::max (largestStepOf (c.setup, false), largestStepOf (noStage, false));
        EXPECT_LT (largestStepOf (c.setup, true), steady * 1.2) << c.name;
    }
}

namespace {

// The chain's output for noise under settings that change every quarter of a
// second. The first two quarters run in blocks of 256 (the FX split's
// crossover glides on a grid of its own block's start and has settled by
// then); from the third on, the blocks take the given sizes in turn, each cut
// at its quarter's end.
Stereo renderInBlocks (void (*setup) (vorn::Params&, int quarter), const std::vector<size_t>& sizes,
                       vorn::InstructionSet path = vorn::instructionSet(), double rate = kRate)
{
    ScopedFlushDenormals flush;
    auto chain = std::make_unique<vorn::FxChain>();
    chain->prepare (float (rate), path);
    const size_t quarter = size_t (rate / 4);
    const size_t quarters = 8;
    Stereo s (quarters * quarter);
    std::mt19937 rng (3);
    std::normal_distribution<float> noise (0.0f, 0.2f);
    for (size_t i = 0; i < s.size(); ++i)
    {
        s.left[i] = noise (rng);
        s.right[i] = noise (rng);
    }
    size_t k = 0;
    for (size_t q = 0; q < quarters; ++q)
    {
        vorn::Params p = quietPatch();
        setup (p, int (q));
        const auto fx = fxValuesOf (p);
        const size_t end = (q + 1) * quarter;
        for (size_t pos = q * quarter; pos < end;)
        {
            const size_t len = std::min (q < 2 ? size_t (256) : sizes[k++ % sizes.size()], end - pos);
            chain->process (s.left.data() + pos, s.right.data() + pos, int (len), p, fx.data(), 1.0f, 0.3f);
            pos += len;
        }
    }
    return s;
}

void movingEq (vorn::Params& p, int q)
{
    p.eq_on = q != 5; // off and faded out for a quarter
    p.eq_lo_gain = q % 2 != 0 ? 9.0f : -6.0f;
    p.eq_mid_gain = q % 3 != 0 ? -4.0f : 12.0f;
    p.eq_mid_freq = q % 2 != 0 ? 300.0f : 3000.0f;
    p.eq_mid_q = q % 2 != 0 ? 0.5f : 4.0f;
    p.eq_hi_gain = q % 2 != 0 ? 2.0f : -9.0f;
    p.eq_mix = q % 3 != 0 ? 1.0f : 0.4f;
    p.comp_on = 1;
    p.comp_thresh = -20.0f;
}
void movingBassMono (vorn::Params& p, int q)
{
    p.bass_mono = q != 4;
    p.bass_mono_freq = q % 2 != 0 ? 80.0f : 400.0f;
}
void splitUnderChorus (vorn::Params& p, int q)
{
    chorusOn (p, q % 2 != 0 ? 1.0f : 0.3f);
    p.fx_lowcut = 200.0f;
}

} // namespace

// Each stage keeps its state from one block to the next exactly as a longer
// block would: any cut of the same sound gives the same samples.
TEST (FxChainBlocks, AnyCutIntoBlocksGivesTheSameSamples)
{
    struct Case
    {
        const char* name;
        void (*setup) (vorn::Params&, int);
    };
    const Case cases[] = { { "EQ and compressor", movingEq }, { "bass mono", movingBassMono }, { "FX split", splitUnderChorus } };
    const std::vector<size_t> odd { 1, 2, 3, 5, 7, 16, 17, 33, 64, 100, 255, 256, 300, 511, 512, 4 };
    for (const Case& c : cases)
    {
        const Stereo whole = renderInBlocks (c.setup, { 256 });
        const Stereo cut = renderInBlocks (c.setup, odd);
        const auto firstDifference = [] (const std::vector<float>& a, const std::vector<float>& b) {
            return size_t (std::mismatch (a.begin(), a.end(), b.begin()).first - a.begin());
        };
        EXPECT_EQ (firstDifference (whole.left, cut.left), whole.size()) << c.name;
        EXPECT_EQ (firstDifference (whole.right, cut.right), whole.size()) << c.name;
        EXPECT_GT (rms (whole.left, 0), 0.05) << c.name;
    }
}

namespace {

// Every stage on, with settings that move each quarter: the quarter picks the
// reverb type, the phaser's stages, the delay's mode and where the glides go.
void everythingMoving (vorn::Params& p, int q)
{
    p.chorus_on = p.ph_on = p.dly_on = p.rev_on = p.eq_on = p.comp_on = p.bass_mono = 1;
    p.master = 0.5f;
    p.rev_type = q % 4;
    p.ph_stages = q % 2;
    p.dly_mode = (q / 2) % 2;
    p.dly_duck = 0.5f;
    p.dly_time = q % 2 != 0 ? 0.1f : 0.33f;
    p.ph_fb = q % 2 != 0 ? -0.7f : 0.8f;
    p.chorus_2 = q % 3 == 1;
    p.rev_size = q % 2 != 0 ? 0.2f : 0.9f;
    p.eq_lo_gain = q % 2 != 0 ? 9.0f : -6.0f;
    p.eq_mid_freq = q % 3 != 0 ? 300.0f : 3000.0f;
    p.comp_thresh = -20.0f;
    p.bass_mono_freq = q % 2 != 0 ? 80.0f : 400.0f;
    p.fx_lowcut = q % 2 != 0 ? 250.0f : 40.0f; // the split's crossover glides, its coefficients change
}

} // namespace

// The effects' AVX2 instances run the baseline's operations in the same order
// (no fused multiply-add): the same samples, bit for bit, at 48 kHz and at
// the rates where the reverb's damping has its zero and its reads' taps lie
// further apart.
TEST (FxChainPaths, TheAvx2InstancesGiveTheBaselinesSamples)
{
    if (vorn::grantedPath (vorn::InstructionSet::avx2) != vorn::InstructionSet::avx2)
        GTEST_SKIP() << "this processor has no AVX2";
    const std::vector<size_t> sizes { 256, 100, 1, 512, 33 };
    for (const double rate : { 48000.0, 44100.0, 96000.0, 192000.0 })
    {
        const Stereo baseline = renderInBlocks (everythingMoving, sizes, vorn::InstructionSet::baseline, rate);
        const Stereo avx2 = renderInBlocks (everythingMoving, sizes, vorn::InstructionSet::avx2, rate);
        EXPECT_TRUE (baseline.left == avx2.left) << rate;
        EXPECT_TRUE (baseline.right == avx2.right) << rate;
        EXPECT_GT (rms (baseline.left, 0), 0.05) << rate;
    }
}
