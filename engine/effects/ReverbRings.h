#pragma once

// The reverb's lines in lanes: reads of their rings at whole and fractional
// distances (runs of four neighbouring samples where the distance holds
// still), writes with the rings' repeat past their end, the modulation
// phasors, the Hadamard mix of the eight lines and the block's peak. Part of
// the reverb's per-sample code (ReverbKernel.h), compiled once for each path.

#include "engine/dsp/Lanes.h"
#include "engine/effects/LaneMath.h"
#include "engine/effects/Reverb.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn {

inline namespace VORN_ISA_NAMESPACE {
namespace reverbkernel {

inline unsigned nextPow2 (int x) noexcept
{
    unsigned p = 1;
    while (int (p) < x)
        p <<= 1;
    return p;
}

// Reads a ring at a fractional distance behind a position, with linear
// interpolation. In guarded mode, samples older than the last reset read zero.
template <bool Guarded>
inline float readFrac (const float* buf, int mask, int from, float distance, std::uint32_t fresh) noexcept
{
    const int whole = int (distance);
    const float frac = distance - float (whole);
    // position from - distance = (from - whole) - frac: floor is one lower when frac > 0
    int i0 = from - whole;
    float f = 0.0f;
    if (frac > 0.0f)
    {
        i0 -= 1;
        f = 1.0f - frac;
    }
    const int a0 = i0 & mask, a1 = (i0 + 1) & mask;
    float y0 = buf[a0], y1 = buf[a1];
    if constexpr (Guarded)
    {
        // "from" is one past the newest sample: a distance of 1 is the newest.
        const std::uint32_t age0 = std::uint32_t ((from - a0) & mask);
        const std::uint32_t age1 = std::uint32_t ((from - a1) & mask);
        if (age0 == 0u || age0 > fresh)
            y0 = 0.0f;
        if (age1 == 0u || age1 > fresh)
            y1 = 0.0f;
    }
    return y0 + (y1 - y0) * f;
}

template <bool Guarded>
inline float readAt (const float* buf, int mask, int from, int distance, std::uint32_t fresh) noexcept
{
    if constexpr (Guarded)
        if (std::uint32_t (distance) > fresh)
            return 0.0f;
    return buf[(from - distance) & mask];
}

constexpr float kQuiet = 1e-6f; // -120 dBFS

// A line's fractional read, lane by lane: the whole positions back from
// "from" to the older tap, and the newer tap's weight. The two taps lie
// `span` positions apart (Reverb::span): the read interpolates on a grid of
// span samples, which at span 1 is readFrac's.
VORN_LANE_INLINE void splitDistance (F8 distance, int span, I8& back, F8& weight) noexcept
{
    const F8 steps = span == 1 ? distance : distance * (1.0f / float (span));
    const I8 whole = truncLanes (steps);
    const F8 frac = steps - floatLanes (whole);
    const I8 later = frac > 0.0f; // -1 where the fraction is positive: one step older
    back = span == 1 ? whole - later : (whole - later) * splat<I8> (span);
    weight = select (later, 1.0f - frac, splat<F8> (0.0f));
}

// Four neighbouring samples' taps on one line's ring (with kLineGuard
// positions past its end repeating its first ones), the distances split by
// splitDistance, the taps span positions apart: "from" is the write position
// of the first sample. Where the distance holds still over the four, their
// taps are two runs of four floats. In guarded mode, samples older than the
// last reset read zero.
template <bool Guarded>
VORN_LANE_INLINE void tapRun (const float* ring, int mask, int from, I4 back, int span, std::uint32_t fresh,
                              std::uint32_t cap, F4& older, F4& newer) noexcept
{
    const I4 k { 0, 1, 2, 3 };
    F4 y0, y1;
    if (! anyLane (back != splat<I4> (back[0])))
    {
        const int at = (from - back[0]) & mask;
        y0 = loadLanes<F4> (ring + at);
        y1 = loadLanes<F4> (ring + at + span);
    }
    else
    {
        const I4 a0 = (from + k - back) & mask, a1 = (from + k - back + span) & mask;
        y0 = F4 { ring[a0[0]], ring[a0[1]], ring[a0[2]], ring[a0[3]] };
        y1 = F4 { ring[a1[0]], ring[a1[1]], ring[a1[2]], ring[a1[3]] };
    }
    if constexpr (Guarded)
    {
        // "from" is one past the newest sample: a distance of 1 is the newest.
        const I4 f = splat<I4> (std::int32_t (fresh)) + k, c = splat<I4> (std::int32_t (cap));
        const I4 written = select (f > c, c, f);
        const I4 age0 = back & mask, age1 = (back - span) & mask;
        y0 = select ((age0 == 0) | (age0 > written), splat<F4> (0.0f), y0);
        y1 = select ((age1 == 0) | (age1 > written), splat<F4> (0.0f), y1);
    }
    older = y0;
    newer = y1;
}

// Four neighbouring samples' reads of two lines' rings, one line in each
// half: readFrac's interpolation of the taps. Two runs of four floats per
// tap where both distances hold still over the four.
template <bool Guarded>
VORN_LANE_INLINE F8 readRuns (const float* ringA, const float* ringB, int mask, int from, I8 back, F8 weight, int span,
                              std::uint32_t fresh, std::uint32_t cap) noexcept
{
    F8 y0, y1;
    if (! Guarded && steadyHalves (back))
    {
        const int atA = (from - getLane (back, 0)) & mask, atB = (from - getLane (back, 4)) & mask;
        y0 = halves (loadLanes<F4> (ringA + atA), loadLanes<F4> (ringB + atB));
        y1 = halves (loadLanes<F4> (ringA + atA + span), loadLanes<F4> (ringB + atB + span));
    }
    else
    {
        F4 a0, a1, b0, b1;
        tapRun<Guarded> (ringA, mask, from, lowHalf (back), span, fresh, cap, a0, a1);
        tapRun<Guarded> (ringB, mask, from, highHalf (back), span, fresh, cap, b0, b1);
        y0 = halves (a0, b0);
        y1 = halves (a1, b1);
    }
    return y0 + (y1 - y0) * weight;
}

// Four neighbouring samples' reads of one line's ring at a whole distance.
template <bool Guarded>
VORN_LANE_INLINE F4 readRunAt (const float* ring, int mask, int from, int distance, std::uint32_t fresh,
                               std::uint32_t cap) noexcept
{
    const F4 y = loadLanes<F4> (ring + ((from - distance) & mask));
    if constexpr (Guarded)
    {
        const I4 f = splat<I4> (std::int32_t (fresh)) + I4 { 0, 1, 2, 3 }, c = splat<I4> (std::int32_t (cap));
        return select (splat<I4> (distance) > select (f > c, c, f), splat<F4> (0.0f), y);
    }
    return y;
}

// One position of a ring written, with its repeat past the end (Guard
// positions: Reverb::kLineGuard for the lines, Reverb::kGuard for the
// all-passes).
template <int Guard>
VORN_LANE_INLINE void writeAt (float* ring, int mask, int at, float x) noexcept
{
    ring[at] = x;
    if (at < Guard)
        ring[at + mask + 1] = x;
}

// Four neighbouring positions of a ring written, from "at" on.
template <int Guard>
VORN_LANE_INLINE void writeRun (float* ring, int mask, int at, F4 x) noexcept
{
    if (at >= Guard && at + 3 <= mask)
        storeLanes (ring + at, x);
    else
        for (int k = 0; k < 4; ++k)
            writeAt<Guard> (ring, mask, (at + k) & mask, x[k]);
}

// One sample's step of the lines' modulation phasors: each (cosine, sine)
// pair turned by its rate's (cosine, sine).
VORN_LANE_INLINE void rotate (F4& cosine, F4& sine, F4 rateCos, F4 rateSin) noexcept
{
    const F4 c = cosine * rateCos - sine * rateSin;
    sine = sine * rateCos + cosine * rateSin;
    cosine = c;
}

VORN_LANE_INLINE F8 flushTiny (F8 x) noexcept
{
    return select (absLanes (x) < 1e-20f, splat<F8> (0.0f), x);
}

// The 8 x 8 Hadamard matrix as three butterfly stages (spans 1, 2, 4), each
// sum and difference as the plain loop over eight values computes it. The
// last stage's difference a - c is worked out as -c + a: the same sum.
VORN_LANE_INLINE void hadamard (F8& x) noexcept
{
    const I4 odd1 { 0, -1, 0, -1 }, odd2 { 0, 0, -1, -1 }, none { 0, 0, 0, 0 }, all { -1, -1, -1, -1 };
    const I8 odd1s = halves (odd1, odd1), odd2s = halves (odd2, odd2);
    x = inHalves<0, 0, 2, 2> (x, x) + flipSigns (inHalves<1, 1, 3, 3> (x, x), odd1s); // first - second in the odd lanes
    x = inHalves<0, 1, 0, 1> (x, x) + flipSigns (inHalves<2, 3, 2, 3> (x, x), odd2s);
    x = flipSigns (x, halves (none, all)) + swapHalves (x);
}

// The largest magnitude in both channels.
inline float peakOf (const float* left, const float* right, int n) noexcept
{
    F4 m = splat<F4> (0.0f);
    int i = 0;
    for (; i + 4 <= n; i += 4)
        m = larger (m, larger (absLanes (loadLanes<F4> (left + i)), absLanes (loadLanes<F4> (right + i))));
    float p = std::max ({ m[0], m[1], m[2], m[3] });
    for (; i < n; ++i)
        p = std::max ({ p, std::abs (left[i]), std::abs (right[i]) });
    return p;
}

} // namespace reverbkernel
} // namespace VORN_ISA_NAMESPACE

} // namespace vorn
