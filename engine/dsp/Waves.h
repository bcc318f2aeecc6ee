#pragma once

// The waveforms the oscillators and the LFOs share, and the pan law:
// band-limited saw and pulse through a polynomial step residual, a naive
// triangle, a polynomial sine and the constant-power pan gains of the
// oscillators, the unison copies and the sub. Header-only so that the voices'
// per-sample loops inline them; the waves are templates on the lane type (one
// float, F4 or F8).

#include "engine/dsp/DspCommon.h"
#include "engine/dsp/IsaNamespace.h"
#include "engine/dsp/Lanes.h"

#include <algorithm>
#include <cmath>

namespace vorn {

// Wave choices, indices into vornparams::waveNames; codes above the last act as noise.
constexpr int kWaveSine = 0;
constexpr int kWaveSaw = 1;
constexpr int kWaveSquare = 2;
constexpr int kWaveTriangle = 3;
constexpr int kWaveNoise = 4;

// Largest phase step per sample: no oscillator runs above 0.49 of the sample rate.
constexpr float kMaxPhaseStep = 0.49f;

// Phase at which each wave starts a note: the saw at its zero crossing, the
// triangle at its rising zero crossing, the others at 0.
inline float startPhase (int wave) noexcept
{
    if (wave == kWaveSaw)
        return 0.5f;
    if (wave == kWaveTriangle)
        return 0.25f;
    return 0.0f;
}

// Code from here on goes into the instruction set's namespace: the voices'
// oscillators also run in a translation unit compiled for AVX2 (IsaNamespace.h).
inline namespace VORN_ISA_NAMESPACE {

// The waves below are written once, on a lane type V: float for one
// oscillator, F4 or F8 for oscillators, unison copies or voices side by
// side. Every lane computes exactly what the float version computes for it
// (the lane operations are the plain IEEE ones), so a copy sounds the same
// whichever way it is run. Where the float code would branch, both sides
// are computed and the lane picks its own.

// Polynomial band-limited step residual for a phase t in [0, 1) that steps by
// dt per sample; non-zero only within one step on either side of the jump.
template <typename V>
VORN_LANE_INLINE V blep (V t, V dt) noexcept
{
    const V one = splat<V> (1.0f);
    const V two = splat<V> (2.0f);
    const auto rising = t < dt;
    const auto falling = t > one - dt;
    if (! anyLane (laneOr (rising, falling)))
        return splat<V> (0.0f); // far from the jump in every lane: the common case
    const V x = select (rising, t, t - one) / dt;
    const V head = two * x - x * x - one;
    const V tail = x * x + two * x + one;
    return select (rising, head, select (falling, tail, splat<V> (0.0f)));
}

// sin (2 pi p) for p in [0, 1), within 1e-7 of the library sine: the phase is
// folded onto a quarter wave and an odd polynomial of degree 11 (the Taylor
// series, whose first omitted term is below 6e-8 there) does the rest.
template <typename V>
VORN_LANE_INLINE V polySine (V p) noexcept
{
    const V half = splat<V> (0.5f);
    const V quarter = splat<V> (0.25f);
    V x = p - half; // sin (2 pi p) = -sin (2 pi x), x in [-0.5, 0.5)
    x = select (x > quarter, half - x, select (x < splat<V> (-0.25f), splat<V> (-0.5f) - x, x));
    const V z = splat<V> (2.0f * kPi) * x; // |z| <= pi / 2
    const V z2 = z * z;
    const V s = z * (splat<V> (1.0f) + z2 * (splat<V> (-1.0f / 6.0f) + z2 * (splat<V> (1.0f / 120.0f) + z2 * (splat<V> (-1.0f / 5040.0f) + z2 * (splat<V> (1.0f / 362880.0f) + z2 * splat<V> (-1.0f / 39916800.0f))))));
    return splat<V> (-1.0f) * s; // exactly -s, zero's sign included
}

template <typename V>
VORN_LANE_INLINE V sawWave (V p, V dt) noexcept
{
    return splat<V> (2.0f) * p - splat<V> (1.0f) - blep (p, dt);
}

// Pulse of width w with its DC offset removed.
template <typename V>
VORN_LANE_INLINE V pulseWave (V p, V dt, V w) noexcept
{
    const V one = splat<V> (1.0f);
    const V q0 = p - w + one;
    const V q = select (q0 >= one, q0 - one, q0);
    return blep (p, dt) + select (p < w, one, splat<V> (-1.0f)) - blep (q, dt) - (splat<V> (2.0f) * w - one);
}

template <typename V>
VORN_LANE_INLINE V triangleWave (V p) noexcept
{
    return splat<V> (4.0f) * absLanes (p - splat<V> (0.5f)) - splat<V> (1.0f);
}

// One of the deterministic waves (noise has no lane form: its draws come in
// order from the voice's generator).
template <int Wave, typename V>
VORN_LANE_INLINE V waveAt (V p, V dt, V w) noexcept
{
    static_assert (Wave >= kWaveSine && Wave <= kWaveTriangle, "noise is drawn, not computed");
    if constexpr (Wave == kWaveSine)
        return polySine (p);
    else if constexpr (Wave == kWaveSaw)
        return sawWave (p, dt);
    else if constexpr (Wave == kWaveSquare)
        return pulseWave (p, dt, w);
    else
        return triangleWave (p);
}

// The phase step of a frequency increment, never above kMaxPhaseStep.
template <typename V>
VORN_LANE_INLINE V phaseStep (V inc) noexcept
{
    const V most = splat<V> (kMaxPhaseStep);
    return select (inc < most, inc, most);
}

// The phase after one step, wrapped into [0, 1).
template <typename V>
VORN_LANE_INLINE V advancePhase (V p, V dt) noexcept
{
    const V one = splat<V> (1.0f);
    const V next = p + dt;
    return select (next >= one, next - one, next);
}

} // namespace VORN_ISA_NAMESPACE

// Constant-power pan: the centre leaves both gains at exactly 1, the sides
// reach sqrt 2 on one channel and 0 on the other.
struct PanGains
{
    float left = 1.0f;
    float right = 1.0f;
};

constexpr float kPanLaw = 1.41421366f;

inline namespace VORN_ISA_NAMESPACE {

inline PanGains panGains (float x, float law = kPanLaw) noexcept
{
    if (x == 0.0f)
        return {};
    const float pos = std::clamp (x, -1.0f, 1.0f);
    const float theta = (pos * 0.5f + 0.5f) * kPi * 0.5f;
    return { std::cos (theta) * law, std::sin (theta) * law };
}

} // namespace VORN_ISA_NAMESPACE

} // namespace vorn
