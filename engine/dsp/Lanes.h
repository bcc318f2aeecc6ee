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
//
// The vocabulary, the same for every lane type (float, F4, F8, F16, their
// masks and integer lanes, and the pairs of them):
//
//   splat<V> (x)              every lane set to x (the sign of a zero kept)
//   loadLanes<V> (p), storeLanes (p, v)   the lanes from and to memory
//   getLane (v, k), setLane (v, k, x)     one lane read and written (moving
//                             values in and out of lanes; never in a
//                             per-sample loop); a bool written into a mask
//                             lane sets it all ones or all zeros
//   laneOn (m, k)             a mask lane as the one-chain bool
//   LaneTraits<V>             the lane count, the scalar and the mask type

#include "engine/dsp/DspCommon.h"
#include "engine/dsp/IsaNamespace.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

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

template <typename V>
struct IsLanePair : std::false_type
{
};
template <typename H>
struct IsLanePair<LanePair<H>> : std::true_type
{
};

namespace lanedetail {
// The value one lane holds: a scalar is its own lane, a pair's lane is a
// half's.
template <typename V>
constexpr auto scalarOf() noexcept
{
    if constexpr (std::is_arithmetic_v<V>)
        return V {};
    else if constexpr (IsLanePair<V>::value)
        return scalarOf<decltype (V::lo)>();
    else
        return std::decay_t<decltype (std::declval<V&>()[0])> {};
}
} // namespace lanedetail

// The value one lane of V holds, and how many lanes V has.
template <typename V>
using LaneScalar = decltype (lanedetail::scalarOf<V>());
template <typename V>
constexpr int kLaneCount = int (sizeof (V) / sizeof (LaneScalar<V>));

namespace lanedetail {
template <typename V, std::size_t... I>
VORN_LANE_INLINE V splatEach (LaneScalar<V> x, std::index_sequence<I...>) noexcept
{
    return V { ((void) I, x)... };
}
} // namespace lanedetail

// Every lane of V set to x (x itself for one lane; the sign of a zero kept,
// which T {} + x would lose).
template <typename V>
VORN_LANE_INLINE V splat (LaneScalar<V> x) noexcept
{
    if constexpr (std::is_arithmetic_v<V>)
        return x;
    else if constexpr (IsLanePair<V>::value)
        return V { splat<decltype (V::lo)> (x), splat<decltype (V::lo)> (x) };
    else
        return lanedetail::splatEach<V> (x, std::make_index_sequence<kLaneCount<V>> {});
}

// The lanes of V from memory, and back.
template <typename V>
VORN_LANE_INLINE V loadLanes (const LaneScalar<V>* p) noexcept
{
    if constexpr (std::is_arithmetic_v<V>)
        return *p;
    else if constexpr (IsLanePair<V>::value)
        return V { loadLanes<decltype (V::lo)> (p), loadLanes<decltype (V::lo)> (p + kLaneCount<decltype (V::lo)>) };
    else
    {
        V v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }
}

template <typename V>
VORN_LANE_INLINE void storeLanes (LaneScalar<V>* p, V v) noexcept
{
    if constexpr (std::is_arithmetic_v<V>)
        *p = v;
    else if constexpr (IsLanePair<V>::value)
    {
        storeLanes (p, v.lo);
        storeLanes (p + kLaneCount<decltype (V::lo)>, v.hi);
    }
    else
        std::memcpy (p, &v, sizeof (v));
}

// One lane, read and written (for moving values in and out of lanes; never
// in a per-sample loop). A bool written into an integer lane (a mask) sets
// it all ones or all zeros.
template <typename V>
VORN_LANE_INLINE LaneScalar<V> getLane (const V& v, int lane) noexcept
{
    if constexpr (std::is_arithmetic_v<V>)
    {
        (void) lane;
        return v;
    }
    else if constexpr (IsLanePair<V>::value)
    {
        constexpr int half = kLaneCount<decltype (V::lo)>;
        return lane < half ? getLane (v.lo, lane) : getLane (v.hi, lane - half);
    }
    else
        return v[lane];
}

template <typename V, typename X>
VORN_LANE_INLINE void setLane (V& v, int lane, X x) noexcept
{
    using S = LaneScalar<V>;
    if constexpr (std::is_same_v<X, bool> && std::is_integral_v<S> && ! std::is_same_v<S, bool>)
        setLane (v, lane, S (x ? -1 : 0));
    else if constexpr (std::is_arithmetic_v<V>)
    {
        (void) lane;
        v = V (x);
    }
    else if constexpr (IsLanePair<V>::value)
    {
        constexpr int half = kLaneCount<decltype (V::lo)>;
        if (lane < half)
            setLane (v.lo, lane, x);
        else
            setLane (v.hi, lane - half, x);
    }
    else
        v[lane] = S (x);
}

// A mask lane as the one-chain bool.
template <typename M>
VORN_LANE_INLINE bool laneOn (const M& m, int lane) noexcept
{
    return getLane (m, lane) != 0;
}

VORN_LANE_INLINE F4 select (I4 mask, F4 a, F4 b) noexcept
{
    return (F4) ((mask & (I4) a) | (~mask & (I4) b));
}

VORN_LANE_INLINE I4 select (I4 mask, I4 a, I4 b) noexcept
{
    return (mask & a) | (~mask & b);
}

VORN_LANE_INLINE F4 absLanes (F4 x) noexcept
{
    return (F4) ((I4) x & splat<I4> (0x7fffffff));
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
    return (F4) _mm_max_ps ((__m128) splat<F4> (lo), (__m128) r); // lo > r ? lo : r
#else
    return select (r < lo, splat<F4> (lo), r);
#endif
}

VORN_LANE_INLINE F4 atMost (F4 r, float hi) noexcept
{
#if defined(__SSE__)
    return (F4) _mm_min_ps ((__m128) splat<F4> (hi), (__m128) r); // hi < r ? hi : r
#else
    return select (hi < r, splat<F4> (hi), r);
#endif
}

#if VORN_NATIVE_F8

// Eight lanes in one register.
typedef float F8 __attribute__ ((vector_size (32)));
typedef std::int32_t I8 __attribute__ ((vector_size (32)));


// Masks are all ones or all zeros per lane, so the blend's sign test is the
// whole mask.
VORN_LANE_INLINE F8 select (I8 m, F8 a, F8 b) noexcept
{
    return (F8) _mm256_blendv_ps ((__m256) b, (__m256) a, (__m256) m);
}
VORN_LANE_INLINE I8 select (I8 m, I8 a, I8 b) noexcept { return (m & a) | (~m & b); }
VORN_LANE_INLINE F8 absLanes (F8 x) noexcept { return (F8) ((I8) x & splat<I8> (0x7fffffff)); }
VORN_LANE_INLINE bool anyLane (I8 m) noexcept { return _mm256_movemask_ps ((__m256) m) != 0; }


#endif

template <typename H>
VORN_LANE_INLINE LanePair<H> operator+ (LanePair<H> a, LanePair<H> b) noexcept
{
    return { a.lo + b.lo, a.hi + b.hi };
}
template <typename H>
VORN_LANE_INLINE LanePair<H> operator- (LanePair<H> a, LanePair<H> b) noexcept
{
    return { a.lo - b.lo, a.hi - b.hi };
}
template <typename H>
VORN_LANE_INLINE LanePair<H> operator* (LanePair<H> a, LanePair<H> b) noexcept
{
    return { a.lo * b.lo, a.hi * b.hi };
}
template <typename H>
VORN_LANE_INLINE LanePair<H> operator/ (LanePair<H> a, LanePair<H> b) noexcept
{
    return { a.lo / b.lo, a.hi / b.hi };
}
template <typename H>
VORN_LANE_INLINE LanePair<H> operator+ (float a, LanePair<H> b) noexcept
{
    return { a + b.lo, a + b.hi };
}
template <typename H>
VORN_LANE_INLINE LanePair<H> operator- (float a, LanePair<H> b) noexcept
{
    return { a - b.lo, a - b.hi };
}
template <typename H>
VORN_LANE_INLINE LanePair<H> operator* (float a, LanePair<H> b) noexcept
{
    return { a * b.lo, a * b.hi };
}
template <typename H>
VORN_LANE_INLINE LanePair<H> operator/ (float a, LanePair<H> b) noexcept
{
    return { a / b.lo, a / b.hi };
}
template <typename H>
VORN_LANE_INLINE LanePair<H> operator+ (LanePair<H> a, float b) noexcept
{
    return { a.lo + b, a.hi + b };
}
template <typename H>
VORN_LANE_INLINE LanePair<H> operator- (LanePair<H> a, float b) noexcept
{
    return { a.lo - b, a.hi - b };
}
template <typename H>
VORN_LANE_INLINE LanePair<H> operator* (LanePair<H> a, float b) noexcept
{
    return { a.lo * b, a.hi * b };
}
template <typename H>
VORN_LANE_INLINE LanePair<H> operator/ (LanePair<H> a, float b) noexcept
{
    return { a.lo / b, a.hi / b };
}
template <typename H>
VORN_LANE_INLINE LanePair<H>& operator+= (LanePair<H>& a, LanePair<H> b) noexcept
{
    return a = a + b;
}
template <typename H>
VORN_LANE_INLINE LanePair<H>& operator-= (LanePair<H>& a, LanePair<H> b) noexcept
{
    return a = a - b;
}

// Comparisons give the pair of the halves' masks.
template <typename H>
using PairMask = LanePair<decltype (H {} < H {})>;

template <typename H>
VORN_LANE_INLINE PairMask<H> operator<(LanePair<H> a, LanePair<H> b) noexcept
{
    return { a.lo < b.lo, a.hi < b.hi };
}
template <typename H>
VORN_LANE_INLINE PairMask<H> operator> (LanePair<H> a, LanePair<H> b) noexcept
{
    return { a.lo > b.lo, a.hi > b.hi };
}
template <typename H>
VORN_LANE_INLINE PairMask<H> operator>= (LanePair<H> a, LanePair<H> b) noexcept
{
    return { a.lo >= b.lo, a.hi >= b.hi };
}
template <typename H>
VORN_LANE_INLINE PairMask<H> operator== (LanePair<H> a, LanePair<H> b) noexcept
{
    return { a.lo == b.lo, a.hi == b.hi };
}
template <typename H>
VORN_LANE_INLINE PairMask<H> operator!= (LanePair<H> a, LanePair<H> b) noexcept
{
    return { a.lo != b.lo, a.hi != b.hi };
}
template <typename H>
VORN_LANE_INLINE PairMask<H> operator<(LanePair<H> a, float b) noexcept
{
    return { a.lo < b, a.hi < b };
}
template <typename H>
VORN_LANE_INLINE PairMask<H> operator> (LanePair<H> a, float b) noexcept
{
    return { a.lo > b, a.hi > b };
}
template <typename H>
VORN_LANE_INLINE PairMask<H> operator>= (LanePair<H> a, float b) noexcept
{
    return { a.lo >= b, a.hi >= b };
}
template <typename H>
VORN_LANE_INLINE PairMask<H> operator== (LanePair<H> a, float b) noexcept
{
    return { a.lo == b, a.hi == b };
}
template <typename H>
VORN_LANE_INLINE PairMask<H> operator!= (LanePair<H> a, float b) noexcept
{
    return { a.lo != b, a.hi != b };
}

// Masks: the halves' bits.
template <typename H>
VORN_LANE_INLINE LanePair<H> operator& (LanePair<H> a, LanePair<H> b) noexcept
{
    return { a.lo & b.lo, a.hi & b.hi };
}
template <typename H>
VORN_LANE_INLINE LanePair<H> operator| (LanePair<H> a, LanePair<H> b) noexcept
{
    return { a.lo | b.lo, a.hi | b.hi };
}
template <typename H>
VORN_LANE_INLINE LanePair<H> operator~(LanePair<H> a) noexcept
{
    return { ~a.lo, ~a.hi };
}

template <typename M, typename H>
VORN_LANE_INLINE LanePair<H> select (LanePair<M> m, LanePair<H> a, LanePair<H> b) noexcept
{
    return { select (m.lo, a.lo, b.lo), select (m.hi, a.hi, b.hi) };
}
template <typename H>
VORN_LANE_INLINE LanePair<H> absLanes (LanePair<H> x) noexcept
{
    return { absLanes (x.lo), absLanes (x.hi) };
}
template <typename M>
VORN_LANE_INLINE bool anyLane (LanePair<M> m) noexcept
{
    return anyLane (m.lo | m.hi);
}

#if VORN_NATIVE_F8

// Sixteen lanes: a pair of eight-float registers (the ladder packs of nine to
// sixteen chains).
using F16 = LanePair<F8>;
using I16 = LanePair<I8>;


#else

// Eight lanes: two registers of four.
using F8 = LanePair<F4>;
using I8 = LanePair<I4>;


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

// A lane type's lane count, the value one lane holds and its mask (what
// comparing two of it gives: a bool for one lane).
template <typename T>
struct LaneTraits
{
    using Scalar = LaneScalar<T>;
    using Mask = decltype (std::declval<T>() < std::declval<T>());
    static constexpr int kLanes = kLaneCount<T>;
};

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
VORN_LANE_INLINE I16 laneAnd (I16 a, I16 b) noexcept
{
    return a & b;
}
VORN_LANE_INLINE I16 laneOr (I16 a, I16 b) noexcept { return a | b; }
VORN_LANE_INLINE I16 laneNot (I16 a) noexcept { return ~a; }
#endif

// A mask with every lane set.
template <typename T>
VORN_LANE_INLINE LaneMask<T> laneTrue() noexcept
{
    using M = LaneMask<T>;
    return splat<M> (LaneScalar<M> (std::is_same_v<M, bool> ? 1 : -1));
}

} // namespace VORN_ISA_NAMESPACE
} // namespace vorn
