#pragma once

// The kernels of the analog models (AnalogFilter.h), written once on the lane
// type (FilterKernels.h), each at twice the sample rate: "Diode 18 (Acid)",
// "OTA 24 (Poly)", "CEM-Style 24", "SVF 12 Multimode" and "Scream 12".
// Which coefficients each model's tick reads is its row's field set in the
// filter kinds' table (FilterKinds.h).

#include "engine/dsp/Fields.h"
#include "engine/dsp/Lanes.h"
#include "engine/dsp/Saturation.h"
#include "engine/dsp/Svf.h"
#include "engine/filters/FilterType.h"

#include <tuple>
#include <type_traits>

namespace vorn {

inline namespace VORN_ISA_NAMESPACE {

// Here and in the state-variable steps (Svf.h's fused form), a sum of two
// products names the one it fuses (mulAdd): left to the compiler, an eight-float register and each
// half of a pair of them could fuse different ones, and a chain's rounding
// would then hang on how many other chains share its pack. On the baseline
// the sum is the same as written.

} // namespace VORN_ISA_NAMESPACE

template <typename T>
struct AnalogCoefs
{
    T g = splat<T> (0.1f); // prewarped integrator gain
    T G = splat<T> (0.1f); // g / (1 + g)
    T k {};                // feedback or damping
    T inScale = splat<T> (1.0f);
    T comp = splat<T> (1.0f);     // output gain
    T mode {};                    // SVF morph 0..1
    T modeNorm = splat<T> (1.0f); // SVF: max (1 - mode, mode)
    LaneMask<T> bandPass {};
    T a1 {}, a2 {}, a3 {};                        // SVF
    T c0 = splat<T> (1.0f), c1 {}, c2 {};         // Scream
    T cp[4] {}, inv[4] {}, sub[4] {}, resp[4] {}; // diode: tridiagonal factorisation and unit response
    T dcCoef {};                                  // diode: 44.7 Hz
    T fbCoef {};                                  // diode: 375 Hz

    static constexpr auto fields() noexcept
    {
        return std::make_tuple (&AnalogCoefs::g, &AnalogCoefs::G, &AnalogCoefs::k, &AnalogCoefs::inScale,
                                &AnalogCoefs::comp, &AnalogCoefs::mode, &AnalogCoefs::modeNorm, &AnalogCoefs::bandPass,
                                &AnalogCoefs::a1, &AnalogCoefs::a2, &AnalogCoefs::a3, &AnalogCoefs::c0, &AnalogCoefs::c1,
                                &AnalogCoefs::c2, &AnalogCoefs::cp, &AnalogCoefs::inv, &AnalogCoefs::sub,
                                &AnalogCoefs::resp, &AnalogCoefs::dcCoef, &AnalogCoefs::fbCoef);
    }
};
static_assert (declaresEveryField<AnalogCoefs<F4>>(), "AnalogCoefs::fields lists every field");

template <typename T>
struct AnalogState
{
    T s[4] {}; // stage states (the diode model's s1 ... s4)
    T h {};    // diode: feedback high-pass state
    T dc {};   // diode: output DC blocker state

    static constexpr auto fields() noexcept { return std::make_tuple (&AnalogState::s, &AnalogState::h, &AnalogState::dc); }
};
static_assert (declaresEveryField<AnalogState<F4>>(), "AnalogState::fields lists every field");

inline namespace VORN_ISA_NAMESPACE {

// Trapezoidal one-pole low-pass step with coefficient G = g / (1 + g).
template <typename T>
VORN_LANE_INLINE T onePoleStep (T& s, T v, T G) noexcept
{
    const T d = (v - s) * G;
    const T out = s + d;
    s += 2.0f * d;
    return out;
}

// "Diode 18 (Acid)": four coupled stages solved as a tridiagonal system,
// with a feedback that is linear below 375 Hz and saturates above.
template <typename T>
VORN_LANE_INLINE T diodeTick (const AnalogCoefs<T>& c, AnalogState<T>& st, T x) noexcept
{
    const T e = 3.0f * saturate (x / 3.0f);

    // Forward sweep with the states alone; the ladder's last output is then
    // y4 = resp[3] * v + r4 for an input v.
    const T r1 = st.s[0] * c.inv[0];
    const T r2 = (st.s[1] - c.sub[1] * r1) * c.inv[1];
    const T r3 = (st.s[2] - c.sub[2] * r2) * c.inv[2];
    const T r4 = (st.s[3] - c.sub[3] * r3) * c.inv[3];

    // Feedback: solve the implicit loop with two Newton steps from the
    // linear solution.
    const T H = 1.0f - c.fbCoef;
    const T resp4 = c.resp[3];
    T v = (e - c.k * r4) / (1.0f + c.k * resp4);
    for (int i = 0; i < 2; ++i)
    {
        const T y4 = resp4 * v + r4;
        const T hp = H * (y4 - st.h);
        const T t = saturate (c.k * hp / 3.75f);
        const T f = mulAdd (c.k, y4 - hp, 3.75f * t) + v - e;
        const T fp = mulAdd ((1.0f - t * t) * c.k * H, resp4, (resp4 - H * resp4) * c.k) + 1.0f;
        v -= f / fp;
    }
    const T u = 12.0f * saturate (v / 12.0f);

    const T y4 = c.resp[3] * u + r4;
    const T q3 = r3 - c.cp[2] * r4;
    const T y3 = c.resp[2] * u + q3;
    const T q2 = r2 - c.cp[1] * q3;
    const T y2 = c.resp[1] * u + q2;
    const T y1 = mulAdd (c.resp[0], u, r1 - c.cp[0] * q2);
    st.s[0] = 2.0f * y1 - st.s[0];
    st.s[1] = 2.0f * y2 - st.s[1];
    st.s[2] = 2.0f * y3 - st.s[2];
    st.s[3] = 2.0f * y4 - st.s[3];

    st.h += 2.0f * c.fbCoef * (y4 - st.h);

    return (y4 - onePoleStep (st.dc, y4, c.dcCoef)) * c.comp; // 44.7 Hz DC block
}

// "OTA 24 (Poly)" (the input saturated) and "CEM-Style 24" (every stage
// saturated): four one-poles in a zero-delay feedback loop.
template <bool EveryStage, typename T>
VORN_LANE_INLINE T fourPoleTick (const AnalogCoefs<T>& c, AnalogState<T>& st, T x) noexcept
{
    const T G = c.G;
    const T G2 = G * G;
    const T S4 = (1.0f - G) * (mulAdd (G, st.s[2], mulAdd (G2 * G, st.s[0], G2 * st.s[1])) + st.s[3]);
    const T u = (x - c.k * S4) / (1.0f + c.k * G2 * G2); // the zero-delay feedback solution
    if constexpr (! EveryStage)
    {
        const T y1 = onePoleStep (st.s[0], saturate (u), G);
        const T y2 = onePoleStep (st.s[1], y1, G);
        const T y3 = onePoleStep (st.s[2], y2, G);
        return onePoleStep (st.s[3], y3, G) * c.comp;
    }
    else
    {
        const T y1 = onePoleStep (st.s[0], saturate (u), G);
        const T y2 = onePoleStep (st.s[1], saturate (y1), G);
        const T y3 = onePoleStep (st.s[2], saturate (y2), G);
        return onePoleStep (st.s[3], saturate (y3), G) * c.comp;
    }
}

// "SVF 12 Multimode": a saturating state-variable filter, low-pass to notch
// to high-pass, or band-pass.
template <typename T>
VORN_LANE_INLINE T svfMultimodeTick (const AnalogCoefs<T>& c, AnalogState<T>& st, T x) noexcept
{
    const T u = saturate (x);
    T b, l;
    svfStep<SvfRounding::fused> (c, st.s[0], st.s[1], u, b, l);
    const T m = c.mode;
    return select (c.bandPass, c.k * b, mulAdd (l, 1.0f - m, (u - c.k * b - l) * m) / c.modeNorm);
}

// "Scream 12": a two-pole with saturated feedback.
template <typename T>
VORN_LANE_INLINE T screamTick (const AnalogCoefs<T>& c, AnalogState<T>& st, T x) noexcept
{
    const T y0 = onePoleStep (st.s[0], x, c.G);
    const T w = c.c0 * mulAdd (c.c2, st.s[2], y0 + c.c1 * st.s[1]);
    const T y1 = onePoleStep (st.s[1], saturate (w), c.G);
    st.s[2] += 2.0f * c.G * (c.k * y1 - st.s[2]);
    return y1;
}

// An analog model's tick, the model chosen when compiled; withAnalogModel
// chooses it from a type at run time.
template <FilterType Type, typename T>
VORN_LANE_INLINE T analogModelTick (const AnalogCoefs<T>& c, AnalogState<T>& st, T x) noexcept
{
    if constexpr (Type == FilterType::diode18)
        return diodeTick (c, st, x);
    else if constexpr (Type == FilterType::ota24)
        return fourPoleTick<false> (c, st, x);
    else if constexpr (Type == FilterType::cem24)
        return fourPoleTick<true> (c, st, x);
    else if constexpr (Type == FilterType::svf12Multimode)
        return svfMultimodeTick (c, st, x);
    else
        return screamTick (c, st, x);
}

} // namespace VORN_ISA_NAMESPACE
} // namespace vorn
