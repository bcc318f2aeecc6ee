#pragma once

// The effects chain's three-band EQ (low shelf, bell, high shelf), its
// settings gliding on a 16-sample grid and the bands run staggered. Part of
// the effects chain's per-sample code (FxChainKernel.h).

#include "engine/effects/FxChain.h"
#include "engine/effects/FxSections.h"
#include "params/FxDsts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace vorn {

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

} // namespace vorn
