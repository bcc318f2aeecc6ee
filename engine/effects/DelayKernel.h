#pragma once

// The delay's per-sample code, included by Delay.cpp (the baseline instance)
// and DelayAvx2.cpp (the AVX2 one): see FxChain.h.

#include "engine/effects/Delay.h"

#include "engine/dsp/Lanes.h"
#include "engine/dsp/Saturation.h"
#include "engine/effects/LaneMath.h"
#include "params/FxDsts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn {

inline namespace VORN_ISA_NAMESPACE {
namespace delaykernel {

constexpr float kQuiet = 1e-6f; // -120 dBFS

// Whether any lane is above the limit: the lanes' signs at once where the
// processor has SSE (its every-sample test, where four lanes one by one cost
// more than the soft limit's usual answer).
VORN_LANE_INLINE bool anyAbove (F4 x, float limit) noexcept
{
#if defined(__SSE__)
    return _mm_movemask_ps ((__m128) (x > limit)) != 0;
#else
    return anyLane (x > limit);
#endif
}

// Soft limit of what goes into the buffer: unchanged up to 1, at most 2.
VORN_LANE_INLINE F4 softLimit (F4 w) noexcept
{
    const F4 a = absLanes (w);
    if (! anyAbove (a, 1.0f))
        return w;
    const F4 y = 1.0f + saturate (a - 1.0f);
    return select (a <= 1.0f, w, select (w < 0.0f, -y, y));
}

// A position's left and right in lanes 0 and 1, lanes 2 and 3 zero (one
// eight-byte load where the processor has SSE2).
VORN_LANE_INLINE F4 frame (const float* ring, int position) noexcept
{
#if defined(__SSE2__)
    double both; // copied, not read through a double pointer: the ring holds floats
    std::memcpy (&both, ring + 2 * position, sizeof (both));
    return (F4) _mm_castpd_ps (_mm_set_sd (both));
#else
    return F4 { ring[2 * position], ring[2 * position + 1], 0.0f, 0.0f };
#endif
}

} // namespace delaykernel
} // namespace VORN_ISA_NAMESPACE

struct Delay::Block
{
    double delayTarget;
    float fbT, mixT, duckT;
    float fadeTarget;
    bool pingPong;
    float hcCoef;
    SvfCoefs lowCut;
    double delayCoef;
    float setCoef, fadeCoef, duckAttack, duckRelease;
    float detectorGain;
};

template <typename Isa>
void Delay::processOn (float* left, float* right, int n, int on, int mode, const float* fx, const float* dryLeft,
                       const float* dryRight, float timeSeconds, float sampleRate, float detectorGain) noexcept
{
    static_assert (compiledHere<Isa>, "each path's instance is compiled in its own file");
    using namespace delaykernel;
    if (ring.empty())
        return;

    if (fade == 0.0f && on == 0)
    {
        // Off and silent: forget the echoes. Nothing is wiped here; samples not
        // written since this reset read as zero once the delay runs again.
        if (initialised || fresh != 0)
            resetState();
        return;
    }
    if (n <= 0)
        return;

    const float sr = sampleRate;
    Block b;
    b.delayTarget = std::clamp (double (timeSeconds) * double (sr), 1.0, double (mask - 4));
    b.fbT = std::clamp (fx[kFxDelayFeedback], 0.0f, 0.95f);
    b.mixT = std::clamp (fx[kFxDelayMix], 0.0f, 1.0f);
    b.duckT = std::clamp (fx[kFxDelayDucking], 0.0f, 1.0f);
    if (! initialised)
    {
        delay = b.delayTarget;
        feedback = b.fbT;
        mix = b.mixT;
        ducking = b.duckT;
        initialised = true;
    }
    b.fadeTarget = on != 0 ? 1.0f : 0.0f;
    b.pingPong = mode == 1;
    b.hcCoef = 1.0f - std::exp (-2.0f * kPi * std::clamp (fx[kFxDelayHighCut], 1.0f, 0.45f * sr) / sr);
    setSvfCoefs (b.lowCut, svfGain (std::clamp (fx[kFxDelayLowCut], 1.0f, 0.45f * sr), sr), 1.4142099618911743f);
    b.delayCoef = 1.0 - std::exp (-1.0 / (0.08 * double (sr)));
    b.setCoef = smoothingCoef (0.03f, sr);
    b.fadeCoef = smoothingCoef (0.02f, sr);
    b.duckAttack = std::exp (-1.0f / (0.005f * sr));
    b.duckRelease = std::exp (-1.0f / (0.05f * sr));
    b.detectorGain = detectorGain;

    // Idle while the input stays quiet and every position the read can reach
    // (the delay now or where it glides to, and the one after) holds silence.
    F4 in = splat<F4> (0.0f);
    for (int i = 0; i < n; ++i)
        in = larger (in, absLanes (F4 { left[i], right[i], 0.0f, 0.0f }));
    const bool quietIn = in[0] < kQuiet && in[1] < kQuiet;
    const bool reachQuiet = double (quietWrites) >= std::max (delay, b.delayTarget) + 4.0;
    if (idle || (mayIdle && quietIn && reachQuiet && on != 0))
    {
        if (quietIn && reachQuiet && on != 0)
        {
            idle = true;
            skip<Isa> (left, right, n, dryLeft, dryRight, b);
            return;
        }
        idle = false;
    }

    // Until a whole buffer has been written since the reset, reads check their age.
    const float loudest = fresh < std::uint32_t (size()) ? run<Isa, true> (left, right, n, dryLeft, dryRight, b)
                                                         : run<Isa, false> (left, right, n, dryLeft, dryRight, b);
    quietWrites = quietIn && loudest < kQuiet ? std::min (quietWrites + std::uint32_t (n), std::uint32_t (mask))
                                              : 0u;
}

// The glides, the fade and the ducking over a piece of at most kPiece
// samples, with the dry level: each sample's delay, feedback, fade and gains.
// The ducking's envelope runs sample by sample, its curve (a logarithm) four
// samples at a time.
template <typename Isa>
void Delay::ramp (const Block& b, const float* dryLeft, const float* dryRight, int n, Ramp& r) noexcept
{
    using namespace delaykernel;
    alignas (16) float duckingAt[kPiece];
    if (glideSettled (delay, b.delayTarget, b.delayCoef))
        std::fill (r.delay, r.delay + n, delay);
    else
        for (int i = 0; i < n; ++i)
        {
            delay += (b.delayTarget - delay) * b.delayCoef;
            r.delay[i] = delay;
        }
    glide (feedback, b.fbT, b.setCoef, r.feedback, n);
    glide (mix, b.mixT, b.setCoef, r.mix, n);
    glide (ducking, b.duckT, b.setCoef, duckingAt, n);
    fadeGlide (fade, b.fadeTarget, b.fadeCoef, r.fade, n);
    const float attackStep = 1.0f - b.duckAttack, releaseStep = 1.0f - b.duckRelease;
    const float setCoef = b.setCoef, detectorGain = b.detectorGain;
    float envelope = duckEnv, gain = duckGain; // locals: the ramp's arrays could alias the members
    // Four samples at a time: their envelope, then their curve, then the
    // gain's glide through them. The envelope and the gain are each a
    // recurrence of their own; in one loop the envelope of the next four runs
    // while the gain still glides through these. (The four stay in registers:
    // a four-float load right after four one-float stores to the same place
    // would wait for the stores to reach the cache.)
    auto envelopeAt = [&](int i) __attribute__ ((always_inline))
    {
        if (duckingAt[i] > 0.0001f)
        {
            const float level = std::max (std::abs (dryLeft[i]), std::abs (dryRight[i])) * detectorGain;
            envelope += (level > envelope ? attackStep : releaseStep) * (level - envelope);
            return envelope;
        }
        return 0.0f; // no ducking
    };
    auto targetOf = [](F4 e, F4 duckingNow) __attribute__ ((always_inline))
    {
        // Below -36 dB the curve is at 0. Where nothing ducks the amount is 0
        // and the target 1 exactly.
        const F4 amount = select (duckingNow > 0.0001f, 0.9f * duckingNow, splat<F4> (0.0f));
        const F4 db = 20.0f * (log2Lanes (e + 1e-9f) * 0.301029996f);
        const F4 t = select (e < 0.0158f, splat<F4> (0.0f), atMost (atLeast ((db + 36.0f) / 18.0f, 0.0f), 1.0f));
        return 1.0f - amount * t;
    };
    auto gainsOf = [&r](int g, F4 gains) __attribute__ ((always_inline))
    {
        const F4 wet = loadLanes<F4> (r.mix + g) * loadLanes<F4> (r.fade + g);
        storeLanes (r.dryGain + g, atMost (2.0f * (1.0f - wet), 1.0f));
        storeLanes (r.wetGain + g, atMost (2.0f * wet, 1.0f) * gains);
    };
    int g = 0;
    for (; g + 4 <= n; g += 4)
    {
        const float e0 = envelopeAt (g), e1 = envelopeAt (g + 1), e2 = envelopeAt (g + 2), e3 = envelopeAt (g + 3);
        const F4 target = targetOf (F4 { e0, e1, e2, e3 }, loadLanes<F4> (duckingAt + g));
        const float g0 = gain += (target[0] - gain) * setCoef; // 30 ms, like the other settings
        const float g1 = gain += (target[1] - gain) * setCoef;
        const float g2 = gain += (target[2] - gain) * setCoef;
        const float g3 = gain += (target[3] - gain) * setCoef;
        gainsOf (g, F4 { g0, g1, g2, g3 });
    }
    if (g < n)
    {
        // The last one to three: the rest of the four as if not ducking, and
        // their gains not kept.
        alignas (16) float e[4] = {}, duckings[4] = {}, gains[4] = {}, mixes[4] = {}, fades[4] = {};
        for (int i = g; i < n; ++i)
        {
            e[i - g] = envelopeAt (i);
            duckings[i - g] = duckingAt[i];
            mixes[i - g] = r.mix[i];
            fades[i - g] = r.fade[i];
        }
        const F4 target = targetOf (loadLanes<F4> (e), loadLanes<F4> (duckings));
        for (int i = g; i < n; ++i)
            gains[i - g] = gain += (target[i - g] - gain) * setCoef;
        alignas (16) float dry[4], wet[4];
        const F4 w = loadLanes<F4> (mixes) * loadLanes<F4> (fades);
        storeLanes (dry, atMost (2.0f * (1.0f - w), 1.0f));
        storeLanes (wet, atMost (2.0f * w, 1.0f) * loadLanes<F4> (gains));
        for (int i = g; i < n; ++i)
        {
            r.dryGain[i] = dry[i - g];
            r.wetGain[i] = wet[i - g];
        }
    }
    duckEnv = envelope;
    duckGain = gain;
}

template <typename Isa>
void Delay::skip (float* left, float* right, int n, const float* dryLeft, const float* dryRight, const Block& b) noexcept
{
    using namespace delaykernel;
    Ramp r;
    for (int start = 0; start < n; start += kPiece)
    {
        const int len = std::min (kPiece, n - start);
        ramp<Isa> (b, dryLeft + start, dryRight + start, len, r);
        for (int i = 0; i < len; ++i)
        {
            left[start + i] *= r.dryGain[i];
            right[start + i] *= r.dryGain[i];
        }
    }
    idleSamples += std::uint64_t (n);
}

template <typename Isa, bool Guarded>
float Delay::run (float* left, float* right, int n, const float* dryLeft, const float* dryRight, const Block& b) noexcept
{
    using namespace delaykernel;
    float* const frames = ring.data();
    const std::uint32_t size = std::uint32_t (mask) + 1u;

    // Left and right in lanes 0 and 1.
    F4 ic1 { lowCutLeft.ic1, lowCutRight.ic1, 0.0f, 0.0f }, ic2 { lowCutLeft.ic2, lowCutRight.ic2, 0.0f, 0.0f };
    F4 bp { lowCutLeft.bp, lowCutRight.bp, 0.0f, 0.0f }, lp { lowCutLeft.lp, lowCutRight.lp, 0.0f, 0.0f };
    F4 hc1 { hiCutLeft1, hiCutRight1, 0.0f, 0.0f }, hc2 { hiCutLeft2, hiCutRight2, 0.0f, 0.0f };
    const SvfCoefs c = b.lowCut; // copies: the ring's and the output's writes could alias the block's fields
    const float hcCoef = b.hcCoef;
    const bool pingPong = b.pingPong;
    F4 loudest = splat<F4> (0.0f);
    Ramp r;
    int at = write; // locals: the ring's writes could alias the members
    std::uint32_t written = fresh;

    // Per piece: the ramp, then the samples. (The ramp's call kept out of
    // the per-sample loop: a call there would send the filters' state to
    // memory and back every sample.)
    for (int start = 0; start < n; start += kPiece)
    {
        const int len = std::min (kPiece, n - start);
        ramp<Isa> (b, dryLeft + start, dryRight + start, len, r);
        for (int k = 0; k < len; ++k)
        {
            const int i = start + k;
            const float gain = r.feedback[k], in = r.fade[k]; // feedback and fade

            // Read position w - delay, split into integer and fraction in double so
            // that a gliding time moves smoothly at any write position.
            const double p = double (at) - r.delay[k];
            const double pf = std::floor (p);
            const float f = float (p - pf);
            const int i0 = int (pf);
            const int a0 = i0 & mask;
            const int a1 = (i0 + 1) & mask;
            F4 y0 = frame (frames, a0), y1 = frame (frames, a1);
            if constexpr (Guarded)
            {
                // A tap older than the last reset reads silence.
                const std::uint32_t age0 = std::uint32_t ((at - a0) & mask);
                const std::uint32_t age1 = std::uint32_t ((at - a1) & mask);
                if (age0 == 0u || age0 > written)
                    y0 = splat<F4> (0.0f);
                if (age1 == 0u || age1 > written)
                    y1 = splat<F4> (0.0f);
            }
            F4 wet = y0 * (1.0f - f) + y1 * f;

            // Low cut (the state-variable high-pass) and the two-pole high cut.
            svfStep<SvfRounding::asWritten> (c, ic1, ic2, wet, bp, lp);
            wet = wet - c.k * bp - lp;
            hc1 += (wet - hc1) * hcCoef;
            hc2 += (hc1 - hc2) * hcCoef;
            wet = hc2;

            const float inL = left[i];
            const float inR = right[i];
            F4 w;
            if (pingPong)
                w = F4 { (inL + inR) * 0.5f * in, 0.0f, 0.0f, 0.0f } + gain * __builtin_shufflevector (wet, wet, 1, 0, 3, 2);
            else
                w = F4 { inL, inR, 0.0f, 0.0f } * in + gain * wet;
            const F4 limited = softLimit (w);
            frames[2 * at] = limited[0];
            frames[2 * at + 1] = limited[1];

            at = (at + 1) & mask;
            if constexpr (Guarded)
                written = std::min (written + 1u, size);

            const F4 added = wet * r.wetGain[k];
            loudest = larger (loudest, larger (absLanes (limited), absLanes (added)));
            left[i] = inL * r.dryGain[k] + added[0];
            right[i] = inR * r.dryGain[k] + added[1];
        }
    }

    write = at;
    fresh = written;
    lowCutLeft = { ic1[0], ic2[0], bp[0], lp[0] };
    lowCutRight = { ic1[1], ic2[1], bp[1], lp[1] };
    hiCutLeft1 = hc1[0];
    hiCutRight1 = hc1[1];
    hiCutLeft2 = hc2[0];
    hiCutRight2 = hc2[1];
    return std::max (loudest[0], loudest[1]);
}

} // namespace vorn
