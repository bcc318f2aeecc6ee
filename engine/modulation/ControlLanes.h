#pragma once

// Lane operations the voices' control needs beyond Lanes.h and the wave
// helpers of Waves.h, on every lane type (float, F4, F8):
//
//   exactExp2 (x)       2^x, bit for bit the library's exp2f (ExactExp.h);
//   DoubleLanes<V>      a double per lane (the LFOs' phases), with the
//                       conversions to and from V;
//   minOf, clampLanes   std::min and std::clamp lane by lane, NaN handled as
//                       they handle it;
//   maxOfLanes          std::max over the lanes that are on;
//   IntLanes<V>         a small integer per lane (envelope stages);
//   unitPow (t, e)      t^e for t in [0, 1] and e > 0 (the multi-stage
//                       envelopes' curves): the logarithm and the
//                       exponential in doubles, rounded once to float, so
//                       that it is the library's powf but for a rare last
//                       bit, the same in every lane width.

#include "engine/dsp/ExactExp.h"
#include "engine/dsp/Lanes.h"
#include "engine/dsp/Waves.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace vorn {

inline namespace VORN_ISA_NAMESPACE {

// A double per lane: the plain double, four as two pairs, eight as four
// (two registers of four doubles on AVX2).
using D4 = LanePair<D2>;
#if VORN_NATIVE_F8
using D8 = LanePair<D4v>;
#else
using D8 = LanePair<D4>;
#endif

template <typename V>
struct DoubleLanesOf;
template <>
struct DoubleLanesOf<float>
{
    using Type = double;
};
template <>
struct DoubleLanesOf<F4>
{
    using Type = D4;
};
template <>
struct DoubleLanesOf<F8>
{
    using Type = D8;
};
template <typename V>
using DoubleLanes = typename DoubleLanesOf<V>::Type;

VORN_LANE_INLINE double toDouble (float x) noexcept { return double (x); }
VORN_LANE_INLINE D4 toDouble (F4 x) noexcept
{
    return { __builtin_convertvector(__builtin_shufflevector (x, x, 0, 1), D2),
             __builtin_convertvector(__builtin_shufflevector (x, x, 2, 3), D2) };
}
#if VORN_NATIVE_F8
VORN_LANE_INLINE D8 toDouble (F8 x) noexcept
{
    return { __builtin_convertvector(__builtin_shufflevector (x, x, 0, 1, 2, 3), D4v),
             __builtin_convertvector(__builtin_shufflevector (x, x, 4, 5, 6, 7), D4v) };
}
#else
VORN_LANE_INLINE D8 toDouble (F8 x) noexcept
{
    return { toDouble (x.lo), toDouble (x.hi) };
}
#endif
VORN_LANE_INLINE float toFloat (double x) noexcept
{
    return float (x);
}
VORN_LANE_INLINE F4 toFloat (D4 x) noexcept
{
    const F2 lo = __builtin_convertvector(x.lo, F2);
    const F2 hi = __builtin_convertvector(x.hi, F2);
    return __builtin_shufflevector (lo, hi, 0, 1, 2, 3);
}
#if VORN_NATIVE_F8
VORN_LANE_INLINE F8 toFloat (D8 x) noexcept
{
    const F4 lo = __builtin_convertvector(x.lo, F4);
    const F4 hi = __builtin_convertvector(x.hi, F4);
    return __builtin_shufflevector (lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}
#else
VORN_LANE_INLINE F8 toFloat (D8 x) noexcept
{
    return { toFloat (x.lo), toFloat (x.hi) };
}
#endif

// Lanes whose double is at or beyond 1 or below 0.
VORN_LANE_INLINE bool outsideUnit (double x) noexcept { return x >= 1.0 || x < 0.0; }
VORN_LANE_INLINE bool anyOutsideUnit (double x) noexcept { return outsideUnit (x); }
VORN_LANE_INLINE bool anyOutsideUnit (D4 x) noexcept
{
    const L2 m = (x.lo >= 1.0) | (x.lo < 0.0) | (x.hi >= 1.0) | (x.hi < 0.0);
    return (m[0] | m[1]) != 0;
}
#if VORN_NATIVE_F8
VORN_LANE_INLINE bool anyOutsideUnit (D8 x) noexcept
{
    const L4v m = (x.lo >= 1.0) | (x.lo < 0.0) | (x.hi >= 1.0) | (x.hi < 0.0);
    return _mm256_movemask_pd ((__m256d) m) != 0;
}
#else
VORN_LANE_INLINE bool anyOutsideUnit (D8 x) noexcept
{
    return anyOutsideUnit (x.lo) || anyOutsideUnit (x.hi);
}
#endif

// Small integers per lane (envelope stages): int for one lane, the mask
// types' 32-bit integers for four and eight.
template <typename V>
struct IntLanesOf;
template <>
struct IntLanesOf<float>
{
    using Type = int;
};
template <>
struct IntLanesOf<F4>
{
    using Type = I4;
};
template <>
struct IntLanesOf<F8>
{
    using Type = I8;
};
template <typename V>
using IntLanes = typename IntLanesOf<V>::Type;

VORN_LANE_INLINE bool lanesEqual (int a, int b) noexcept { return a == b; }
VORN_LANE_INLINE I4 lanesEqual (I4 a, int b) noexcept { return a == splat<I4> (b); }
#if VORN_NATIVE_F8
VORN_LANE_INLINE I8 lanesEqual (I8 a, int b) noexcept
{
    return a == splat<I8> (b);
}
#else
VORN_LANE_INLINE I8 lanesEqual (I8 a, int b) noexcept
{
    return { a.lo == splat<I4> (b), a.hi == splat<I4> (b) };
}
#endif
VORN_LANE_INLINE int select (bool m, int a, int b) noexcept
{
    return m ? a : b;
}

// std::max (floor, x) taken over the lanes of `on` in turn (lanes holding
// NaN left out, as std::max leaves them): the largest value, at least floor.
VORN_LANE_INLINE float maxOfLanes (float floor, float x, bool on) noexcept
{
    return on ? std::max (floor, x) : floor;
}

VORN_LANE_INLINE float maxOfLanes (float floor, F4 x, I4 on) noexcept
{
    const F4 c = select (on & (x == x), x, splat<F4> (-std::numeric_limits<float>::infinity()));
    const F4 c1 = __builtin_shufflevector (c, c, 2, 3, 0, 1);
    const F4 m = select (c < c1, c1, c);
    const F4 m1 = __builtin_shufflevector (m, m, 1, 0, 3, 2);
    return std::max (floor, select (m < m1, m1, m)[0]);
}

// Eight lanes: the larger of each lane and the one four on, then as four
// (on both paths, so that ties of signed zeros fall alike).
VORN_LANE_INLINE float maxOfLanes (float floor, F8 x, I8 on) noexcept
{
#if VORN_NATIVE_F8
    const F8 c = select (on & (x == x), x, splat<F8> (-std::numeric_limits<float>::infinity()));
    const F4 lo = __builtin_shufflevector (c, c, 0, 1, 2, 3);
    const F4 hi = __builtin_shufflevector (c, c, 4, 5, 6, 7);
#else
    const F4 inf = splat<F4> (-std::numeric_limits<float>::infinity());
    const F4 lo = select (on.lo & (x.lo == x.lo), x.lo, inf);
    const F4 hi = select (on.hi & (x.hi == x.hi), x.hi, inf);
#endif
    return maxOfLanes (floor, select (lo < hi, hi, lo), splat<I4> (-1));
}

// std::min (a, b) of doubles lane by lane: b < a ? b : a (a NaN b gives a).
VORN_LANE_INLINE double minOfDoubles (double a, double b) noexcept { return std::min (a, b); }
VORN_LANE_INLINE D2 minOfDoubles (D2 a, D2 b) noexcept { return b < a ? b : a; }
VORN_LANE_INLINE D4 minOfDoubles (D4 a, D4 b) noexcept { return { minOfDoubles (a.lo, b.lo), minOfDoubles (a.hi, b.hi) }; }
#if VORN_NATIVE_F8
VORN_LANE_INLINE D4v minOfDoubles (D4v a, D4v b) noexcept
{
    return b < a ? b : a;
}
#endif
VORN_LANE_INLINE D8 minOfDoubles (D8 a, D8 b) noexcept
{
    return { minOfDoubles (a.lo, b.lo), minOfDoubles (a.hi, b.hi) };
}

// Lanes whose double is at or beyond 1.
VORN_LANE_INLINE bool anyAtLeastOne (double x) noexcept { return x >= 1.0; }
VORN_LANE_INLINE bool anyAtLeastOne (D4 x) noexcept
{
    const L2 m = (x.lo >= 1.0) | (x.hi >= 1.0);
    return (m[0] | m[1]) != 0;
}
#if VORN_NATIVE_F8
VORN_LANE_INLINE bool anyAtLeastOne (D8 x) noexcept
{
    return _mm256_movemask_pd ((__m256d) ((x.lo >= 1.0) | (x.hi >= 1.0))) != 0;
}
#else
VORN_LANE_INLINE bool anyAtLeastOne (D8 x) noexcept
{
    return anyAtLeastOne (x.lo) || anyAtLeastOne (x.hi);
}
#endif

// 2^x in doubles for |x| < 1000, before any rounding to float (ExactExp.h's
// reduction, as exactExp2 takes it).
VORN_LANE_INLINE double exp2Doubles (double x) noexcept { return exp2Reduced (x); }
VORN_LANE_INLINE D4 exp2Doubles (D4 x) noexcept { return { exp2Reduced (x.lo), exp2Reduced (x.hi) }; }
#if VORN_NATIVE_F8
VORN_LANE_INLINE D8 exp2Doubles (D8 x) noexcept
{
    return { exp2Reduced (x.lo), exp2Reduced (x.hi) };
}
#else
VORN_LANE_INLINE D8 exp2Doubles (D8 x) noexcept
{
    return { exp2Doubles (x.lo), exp2Doubles (x.hi) };
}
#endif

// max (x, lo) of doubles that are not NaN.
VORN_LANE_INLINE double atLeastDoubles (double x, double lo) noexcept { return x < lo ? lo : x; }
VORN_LANE_INLINE D2 atLeastDoubles (D2 x, double lo) noexcept { return x < lo ? splat<D2> (lo) : x; }
VORN_LANE_INLINE D4 atLeastDoubles (D4 x, double lo) noexcept { return { atLeastDoubles (x.lo, lo), atLeastDoubles (x.hi, lo) }; }
#if VORN_NATIVE_F8
VORN_LANE_INLINE D4v atLeastDoubles (D4v x, double lo) noexcept
{
    return x < lo ? splat<D4v> (lo) : x;
}
#endif
VORN_LANE_INLINE D8 atLeastDoubles (D8 x, double lo) noexcept
{
    return { atLeastDoubles (x.lo, lo), atLeastDoubles (x.hi, lo) };
}

// A positive normal float as its mantissa m in [1, 2) and its exponent:
// x = m 2^e.
VORN_LANE_INLINE float mantissaOf (float x, int& e) noexcept
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof (b));
    e = int ((b >> 23) & 255u) - 127;
    b = (b & 0x7fffffu) | 0x3f800000u;
    float m;
    std::memcpy (&m, &b, sizeof (m));
    return m;
}
VORN_LANE_INLINE F4 mantissaOf (F4 x, I4& e) noexcept
{
    const I4 b = (I4) x;
    e = ((b >> 23) & 255) - 127;
    return (F4) ((b & 0x7fffff) | 0x3f800000);
}
#if VORN_NATIVE_F8
VORN_LANE_INLINE F8 mantissaOf (F8 x, I8& e) noexcept
{
    const I8 b = (I8) x;
    e = ((b >> 23) & 255) - 127;
    return (F8) ((b & 0x7fffff) | 0x3f800000);
}
#else
VORN_LANE_INLINE F8 mantissaOf (F8 x, I8& e) noexcept
{
    return { mantissaOf (x.lo, e.lo), mantissaOf (x.hi, e.hi) };
}
#endif

VORN_LANE_INLINE float floatOfInt (int x) noexcept
{
    return float (x);
}
VORN_LANE_INLINE F4 floatOfInt (I4 x) noexcept { return __builtin_convertvector(x, F4); }
#if VORN_NATIVE_F8
VORN_LANE_INLINE F8 floatOfInt (I8 x) noexcept
{
    return __builtin_convertvector(x, F8);
}
#else
VORN_LANE_INLINE F8 floatOfInt (I8 x) noexcept
{
    return { floatOfInt (x.lo), floatOfInt (x.hi) };
}
#endif

// t^e for t in [0, 1] and e > 0: 2^(e log2 t), with log2 t as the exponent
// plus log2 of the mantissa taken into [sqrt 0.5, sqrt 2), from
// 2 atanh ((m - 1) / (m + 1)) to the 15th power (its first omitted term
// is below 4e-13 of it), all in doubles; the exponential is ExactExp.h's in
// doubles, and the one rounding to float comes last. A subnormal t is
// scaled up first; a product below -200 gives 0, as powf does, and so
// does t = 0.
template <typename V>
VORN_LANE_INLINE V unitPow (V t, V e) noexcept
{
    using D = DoubleLanes<V>;
    const auto zero = t == splat<V> (0.0f);
    const auto tiny = t < splat<V> (1.17549435e-38f);
    t = select (tiny, t * splat<V> (16777216.0f), t);
    IntLanes<V> ex;
    V m = mantissaOf (t, ex);
    const auto above = m > splat<V> (1.41421356f);
    m = select (above, m * splat<V> (0.5f), m);
    const V exponent = floatOfInt (ex) + select (above, splat<V> (1.0f), splat<V> (0.0f))
        - select (tiny, splat<V> (24.0f), splat<V> (0.0f));
    const D md = toDouble (m);
    const D one = splat<DoubleLanes<V>> (1.0);
    const D z = (md - one) / (md + one);
    // The series' polynomial in z^2 by pairs of terms (Estrin): its chains
    // overlap, where one term after the other would wait for each.
    const D w = z * z;
    const D w2 = w * w;
    const D w4 = w2 * w2;
    const D a0 = one + splat<DoubleLanes<V>> (1.0 / 3.0) * w;
    const D a1 = splat<DoubleLanes<V>> (1.0 / 5.0) + splat<DoubleLanes<V>> (1.0 / 7.0) * w;
    const D a2 = splat<DoubleLanes<V>> (1.0 / 9.0) + splat<DoubleLanes<V>> (1.0 / 11.0) * w;
    const D a3 = splat<DoubleLanes<V>> (1.0 / 13.0) + splat<DoubleLanes<V>> (1.0 / 15.0) * w;
    const D p = (a0 + a1 * w2) + (a2 + a3 * w2) * w4;
    const D log2t = toDouble (exponent) + z * p * splat<DoubleLanes<V>> (2.0 / 0.69314718055994530942);
    return select (zero, splat<V> (0.0f), toFloat (exp2Doubles (atLeastDoubles (log2t * toDouble (e), -200.0))));
}

// std::min (a, b): b < a ? b : a.
template <typename V>
VORN_LANE_INLINE V minOf (V a, V b) noexcept
{
    return select (b < a, b, a);
}

// std::clamp (v, lo, hi): v < lo ? lo : hi < v ? hi : v (NaN passes).
template <typename V>
VORN_LANE_INLINE V clampLanes (V v, float lo, float hi) noexcept
{
    const V l = splat<V> (lo), h = splat<V> (hi);
    return select (v < l, l, select (h < v, h, v));
}

} // namespace VORN_ISA_NAMESPACE
} // namespace vorn
