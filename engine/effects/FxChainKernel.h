#pragma once

// The effects chain's own per-sample code (the FX split, the EQ, the
// compressor, bass mono and the master stage), included by FxChain.cpp (the
// baseline instance) and FxChainAvx2.cpp (the AVX2 one): see FxChain.h.

#include "engine/effects/FxChain.h"
#include "engine/effects/LaneMath.h"
#include "params/FxDsts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace vorn {

inline namespace VORN_ISA_NAMESPACE {
namespace fxchainkernel {

constexpr float kShelfK = 1.4142099618911743f;
constexpr float kSqrt2 = 1.4142135f;

// State-variable sections side by side, one per lane (four to a register,
// or eight where the processor has AVX2), with a coefficient set for every
// lane (SvfCoefs) or one per lane, stepped as written (Svf.h).
using SvfLanes = SvfSectionOf<F4>;
using SvfLaneCoefs = SvfCoefsOf<F4>;

// A step in the lanes where the mask is set; the others keep their state, as
// if they had not stepped (the head and the tail of a staggered cascade).
template <typename V, typename C, typename M>
VORN_LANE_INLINE void stepWhere (SvfSectionOf<V>& s, const C& c, V x, M on) noexcept
{
    SvfSectionOf<V> next = s;
    svfStep (c, next, x);
    s.ic1 = select (on, next.ic1, s.ic1);
    s.ic2 = select (on, next.ic2, s.ic2);
    s.bp = select (on, next.bp, s.bp);
    s.lp = select (on, next.lp, s.lp);
}

// Up to four sections' states into lanes and back.
inline SvfLanes gatherStates (SvfState* a, SvfState* b, SvfState* c, SvfState* d) noexcept
{
    return { F4 { a->ic1, b->ic1, c->ic1, d->ic1 }, F4 { a->ic2, b->ic2, c->ic2, d->ic2 },
             F4 { a->bp, b->bp, c->bp, d->bp }, F4 { a->lp, b->lp, c->lp, d->lp } };
}

inline void scatterStates (const SvfLanes& s, SvfState* a, SvfState* b, SvfState* c, SvfState* d) noexcept
{
    SvfState* all[4] = { a, b, c, d };
    for (int k = 0; k < 4; ++k)
        *all[k] = { s.ic1[k], s.ic2[k], s.bp[k], s.lp[k] };
}

#if VORN_NATIVE_F8
// Two registers' worth of sections in one on AVX2, so that a cascade of
// them takes one step per sample instead of two.
using SvfLanes8 = SvfSectionOf<F8>;
using SvfLaneCoefs8 = SvfCoefsOf<F8>;

VORN_LANE_INLINE SvfLanes8 joined (const SvfLanes& lo, const SvfLanes& hi) noexcept
{
    return { halves (lo.ic1, hi.ic1), halves (lo.ic2, hi.ic2), halves (lo.bp, hi.bp), halves (lo.lp, hi.lp) };
}

VORN_LANE_INLINE void unjoin (const SvfLanes8& s, SvfLanes& lo, SvfLanes& hi) noexcept
{
    lo = { lowHalf (s.ic1), lowHalf (s.ic2), lowHalf (s.bp), lowHalf (s.lp) };
    hi = { highHalf (s.ic1), highHalf (s.ic2), highHalf (s.bp), highHalf (s.lp) };
}
#endif

struct EqTargets
{
    float loF, loG, midF, midG, q, hiF, hiG, mix;
};

// A staggered cascade over n samples: a register holds its sections Lag
// samples apart, so the first and the last Lag steps have a sample for only
// some of them (head true: step where the mask says) and the steps between
// for all.
template <int Lag, typename Step>
VORN_LANE_INLINE void runStaggered (int n, Step&& step) noexcept
{
    int at = 0;
    for (; at < std::min (n, Lag); ++at)
        step (at, true);
    for (; at < n; ++at)
        step (at, false);
    for (; at < n + Lag; ++at)
        step (at, true);
}

} // namespace fxchainkernel
} // namespace VORN_ISA_NAMESPACE

template <typename Isa>
void FxChain::processOn (float* left, float* right, int n, const Params& params, const float* fxValue,
                         float phaserRate, float delaySeconds) noexcept
{
    static_assert (compiledHere<Isa>, "each path's instance is compiled in its own file");
    using namespace fxchainkernel;
    if (n <= 0)
        return;

    const bool fxActive = params.chorus_on != 0 || params.ph_on != 0 || params.dly_on != 0 || params.rev_on != 0
        || chorus.fade != 0.0f || phaser.fade != 0.0f || delay.fade != 0.0f || reverb.fade != 0.0f;

    for (int pos = 0; pos < n; pos += kChunk)
    {
        const int len = std::min (kChunk, n - pos);
        processChunk<Isa> (left + pos, right + pos, len, fxActive, params, fxValue, phaserRate, delaySeconds);
        if (pos == 0)
        {
            compMeter[0] = compGrMax;
            compMeter[1] = compLevelMax;
        }
        else
        {
            compMeter[0] = std::max (compMeter[0], compGrMax);
            compMeter[1] = std::max (compMeter[1], compLevelMax);
        }
    }

    bassMono<Isa> (left, right, n, params);

    const float drive = 2.0f * params.master;
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        storeLanes (left + i, tanhLanes (drive * loadLanes<F8> (left + i)));
        storeLanes (right + i, tanhLanes (drive * loadLanes<F8> (right + i)));
    }
    for (; i + 4 <= n; i += 4)
    {
        storeLanes (left + i, tanhLanes (drive * loadLanes<F4> (left + i)));
        storeLanes (right + i, tanhLanes (drive * loadLanes<F4> (right + i)));
    }
    for (; i < n; ++i)
    {
        left[i] = tanhLanes (splat<F4> (drive * left[i]))[0];
        right[i] = tanhLanes (splat<F4> (drive * right[i]))[0];
    }
}

template <typename Isa>
void FxChain::processChunk (float* left, float* right, int n, bool fxActive, const Params& params,
                            const float* fx, float phaserRate, float delaySeconds) noexcept
{
    using namespace fxchainkernel;
    const float sr = sampleRate;
    const bool splitting = fxActive || splitFade != 0.0f;
    // The dry copy is for the recombination with the split's lows and the delay's ducking.
    if (splitting || params.dly_on != 0 || delay.fade != 0.0f)
    {
        std::memcpy (dryLeft, left, sizeof (float) * size_t (n));
        std::memcpy (dryRight, right, sizeof (float) * size_t (n));
    }

    if (splitting)
        split<Isa> (left, right, n, fxActive, fx);

    chorus.process (left, right, n, params, sr, fx[kFxChorusMix], fx[kFxChorusWidth]);
    phaser.process (left, right, n, params.ph_on, params.ph_stages, fx, phaserRate, sr);
    delay.process (left, right, n, params.dly_on, params.dly_mode, fx, dryLeft, dryRight, delaySeconds, sr,
                   2.0f * params.master);
    reverb.process (left, right, n, params.rev_on, params.rev_type, fx);

    if (splitting)
        for (int i = 0; i < n; ++i)
        {
            const float f = fadeBuf[i];
            left[i] = dryLeft[i] + (lowsLeft[i] + left[i] - dryLeft[i]) * f;
            right[i] = dryRight[i] + (lowsRight[i] + right[i] - dryRight[i]) * f;
        }

    eq<Isa> (left, right, n, params.eq_on, fx);
    compressor<Isa> (left, right, n, params.comp_on, params.master, fx);
}

template <typename Isa>
void FxChain::split (float* left, float* right, int n, bool fxActive, const float* fx) noexcept
{
    using namespace fxchainkernel;
    const float sr = sampleRate;
    const float target = (fxActive && fx[kFxLowCut] > 20.5f) ? fx[kFxLowCut] : 5.0f;
    const float a20 = std::exp (-1.0f / (0.02f * sr));
    const float b = std::exp (-16.0f / (0.02f * sr));

    // First the crossover's glide, its coefficients per 16 samples, and the
    // fade, sample by sample.
    SvfCoefs blockCoefs[kChunk / 16 + 1];
    float fade = splitFade; // a local: the output pointers could alias the member
    for (int start = 0; start < n; start += 16)
    {
        const int end = std::min (n, start + 16);
        // pow (1, y) is 1: a settled value stays. So does one an ulp or so
        // beside its target where a step rounds back onto it: the same step
        // again is not worked out.
        if ((! fxActive || fade == 1.0f) && target != splitFreq && ! (target == splitStuckTarget && splitFreq == splitStuckFreq))
        {
            const float was = splitFreq;
            splitFreq *= std::pow (target / splitFreq, 1.0f - b);
            if (splitFreq == was)
            {
                splitStuckTarget = target;
                splitStuckFreq = splitFreq;
            }
        }
        const bool keep = splitFreq >= 5.1f || fxActive;
        if (splitFreq != splitCoefsFreq)
        {
            setSvfCoefs (splitCoefs, svfGain (std::min (0.45f * sr, splitFreq), sr), kSqrt2);
            splitCoefsFreq = splitFreq;
        }
        blockCoefs[start / 16] = splitCoefs;
        for (int i = start; i < end; ++i)
        {
            if (fxActive)
            {
                fade += (1.0f - fade) * (1.0f - a20);
                if (fade > 0.9999f)
                    fade = 1.0f;
            }
            else if (! keep)
            {
                fade *= a20;
                if (fade < 0.0001f)
                    fade = 0.0f;
            }
            fadeBuf[i] = fade;
        }
    }
    splitFade = fade;

    // Then the filters. Lanes: the lows of left and right, then the highs,
    // each through two sections, staggered: the second section takes sample
    // t - 1 (the first's output of the step before) while the first takes
    // sample t, each with the coefficients of its own sample. Each section's
    // recursion is then all that waits from step to step.
    SvfLanes first = gatherStates (&splitLowLeft[0], &splitLowRight[0], &splitHighLeft[0], &splitHighRight[0]);
    SvfLanes second = gatherStates (&splitLowLeft[1], &splitLowRight[1], &splitHighLeft[1], &splitHighRight[1]);
    const I4 high { 0, 0, -1, -1 };
    SvfCoefs coefFirst = blockCoefs[0], coefSecond = blockCoefs[0];
    F4 carried = splat<F4> (0.0f); // the first section's output of the step before
#if VORN_NATIVE_F8
    // Both sections in one register, the first in the low half and the
    // second in the high half, two samples apart: the second takes sample
    // t - 2 (the first's output of two steps before) while the first takes
    // sample t. What the register puts out comes back in two steps later, so
    // two steps' work overlaps; each section's recursion is all that waits
    // from step to step.
    SvfLanes8 both = joined (first, second);
    const I8 high8 = halves (high, high);
    SvfLaneCoefs8 coefs8 {};
    auto takeCoefs = [&] {
        const SvfCoefs c = coefFirst, d = coefSecond;
        coefs8 = { halves (splat<F4> (c.k), splat<F4> (d.k)), halves (splat<F4> (c.a1), splat<F4> (d.a1)),
                   halves (splat<F4> (c.a2), splat<F4> (d.a2)), halves (splat<F4> (c.a3), splat<F4> (d.a3)) };
    };
    takeCoefs();
    F4 carried2 = splat<F4> (0.0f); // the first section's output of two steps before
    auto iterate = [&](int at, bool head) __attribute__ ((always_inline))
    {
        bool changed = false;
        if ((at & 15) == 0 && at < n)
        {
            coefFirst = blockCoefs[at / 16];
            changed = true;
        }
        if (at >= 2 && ((at - 2) & 15) == 0)
        {
            coefSecond = blockCoefs[(at - 2) / 16];
            changed = true;
        }
        if (changed)
            takeCoefs();
        const F4 x = at < n ? F4 { left[at], right[at], left[at], right[at] } : splat<F4> (0.0f);
        const F8 in = halves (x, carried2);
        if (head)
            stepWhere (both, coefs8, in, halves (splat<I4> (-(at < n)), splat<I4> (-(at >= 2))));
        else
            svfStep (coefs8, both, in);
        const F8 out = select (high8, in - coefs8.k * both.bp - both.lp, both.lp);
        const F4 z = highHalf (out);
        carried2 = carried;
        carried = lowHalf (out);
        const int done = at - 2;
        if (done >= 0)
        {
            lowsLeft[done] = z[0];
            lowsRight[done] = z[1];
            left[done] = z[2];
            right[done] = z[3];
        }
    };
    // The first two and the last two steps only the section that has a sample.
    runStaggered<2> (n, iterate);
    unjoin (both, first, second);
#else
    auto iterate = [&](int at, bool head) __attribute__ ((always_inline))
    {
        if ((at & 15) == 0 && at < n)
            coefFirst = blockCoefs[at / 16];
        if (at >= 1 && ((at - 1) & 15) == 0)
            coefSecond = blockCoefs[(at - 1) / 16];
        const SvfCoefs c = coefFirst, d = coefSecond;
        const F4 x = at < n ? F4 { left[at], right[at], left[at], right[at] } : splat<F4> (0.0f);
        if (head)
        {
            stepWhere (first, c, x, splat<I4> (-(at < n)));
            stepWhere (second, d, carried, splat<I4> (-(at >= 1)));
        }
        else
        {
            svfStep (c, first, x);
            svfStep (d, second, carried);
        }
        const F4 z = select (high, carried - d.k * second.bp - second.lp, second.lp);
        carried = select (high, x - c.k * first.bp - first.lp, first.lp);
        const int done = at - 1;
        if (done >= 0)
        {
            lowsLeft[done] = z[0];
            lowsRight[done] = z[1];
            left[done] = z[2];
            right[done] = z[3];
        }
    };
    // The first and the last step only the section that has a sample.
    iterate (0, true);
    for (int at = 1; at < n; ++at)
        iterate (at, false);
    iterate (n, true);
#endif
    scatterStates (first, &splitLowLeft[0], &splitLowRight[0], &splitHighLeft[0], &splitHighRight[0]);
    scatterStates (second, &splitLowLeft[1], &splitLowRight[1], &splitHighLeft[1], &splitHighRight[1]);
}

template <typename Isa>
void FxChain::eq (float* left, float* right, int n, int on, const float* fx) noexcept
{
    using namespace fxchainkernel;
    if (eqFade == 0.0f && on == 0)
    {
        if (eqInitialised)
        {
            for (EqBand& b : eqBands)
                b.setPassThrough();
            eqInitialised = false;
        }
        return;
    }

    const float sr = sampleRate;
    const EqTargets t { fx[kFxEqLowFreq], fx[kFxEqLowGain], fx[kFxEqMidFreq], fx[kFxEqMidGain], std::max (0.1f, fx[kFxEqMidQ]), fx[kFxEqHighFreq], fx[kFxEqHighGain],
                        std::clamp (fx[kFxEqMix], 0.0f, 1.0f) };

    auto makeCoefs = [this, sr] {
        const float fmax = 0.45f * sr;
        auto g = [sr, fmax] (float f) { return svfGain (std::min (fmax, std::max (1.0f, f)), sr); };

        EqBand& lo = eqBands[0];
        const float aLo = std::pow (10.0f, eqLoGain / 40.0f);
        setSvfCoefs (lo.c, g (eqLoFreq) / std::sqrt (aLo), kShelfK);
        lo.m0 = 1.0f;
        lo.m1 = kShelfK * (aLo - 1.0f);
        lo.m2 = aLo * aLo - 1.0f;

        EqBand& mid = eqBands[1];
        const float aMid = std::pow (10.0f, eqMidGain / 40.0f);
        const float kMid = 1.0f / (eqMidQ * aMid);
        setSvfCoefs (mid.c, g (eqMidFreq), kMid);
        mid.m0 = 1.0f;
        mid.m1 = kMid * (aMid * aMid - 1.0f);
        mid.m2 = 0.0f;

        EqBand& hi = eqBands[2];
        const float aHi = std::pow (10.0f, eqHiGain / 40.0f);
        setSvfCoefs (hi.c, g (eqHiFreq) * std::sqrt (aHi), kShelfK);
        hi.m0 = aHi * aHi;
        hi.m1 = kShelfK * (1.0f - aHi) * aHi;
        hi.m2 = 1.0f - aHi * aHi;
    };

    if (! eqInitialised)
    {
        eqLoFreq = t.loF;
        eqLoGain = t.loG;
        eqMidFreq = t.midF;
        eqMidGain = t.midG;
        eqMidQ = t.q;
        eqHiFreq = t.hiF;
        eqHiGain = t.hiG;
        eqMix = t.mix;
        eqCounter = 0;
        makeCoefs();
        eqInitialised = true;
    }

    const float e = 1.0f - std::exp (-16.0f / (0.02f * sr));
    const float fadeCoef = 1.0f - std::exp (-1.0f / (0.02f * sr));
    const float fadeTarget = on != 0 ? 1.0f : 0.0f;
    auto geo = [e] (float s, float target) {
        // Geometric glide; a non-positive value or target (out of range)
        // jumps. At its target it stays (pow (1, e) is 1).
        if (s == target)
            return s;
        return (s > 0.0f && target > 0.0f) ? s * std::pow (target / s, e) : target;
    };

    // First the glides and the fade, sample by sample: each sample's amount of
    // the EQ'd sound and the coefficient set it runs with (a new set at each
    // grid point where the glides moved). At most one grid point per 16
    // samples of the chunk.
    struct BandCoefs
    {
        SvfCoefs c;
        float m0, m1, m2;
    };
    BandCoefs sets[kChunk / 16 + 2][3];
    alignas (16) float amountAt[kChunk];
    std::uint8_t setAt[kChunk];
    auto takeCoefs = [this, &sets] (int set) {
        for (int k = 0; k < 3; ++k)
            sets[set][k] = { eqBands[k].c, eqBands[k].m0, eqBands[k].m1, eqBands[k].m2 };
    };
    takeCoefs (0);
    int lastSet = 0;
    float fade = eqFade, mixNow = eqMix;
    const SampleCounter counter = eqCounter;
    // A settled fade stays where it is (a step leaves it there): the samples
    // between two grid points then all have the same amount.
    const bool fadeStill = fadeSettled (fade, fadeTarget, fadeCoef);
    for (int i = 0; i < n;)
    {
        if (((counter + SampleCounter (i)) & 15u) == 0u)
        {
            const float was[8] = { eqLoFreq, eqMidFreq, eqMidQ, eqHiFreq, eqLoGain, eqMidGain, eqHiGain, eqMix };
            eqLoFreq = geo (eqLoFreq, t.loF);
            eqMidFreq = geo (eqMidFreq, t.midF);
            eqMidQ = geo (eqMidQ, t.q);
            eqHiFreq = geo (eqHiFreq, t.hiF);
            eqLoGain += (t.loG - eqLoGain) * e;
            eqMidGain += (t.midG - eqMidGain) * e;
            eqHiGain += (t.hiG - eqHiGain) * e;
            eqMix += (t.mix - eqMix) * e;
            mixNow = eqMix;
            const float now[8] = { eqLoFreq, eqMidFreq, eqMidQ, eqHiFreq, eqLoGain, eqMidGain, eqHiGain, eqMix };
            if (! std::equal (std::begin (was), std::end (was), std::begin (now))) // settled: the same coefficients
            {
                makeCoefs();
                takeCoefs (++lastSet);
            }
        }
        // Up to the next grid point.
        const int end = std::min (n, i + 16 - int ((counter + SampleCounter (i)) & 15u));
        if (fadeStill)
        {
            std::fill (setAt + i, setAt + end, std::uint8_t (lastSet));
            std::fill (amountAt + i, amountAt + end, fade * mixNow);
        }
        else
            for (int k = i; k < end; ++k)
            {
                fade = fadeStep (fade, fadeTarget, fadeCoef);
                setAt[k] = std::uint8_t (lastSet);
                amountAt[k] = fade * mixNow;
            }
        i = end;
    }
    eqFade = fade;

    // Then the three bands in series, staggered: while band 1 takes sample t,
    // band 2 takes sample t - 1 (band 1's output of the step before) and band
    // 3 sample t - 2, each with the coefficients of the sample it is on. Lanes
    // 0 and 1 of the first register are band 1's left and right, lanes 2 and 3
    // band 2's; the second register holds band 3 (its lanes 2 and 3 a
    // shadow). Each band's own recursion is then all that waits from step to
    // step; a sample goes through the same operations as in a plain cascade.
    struct LaneSet
    {
        SvfLaneCoefs c; // its k is not read: the bands mix their outputs by m0, m1 and m2
        F4 m0, m1, m2;
    };
    auto lanesOf = [] (const BandCoefs& p, const BandCoefs& q) {
        return LaneSet { { F4 {}, F4 { p.c.a1, p.c.a1, q.c.a1, q.c.a1 }, F4 { p.c.a2, p.c.a2, q.c.a2, q.c.a2 },
                           F4 { p.c.a3, p.c.a3, q.c.a3, q.c.a3 } },
                         F4 { p.m0, p.m0, q.m0, q.m0 },
                         F4 { p.m1, p.m1, q.m1, q.m1 },
                         F4 { p.m2, p.m2, q.m2, q.m2 } };
    };
    auto setOf = [&setAt, n] (int i) { return int (setAt[std::max (0, std::min (i, n - 1))]); };
    SvfLanes first = gatherStates (&eqBands[0].left, &eqBands[0].right, &eqBands[1].left, &eqBands[1].right);
    SvfLanes third = gatherStates (&eqBands[2].left, &eqBands[2].right, &eqBands[2].left, &eqBands[2].right);
#if VORN_NATIVE_F8
    // On AVX2 all three bands in one register (lanes 0 to 3 as the first
    // register above, 4 to 7 as the second), two samples apart: band 2 takes
    // sample t - 2 and band 3 sample t - 4, each band's input the output of
    // the band before two steps earlier. What the register puts out comes
    // back in two steps later, so two steps' work overlaps.
    struct LaneSet8
    {
        SvfLaneCoefs8 c;
        F8 m0, m1, m2;
    };
    auto setsAt = [&] (int at) {
        const LaneSet lo = lanesOf (sets[setOf (at)][0], sets[setOf (at - 2)][1]);
        const LaneSet hi = lanesOf (sets[setOf (at - 4)][2], sets[setOf (at - 4)][2]);
        return LaneSet8 { { F8 {}, halves (lo.c.a1, hi.c.a1), halves (lo.c.a2, hi.c.a2), halves (lo.c.a3, hi.c.a3) },
                          halves (lo.m0, hi.m0),
                          halves (lo.m1, hi.m1),
                          halves (lo.m2, hi.m2) };
    };
    SvfLanes8 bands = joined (first, third);
    LaneSet8 coefs = setsAt (0);
    F8 carried1 = splat<F8> (0.0f), carried2 = splat<F8> (0.0f); // the outputs of one and two steps before
    auto iterate = [&](int at, bool head) __attribute__ ((always_inline))
    {
        if (head || setOf (at) != setOf (at - 5)) // the three samples' sets, unless all are the last step's
            coefs = setsAt (at);
        const F4 x = at < n ? F4 { left[at], right[at], 0.0f, 0.0f } : splat<F4> (0.0f);
        const F8 in = __builtin_shufflevector (halves (x, x), carried2, 0, 1, 8, 9, 10, 11, 10, 11);
        if (head)
        {
            const std::int32_t firstOn = -(at < n), secondOn = -(at >= 2 && at < n + 2), thirdOn = -(at >= 4);
            stepWhere (bands, coefs.c, in, I8 { firstOn, firstOn, secondOn, secondOn, thirdOn, thirdOn, thirdOn, thirdOn });
        }
        else
            svfStep (coefs.c, bands, in);
        const F8 out = coefs.m0 * in + coefs.m1 * bands.bp + coefs.m2 * bands.lp;
        carried2 = carried1;
        carried1 = out;
        const int done = at - 4;
        if (done >= 0)
        {
            const F4 y = highHalf (out);
            const F4 dry { left[done], right[done], 0.0f, 0.0f };
            const F4 mixed = dry + (y - dry) * amountAt[done];
            left[done] = mixed[0];
            right[done] = mixed[1];
        }
    };
    // The head and the tail step only the bands that have a sample.
    runStaggered<4> (n, iterate);
    unjoin (bands, first, third);
#else
    LaneSet coefFirst = lanesOf (sets[setOf (0)][0], sets[setOf (-1)][1]);
    LaneSet coefThird = lanesOf (sets[setOf (-2)][2], sets[setOf (-2)][2]);
    F4 carried = splat<F4> (0.0f); // the first register's outputs of the step before
    auto iterate = [&](int at, bool head) __attribute__ ((always_inline))
    {
        if (head || setOf (at) != setOf (at - 3)) // the three samples' sets, unless all are the last step's
        {
            coefFirst = lanesOf (sets[setOf (at)][0], sets[setOf (at - 1)][1]);
            coefThird = lanesOf (sets[setOf (at - 2)][2], sets[setOf (at - 2)][2]);
        }
        const F4 x = at < n ? F4 { left[at], right[at], 0.0f, 0.0f } : splat<F4> (0.0f);
        const F4 inFirst = __builtin_shufflevector (x, carried, 0, 1, 4, 5);
        const F4 inThird = __builtin_shufflevector (carried, carried, 2, 3, 2, 3);
        if (head)
        {
            const I4 live { -(at < n), -(at < n), -(at >= 1 && at <= n), -(at >= 1 && at <= n) };
            stepWhere (first, coefFirst.c, inFirst, live);
            stepWhere (third, coefThird.c, inThird, splat<I4> (-(at >= 2)));
        }
        else
        {
            svfStep (coefFirst.c, first, inFirst);
            svfStep (coefThird.c, third, inThird);
        }
        carried = coefFirst.m0 * inFirst + coefFirst.m1 * first.bp + coefFirst.m2 * first.lp;
        const int done = at - 2;
        if (done >= 0)
        {
            const F4 y = coefThird.m0 * inThird + coefThird.m1 * third.bp + coefThird.m2 * third.lp;
            const F4 dry { left[done], right[done], 0.0f, 0.0f };
            const F4 out = dry + (y - dry) * amountAt[done];
            left[done] = out[0];
            right[done] = out[1];
        }
    };
    // The head and the tail step only the bands that have a sample.
    runStaggered<2> (n, iterate);
#endif
    eqBands[0].left = { first.ic1[0], first.ic2[0], first.bp[0], first.lp[0] };
    eqBands[0].right = { first.ic1[1], first.ic2[1], first.bp[1], first.lp[1] };
    eqBands[1].left = { first.ic1[2], first.ic2[2], first.bp[2], first.lp[2] };
    eqBands[1].right = { first.ic1[3], first.ic2[3], first.bp[3], first.lp[3] };
    eqBands[2].left = { third.ic1[0], third.ic2[0], third.bp[0], third.lp[0] };
    eqBands[2].right = { third.ic1[1], third.ic2[1], third.bp[1], third.lp[1] };
    eqCounter += SampleCounter (n);
}

template <typename Isa>
void FxChain::compressor (float* left, float* right, int n, int on, float master, const float* fx) noexcept
{
    using namespace fxchainkernel;
    compGrMax = 0.0f;
    compLevelMax = 0.0f;
    if (compFade == 0.0f && on == 0)
    {
        if (compInitialised)
        {
            compEnv = 0.0f;
            compInitialised = false;
        }
        return;
    }

    const float sr = sampleRate;
    const float threshT = fx[kFxCompThreshold];
    const float ratioT = std::max (1.0f, fx[kFxCompRatio]);
    const float makeupT = fx[kFxCompMakeup];
    const float mixT = std::clamp (fx[kFxCompMix], 0.0f, 1.0f);
    if (! compInitialised)
    {
        compThresh = threshT;
        compRatio = ratioT;
        compMakeup = makeupT;
        compMix = mixT;
        compInitialised = true;
    }
    const float attack = std::max (0.0001f, fx[kFxCompAttack]);
    const float release = std::max (0.001f, fx[kFxCompRelease]);
    // The envelope's coefficient depends only on the direction it moves.
    const float attackCoef = 1.0f - std::exp (-1.0f / (attack * sr));
    const float releaseCoef = 1.0f - std::exp (-1.0f / (release * sr));
    const float fadeCoef = 1.0f - std::exp (-1.0f / (0.02f * sr));
    const float setCoef = 1.0f - std::exp (-1.0f / (0.03f * sr));
    const float fadeTarget = on != 0 ? 1.0f : 0.0f;
    const float levelGain = 2.0f * master;

    // The settings' glides and the fade first, each its own recurrence (a
    // settled one is a constant).
    alignas (16) float reduction[kChunk], mixAt[kChunk], fadeAt[kChunk];
    alignas (16) float threshAt[kChunk], ratioAt[kChunk], makeupAt[kChunk], envAt[kChunk];
    fadeGlide (compFade, fadeTarget, fadeCoef, fadeAt, n);
    glide (compThresh, threshT, setCoef, threshAt, n);
    glide (compRatio, ratioT, setCoef, ratioAt, n);
    glide (compMakeup, makeupT, setCoef, makeupAt, n);
    glide (compMix, mixT, setCoef, mixAt, n);

    // Then the input level in dB and the gain reduction it asks for, four
    // samples at a time; the envelope sample by sample, with no branch that
    // the signal decides; last the gain, four at a time.
    // (Four samples to a register, or eight where they fit one: the same
    // steps in every lane either way.)
    auto levelOf = [levelGain] (auto l, auto r) {
        const auto a = absLanes (l), b = absLanes (r);
        return select (a < b, b, a) * levelGain;
    };
    auto reductionOf = [] (auto level, auto thresh, auto ratio) {
        using V = decltype (level);
        const V db = log2Of (select (level > 0.000001f, level, splat<V> (0.000001f))) * 6.0206f;
        return compressorReduction (db - thresh, ratio);
    };
    auto reductionsAt = [&](int at, auto& loudestSoFar) __attribute__ ((always_inline))
    {
        using V = std::remove_reference_t<decltype (loudestSoFar)>;
        const V level = levelOf (loadLanes<V> (left + at), loadLanes<V> (right + at));
        loudestSoFar = select (loudestSoFar < level, level, loudestSoFar);
        storeLanes (reduction + at, reductionOf (level, loadLanes<V> (threshAt + at), loadLanes<V> (ratioAt + at)));
    };
    F4 loudest = splat<F4> (0.0f);
    int i = 0;
#if VORN_NATIVE_F8
    {
        F8 loudest8 = splat<F8> (0.0f);
        for (; i + 8 <= n; i += 8)
            reductionsAt (i, loudest8);
        // The largest is the largest whichever lane held it.
        const F4 lo = lowHalf (loudest8), hi = highHalf (loudest8);
        loudest = select (lo < hi, hi, lo);
    }
#endif
    for (; i + 4 <= n; i += 4)
        reductionsAt (i, loudest);
    for (; i < n; ++i)
    {
        const F4 level = levelOf (splat<F4> (left[i]), splat<F4> (right[i]));
        loudest = select (loudest < level, level, loudest);
        reduction[i] = reductionOf (level, splat<F4> (threshAt[i]), splat<F4> (ratioAt[i]))[0];
    }
    compLevelMax = std::max ({ compLevelMax, loudest[0], loudest[1], loudest[2], loudest[3] });

    // The envelope's coefficient depends only on the direction it moves.
    {
        const F4 attack4 = splat<F4> (attackCoef), release4 = splat<F4> (releaseCoef);
        F4 env = splat<F4> (compEnv);
        for (i = 0; i < n; ++i)
        {
            const F4 gr = splat<F4> (reduction[i]);
            env = env + select (gr > env, attack4, release4) * (gr - env);
            envAt[i] = env[0];
        }
        compEnv = env[0];
    }

    auto gainsAt = [&](int at, auto& grMaxSoFar) __attribute__ ((always_inline))
    {
        using V = std::remove_reference_t<decltype (grMaxSoFar)>;
        const V env = loadLanes<V> (envAt + at), fade = loadLanes<V> (fadeAt + at);
        grMaxSoFar = larger (grMaxSoFar, fade * env);
        const V ge = (loadLanes<V> (makeupAt + at) - env) * (3.321928095f / 20.0f);
        const V gain = 1.0f + (exp2Of (ge) - 1.0f) * loadLanes<V> (mixAt + at) * fade;
        storeLanes (left + at, loadLanes<V> (left + at) * gain);
        storeLanes (right + at, loadLanes<V> (right + at) * gain);
    };
    F4 grMax = splat<F4> (compGrMax);
    i = 0;
#if VORN_NATIVE_F8
    {
        F8 grMax8 = splat<F8> (compGrMax);
        for (; i + 8 <= n; i += 8)
            gainsAt (i, grMax8);
        grMax = larger (lowHalf (grMax8), highHalf (grMax8));
    }
#endif
    for (; i + 4 <= n; i += 4)
        gainsAt (i, grMax);
    for (; i < n; ++i)
    {
        const F4 env = splat<F4> (envAt[i]), fade = splat<F4> (fadeAt[i]);
        grMax = larger (grMax, fade * env);
        const F4 ge = (splat<F4> (makeupAt[i]) - env) * (3.321928095f / 20.0f);
        const float gain = (1.0f + (exp2Lanes (ge) - 1.0f) * mixAt[i] * fade)[0];
        left[i] *= gain;
        right[i] *= gain;
    }
    compGrMax = std::max ({ grMax[0], grMax[1], grMax[2], grMax[3] });
}

template <typename Isa>
void FxChain::bassMono (float* left, float* right, int n, const Params& params) noexcept
{
    using namespace fxchainkernel;
    if (params.bass_mono == 0)
    {
        resetBassMono();
        return;
    }

    const float sr = sampleRate;
    const float f = std::clamp (params.bass_mono_freq, 20.0f, 1000.0f);
    const float g = svfGain (std::min (0.45f * sr, f), sr);
    setSvfCoefs (monoA, g, 1.847759f);
    setSvfCoefs (monoB, g, 0.76536697f);

    // Four sections in series, staggered: the first pair (lane 0 the mid's
    // all-pass, lane 1 the side's high-pass) takes sample t while the second
    // pair (lanes 2 and 3) takes sample t - 1, the side's third section
    // sample t - 2 and its fourth t - 3, each fed by the output of the step
    // before. Each section's recursion is then all that waits from step to
    // step. Every output is (x - k1 bp) - k2 lp: the all-pass with k1 = 2k,
    // k2 = 0, the high-pass with k1 = k, k2 = 1. The side's last two sections
    // (lanes 0 and 1 of the second register, 2 and 3 a shadow) are
    // high-passes.
    const SvfCoefs coefA = monoA, coefB = monoB; // locals: left and right could alias the members
    SvfLanes pairs = gatherStates (&monoMidA, &monoSide1A, &monoMidB, &monoSide1B);
    SvfLanes side = gatherStates (&monoSide2A, &monoSide2B, &monoSide2A, &monoSide2B);
    // (Their k is not read: each lane's output takes its own k1 and k2.)
    const SvfLaneCoefs pairCoefs { F4 {}, F4 { coefA.a1, coefA.a1, coefB.a1, coefB.a1 }, F4 { coefA.a2, coefA.a2, coefB.a2, coefB.a2 },
                                   F4 { coefA.a3, coefA.a3, coefB.a3, coefB.a3 } };
    const SvfLaneCoefs sideCoefs { F4 {}, F4 { coefA.a1, coefB.a1, coefA.a1, coefB.a1 }, F4 { coefA.a2, coefB.a2, coefA.a2, coefB.a2 },
                                   F4 { coefA.a3, coefB.a3, coefA.a3, coefB.a3 } };
    const F4 k1 { 2.0f * coefA.k, coefA.k, 2.0f * coefB.k, coefB.k }, k2 { 0.0f, 1.0f, 0.0f, 1.0f };
    const F4 kSide { coefA.k, coefB.k, coefA.k, coefB.k };
#if VORN_NATIVE_F8
    // On AVX2 all six sections (and the shadow) in one register, lanes 0 to
    // 3 the pairs and 4 to 7 the side's last two, two samples apart: the
    // second pair takes sample t - 2, the side's third section t - 4 and its
    // fourth t - 6, each fed by the output of two steps before. What the
    // register puts out comes back in two steps later, so two steps' work
    // overlaps. A high-pass's lp times 1 is its lp.
    SvfLanes8 all = joined (pairs, side);
    const SvfLaneCoefs8 allCoefs { F8 {}, halves (pairCoefs.a1, sideCoefs.a1), halves (pairCoefs.a2, sideCoefs.a2),
                                   halves (pairCoefs.a3, sideCoefs.a3) };
    const F8 kBp = halves (k1, kSide), kLp = halves (k2, splat<F4> (1.0f));
    F8 out1 = splat<F8> (0.0f), out2 = splat<F8> (0.0f); // the outputs of one and two steps before
    auto iterate = [&](int at, bool head) __attribute__ ((always_inline))
    {
        const F4 x = at < n ? F4 { (left[at] + right[at]) * 0.5f, (left[at] - right[at]) * 0.5f, 0.0f, 0.0f } : splat<F4> (0.0f);
        const F8 in = __builtin_shufflevector (halves (x, x), out2, 0, 1, 8, 9, 11, 12, 11, 12);
        if (head)
        {
            const std::int32_t firstOn = -(at < n), secondOn = -(at >= 2 && at < n + 2);
            const std::int32_t thirdOn = -(at >= 4 && at < n + 4), fourthOn = -(at >= 6);
            stepWhere (all, allCoefs, in, I8 { firstOn, firstOn, secondOn, secondOn, thirdOn, fourthOn, thirdOn, fourthOn });
        }
        else
            svfStep (allCoefs, all, in);
        const F8 out = (in - kBp * all.bp) - kLp * all.lp;
        out2 = out1;
        out1 = out;
        // The mid of sample t - 2 is done: it waits in the left output (read
        // already) until its side is.
        if (at >= 2 && at < n + 2)
            left[at - 2] = out[2];
        if (at >= 6)
        {
            const float mid = left[at - 6], s = out[5];
            left[at - 6] = mid + s;
            right[at - 6] = mid - s;
        }
    };
    // The head and the tail step only the sections that have a sample.
    runStaggered<6> (n, iterate);
    unjoin (all, pairs, side);
#else
    F4 pairsOut = splat<F4> (0.0f), sideOut = splat<F4> (0.0f); // the outputs of the step before
    auto iterate = [&](int at, bool head) __attribute__ ((always_inline))
    {
        const F4 x = at < n ? F4 { (left[at] + right[at]) * 0.5f, (left[at] - right[at]) * 0.5f, 0.0f, 0.0f } : splat<F4> (0.0f);
        const F4 inPairs = __builtin_shufflevector (x, pairsOut, 0, 1, 4, 5);
        const F4 inSide = __builtin_shufflevector (pairsOut, sideOut, 3, 4, 3, 4);
        if (head)
        {
            const std::int32_t firstOn = -(at < n), secondOn = -(at >= 1 && at <= n);
            const std::int32_t thirdOn = -(at >= 2 && at <= n + 1), fourthOn = -(at >= 3);
            stepWhere (pairs, pairCoefs, inPairs, I4 { firstOn, firstOn, secondOn, secondOn });
            stepWhere (side, sideCoefs, inSide, I4 { thirdOn, fourthOn, thirdOn, fourthOn });
        }
        else
        {
            svfStep (pairCoefs, pairs, inPairs);
            svfStep (sideCoefs, side, inSide);
        }
        pairsOut = (inPairs - k1 * pairs.bp) - k2 * pairs.lp;
        sideOut = (inSide - kSide * side.bp) - side.lp;
        // The mid of sample t - 1 is done: it waits in the left output (read
        // already) until its side is.
        if (at >= 1 && at <= n)
            left[at - 1] = pairsOut[2];
        if (at >= 3)
        {
            const float mid = left[at - 3], s = sideOut[1];
            left[at - 3] = mid + s;
            right[at - 3] = mid - s;
        }
    };
    // The head and the tail step only the sections that have a sample.
    runStaggered<3> (n, iterate);
#endif
    monoMidA = { pairs.ic1[0], pairs.ic2[0], pairs.bp[0], pairs.lp[0] };
    monoSide1A = { pairs.ic1[1], pairs.ic2[1], pairs.bp[1], pairs.lp[1] };
    monoMidB = { pairs.ic1[2], pairs.ic2[2], pairs.bp[2], pairs.lp[2] };
    monoSide1B = { pairs.ic1[3], pairs.ic2[3], pairs.bp[3], pairs.lp[3] };
    monoSide2A = { side.ic1[0], side.ic2[0], side.bp[0], side.lp[0] };
    monoSide2B = { side.ic1[1], side.ic2[1], side.bp[1], side.lp[1] };
}

} // namespace vorn
