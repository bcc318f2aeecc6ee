#pragma once

// Small pieces of DSP that several parts of the engine share: the unit
// clamp, smoothing coefficients and the tempo-sync table. Header-only so they inline into the per-sample loops.

#include "engine/dsp/IsaNamespace.h"

#include <algorithm>
#include <cmath>

namespace vorn {
inline namespace VORN_ISA_NAMESPACE {

constexpr float kPi = 3.14159265358979323846f;
constexpr double kPiD = 3.14159265358979323846;

// v clamped to [0, 1]; NaN counts as 0.
inline float unitClamp (float v) noexcept
{
    return v > 0.0f ? std::min (v, 1.0f) : 0.0f;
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
