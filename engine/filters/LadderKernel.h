#pragma once

// The kernels of the four-stage ladder of "Ladder 24" (LadderFilter.h),
// written once on the lane type (FilterKernels.h): the tick with every option
// at rest and the full one with its options, and what the first settings of a
// note do to a channel's state.

#include "engine/dsp/Fields.h"
#include "engine/dsp/Lanes.h"
#include "engine/dsp/Saturation.h"

#include <tuple>
#include <type_traits>

namespace vorn {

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

    static constexpr auto fields() noexcept
    {
        return std::make_tuple (&LadderCoefs::g, &LadderCoefs::k, &LadderCoefs::comp, &LadderCoefs::drv,
                                &LadderCoefs::invDrv, &LadderCoefs::inputGain, &LadderCoefs::match,
                                &LadderCoefs::resComp, &LadderCoefs::lowCoef, &LadderCoefs::smoothCoef,
                                &LadderCoefs::slope0, &LadderCoefs::slope1, &LadderCoefs::neutral);
    }
};
static_assert (declaresEveryField<LadderCoefs<F4>>(), "LadderCoefs::fields lists every field");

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

    static constexpr auto fields() noexcept
    {
        return std::make_tuple (&LadderState::s, &LadderState::t, &LadderState::y, &LadderState::inputGainS,
                                &LadderState::matchS, &LadderState::resCompS, &LadderState::low1, &LadderState::low2,
                                &LadderState::w, &LadderState::fading, &LadderState::extras);
    }
};
static_assert (declaresEveryField<LadderState<F4>>(), "LadderState::fields lists every field");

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
VORN_LANE_INLINE T ladderSimple (const LadderCoefs<T>& c, LadderState<T>& st, T x, Fill&& fill = {}) noexcept
{
    const T u = ladderFeedback (x, c.comp, c.k, st.y);
    const T in = saturate (u);
    fill (FillSlot<0> {});
    st.s[0] = stageStep (st.s[0], c.g, in, st.t[0]);
    st.t[0] = saturate (st.s[0]);
    fill (FillSlot<1> {});
    st.s[1] = stageStep (st.s[1], c.g, st.t[0], st.t[1]);
    st.t[1] = saturate (st.s[1]);
    fill (FillSlot<2> {});
    st.s[2] = stageStep (st.s[2], c.g, st.t[1], st.t[2]);
    st.t[2] = saturate (st.s[2]);
    fill (FillSlot<3> {});
    st.s[3] = stageStep (st.s[3], c.g, st.t[2], st.t[3]);
    st.t[3] = saturate (st.s[3]);
    fill (FillSlot<4> {});
    st.y = st.s[3];
    st.low1 = st.low2 = st.y; // as the full tick leaves them with neutral options
    return st.y;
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
VORN_LANE_INLINE T ladderFull (const LadderCoefs<T>& c, LadderState<T>& st, T x, Fill&& fill = {}) noexcept
{
    using Mask = LaneMask<T>;
    const T u = ladderFeedback (x * st.inputGainS, c.comp, c.k, st.y) * c.drv;
    const T in = saturate (u) * c.invDrv;
    fill (FillSlot<0> {});
    st.s[0] = stageStep (st.s[0], c.g, in, st.t[0]);
    st.t[0] = saturate (c.drv * st.s[0]) * c.invDrv;
    fill (FillSlot<1> {});
    st.s[1] = stageStep (st.s[1], c.g, st.t[0], st.t[1]);
    st.t[1] = saturate (c.drv * st.s[1]) * c.invDrv;
    fill (FillSlot<2> {});
    st.s[2] = stageStep (st.s[2], c.g, st.t[1], st.t[2]);
    st.t[2] = saturate (c.drv * st.s[2]) * c.invDrv;
    fill (FillSlot<3> {});
    st.s[3] = stageStep (st.s[3], c.g, st.t[2], st.t[3]);
    st.t[3] = saturate (c.drv * st.s[3]) * c.invDrv;
    fill (FillSlot<4> {});
    st.y = st.s[3];

    // Slope: the chosen stage's output, or the weights' crossfade while they move.
    const Mask slope2 = laneNot (laneOr (c.slope0, c.slope1));
    const T one = splat<T> (1.0f), zero = T {};
    const T wAtSlope = select (c.slope0, st.w[0], select (c.slope1, st.w[1], st.w[2]));
    const Mask settled = laneAnd (laneNot (st.fading), wAtSlope == 1.0f);
    const T direct = select (c.slope0, st.s[1], select (c.slope1, st.s[2], st.s[3]));
    const T target0 = select (c.slope0, one, zero);
    const T target1 = select (c.slope1, one, zero);
    const T target2 = select (slope2, one, zero);
    const T w0 = glideTo (st.w[0], target0, c.smoothCoef, 0.0001f);
    const T w1 = glideTo (st.w[1], target1, c.smoothCoef, 0.0001f);
    const T w2 = glideTo (st.w[2], target2, c.smoothCoef, 0.0001f);
    const Mask moving = laneOr (laneOr (w0 != target0, w1 != target1), w2 != target2);
    const T crossfade = mulAdd (w2, st.s[3], mulAdd (w1, st.s[2], w0 * st.s[1]));
    st.w[0] = select (settled, st.w[0], w0);
    st.w[1] = select (settled, st.w[1], w1);
    st.w[2] = select (settled, st.w[2], w2);
    st.fading = select (settled, st.fading, moving);
    T o = select (settled, direct, crossfade);

    // Low-end restore.
    const Mask flat = laneAnd (c.resComp == 1.0f, st.resCompS == 1.0f);
    const T low1 = st.low1 + (o - st.low1) * c.lowCoef;
    const T low2 = st.low2 + (low1 - st.low2) * c.lowCoef;
    const T resCompS = glideTo (st.resCompS, c.resComp, c.smoothCoef, 0.00001f);
    const T restored = o + (resCompS - 1.0f) * low2;
    st.low1 = select (flat, o, low1);
    st.low2 = select (flat, o, low2);
    st.resCompS = select (flat, st.resCompS, resCompS);
    o = select (flat, o, restored);

    st.inputGainS = glideTo (st.inputGainS, c.inputGain, c.smoothCoef, 0.00001f);
    st.matchS = glideTo (st.matchS, c.match, c.smoothCoef, 0.00001f);

    const Mask rests = laneAnd (laneAnd (laneAnd (c.neutral, st.inputGainS == 1.0f), laneAnd (st.matchS == 1.0f, st.resCompS == 1.0f)),
                                laneAnd (laneNot (st.fading), st.w[2] == 1.0f));
    st.extras = laneAnd (st.extras, laneNot (rests));

    return o * st.matchS;
}

// Whether some chain needs the full tick: options away from neutral, or
// still gliding back to it.
template <typename T>
VORN_LANE_INLINE bool ladderNeedsFull (const LadderCoefs<T>& c, const LadderState<T>& st) noexcept
{
    return anyLane (laneOr (laneNot (c.neutral), st.extras));
}

// What the settings of a ladder (LadderFilter::set) do to a channel's state,
// in lane `lane` of a state of lanes or in a one-chain state: the first
// settings of a note (fresh) snap the smoothed options and the slope's
// weights to their targets, and options away from neutral make the full
// tick run.
template <typename T>
VORN_LANE_INLINE void snapLadderOptions (LadderState<T>& st, int lane, const LadderCoefs<float>& c, int slope,
                                         bool fresh) noexcept
{
    if (fresh)
    {
        setLane (st.inputGainS, lane, c.inputGain);
        setLane (st.matchS, lane, c.match);
        setLane (st.resCompS, lane, c.resComp);
        for (int i = 0; i < 3; ++i)
            setLane (st.w[i], lane, i == slope ? 1.0f : 0.0f);
        setLane (st.fading, lane, false);
    }
    if (! c.neutral)
        setLane (st.extras, lane, true);
}

} // namespace VORN_ISA_NAMESPACE
} // namespace vorn
