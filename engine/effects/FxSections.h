#pragma once

// The effects chain's state-variable sections side by side in lanes (the FX
// split, the EQ and bass mono run their cascades staggered in registers),
// and the pieces their kernels share. Part of the effects chain's per-sample
// code (FxChainKernel.h), compiled once for each path.

#include "engine/dsp/Lanes.h"
#include "engine/dsp/Svf.h"
#include "engine/effects/LaneMath.h"

#include <algorithm>

namespace vorn {

inline namespace VORN_ISA_NAMESPACE {
namespace fxchainkernel {


constexpr float kShelfK = 1.4142099618911743f;
constexpr float kSqrt2 = 1.4142135f;

// State-variable sections side by side, one per lane (four to a register,
// or eight where the processor has AVX2), with a coefficient set for every
// lane (SvfCoefs) or one per lane, stepped as written (Svf.h).
using SvfLanes = SvfSectionOf<F4>;
using SvfLaneCoefs = SvfCoefsOf<F4>;

// A step in the lanes where the mask is set; the others keep their state, as
// if they had not stepped (the head and the tail of a staggered cascade).
template <typename V, typename C, typename M>
VORN_LANE_INLINE void stepWhere (SvfSectionOf<V>& s, const C& c, V x, M on) noexcept
{
    SvfSectionOf<V> next = s;
    svfStep (c, next, x);
    s.ic1 = select (on, next.ic1, s.ic1);
    s.ic2 = select (on, next.ic2, s.ic2);
    s.bp = select (on, next.bp, s.bp);
    s.lp = select (on, next.lp, s.lp);
}

// Up to four sections' states into lanes and back.
inline SvfLanes gatherStates (SvfState* a, SvfState* b, SvfState* c, SvfState* d) noexcept
{
    return { F4 { a->ic1, b->ic1, c->ic1, d->ic1 }, F4 { a->ic2, b->ic2, c->ic2, d->ic2 },
             F4 { a->bp, b->bp, c->bp, d->bp }, F4 { a->lp, b->lp, c->lp, d->lp } };
}

inline void scatterStates (const SvfLanes& s, SvfState* a, SvfState* b, SvfState* c, SvfState* d) noexcept
{
    SvfState* all[4] = { a, b, c, d };
    for (int k = 0; k < 4; ++k)
        *all[k] = { s.ic1[k], s.ic2[k], s.bp[k], s.lp[k] };
}

#if VORN_NATIVE_F8
// Two registers' worth of sections in one on AVX2, so that a cascade of
// them takes one step per sample instead of two.
using SvfLanes8 = SvfSectionOf<F8>;
using SvfLaneCoefs8 = SvfCoefsOf<F8>;

VORN_LANE_INLINE SvfLanes8 joined (const SvfLanes& lo, const SvfLanes& hi) noexcept
{
    return { halves (lo.ic1, hi.ic1), halves (lo.ic2, hi.ic2), halves (lo.bp, hi.bp), halves (lo.lp, hi.lp) };
}

VORN_LANE_INLINE void unjoin (const SvfLanes8& s, SvfLanes& lo, SvfLanes& hi) noexcept
{
    lo = { lowHalf (s.ic1), lowHalf (s.ic2), lowHalf (s.bp), lowHalf (s.lp) };
    hi = { highHalf (s.ic1), highHalf (s.ic2), highHalf (s.bp), highHalf (s.lp) };
}
#endif

struct EqTargets
{
    float loF, loG, midF, midG, q, hiF, hiG, mix;
};

// A staggered cascade over n samples: a register holds its sections Lag
// samples apart, so the first and the last Lag steps have a sample for only
// some of them (head true: step where the mask says) and the steps between
// for all.
template <int Lag, typename Step>
VORN_LANE_INLINE void runStaggered (int n, Step&& step) noexcept
{
    int at = 0;
    for (; at < std::min (n, Lag); ++at)
        step (at, true);
    for (; at < n; ++at)
        step (at, false);
    for (; at < n + Lag; ++at)
        step (at, true);
}


} // namespace fxchainkernel
} // namespace VORN_ISA_NAMESPACE
} // namespace vorn
