#pragma once

// The saturation T(x): a rational approximation of tanh, exactly +-1 beyond
// +-4.97, for one chain (the float, which branches) and for lanes (which
// select): the drive stages' curves, the ladder's stages, the analog models
// and the delay's feedback take it.
//
// Within +-4.97 the rational function's value in floats lies in [-1, 1] for
// every float, in this arithmetic and with fused multiply-adds
// (FilterKernelsTest checks every float near the end, where it comes
// closest), so no clamp follows it: a feedback loop that waits on the value
// gets it one step sooner (a saturation is the link of a ladder's serial
// chain). The test of the input's size runs beside the division, off the
// critical path.
//
// The rational function is summed in one of two ways. As written (one
// chain, the baseline's lanes, the AVX2 path's four-float ones): x times
// its numerator's polynomial. On the AVX2 path's eight-float lanes, in fused
// steps: the numerator x (135135 + 17325 x^2 + x^4 (378 + x^2)) as
// (17325 x) x^2 + 135135 x and x x^2 + 378 x, joined by x^4, ready when the
// denominator is, three steps sooner than with its factor x applied last;
// it rounds differently, as that path's lanes do anyway.

#include "engine/dsp/Lanes.h"

#include <cstdint>
#include <type_traits>

namespace vorn {
inline namespace VORN_ISA_NAMESPACE {

template <typename T>
VORN_LANE_INLINE T saturationRatio (T x) noexcept
{
#if VORN_NATIVE_F8
    if constexpr (std::is_same_v<T, F8>)
    {
        const __m256 v = (__m256) x;
        const __m256 x2 = _mm256_mul_ps (v, v);
        const __m256 x4 = _mm256_mul_ps (x2, x2);
        const __m256 low = _mm256_fmadd_ps (_mm256_mul_ps (v, _mm256_set1_ps (17325.0f)), x2,
                                            _mm256_mul_ps (v, _mm256_set1_ps (135135.0f)));
        const __m256 high = _mm256_fmadd_ps (v, x2, _mm256_mul_ps (v, _mm256_set1_ps (378.0f)));
        const __m256 num = _mm256_fmadd_ps (x4, high, low);
        const __m256 den = _mm256_fmadd_ps (x4, _mm256_fmadd_ps (x2, _mm256_set1_ps (28.0f), _mm256_set1_ps (3150.0f)),
                                            _mm256_fmadd_ps (x2, _mm256_set1_ps (62370.0f), _mm256_set1_ps (135135.0f)));
        return (F8) _mm256_div_ps (num, den);
    }
    else
#endif
    {
        const T x2 = x * x;
        const T x4 = x2 * x2;
        const T num = x * ((135135.0f + 17325.0f * x2) + x4 * (378.0f + x2));
        const T den = (135135.0f + 62370.0f * x2) + x4 * (3150.0f + 28.0f * x2);
        return num / den;
    }
}

template <typename T>
VORN_LANE_INLINE T saturate (T x) noexcept
{
    if constexpr (std::is_same_v<T, float>)
    {
        if (x > 4.97f)
            return 1.0f;
        if (x < -4.97f)
            return -1.0f;
        return saturationRatio (x);
    }
    else if constexpr (IsLanePair<T>::value)
        return T { saturate (x.lo), saturate (x.hi) };
    else
    {
        using M = decltype (x < x);
        const M beyond = absLanes (x) > 4.97f;
        const T end = (T) (((M) x & splat<M> (std::int32_t (0x80000000u))) | (M) splat<T> (1.0f)); // +-1 with x's sign
        return select (beyond, end, saturationRatio (x));
    }
}

} // namespace VORN_ISA_NAMESPACE
} // namespace vorn
