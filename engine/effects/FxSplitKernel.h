#pragma once

// The effects chain's crossovers: the FX low-cut split (a fourth-order
// Linkwitz-Riley pair whose highs go through the effects) and bass mono (the
// side below a frequency taken out, the mid's phase kept in step). Part of
// the effects chain's per-sample code (FxChainKernel.h).

#include "engine/effects/FxChain.h"
#include "engine/effects/FxSections.h"
#include "params/FxDsts.h"

#include <algorithm>
#include <cmath>

namespace vorn {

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
                // At high rates a step this close to 1 rounds back onto the
                // value it started from: the fade has come to rest, and is done.
                const float was = fade;
                fade += (1.0f - fade) * (1.0f - a20);
                if (fade > 0.9999f || fade == was)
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
