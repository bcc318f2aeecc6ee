#pragma once

// Small pieces of DSP that several parts of the engine share: the saturation
// curve, the state-variable section, smoothing coefficients and the tempo-sync
// table. Header-only so they inline into the per-sample loops.

#include "engine/dsp/IsaNamespace.h"

#include <algorithm>
#include <cmath>

namespace vorn {
inline namespace VORN_ISA_NAMESPACE {

constexpr float kPi = 3.14159265358979323846f;
constexpr double kPiD = 3.14159265358979323846;

// Saturation: a rational approximation of tanh, exactly +-1 beyond +-4.97.
// Within +-4.97 the rational function's value in floats lies in [-1, 1] for
// every float (checked over all of them; the tests hold it over a fine grid),
// so no clamp follows it: a feedback loop that waits on the value gets it one
// step sooner, and the lane forms compute the same.
inline float saturate (float x) noexcept
{
    if (x > 4.97f)
        return 1.0f;
    if (x < -4.97f)
        return -1.0f;
    const float x2 = x * x;
    const float x4 = x2 * x2;
    const float num = x * ((135135.0f + 17325.0f * x2) + x4 * (378.0f + x2));
    const float den = (135135.0f + 62370.0f * x2) + x4 * (3150.0f + 28.0f * x2);
    return num / den;
}

// One-pole smoothing coefficient for time constant tau (seconds).
inline float smoothingCoef (float tau, float sampleRate) noexcept
{
    return 1.0f - std::exp (-1.0f / (tau * sampleRate));
}

// Coefficient that covers 99 % of the distance in t seconds.
inline float reachCoef (float t, float sampleRate) noexcept
{
    return 1.0f - std::exp (-4.6f / (t * sampleRate));
}

// Equal temperament, A4 (note 69) = 440 Hz; fractional notes for glides.
inline float noteHz (float note) noexcept
{
    return 440.0f * std::exp2 ((note - 69.0f) / 12.0f);
}

// Per-sample share of the remaining pitch distance for a glide or slide of
// `seconds`; 1 (a jump) when the time is 0.
inline float glideCoefFor (float seconds, float sampleRate) noexcept
{
    return seconds > 0.0f ? reachCoef (seconds, sampleRate) : 1.0f;
}

// Trapezoidal second-order state-variable section. Coefficients for cutoff f
// (the caller limits f, usually to 0.45 x sample rate) and damping k.
struct SvfCoefs
{
    float k = 1.41421f;
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;

    void set (float f, float k_, float sampleRate) noexcept
    {
        const float g = std::tan (kPi * f / sampleRate);
        k = k_;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
};

struct SvfState
{
    float ic1 = 0.0f, ic2 = 0.0f;
    float bp = 0.0f, lp = 0.0f; // outputs of the last step

    void reset() noexcept { ic1 = ic2 = bp = lp = 0.0f; }

    void step (const SvfCoefs& c, float x) noexcept
    {
        const float t = x - ic2;
        bp = c.a1 * ic1 + c.a2 * t;
        lp = ic2 + c.a2 * ic1 + c.a3 * t;
        ic1 = 2.0f * bp - ic1;
        ic2 = 2.0f * lp - ic2;
    }

    float lowPass (const SvfCoefs& c, float x) noexcept
    {
        step (c, x);
        return lp;
    }
    float highPass (const SvfCoefs& c, float x) noexcept
    {
        step (c, x);
        return x - c.k * bp - lp;
    }
    float bandPass (const SvfCoefs& c, float x) noexcept
    {
        step (c, x);
        return bp;
    }
    float allPass (const SvfCoefs& c, float x) noexcept
    {
        step (c, x);
        return x - 2.0f * c.k * bp;
    }
};

// Length in beats of each tempo-sync choice ("Off", "16 bars" ... "1/16.").
constexpr int kNumSyncChoices = 18;
constexpr float kSyncBeats[kNumSyncChoices] = {
    0.0f, 64.0f, 32.0f, 16.0f, 8.0f, 4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.125f,
    4.0f / 3.0f, 2.0f / 3.0f, 1.0f / 3.0f, 1.0f / 6.0f, 1.5f, 0.75f, 0.375f
};

inline float syncBeats (int choice) noexcept
{
    return kSyncBeats[std::clamp (choice, 0, kNumSyncChoices - 1)];
}

// Seconds per beat at the record's runtime tempo; slower than 20 BPM counts as 20.
inline float secondsPerBeat (float tempo) noexcept
{
    return 60.0f / std::max (20.0f, tempo);
}

// Wrapping sample counter: runs forever without signed overflow.
using SampleCounter = unsigned int;

} // namespace VORN_ISA_NAMESPACE
} // namespace vorn
