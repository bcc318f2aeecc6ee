#pragma once

// The effects' per-sample library functions, four samples at a time. A call
// to the library's tanh, exp2 or log2 per sample costs as much as a whole
// effect; these stay within two units in the last place of them.

#include "engine/dsp/Lanes.h"

#include <algorithm>
#include <cmath>

namespace vorn {

// In the instruction set's namespace, as Lanes.h: a copy compiled for AVX2
// gets symbols of its own.
inline namespace VORN_ISA_NAMESPACE {

// e^r for a range-reduced r (|r| <= ln 2 / 2): its series to the 7th power.
template <typename V>
VORN_LANE_INLINE V expReduced (V r) noexcept
{
    V e = splat<V> (1.0f / 5040.0f);
    e = e * r + 1.0f / 720.0f;
    e = e * r + 1.0f / 120.0f;
    e = e * r + 1.0f / 24.0f;
    e = e * r + 1.0f / 6.0f;
    e = e * r + 0.5f;
    e = e * r + 1.0f;
    e = e * r + 1.0f;
    return e;
}

// 2^x for |x| < 126: the nearest integer k (2^k put into the exponent) and
// 2^(x - k) from its series in (x - k) ln 2 to the 7th power.
// The same steps in every lane, four or eight to a register.
template <typename V>
VORN_LANE_INLINE V exp2Of (V x) noexcept
{
    using I = LaneMask<V>;
    x = select (x < -126.0f, splat<V> (-126.0f), select (x > 126.0f, splat<V> (126.0f), x));
    const I k = __builtin_convertvector(x + 128.5f, I) - 128; // round (x); positive before the truncation
    const V r = (x - __builtin_convertvector(k, V)) * 0.693147181f;
    return expReduced (r) * (V) ((k + 127) << 23);
}

VORN_LANE_INLINE F4 exp2Lanes (F4 x) noexcept
{
    return exp2Of (x);
}

// log2 of positive normal floats: the exponent plus log2 of the mantissa
// taken into [sqrt 0.5, sqrt 2), from 2 atanh ((m - 1) / (m + 1)) to the 11th power.
// The same steps in every lane, four or eight to a register.
template <typename V>
VORN_LANE_INLINE V log2Of (V x) noexcept
{
    using I = LaneMask<V>;
    const I bits = (I) x;
    I e = ((bits >> 23) & 255) - 127;
    V m = (V) ((bits & 0x7fffff) | 0x3f800000);
    const I above = m > 1.41421356f;
    m = select (above, m * 0.5f, m);
    e = e - above; // above is -1 where true
    const V z = (m - 1.0f) / (m + 1.0f);
    const V z2 = z * z;
    V p = splat<V> (1.0f / 11.0f);
    p = p * z2 + 1.0f / 9.0f;
    p = p * z2 + 1.0f / 7.0f;
    p = p * z2 + 1.0f / 5.0f;
    p = p * z2 + 1.0f / 3.0f;
    p = p * z2 + 1.0f;
    return (2.0f * 1.44269504f) * (z * p) + __builtin_convertvector(e, V);
}

VORN_LANE_INLINE F4 log2Lanes (F4 x) noexcept
{
    return log2Of (x);
}

// tanh: below |x| = 0.6 its series to the 21st power, above it
// 1 - 2 / (e^2|x| + 1) with e^y from a range reduction by ln 2 and a
// polynomial of degree 7. Beyond |x| = 9.1 it is +-1, as tanh is in floats;
// NaN reads as 9.1. The same steps in every lane, four or eight to a register.
template <typename V>
VORN_LANE_INLINE V tanhOf (V x) noexcept
{
    using I = LaneMask<V>;
    const V a = absLanes (x);
    const V s = x * x;
    V p = splat<V> (18888466084.0f / 194896477400625.0f);
    p = p * s - 443861162.0f / 1856156927625.0f;
    p = p * s + 6404582.0f / 10854718875.0f;
    p = p * s - 929569.0f / 638512875.0f;
    p = p * s + 21844.0f / 6081075.0f;
    p = p * s - 1382.0f / 155925.0f;
    p = p * s + 62.0f / 2835.0f;
    p = p * s - 17.0f / 315.0f;
    p = p * s + 2.0f / 15.0f;
    p = p * s - 1.0f / 3.0f;
    const V small = x + x * (s * p);

    const V y = 2.0f * select (a < 9.1f, a, splat<V> (9.1f));
    const I k = __builtin_convertvector(y * 1.44269504f + 0.5f, I); // round (y / ln 2), y >= 0
    const V kf = __builtin_convertvector(k, V);
    const V r = (y - kf * 0.693359375f) - kf * -2.12194440e-4f;
    const V e = expReduced (r) * (V) ((k + 127) << 23);
    const V large = 1.0f - 2.0f / (e + 1.0f);
    const V signedLarge = (V) ((I) large | ((I) x & std::int32_t (0x80000000u)));
    return select (a < 0.6f, small, signedLarge);
}

VORN_LANE_INLINE F4 tanhLanes (F4 x) noexcept
{
    return tanhOf (x);
}

VORN_LANE_INLINE F8 tanhLanes (F8 x) noexcept
{
#if VORN_NATIVE_F8
    return tanhOf (x);
#else
    return { tanhOf (x.lo), tanhOf (x.hi) };
#endif
}

// sin (2 pi t) for |t| < 2^21 (t in turns): t taken to [-1/4, 1/4] turn by
// whole and half turns (exactly: the nearest whole number by adding and
// taking away 1.5 x 2^23), then the series of sin to the 13th power.
VORN_LANE_INLINE F4 sinTurnsLanes (F4 t) noexcept
{
    const F4 k = (t + 12582912.0f) - 12582912.0f; // round (t)
    F4 r = t - k;                                 // [-1/2, 1/2], exact
    r = select (r > 0.25f, 0.5f - r, select (r < -0.25f, -0.5f - r, r));
    const F4 x = r * 6.28318531f;
    const F4 s = x * x;
    F4 p = splat<F4> (1.0f / 6227020800.0f);
    p = p * s - 1.0f / 39916800.0f;
    p = p * s + 1.0f / 362880.0f;
    p = p * s - 1.0f / 5040.0f;
    p = p * s + 1.0f / 120.0f;
    p = p * s - 1.0f / 6.0f;
    return x + x * (s * p);
}

// sin and cos of x in [0, pi / 2]: their series to the 15th and 16th power.
VORN_LANE_INLINE void sinCosLanes (F4 x, F4& sine, F4& cosine) noexcept
{
    const F4 s = x * x;
    F4 p = splat<F4> (1.0f / 1307674368000.0f);
    p = p * s - 1.0f / 6227020800.0f;
    p = p * s + 1.0f / 39916800.0f;
    p = p * s - 1.0f / 362880.0f;
    p = p * s + 1.0f / 5040.0f;
    p = p * s - 1.0f / 120.0f;
    p = p * s + 1.0f / 6.0f;
    sine = x - x * (s * p);
    F4 q = splat<F4> (1.0f / 20922789888000.0f);
    q = q * s - 1.0f / 87178291200.0f;
    q = q * s + 1.0f / 479001600.0f;
    q = q * s - 1.0f / 3628800.0f;
    q = q * s + 1.0f / 40320.0f;
    q = q * s - 1.0f / 720.0f;
    q = q * s + 1.0f / 24.0f;
    q = q * s - 0.5f;
    cosine = 1.0f + s * q;
}

// The larger of a and b lane by lane, a where either is NaN: select (a < b, b, a).
VORN_LANE_INLINE F4 larger (F4 a, F4 b) noexcept
{
#if defined(__SSE__)
    return (F4) _mm_max_ps ((__m128) b, (__m128) a); // b > a ? b : a
#else
    return select (a < b, b, a);
#endif
}

// x with the sign flipped in the lanes where the mask is -1: lane by lane
// the same as negating, so a + flipSigns (b, m) is a - b in those lanes.
VORN_LANE_INLINE F4 flipSigns (F4 x, I4 mask) noexcept
{
    return (F4) ((I4) x ^ (mask & splat<I4> (std::int32_t (0x80000000u))));
}

// ---- Eight lanes as two halves of four ----
// Two groups of four side by side (a phaser's two sides, the reverb's lines
// j and j + 4): one register on AVX2, a pair of four-float registers on the
// baseline. Every lane's operations are those of its half's four lanes.

// x and y's lanes picked within each half, as a four-lane shuffle picks them
// (0 to 3 from x, 4 to 7 from y).
template <int a, int b, int c, int d>
VORN_LANE_INLINE F8 inHalves (F8 x, F8 y) noexcept
{
#if VORN_NATIVE_F8
    constexpr int ha = a < 4 ? a : a + 4, hb = b < 4 ? b : b + 4, hc = c < 4 ? c : c + 4, hd = d < 4 ? d : d + 4;
    return __builtin_shufflevector (x, y, ha, hb, hc, hd, ha + 4, hb + 4, hc + 4, hd + 4);
#else
    return { __builtin_shufflevector (x.lo, y.lo, a, b, c, d), __builtin_shufflevector (x.hi, y.hi, a, b, c, d) };
#endif
}

// Two halves into eight lanes, and back.
VORN_LANE_INLINE F8 halves (F4 lo, F4 hi) noexcept
{
#if VORN_NATIVE_F8
    return __builtin_shufflevector (lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
#else
    return { lo, hi };
#endif
}

VORN_LANE_INLINE I8 halves (I4 lo, I4 hi) noexcept
{
#if VORN_NATIVE_F8
    return __builtin_shufflevector (lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
#else
    return { lo, hi };
#endif
}

VORN_LANE_INLINE F4 lowHalf (F8 x) noexcept
{
#if VORN_NATIVE_F8
    return __builtin_shufflevector (x, x, 0, 1, 2, 3);
#else
    return x.lo;
#endif
}

VORN_LANE_INLINE F4 highHalf (F8 x) noexcept
{
#if VORN_NATIVE_F8
    return __builtin_shufflevector (x, x, 4, 5, 6, 7);
#else
    return x.hi;
#endif
}

VORN_LANE_INLINE I4 lowHalf (I8 x) noexcept
{
#if VORN_NATIVE_F8
    return __builtin_shufflevector (x, x, 0, 1, 2, 3);
#else
    return x.lo;
#endif
}

VORN_LANE_INLINE I4 highHalf (I8 x) noexcept
{
#if VORN_NATIVE_F8
    return __builtin_shufflevector (x, x, 4, 5, 6, 7);
#else
    return x.hi;
#endif
}

// The halves swapped.
VORN_LANE_INLINE F8 swapHalves (F8 x) noexcept
{
#if VORN_NATIVE_F8
    return __builtin_shufflevector (x, x, 4, 5, 6, 7, 0, 1, 2, 3);
#else
    return { x.hi, x.lo };
#endif
}

// Whether each half's lanes hold one value (the halves may differ).
VORN_LANE_INLINE bool steadyHalves (I8 x) noexcept
{
#if VORN_NATIVE_F8
    return ! anyLane (x != __builtin_shufflevector (x, x, 0, 0, 0, 0, 4, 4, 4, 4));
#else
    return ! anyLane ((x.lo != splat<I4> (x.lo[0])) | (x.hi != splat<I4> (x.hi[0])));
#endif
}

// Four registers of eight turned within each half: lane k of half h of
// register j into lane j of half h of register k.
VORN_LANE_INLINE void transposeHalves (F8& a, F8& b, F8& c, F8& d) noexcept
{
    const F8 ab01 = inHalves<0, 4, 1, 5> (a, b), ab23 = inHalves<2, 6, 3, 7> (a, b);
    const F8 cd01 = inHalves<0, 4, 1, 5> (c, d), cd23 = inHalves<2, 6, 3, 7> (c, d);
    a = inHalves<0, 1, 4, 5> (ab01, cd01);
    b = inHalves<2, 3, 6, 7> (ab01, cd01);
    c = inHalves<0, 1, 4, 5> (ab23, cd23);
    d = inHalves<2, 3, 6, 7> (ab23, cd23);
}

// The float lanes truncated towards zero, and the integer lanes as floats.
VORN_LANE_INLINE I8 truncLanes (F8 x) noexcept
{
#if VORN_NATIVE_F8
    return __builtin_convertvector(x, I8);
#else
    return { __builtin_convertvector(x.lo, I4), __builtin_convertvector(x.hi, I4) };
#endif
}

VORN_LANE_INLINE F8 floatLanes (I8 x) noexcept
{
#if VORN_NATIVE_F8
    return __builtin_convertvector(x, F8);
#else
    return { __builtin_convertvector(x.lo, F4), __builtin_convertvector(x.hi, F4) };
#endif
}

VORN_LANE_INLINE F8 larger (F8 a, F8 b) noexcept
{
#if VORN_NATIVE_F8
    return (F8) _mm256_max_ps ((__m256) b, (__m256) a); // b > a ? b : a
#else
    return { larger (a.lo, b.lo), larger (a.hi, b.hi) };
#endif
}

VORN_LANE_INLINE F8 flipSigns (F8 x, I8 mask) noexcept
{
#if VORN_NATIVE_F8
    return (F8) ((I8) x ^ (mask & splat<I8> (std::int32_t (0x80000000u))));
#else
    return { flipSigns (x.lo, mask.lo), flipSigns (x.hi, mask.hi) };
#endif
}

// A one-pole glide x += (target - x) * coef has settled when a step leaves x
// where it is: every later step does too (at the target, or at the fixed point
// an ulp or so beside it where the step rounds away). A settled glide can be
// read as a constant for the rest of the block.
inline bool glideSettled (float x, float target, float coef) noexcept
{
    return x + (target - x) * coef == x;
}

inline bool glideSettled (double x, double target, double coef) noexcept
{
    return x + (target - x) * coef == x;
}

// A glide over n samples: each sample's value after its step, into out.
inline void glide (float& x, float target, float coef, float* out, int n) noexcept
{
    if (glideSettled (x, target, coef))
    {
        std::fill (out, out + n, x);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        x += (target - x) * coef;
        out[i] = x;
    }
}

// One step of the effects' on/off fade: a glide that snaps onto its target
// once within 0.00001 of it.
inline float fadeStep (float x, float target, float coef) noexcept
{
    x += (target - x) * coef;
    return std::abs (target - x) < 0.00001f ? target : x;
}

// The fade has settled when a step leaves it where it is: at its target, or
// short of it where a step rounds away before it comes near enough to snap
// (a 20 ms fade at 48 kHz stops about 0.00003 below 1). Every later step
// leaves it there too, so it reads as a constant for the rest of the block.
inline bool fadeSettled (float x, float target, float coef) noexcept
{
    return fadeStep (x, target, coef) == x;
}

// The fade over n samples, each sample's value into out.
inline void fadeGlide (float& x, float target, float coef, float* out, int n) noexcept
{
    if (fadeSettled (x, target, coef))
    {
        std::fill (out, out + n, x);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        x = fadeStep (x, target, coef);
        out[i] = x;
    }
}

} // namespace VORN_ISA_NAMESPACE
} // namespace vorn
