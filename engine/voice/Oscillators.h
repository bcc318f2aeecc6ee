#pragma once

// The voice's waveforms and pan law: band-limited saw and pulse through a
// polynomial step residual, a naive triangle, a polynomial sine and the
// constant-power pan gains of the oscillators, the unison copies and the sub.
// Header-only so that the per-sample loops of the voice inline them.

#include "engine/dsp/DspCommon.h"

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

// Polynomial band-limited step residual for a phase t in [0, 1) that steps by
// dt per sample; non-zero only within one step on either side of the jump.
inline float blep (float t, float dt) noexcept
{
    if (t < dt)
    {
        const float x = t / dt;
        return 2.0f * x - x * x - 1.0f;
    }
    if (t > 1.0f - dt)
    {
        const float x = (t - 1.0f) / dt;
        return x * x + 2.0f * x + 1.0f;
    }
    return 0.0f;
}

// sin (2 pi p) for p in [0, 1), within 1e-7 of the library sine: the phase is
// folded onto a quarter wave and an odd polynomial of degree 11 (the Taylor
// series, whose first omitted term is below 6e-8 there) does the rest.
inline float polySine (float p) noexcept
{
    float x = p - 0.5f; // sin (2 pi p) = -sin (2 pi x), x in [-0.5, 0.5)
    if (x > 0.25f)
        x = 0.5f - x;
    else if (x < -0.25f)
        x = -0.5f - x;
    const float z = 2.0f * kPi * x; // |z| <= pi / 2
    const float z2 = z * z;
    const float s = z * (1.0f + z2 * (-1.0f / 6.0f + z2 * (1.0f / 120.0f + z2 * (-1.0f / 5040.0f + z2 * (1.0f / 362880.0f + z2 * (-1.0f / 39916800.0f))))));
    return -s;
}

inline float sawWave (float p, float dt) noexcept
{
    return 2.0f * p - 1.0f - blep (p, dt);
}

// Pulse of width w with its DC offset removed.
inline float pulseWave (float p, float dt, float w) noexcept
{
    float q = p - w + 1.0f;
    if (q >= 1.0f)
        q -= 1.0f;
    return blep (p, dt) + (p < w ? 1.0f : -1.0f) - blep (q, dt) - (2.0f * w - 1.0f);
}

inline float triangleWave (float p) noexcept
{
    return 4.0f * std::abs (p - 0.5f) - 1.0f;
}

// Constant-power pan: the centre leaves both gains at exactly 1, the sides
// reach sqrt 2 on one channel and 0 on the other.
struct PanGains
{
    float left = 1.0f;
    float right = 1.0f;
};

constexpr float kPanLaw = 1.41421366f;

inline PanGains panGains (float x, float law = kPanLaw) noexcept
{
    if (x == 0.0f)
        return {};
    const float pos = std::clamp (x, -1.0f, 1.0f);
    const float theta = (pos * 0.5f + 0.5f) * kPi * 0.5f;
    return { std::cos (theta) * law, std::sin (theta) * law };
}

} // namespace vorn
