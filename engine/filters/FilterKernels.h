#pragma once

// The per-sample kernels of the voice filter section, each written once for
// any lane type T: float for one chain, F4, F8 or F16 (Lanes.h; F16 on the
// AVX2 path alone) for four, eight or sixteen chains side by side. A lane computes exactly what the one-chain kernel
// computes for its chain; where a chain would branch, the kernel computes both
// sides and selects per lane (for T = float the select is the branch).
//
// Each kernel takes its coefficients and its state as structures of T: one
// value per chain (a one-chain user holds floats, a user of lanes holds one
// coefficient per lane). The structures are plain data outside the
// instruction-set namespace, so that a voice's filter section (which holds
// the one-chain ones) is the same type on both vector paths; the kernels are
// inside it (IsaNamespace.h).

#include "engine/dsp/Lanes.h"
#include "engine/dsp/Svf.h"
#include "engine/filters/FilterType.h"

#include <type_traits>

namespace vorn {

// ---- The drive stages' curves and the hard stage's tail ----

template <typename T>
struct SoftCurveCoefs
{
    T gain = splat<T> (1.0f);
    T bias {};
    T biasOffset {}; // saturate (bias), removed from the output
    T scale = splat<T> (1.0f);
};

inline namespace VORN_ISA_NAMESPACE {

// The soft stage's curve: a biased saturation, its offset removed, scaled to
// keep the level.
template <typename T>
VORN_LANE_INLINE T softCurve (const SoftCurveCoefs<T>& c, T x) noexcept
{
    return (saturate (c.gain * x + c.bias) - c.biasOffset) * c.scale;
}

} // namespace VORN_ISA_NAMESPACE

template <typename T>
struct HardCurveCoefs
{
    T gain = splat<T> (1.0f);
    T negScale = splat<T> (1.0f);
};

inline namespace VORN_ISA_NAMESPACE {

// The hard stage's curve: the negative half through a curve scaled by
// negScale, which makes it asymmetric.
// One chain takes the branch; lanes scale by 1 on the positive side, which
// is exact, so both give the same bits.
template <typename T>
VORN_LANE_INLINE T hardCurve (const HardCurveCoefs<T>& c, T x) noexcept
{
    const T y = c.gain * x;
    if constexpr (std::is_same_v<T, float>)
    {
        if (y >= 0.0f)
            return saturate (y);
        return saturate (y * c.negScale) / c.negScale;
    }
    else
    {
        const T scale = select (y >= 0.0f, splat<T> (1.0f), c.negScale);
        return saturate (y * scale) / scale;
    }
}

} // namespace VORN_ISA_NAMESPACE

template <typename T>
struct HardTailCoefs
{
    T toneCoef = splat<T> (1.0f); // the voice writes it from the cutoff
    T a1 = splat<T> (1.0f), a2 {}, a3 {};
    T dcCoef {};
};

template <typename T>
struct HardTailState
{
    T tone1 {}, tone2 {}; // tone one-poles
    T ic1 {}, ic2 {};     // 8 kHz low-pass
    T dcX {}, dcY {};     // DC blocker
};

inline namespace VORN_ISA_NAMESPACE {

// The hard stage's base-rate filtering after its curve: two tone one-poles,
// the 8 kHz low-pass and the DC blocker.
template <typename T>
VORN_LANE_INLINE T hardTail (const HardTailCoefs<T>& c, HardTailState<T>& s, T y) noexcept
{
    s.tone1 += (y - s.tone1) * c.toneCoef;
    s.tone2 += (s.tone1 - s.tone2) * c.toneCoef;
    T b, l;
    svfStep<SvfRounding::fused> (c, s.ic1, s.ic2, s.tone2, b, l);
    const T o = (l - s.dcX) + c.dcCoef * s.dcY;
    s.dcX = l;
    s.dcY = o;
    return o;
}

// ---- The ladder ----

} // namespace VORN_ISA_NAMESPACE

template <typename T>
struct LadderCoefs
{
    using Mask = LaneMask<T>;
    T g = splat<T> (0.1f); // one-pole coefficient at the ladder's rate
    T k {};                // feedback
    T comp = splat<T> (1.0f);
    T drv = splat<T> (1.0f); // stage saturation gain 1..4
    T invDrv = splat<T> (1.0f);
    T inputGain = splat<T> (1.0f);
    T match = splat<T> (1.0f);
    T resComp = splat<T> (1.0f);
    T lowCoef {};
    T smoothCoef = splat<T> (1.0f);
    Mask slope0 {}, slope1 {}; // slope "12 dB" or "18 dB"; neither is "24 dB"
    Mask neutral = laneTrue<T>();
};

template <typename T>
struct LadderState
{
    using Mask = LaneMask<T>;
    T s[4] {};                      // stage states
    T t[4] {};                      // each stage's saturated output divided by drv
    T y {};                         // last stage output, the feedback
    T inputGainS = splat<T> (1.0f); // smoothed option values
    T matchS = splat<T> (1.0f);
    T resCompS = splat<T> (1.0f);
    T low1 {}, low2 {};                       // low-end restore filter
    T w[3] = { T {}, T {}, splat<T> (1.0f) }; // weights of the 2-, 3- and 4-stage outputs
    Mask fading {};                           // weights still moving
    Mask extras {};                           // the full tick must run
};

inline namespace VORN_ISA_NAMESPACE {

// Work a tick's caller slips in between the tick's saturations (slot 0 after
// the input's, 1 to 4 after each stage's): work that does not wait on the
// ladder runs while the saturations wait on each other.
struct NoFill
{
    template <typename Slot>
    void operator() (Slot) const noexcept
    {
    }
};

template <int N>
using FillSlot = std::integral_constant<int, N>;

// The links of the ladder's serial chain: the feedback x * comp - k * y, and
// a stage's step s + g * (in - t). One chain and the baseline's lanes compute
// them as written. The eight-float AVX2 lanes fuse them so that one fused
// step waits on the value that arrives last (y, in), the rest computed
// before it comes: each link one step shorter, rounded differently. A pair
// of eight-float registers fuses each half so.
template <typename T>
VORN_LANE_INLINE T ladderFeedback (T x, T comp, T k, T y) noexcept
{
#if VORN_NATIVE_F8
    if constexpr (std::is_same_v<T, F8>)
        return (F8) _mm256_fnmadd_ps ((__m256) k, (__m256) y, (__m256) (x * comp));
    if constexpr (std::is_same_v<T, F16>)
        return F16 { ladderFeedback (x.lo, comp.lo, k.lo, y.lo), ladderFeedback (x.hi, comp.hi, k.hi, y.hi) };
#endif
    return x * comp - k * y;
}

template <typename T>
VORN_LANE_INLINE T stageStep (T s, T g, T in, T t) noexcept
{
#if VORN_NATIVE_F8
    if constexpr (std::is_same_v<T, F8>)
        return (F8) _mm256_fmadd_ps ((__m256) g, (__m256) in, _mm256_fnmadd_ps ((__m256) g, (__m256) t, (__m256) s));
    if constexpr (std::is_same_v<T, F16>)
        return F16 { stageStep (s.lo, g.lo, in.lo, t.lo), stageStep (s.hi, g.hi, in.hi, t.hi) };
#endif
    return s + g * (in - t);
}

// The ladder's tick with every option neutral and the 24 dB slope.
template <typename T, typename Fill = NoFill>
VORN_LANE_INLINE T ladderSimple (const LadderCoefs<T>& c, LadderState<T>& k, T x, Fill&& fill = {}) noexcept
{
    const T u = ladderFeedback (x, c.comp, c.k, k.y);
    const T in = saturate (u);
    fill (FillSlot<0> {});
    k.s[0] = stageStep (k.s[0], c.g, in, k.t[0]);
    k.t[0] = saturate (k.s[0]);
    fill (FillSlot<1> {});
    k.s[1] = stageStep (k.s[1], c.g, k.t[0], k.t[1]);
    k.t[1] = saturate (k.s[1]);
    fill (FillSlot<2> {});
    k.s[2] = stageStep (k.s[2], c.g, k.t[1], k.t[2]);
    k.t[2] = saturate (k.s[2]);
    fill (FillSlot<3> {});
    k.s[3] = stageStep (k.s[3], c.g, k.t[2], k.t[3]);
    k.t[3] = saturate (k.s[3]);
    fill (FillSlot<4> {});
    k.y = k.s[3];
    k.low1 = k.low2 = k.y; // as the full tick leaves them with neutral options
    return k.y;
}

// The ladder's option smoothing: toward target by coef, landing within snap.
template <typename T>
VORN_LANE_INLINE T glideTo (T v, T target, T coef, float snap) noexcept
{
    const T moved = v + (target - v) * coef;
    return select (absLanes (target - moved) < snap, target, moved);
}

// The ladder's tick with its options: input drive and stage saturation, the
// slope (crossfaded while it moves), the low-end restore and the output
// match. With neutral options it gives exactly what ladderSimple gives.
template <typename T, typename Fill = NoFill>
VORN_LANE_INLINE T ladderFull (const LadderCoefs<T>& c, LadderState<T>& k, T x, Fill&& fill = {}) noexcept
{
    using Mask = LaneMask<T>;
    const T u = ladderFeedback (x * k.inputGainS, c.comp, c.k, k.y) * c.drv;
    const T in = saturate (u) * c.invDrv;
    fill (FillSlot<0> {});
    k.s[0] = stageStep (k.s[0], c.g, in, k.t[0]);
    k.t[0] = saturate (c.drv * k.s[0]) * c.invDrv;
    fill (FillSlot<1> {});
    k.s[1] = stageStep (k.s[1], c.g, k.t[0], k.t[1]);
    k.t[1] = saturate (c.drv * k.s[1]) * c.invDrv;
    fill (FillSlot<2> {});
    k.s[2] = stageStep (k.s[2], c.g, k.t[1], k.t[2]);
    k.t[2] = saturate (c.drv * k.s[2]) * c.invDrv;
    fill (FillSlot<3> {});
    k.s[3] = stageStep (k.s[3], c.g, k.t[2], k.t[3]);
    k.t[3] = saturate (c.drv * k.s[3]) * c.invDrv;
    fill (FillSlot<4> {});
    k.y = k.s[3];

    // Slope: the chosen stage's output, or the weights' crossfade while they move.
    const Mask slope2 = laneNot (laneOr (c.slope0, c.slope1));
    const T one = splat<T> (1.0f), zero = T {};
    const T wAtSlope = select (c.slope0, k.w[0], select (c.slope1, k.w[1], k.w[2]));
    const Mask settled = laneAnd (laneNot (k.fading), wAtSlope == 1.0f);
    const T direct = select (c.slope0, k.s[1], select (c.slope1, k.s[2], k.s[3]));
    const T target0 = select (c.slope0, one, zero);
    const T target1 = select (c.slope1, one, zero);
    const T target2 = select (slope2, one, zero);
    const T w0 = glideTo (k.w[0], target0, c.smoothCoef, 0.0001f);
    const T w1 = glideTo (k.w[1], target1, c.smoothCoef, 0.0001f);
    const T w2 = glideTo (k.w[2], target2, c.smoothCoef, 0.0001f);
    const Mask moving = laneOr (laneOr (w0 != target0, w1 != target1), w2 != target2);
    const T crossfade = mulAdd (w2, k.s[3], mulAdd (w1, k.s[2], w0 * k.s[1]));
    k.w[0] = select (settled, k.w[0], w0);
    k.w[1] = select (settled, k.w[1], w1);
    k.w[2] = select (settled, k.w[2], w2);
    k.fading = select (settled, k.fading, moving);
    T o = select (settled, direct, crossfade);

    // Low-end restore.
    const Mask flat = laneAnd (c.resComp == 1.0f, k.resCompS == 1.0f);
    const T low1 = k.low1 + (o - k.low1) * c.lowCoef;
    const T low2 = k.low2 + (low1 - k.low2) * c.lowCoef;
    const T resCompS = glideTo (k.resCompS, c.resComp, c.smoothCoef, 0.00001f);
    const T restored = o + (resCompS - 1.0f) * low2;
    k.low1 = select (flat, o, low1);
    k.low2 = select (flat, o, low2);
    k.resCompS = select (flat, k.resCompS, resCompS);
    o = select (flat, o, restored);

    k.inputGainS = glideTo (k.inputGainS, c.inputGain, c.smoothCoef, 0.00001f);
    k.matchS = glideTo (k.matchS, c.match, c.smoothCoef, 0.00001f);

    const Mask rests = laneAnd (laneAnd (laneAnd (c.neutral, k.inputGainS == 1.0f), laneAnd (k.matchS == 1.0f, k.resCompS == 1.0f)),
                                laneAnd (laneNot (k.fading), k.w[2] == 1.0f));
    k.extras = laneAnd (k.extras, laneNot (rests));

    return o * k.matchS;
}

// Whether some chain needs the full tick: options away from neutral, or
// still gliding back to it.
template <typename T>
VORN_LANE_INLINE bool ladderNeedsFull (const LadderCoefs<T>& c, const LadderState<T>& k) noexcept
{
    return anyLane (laneOr (laneNot (c.neutral), k.extras));
}

// ---- The analog models, at twice the sample rate ----
//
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
};

template <typename T>
struct AnalogState
{
    T s[4] {}; // stage states (the diode model's s1 ... s4)
    T h {};    // diode: feedback high-pass state
    T dc {};   // diode: output DC blocker state
};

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

template <FilterType Type>
using FilterTypeConstant = std::integral_constant<FilterType, Type>;

// f (FilterTypeConstant<model>) for an analog model's type; any other type
// takes the Scream's, as the model's constants do.
template <typename F>
VORN_LANE_INLINE decltype (auto) withAnalogModel (FilterType type, F&& f)
{
    switch (type)
    {
        case FilterType::diode18: return f (FilterTypeConstant<FilterType::diode18> {});
        case FilterType::ota24: return f (FilterTypeConstant<FilterType::ota24> {});
        case FilterType::cem24: return f (FilterTypeConstant<FilterType::cem24> {});
        case FilterType::svf12Multimode: return f (FilterTypeConstant<FilterType::svf12Multimode> {});
        default: return f (FilterTypeConstant<FilterType::scream12> {});
    }
}

// ---- The state-variable filter of the types up to the notch ----

// One sample of a state-variable type: a step (two for "LP 24", through its
// second section), the type's response taken from it.
template <FilterType Type, typename T>
VORN_LANE_INLINE T svfTypeTick (const SvfCoefsOf<T>& c, SvfStateOf<T>& first, SvfStateOf<T>& second, T x) noexcept
{
    T b, l;
    svfStep<SvfRounding::fused> (c, first, x, b, l);
    if constexpr (Type == FilterType::lp12)
        return l;
    else if constexpr (Type == FilterType::lp24)
    {
        T b2, l2;
        svfStep<SvfRounding::fused> (c, second, l, b2, l2);
        return l2;
    }
    else if constexpr (Type == FilterType::hp12)
        return x - c.k * b - l;
    else if constexpr (Type == FilterType::bandPass)
        return c.k * b;
    else
        return x - c.k * b; // the notch
}

} // namespace VORN_ISA_NAMESPACE
} // namespace vorn
