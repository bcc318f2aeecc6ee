#pragma once

// Exponentials that give exactly what the C library gives, inline and on
// lanes (float, F4, F8), for code that calls them often enough that the
// library's call and its per-input dispatch show up:
//
//   exactExp2 (x)   2^x, bit for bit the library's exp2f for every input
//                   (the same reduction by 32nds of an octave, the same
//                   table and cubic, evaluated in double and rounded once);
//                   inputs beyond +-128 and NaN take the library function
//                   lane by lane;
//   exactExp (x)    e^x, bit for bit the library's expf for every input: the
//                   same table, the cubic scaled to the reduced argument, and
//                   the reduction's remainder formed as one fused
//                   multiply-add would form it, so that the result does not
//                   depend on whether the compiler fuses; inputs beyond +-88
//                   and NaN take the library function;
//   exactExpArray, exactExp2Array (x, y, n)   the same over arrays, eight at
//                   a time, for a caller that takes a vector path's
//                   instance through a pointer.
//
// Both are checked against the library (ExactExpTest, ControlLanesTest):
// over every float the libraries gave the same bits when this was written.

#include "engine/dsp/Lanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vorn {

// 2^(i/32) for i = 0..31 as the bits of a double (each rounded once from
// the exact value), less i << 47, so that adding k << 47 for k = 32 n + i
// gives 2^(k/32). Constant data, each object's own copy (internal
// linkage): a shared one would be a symbol the AVX2 objects define too.
struct Exp2Table
{
    std::uint64_t bits[32];
};
constexpr Exp2Table exp2Table = { { 0x3ff0000000000000ull, 0x3fefd9b0d3158574ull, 0x3fefb5586cf9890full, 0x3fef9301d0125b51ull,
                                    0x3fef72b83c7d517bull, 0x3fef54873168b9aaull, 0x3fef387a6e756238ull, 0x3fef1e9df51fdee1ull,
                                    0x3fef06fe0a31b715ull, 0x3feef1a7373aa9cbull, 0x3feedea64c123422ull, 0x3feece086061892dull,
                                    0x3feebfdad5362a27ull, 0x3feeb42b569d4f82ull, 0x3feeab07dd485429ull, 0x3feea47eb03a5585ull,
                                    0x3feea09e667f3bcdull, 0x3fee9f75e8ec5f74ull, 0x3feea11473eb0187ull, 0x3feea589994cce13ull,
                                    0x3feeace5422aa0dbull, 0x3feeb737b0cdc5e5ull, 0x3feec49182a3f090ull, 0x3feed503b23e255dull,
                                    0x3feee89f995ad3adull, 0x3feeff76f2fb5e47ull, 0x3fef199bdd85529cull, 0x3fef3720dcef9069ull,
                                    0x3fef5818dcfba487ull, 0x3fef7c97337b9b5full, 0x3fefa4afa2a490daull, 0x3fefd0765b6e4540ull } };

inline namespace VORN_ISA_NAMESPACE {

namespace exp2detail {
constexpr double kShift = 0x1.8p+52 / 32.0; // adding it rounds to 32nds
constexpr double kC0 = 0x1.c6af84b912394p-5;
constexpr double kC1 = 0x1.ebfce50fac4f3p-3;
constexpr double kC2 = 0x1.62e42ff0c52d6p-1;
} // namespace exp2detail

typedef double D2 __attribute__ ((vector_size (16)));
typedef std::int64_t L2 __attribute__ ((vector_size (16)));
typedef float F2 __attribute__ ((vector_size (8)));

// 2^x for |x| < 128 in double, before its rounding to float.
VORN_LANE_INLINE double exp2Reduced (double xd) noexcept
{
    using namespace exp2detail;
    double kd = xd + kShift;
    std::uint64_t ki;
    std::memcpy (&ki, &kd, sizeof (ki));
    kd -= kShift;
    const double r = xd - kd;
    const std::uint64_t t = exp2Table.bits[ki % 32] + (ki << 47);
    double s;
    std::memcpy (&s, &t, sizeof (s));
    const double z = kC0 * r + kC1;
    const double r2 = r * r;
    double y = kC2 * r + 1.0;
    y = z * r2 + y;
    return y * s;
}

VORN_LANE_INLINE D2 exp2Reduced (D2 xd) noexcept
{
    using namespace exp2detail;
    D2 kd = xd + kShift;
    const L2 ki = (L2) kd;
    kd -= kShift;
    const D2 r = xd - kd;
    const L2 table = { std::int64_t (exp2Table.bits[ki[0] & 31]), std::int64_t (exp2Table.bits[ki[1] & 31]) };
    const D2 s = (D2) (table + (ki << 47));
    const D2 z = kC0 * r + kC1;
    const D2 r2 = r * r;
    D2 y = kC2 * r + 1.0;
    y = z * r2 + y;
    return y * s;
}

// 2^x, the library's exp2f bit for bit.
VORN_LANE_INLINE float exactExp2 (float x) noexcept
{
    if (! (std::abs (x) < 128.0f))
        return std::exp2 (x);
    return float (exp2Reduced (double (x)));
}

// A float function of four lanes from its reduction in doubles: the lanes
// within +-limit through `reduced`, two doubles at a time, each rounded once
// to float; the others (and NaN) through the library's `plain`.
template <typename Reduced, typename Plain>
VORN_LANE_INLINE F4 onFourLanes (F4 x, float limit, Reduced reduced, Plain plain) noexcept
{
    const I4 inRange = absLanes (x) < limit;
    const F4 safe = select (inRange, x, splat<F4> (0.0f));
    const D2 lo = reduced (__builtin_convertvector(__builtin_shufflevector (safe, safe, 0, 1), D2));
    const D2 hi = reduced (__builtin_convertvector(__builtin_shufflevector (safe, safe, 2, 3), D2));
    const F2 flo = __builtin_convertvector(lo, F2);
    const F2 fhi = __builtin_convertvector(hi, F2);
    F4 y = __builtin_shufflevector (flo, fhi, 0, 1, 2, 3);
    if (__builtin_expect (! anyLane (~inRange), 1))
        return y;
    for (int k = 0; k < 4; ++k)
        if (inRange[k] == 0)
            y[k] = plain (x[k]);
    return y;
}

VORN_LANE_INLINE F4 exactExp2 (F4 x) noexcept
{
    return onFourLanes (
        x, 128.0f, [](D2 d) __attribute__ ((always_inline)) { return exp2Reduced (d); },
        [] (float v) { return std::exp2 (v); });
}

#if VORN_NATIVE_F8
// Four doubles in one register: the eight-float lanes' doubles as two of them.
typedef double D4v __attribute__ ((vector_size (32)));
typedef std::int64_t L4v __attribute__ ((vector_size (32)));

VORN_LANE_INLINE D4v exp2Reduced (D4v xd) noexcept
{
    using namespace exp2detail;
    D4v kd = xd + kShift;
    const L4v ki = (L4v) kd;
    kd -= kShift;
    const D4v r = xd - kd;
    // The four table entries in one gather rather than four lanes taken out and put back.
    const L4v table = (L4v) _mm256_i64gather_epi64 (reinterpret_cast<const long long*> (exp2Table.bits),
                                                    (__m256i) (ki & 31), 8);
    const D4v s = (D4v) (table + (ki << 47));
    const D4v z = kC0 * r + kC1;
    const D4v r2 = r * r;
    D4v y = kC2 * r + 1.0;
    y = z * r2 + y;
    return y * s;
}

// onFourLanes for eight lanes, four doubles at a time.
template <typename Reduced, typename Plain>
VORN_LANE_INLINE F8 onEightLanes (F8 x, float limit, Reduced reduced, Plain plain) noexcept
{
    const I8 inRange = absLanes (x) < limit;
    const F8 safe = select (inRange, x, splat<F8> (0.0f));
    const D4v lo = reduced (__builtin_convertvector(__builtin_shufflevector (safe, safe, 0, 1, 2, 3), D4v));
    const D4v hi = reduced (__builtin_convertvector(__builtin_shufflevector (safe, safe, 4, 5, 6, 7), D4v));
    const F4 flo = __builtin_convertvector(lo, F4);
    const F4 fhi = __builtin_convertvector(hi, F4);
    F8 y = __builtin_shufflevector (flo, fhi, 0, 1, 2, 3, 4, 5, 6, 7);
    if (__builtin_expect (! anyLane (~inRange), 1))
        return y;
    for (int k = 0; k < 8; ++k)
        if (inRange[k] == 0)
            y[k] = plain (x[k]);
    return y;
}

VORN_LANE_INLINE F8 exactExp2 (F8 x) noexcept
{
    return onEightLanes (
        x, 128.0f, [](D4v d) __attribute__ ((always_inline)) { return exp2Reduced (d); },
        [] (float v) { return std::exp2 (v); });
}
#else
VORN_LANE_INLINE F8 exactExp2 (F8 x) noexcept
{
    return { exactExp2 (x.lo), exactExp2 (x.hi) };
}
#endif


namespace expdetail {
constexpr double kInvLn2N = 0x1.71547652b82fep+5; // 32 / ln 2
// kInvLn2N split so that its high part times any float is exact in double.
constexpr double kInvLn2NHi = 0x1.71547652p+5;
constexpr double kInvLn2NLo = kInvLn2N - kInvLn2NHi;
constexpr double kShift = 0x1.8p+52; // adding it rounds to integers
// The cubic of exp2detail, scaled to a remainder in 32nds of an octave.
constexpr double kC0 = 0x1.c6af84b912394p-20;
constexpr double kC1 = 0x1.ebfce50fac4f3p-13;
constexpr double kC2 = 0x1.62e42ff0c52d6p-6;
} // namespace expdetail

// e^x for |x| < 88 in double, before its rounding to float.
VORN_LANE_INLINE double expReduced (double xd) noexcept
{
    using namespace expdetail;
    const double z = kInvLn2N * xd;
    double kd = z + kShift;
    std::uint64_t ki;
    std::memcpy (&ki, &kd, sizeof (ki));
    kd -= kShift;
    // xd * kInvLn2N - kd rounded once: the high product and the difference
    // are exact, only the low product's tiny part rounds first.
    const double r = (kInvLn2NHi * xd - kd) + kInvLn2NLo * xd;
    const std::uint64_t t = exp2Table.bits[ki % 32] + (ki << 47);
    double s;
    std::memcpy (&s, &t, sizeof (s));
    const double c = kC0 * r + kC1;
    const double r2 = r * r;
    double y = kC2 * r + 1.0;
    y = c * r2 + y;
    return y * s;
}

// e^x, the library's expf bit for bit.
VORN_LANE_INLINE float exactExp (float x) noexcept
{
    if (! (std::abs (x) < 88.0f))
        return std::exp (x);
    return float (expReduced (double (x)));
}

VORN_LANE_INLINE D2 expReduced (D2 xd) noexcept
{
    using namespace expdetail;
    const D2 z = kInvLn2N * xd;
    D2 kd = z + kShift;
    const L2 ki = (L2) kd;
    kd -= kShift;
    const D2 r = (kInvLn2NHi * xd - kd) + kInvLn2NLo * xd;
    const L2 table = { std::int64_t (exp2Table.bits[ki[0] & 31]), std::int64_t (exp2Table.bits[ki[1] & 31]) };
    const D2 s = (D2) (table + (ki << 47));
    const D2 c = kC0 * r + kC1;
    const D2 r2 = r * r;
    D2 y = kC2 * r + 1.0;
    y = c * r2 + y;
    return y * s;
}

VORN_LANE_INLINE F4 exactExp (F4 x) noexcept
{
    return onFourLanes (
        x, 88.0f, [](D2 d) __attribute__ ((always_inline)) { return expReduced (d); },
        [] (float v) { return std::exp (v); });
}

#if VORN_NATIVE_F8
VORN_LANE_INLINE D4v expReduced (D4v xd) noexcept
{
    using namespace expdetail;
    const D4v z = kInvLn2N * xd;
    D4v kd = z + kShift;
    const L4v ki = (L4v) kd;
    kd -= kShift;
    const D4v r = (kInvLn2NHi * xd - kd) + kInvLn2NLo * xd;
    const L4v table = (L4v) _mm256_i64gather_epi64 (reinterpret_cast<const long long*> (exp2Table.bits),
                                                    (__m256i) (ki & 31), 8);
    const D4v s = (D4v) (table + (ki << 47));
    const D4v c = kC0 * r + kC1;
    const D4v r2 = r * r;
    D4v y = kC2 * r + 1.0;
    y = c * r2 + y;
    return y * s;
}

VORN_LANE_INLINE F8 exactExp (F8 x) noexcept
{
    return onEightLanes (
        x, 88.0f, [](D4v d) __attribute__ ((always_inline)) { return expReduced (d); },
        [] (float v) { return std::exp (v); });
}
#else
VORN_LANE_INLINE F8 exactExp (F8 x) noexcept
{
    return { exactExp (x.lo), exactExp (x.hi) };
}
#endif

// e^x and 2^x of n floats, n a multiple of 8 (y may be x): for callers that
// pick a vector path at run time through a pointer to one of them.
inline void exactExpArray (const float* x, float* y, int n) noexcept
{
    for (int i = 0; i < n; i += 8)
        storeLanes (y + i, exactExp (loadLanes<F8> (x + i)));
}

inline void exactExp2Array (const float* x, float* y, int n) noexcept
{
    for (int i = 0; i < n; i += 8)
        storeLanes (y + i, exactExp2 (loadLanes<F8> (x + i)));
}

} // namespace VORN_ISA_NAMESPACE

} // namespace vorn
