#pragma once

// The trapezoidal second-order state-variable section, for the voices'
// state-variable types, the analog models' multimode, the hard drive's
// 8 kHz low-pass and the effects (the FX split, the EQ, bass mono, the
// delay's and the reverb's low cut, the pump's crossover): its coefficients
// from a prewarped gain and a damping, and its step, on one section or on
// lanes of them (Lanes.h).
//
// The coefficient and state structures are plain data outside the
// instruction-set namespace, as the filter kernels' are (IsaNamespace.h);
// the builder and the step are inside it.

#include "engine/dsp/DspCommon.h"
#include "engine/dsp/Fields.h"
#include "engine/dsp/Lanes.h"

#include <cmath>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vorn {

// A section's coefficients: the damping k (1 / Q) and the step's a1, a2 and
// a3, one per lane.
template <typename T>
struct SvfCoefsOf
{
    T k = splat<T> (1.0f);
    T a1 {}, a2 {}, a3 {};

    static constexpr auto fields() noexcept
    {
        return std::make_tuple (&SvfCoefsOf::k, &SvfCoefsOf::a1, &SvfCoefsOf::a2, &SvfCoefsOf::a3);
    }
};
static_assert (declaresEveryField<SvfCoefsOf<F4>>(), "SvfCoefsOf::fields lists every field");
using SvfCoefs = SvfCoefsOf<float>;

// A section's two integrator states.
template <typename T>
struct SvfStateOf
{
    T ic1 {}, ic2 {};

    static constexpr auto fields() noexcept { return std::make_tuple (&SvfStateOf::ic1, &SvfStateOf::ic2); }
};
static_assert (declaresEveryField<SvfStateOf<F4>>(), "SvfStateOf::fields lists every field");

// A section that keeps the band- and low-pass outputs of its last step
// beside its states (the effects read them after the step, and their
// staggered cascades carry them from step to step).
template <typename T>
struct SvfSectionOf
{
    T ic1 {}, ic2 {};
    T bp {}, lp {};
};
using SvfState = SvfSectionOf<float>;

// How a step sums its products. asWritten: each product rounded, then the
// sums, as the expressions read. fused: a1 ic1 + (a2 d) and a3 d + (ic2 +
// a2 ic1) each one fused multiply-add (mulAdd, Lanes.h), which names the
// product it fuses so that an eight-float register and each half of a pair
// of them fuse the same one. On one chain and on the baseline's lanes mulAdd
// is the sum as written, so both give the same bits there; they part only on
// the AVX2 path's eight-float lanes, where the voices' filter packs take the
// fused form and the effects, which promise the baseline's samples bit for
// bit on every path, the form as written.
enum class SvfRounding
{
    asWritten,
    fused,
};

namespace svfdetail {
template <typename C, typename = void>
constexpr bool hasDamping = false;
template <typename C>
constexpr bool hasDamping<C, std::void_t<decltype (std::declval<C&>().k)>> = true;
} // namespace svfdetail

inline namespace VORN_ISA_NAMESPACE {

// The prewarped gain of a section tuned to f at the rate (the caller limits
// f, usually to 0.45 x rate).
inline float svfGain (float f, float rate) noexcept
{
    return std::tan (kPi * f / rate);
}

// The coefficients of a section of prewarped gain g and damping k, written
// into any structure with the step's a1, a2 and a3 (and its k, where it has
// one).
template <typename C>
inline void setSvfCoefs (C& c, float g, float k) noexcept
{
    if constexpr (svfdetail::hasDamping<C>)
        c.k = k;
    c.a1 = 1.0f / (1.0f + g * (g + k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
}

// One step of input x on the states ic1 and ic2; b and l take the band- and
// low-pass outputs. The coefficients are one per lane, or one for all lanes
// (floats) in the form as written.
template <SvfRounding R, typename C, typename T>
VORN_LANE_INLINE void svfStep (const C& c, T& ic1, T& ic2, T x, T& b, T& l) noexcept
{
    const T d = x - ic2;
    if constexpr (R == SvfRounding::fused)
    {
        b = mulAdd (c.a1, ic1, c.a2 * d);
        l = mulAdd (c.a3, d, ic2 + c.a2 * ic1);
    }
    else
    {
        b = c.a1 * ic1 + c.a2 * d;
        l = ic2 + c.a2 * ic1 + c.a3 * d;
    }
    ic1 = 2.0f * b - ic1;
    ic2 = 2.0f * l - ic2;
}

template <SvfRounding R, typename C, typename T>
VORN_LANE_INLINE void svfStep (const C& c, SvfStateOf<T>& s, T x, T& b, T& l) noexcept
{
    svfStep<R> (c, s.ic1, s.ic2, x, b, l);
}

// A section that keeps its outputs: one step, as written.
template <typename C, typename T>
VORN_LANE_INLINE void svfStep (const C& c, SvfSectionOf<T>& s, T x) noexcept
{
    svfStep<SvfRounding::asWritten> (c, s.ic1, s.ic2, x, s.bp, s.lp);
}

// Its low- and high-pass outputs of one step.
template <typename C, typename T>
VORN_LANE_INLINE T svfLowPass (const C& c, SvfSectionOf<T>& s, T x) noexcept
{
    svfStep (c, s, x);
    return s.lp;
}

template <typename C, typename T>
VORN_LANE_INLINE T svfHighPass (const C& c, SvfSectionOf<T>& s, T x) noexcept
{
    svfStep (c, s, x);
    return x - c.k * s.bp - s.lp;
}

} // namespace VORN_ISA_NAMESPACE
} // namespace vorn
