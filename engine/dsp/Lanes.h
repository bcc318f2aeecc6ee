#pragma once

// Lanes: independent signal chains computed side by side in SIMD registers.
//
// F4 is four floats in one register (the compiler's generic vectors: SSE on
// x86, NEON on ARM). On the baseline F8 is two of them, eight chains whose
// instructions interleave, so that the long serial dependency of one chain
// (a filter's saturations, each waiting for the one before) overlaps with
// the others'. In the translation units compiled for AVX2 and FMA (*Avx2.cpp,
// namespace avx2, see InstructionSet.h) F8 is one eight-float register, with
// the same operations, and F16 is a pair of them (sixteen chains, two
// registers in flight).
//
// On the baseline every operation here is the lane-wise IEEE operation of its
// scalar counterpart, with no reassociation and no fused multiply-add, so a
// lane computes exactly what the scalar code computes for that chain. The
// AVX2 units let the compiler fuse a multiply and an add (one rounding
// instead of two), so their lanes differ from the scalar code by rounding.
// Where the scalar code branches, the lane code computes what it needs and
// selects per lane; the selected value is the one the branch would have
// produced.
//
// A template outside the instruction-set namespace that an AVX2 unit
// instantiates with F4 would get the same symbol as the baseline's F4
// instance (F4 is the same vector type in both): the AVX2 units use F8, F16
// (a type of their namespace) and float only, and ctest checks their symbols (scripts/check-no-vex.sh).

#include "engine/dsp/DspCommon.h"
#include "engine/dsp/IsaNamespace.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>
#define VORN_NATIVE_F8 1
#else
#define VORN_NATIVE_F8 0
#endif

// Lane code is small functions on vectors that must melt into their callers:
// a call would pass the vectors through memory.
#if defined(__GNUC__)
#define VORN_LANE_INLINE inline __attribute__ ((always_inline))
#else
#define VORN_LANE_INLINE inline
#endif

namespace vorn {

inline namespace VORN_ISA_NAMESPACE {

typedef float F4 __attribute__ ((vector_size (16)));
typedef std::int32_t I4 __attribute__ ((vector_size (16)));

VORN_LANE_INLINE F4 splat (float x) noexcept { return F4 { x, x, x, x }; }
VORN_LANE_INLINE I4 splat32 (std::int32_t x) noexcept { return I4 { x, x, x, x }; }

VORN_LANE_INLINE F4 select (I4 mask, F4 a, F4 b) noexcept
{
    return (F4) ((mask & (I4) a) | (~mask & (I4) b));
}

VORN_LANE_INLINE I4 select (I4 mask, I4 a, I4 b) noexcept
{
    return (mask & a) | (~mask & b);
}

VORN_LANE_INLINE F4 load4 (const float* p) noexcept
{
    F4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

VORN_LANE_INLINE void store4 (float* p, F4 v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

VORN_LANE_INLINE F4 absLanes (F4 x) noexcept
{
    return (F4) ((I4) x & splat32 (0x7fffffff));
}

VORN_LANE_INLINE bool anyLane (I4 m) noexcept
{
#if defined(__SSE__)
    // One instruction for the lanes' signs (a mask lane is all ones or all
    // zeros), where or-ing the lanes one by one takes a dozen.
    return _mm_movemask_ps ((__m128) m) != 0;
#else
    return (m[0] | m[1] | m[2] | m[3]) != 0;
#endif
}

// Four registers of four turned: lane k of register j into lane j of register k.
VORN_LANE_INLINE void transpose4 (F4& a, F4& b, F4& c, F4& d) noexcept
{
    const F4 ab01 = __builtin_shufflevector (a, b, 0, 4, 1, 5), ab23 = __builtin_shufflevector (a, b, 2, 6, 3, 7);
    const F4 cd01 = __builtin_shufflevector (c, d, 0, 4, 1, 5), cd23 = __builtin_shufflevector (c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector (ab01, cd01, 0, 1, 4, 5);
    b = __builtin_shufflevector (ab01, cd01, 2, 3, 6, 7);
    c = __builtin_shufflevector (ab23, cd23, 0, 1, 4, 5);
    d = __builtin_shufflevector (ab23, cd23, 2, 3, 6, 7);
}

// r < lo ? lo : r and hi < r ? hi : r, lane by lane, NaN passing through
// as in std::clamp.
VORN_LANE_INLINE F4 atLeast (F4 r, float lo) noexcept
{
#if defined(__SSE__)
    return (F4) _mm_max_ps ((__m128) splat (lo), (__m128) r); // lo > r ? lo : r
#else
    return select (r < lo, splat (lo), r);
#endif
}

VORN_LANE_INLINE F4 atMost (F4 r, float hi) noexcept
{
#if defined(__SSE__)
    return (F4) _mm_min_ps ((__m128) splat (hi), (__m128) r); // hi < r ? hi : r
#else
    return select (hi < r, splat (hi), r);
#endif
}

// The saturation curve of DspCommon.h lane by lane: the same rational
// function, and exactly +-1 beyond +-4.97. The test of the input's size runs
// beside the division, off the critical path. The scalar curve's clamp to
// +-1 is left out: up to +-4.97 the function stays within it, in this
// arithmetic and with fused multiply-adds (FilterKernelsTest checks every
// float near the end, where it comes closest), so the clamp never changes a
// value, and a saturation is the link of a ladder's serial chain.
VORN_LANE_INLINE F4 saturate (F4 x) noexcept
{
    const I4 beyond = absLanes (x) > 4.97f;
    const F4 end = (F4) (((I4) x & splat32 (std::int32_t (0x80000000u))) | (I4) splat (1.0f)); // +-1 with x's sign
    const F4 x2 = x * x;
    const F4 x4 = x2 * x2;
    const F4 num = x * ((135135.0f + 17325.0f * x2) + x4 * (378.0f + x2));
    const F4 den = (135135.0f + 62370.0f * x2) + x4 * (3150.0f + 28.0f * x2);
    return select (beyond, end, num / den);
}

#if VORN_NATIVE_F8

// Eight lanes in one register.
typedef float F8 __attribute__ ((vector_size (32)));
typedef std::int32_t I8 __attribute__ ((vector_size (32)));

VORN_LANE_INLINE F8 splat8 (float x) noexcept { return F8 { x, x, x, x, x, x, x, x }; }
VORN_LANE_INLINE I8 splat32x8 (std::int32_t x) noexcept { return I8 { x, x, x, x, x, x, x, x }; }

// Masks are all ones or all zeros per lane, so the blend's sign test is the
// whole mask.
VORN_LANE_INLINE F8 select (I8 m, F8 a, F8 b) noexcept
{
    return (F8) _mm256_blendv_ps ((__m256) b, (__m256) a, (__m256) m);
}
VORN_LANE_INLINE I8 select (I8 m, I8 a, I8 b) noexcept { return (m & a) | (~m & b); }
VORN_LANE_INLINE F8 absLanes (F8 x) noexcept { return (F8) ((I8) x & splat32x8 (0x7fffffff)); }
VORN_LANE_INLINE bool anyLane (I8 m) noexcept { return _mm256_movemask_ps ((__m256) m) != 0; }

VORN_LANE_INLINE F8 load8 (const float* p) noexcept
{
    F8 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}
VORN_LANE_INLINE void store8 (float* p, F8 v) noexcept { std::memcpy (p, &v, sizeof (v)); }

// The saturation curve, as for F4 (without the clamp, which changes
// nothing). The numerator x (135135 + 17325 x^2 + x^4 (378 + x^2)) is summed
// as (17325 x) x^2 + 135135 x and x x^2 + 378 x, joined by x^4, in fused
// steps: it is ready when the denominator is, three steps sooner than with
// its factor x applied last (a saturation is the link of a ladder's chain).
VORN_LANE_INLINE F8 saturate (F8 x) noexcept
{
    const I8 beyond = absLanes (x) > 4.97f;
    const F8 end = (F8) (((I8) x & splat32x8 (std::int32_t (0x80000000u))) | (I8) splat8 (1.0f));
    const __m256 v = (__m256) x;
    const __m256 x2 = _mm256_mul_ps (v, v);
    const __m256 x4 = _mm256_mul_ps (x2, x2);
    const __m256 low = _mm256_fmadd_ps (_mm256_mul_ps (v, _mm256_set1_ps (17325.0f)), x2, _mm256_mul_ps (v, _mm256_set1_ps (135135.0f)));
    const __m256 high = _mm256_fmadd_ps (v, x2, _mm256_mul_ps (v, _mm256_set1_ps (378.0f)));
    const __m256 num = _mm256_fmadd_ps (x4, high, low);
    const __m256 den = _mm256_fmadd_ps (x4, _mm256_fmadd_ps (x2, _mm256_set1_ps (28.0f), _mm256_set1_ps (3150.0f)),
                                        _mm256_fmadd_ps (x2, _mm256_set1_ps (62370.0f), _mm256_set1_ps (135135.0f)));
    return select (beyond, end, (F8) _mm256_div_ps (num, den));
}

VORN_LANE_INLINE float getLane (const F8& v, int lane) noexcept { return v[lane]; }
VORN_LANE_INLINE std::int32_t getLane (const I8& v, int lane) noexcept { return v[lane]; }
VORN_LANE_INLINE void setLane (F8& v, int lane, float x) noexcept { v[lane] = x; }
VORN_LANE_INLINE void setLane (I8& v, int lane, std::int32_t x) noexcept { v[lane] = x; }

#endif

// Two registers as one lane type: the lanes of `lo`, then those of `hi`.
// Every operation applies to each half as it does to one register, so a half
// computes exactly what the register computes alone. The baseline's F8 is a
// pair of F4 and the AVX2 units' F16 a pair of F8: a filter's long serial
// chain of saturations leaves the processor mostly idle while it waits, and
// two registers' chains interleave and run in about the time of one.
template <typename H>
struct LanePair
{
    H lo, hi;
};

template <typename H>
VORN_LANE_INLINE LanePair<H> operator+ (LanePair<H> a, LanePair<H> b) noexcept { return { a.lo + b.lo, a.hi + b.hi }; }
template <typename H>
VORN_LANE_INLINE LanePair<H> operator- (LanePair<H> a, LanePair<H> b) noexcept { return { a.lo - b.lo, a.hi - b.hi }; }
template <typename H>
VORN_LANE_INLINE LanePair<H> operator* (LanePair<H> a, LanePair<H> b) noexcept { return { a.lo * b.lo, a.hi * b.hi }; }
template <typename H>
VORN_LANE_INLINE LanePair<H> operator/ (LanePair<H> a, LanePair<H> b) noexcept { return { a.lo / b.lo, a.hi / b.hi }; }
template <typename H>
VORN_LANE_INLINE LanePair<H> operator+ (float a, LanePair<H> b) noexcept { return { a + b.lo, a + b.hi }; }
template <typename H>
VORN_LANE_INLINE LanePair<H> operator- (float a, LanePair<H> b) noexcept { return { a - b.lo, a - b.hi }; }
template <typename H>
VORN_LANE_INLINE LanePair<H> operator* (float a, LanePair<H> b) noexcept { return { a * b.lo, a * b.hi }; }
template <typename H>
VORN_LANE_INLINE LanePair<H> operator/ (float a, LanePair<H> b) noexcept { return { a / b.lo, a / b.hi }; }
template <typename H>
VORN_LANE_INLINE LanePair<H> operator+ (LanePair<H> a, float b) noexcept { return { a.lo + b, a.hi + b }; }
template <typename H>
VORN_LANE_INLINE LanePair<H> operator- (LanePair<H> a, float b) noexcept { return { a.lo - b, a.hi - b }; }
template <typename H>
VORN_LANE_INLINE LanePair<H> operator* (LanePair<H> a, float b) noexcept { return { a.lo * b, a.hi * b }; }
template <typename H>
VORN_LANE_INLINE LanePair<H> operator/ (LanePair<H> a, float b) noexcept { return { a.lo / b, a.hi / b }; }
template <typename H>
VORN_LANE_INLINE LanePair<H>& operator+= (LanePair<H>& a, LanePair<H> b) noexcept { return a = a + b; }
template <typename H>
VORN_LANE_INLINE LanePair<H>& operator-= (LanePair<H>& a, LanePair<H> b) noexcept { return a = a - b; }

// Comparisons give the pair of the halves' masks.
template <typename H>
using PairMask = LanePair<decltype (H {} < H {})>;

template <typename H>
VORN_LANE_INLINE PairMask<H> operator<(LanePair<H> a, LanePair<H> b) noexcept { return { a.lo < b.lo, a.hi < b.hi }; }
template <typename H>
VORN_LANE_INLINE PairMask<H> operator> (LanePair<H> a, LanePair<H> b) noexcept { return { a.lo > b.lo, a.hi > b.hi }; }
template <typename H>
VORN_LANE_INLINE PairMask<H> operator>= (LanePair<H> a, LanePair<H> b) noexcept { return { a.lo >= b.lo, a.hi >= b.hi }; }
template <typename H>
VORN_LANE_INLINE PairMask<H> operator== (LanePair<H> a, LanePair<H> b) noexcept { return { a.lo == b.lo, a.hi == b.hi }; }
template <typename H>
VORN_LANE_INLINE PairMask<H> operator!= (LanePair<H> a, LanePair<H> b) noexcept { return { a.lo != b.lo, a.hi != b.hi }; }
template <typename H>
VORN_LANE_INLINE PairMask<H> operator<(LanePair<H> a, float b) noexcept { return { a.lo < b, a.hi < b }; }
template <typename H>
VORN_LANE_INLINE PairMask<H> operator> (LanePair<H> a, float b) noexcept { return { a.lo > b, a.hi > b }; }
template <typename H>
VORN_LANE_INLINE PairMask<H> operator>= (LanePair<H> a, float b) noexcept { return { a.lo >= b, a.hi >= b }; }
template <typename H>
VORN_LANE_INLINE PairMask<H> operator== (LanePair<H> a, float b) noexcept { return { a.lo == b, a.hi == b }; }
template <typename H>
VORN_LANE_INLINE PairMask<H> operator!= (LanePair<H> a, float b) noexcept { return { a.lo != b, a.hi != b }; }

// Masks: the halves' bits.
template <typename H>
VORN_LANE_INLINE LanePair<H> operator& (LanePair<H> a, LanePair<H> b) noexcept { return { a.lo & b.lo, a.hi & b.hi }; }
template <typename H>
VORN_LANE_INLINE LanePair<H> operator| (LanePair<H> a, LanePair<H> b) noexcept { return { a.lo | b.lo, a.hi | b.hi }; }
template <typename H>
VORN_LANE_INLINE LanePair<H> operator~(LanePair<H> a) noexcept { return { ~a.lo, ~a.hi }; }

template <typename M, typename H>
VORN_LANE_INLINE LanePair<H> select (LanePair<M> m, LanePair<H> a, LanePair<H> b) noexcept
{
    return { select (m.lo, a.lo, b.lo), select (m.hi, a.hi, b.hi) };
}
template <typename H>
VORN_LANE_INLINE LanePair<H> absLanes (LanePair<H> x) noexcept { return { absLanes (x.lo), absLanes (x.hi) }; }
template <typename M>
VORN_LANE_INLINE bool anyLane (LanePair<M> m) noexcept { return anyLane (m.lo | m.hi); }
template <typename H>
VORN_LANE_INLINE LanePair<H> saturate (LanePair<H> x) noexcept { return { saturate (x.lo), saturate (x.hi) }; }

// One lane, read and written (never in a per-sample loop).
template <typename H>
VORN_LANE_INLINE auto getLane (const LanePair<H>& v, int lane) noexcept
{
    constexpr int half = int (sizeof (H) / 4);
    return lane < half ? v.lo[lane] : v.hi[lane - half];
}
template <typename H, typename X>
VORN_LANE_INLINE void setLane (LanePair<H>& v, int lane, X x) noexcept
{
    constexpr int half = int (sizeof (H) / 4);
    if (lane < half)
        v.lo[lane] = x;
    else
        v.hi[lane - half] = x;
}

#if VORN_NATIVE_F8

// Sixteen lanes: a pair of eight-float registers (the ladder packs of nine to
// sixteen chains).
using F16 = LanePair<F8>;
using I16 = LanePair<I8>;

VORN_LANE_INLINE F16 splat16 (float x) noexcept { return { splat8 (x), splat8 (x) }; }
VORN_LANE_INLINE I16 splat32x16 (std::int32_t x) noexcept { return { splat32x8 (x), splat32x8 (x) }; }

#else

// Eight lanes: two registers of four.
using F8 = LanePair<F4>;
using I8 = LanePair<I4>;

VORN_LANE_INLINE F8 splat8 (float x) noexcept { return { splat (x), splat (x) }; }
VORN_LANE_INLINE I8 splat32x8 (std::int32_t x) noexcept { return { splat32 (x), splat32 (x) }; }

VORN_LANE_INLINE F8 load8 (const float* p) noexcept { return { load4 (p), load4 (p + 4) }; }
VORN_LANE_INLINE void store8 (float* p, F8 v) noexcept
{
    store4 (p, v.lo);
    store4 (p + 4, v.hi);
}

#endif


// a * b + c, as written on the baseline; one fused step on the AVX2 lanes.
// With two products in a sum (a * b + c * d), which of them the compiler
// fuses depends on the shape of the code around it, so the eight-float
// register and the halves of its pair could fuse different ones and round
// differently: such sums name the fused product with this.
template <typename T>
VORN_LANE_INLINE T mulAdd (T a, T b, T c) noexcept
{
    return a * b + c;
}

#if VORN_NATIVE_F8
VORN_LANE_INLINE F8 mulAdd (F8 a, F8 b, F8 c) noexcept
{
    return (F8) _mm256_fmadd_ps ((__m256) a, (__m256) b, (__m256) c);
}
VORN_LANE_INLINE F16 mulAdd (F16 a, F16 b, F16 c) noexcept
{
    return { mulAdd (a.lo, b.lo, c.lo), mulAdd (a.hi, b.hi, c.hi) };
}
#endif


// ---- One lane: the plain float, so that a kernel written for lanes also
// runs one chain. A lane mask of one chain is a bool. ----

VORN_LANE_INLINE float select (bool m, float a, float b) noexcept { return m ? a : b; }
VORN_LANE_INLINE bool select (bool m, bool a, bool b) noexcept { return m ? a : b; }
VORN_LANE_INLINE float absLanes (float x) noexcept { return std::abs (x); }
VORN_LANE_INLINE bool anyLane (bool m) noexcept { return m; }

// The mask type of a lane type, and the mask operations for all three.
template <typename T>
struct LaneTraits;

template <>
struct LaneTraits<float>
{
    using Mask = bool;
    static constexpr int kLanes = 1;
};

template <>
struct LaneTraits<F4>
{
    using Mask = I4;
    static constexpr int kLanes = 4;
};

template <>
struct LaneTraits<F8>
{
    using Mask = I8;
    static constexpr int kLanes = 8;
};

#if VORN_NATIVE_F8
template <>
struct LaneTraits<F16>
{
    using Mask = I16;
    static constexpr int kLanes = 16;
};
#endif

template <typename T>
using LaneMask = typename LaneTraits<T>::Mask;

VORN_LANE_INLINE bool laneAnd (bool a, bool b) noexcept { return a && b; }
VORN_LANE_INLINE bool laneOr (bool a, bool b) noexcept { return a || b; }
VORN_LANE_INLINE bool laneNot (bool a) noexcept { return ! a; }
VORN_LANE_INLINE I4 laneAnd (I4 a, I4 b) noexcept { return a & b; }
VORN_LANE_INLINE I4 laneOr (I4 a, I4 b) noexcept { return a | b; }
VORN_LANE_INLINE I4 laneNot (I4 a) noexcept { return ~a; }
VORN_LANE_INLINE I8 laneAnd (I8 a, I8 b) noexcept { return a & b; }
VORN_LANE_INLINE I8 laneOr (I8 a, I8 b) noexcept { return a | b; }
VORN_LANE_INLINE I8 laneNot (I8 a) noexcept { return ~a; }
#if VORN_NATIVE_F8
VORN_LANE_INLINE I16 laneAnd (I16 a, I16 b) noexcept { return a & b; }
VORN_LANE_INLINE I16 laneOr (I16 a, I16 b) noexcept { return a | b; }
VORN_LANE_INLINE I16 laneNot (I16 a) noexcept { return ~a; }
#endif

// A mask with every lane set.
template <typename T>
VORN_LANE_INLINE LaneMask<T> laneTrue() noexcept
{
    if constexpr (std::is_same_v<T, float>)
        return true;
    else if constexpr (std::is_same_v<T, F4>)
        return splat32 (-1);
    else if constexpr (std::is_same_v<T, F8>)
        return splat32x8 (-1);
#if VORN_NATIVE_F8
    else if constexpr (std::is_same_v<T, F16>)
        return splat32x16 (-1);
#endif
}

// One lane of a vector, read and written (for moving chains in and out of
// lanes; never in a per-sample loop).
VORN_LANE_INLINE float getLane (const F4& v, int lane) noexcept { return v[lane]; }
VORN_LANE_INLINE void setLane (F4& v, int lane, float x) noexcept { v[lane] = x; }
VORN_LANE_INLINE std::int32_t getLane (const I4& v, int lane) noexcept { return v[lane]; }
VORN_LANE_INLINE void setLane (I4& v, int lane, std::int32_t x) noexcept { v[lane] = x; }
// A mask lane as the one-chain bool, and back.
template <typename M>
VORN_LANE_INLINE bool maskLane (const M& m, int lane) noexcept
{
    return getLane (m, lane) != 0;
}
template <typename M>
VORN_LANE_INLINE void setMaskLane (M& m, int lane, bool on) noexcept
{
    setLane (m, lane, on ? -1 : 0);
}

} // namespace VORN_ISA_NAMESPACE
} // namespace vorn
