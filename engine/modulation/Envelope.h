#pragma once

// The voice's four ADSR envelopes (amplitude, filter, Env 1, Env 2).
//
// Use:
//   - rates: setEnvelopeRates() at start, at retrigger and once at the top of
//     every render call, so envelope times follow parameter changes while a
//     note sounds;
//   - note events: start() (attack from 0), retrigger() (attack from the
//     current level, no jump), release() (any stage but idle goes to release);
//   - per sample: step() returns the new level. The amplitude and filter
//     envelopes step every sample, Env 1 and Env 2 only while a matrix slot
//     uses them (they keep level and stage meanwhile).
//
// Attack is a linear ramp that reaches 1 in A seconds; decay and release are
// one-pole moves that cover 99 % of their distance (e^-4.6) in D and R
// seconds; decay snaps to the sustain level and release to 0 once they come
// within 0.0001, so neither ever produces denormals.

#include "engine/modulation/ControlLanes.h"
#include "params/Params.h"

#include <algorithm>
#include <cmath>

namespace vorn {

constexpr int kEnvAmp = 0;
constexpr int kEnvFilter = 1;
constexpr int kEnv1 = 2;
constexpr int kEnv2 = 3;

// An accented note with some accent amount keeps its filter sweep short.
constexpr float kAccentMaxFilterDecay = 0.545f;

struct EnvState
{
    static constexpr int kIdle = 0;
    static constexpr int kAttack = 1;
    static constexpr int kDecay = 2;
    static constexpr int kSustain = 3;
    static constexpr int kRelease = 4;

    // Distance below which decay lands on the sustain level and release on 0.
    static constexpr float kSettle = 0.0001f;
    // Times below a millisecond count as one millisecond.
    static constexpr float kMinTime = 0.001f;

    int stage = kIdle;
    float level = 0.0f;
    float attackStep = 0.0f;
    float decayCoef = 0.0f;
    float releaseCoef = 0.0f;
    float sustain = 0.0f;

    // Times in seconds, sustain as a level; follows the parameter as it is.
    void setRates (float attack, float decay, float sustainLevel, float release, float sampleRate) noexcept
    {
        attackStep = 1.0f / (std::max (kMinTime, attack) * sampleRate);
        decayCoef = 1.0f - std::exp (-4.6f / (std::max (kMinTime, decay) * sampleRate));
        releaseCoef = 1.0f - std::exp (-4.6f / (std::max (kMinTime, release) * sampleRate));
        sustain = sustainLevel;
    }

    void setRates (const AdsrParams& p, float sampleRate) noexcept { setRates (p.a, p.d, p.s, p.r, sampleRate); }

    void start() noexcept
    {
        stage = kAttack;
        level = 0.0f;
    }

    void retrigger() noexcept { stage = kAttack; }

    void release() noexcept
    {
        if (stage != kIdle)
            stage = kRelease;
    }

    bool isIdle() const noexcept { return stage == kIdle; }

    // One sample of an envelope on any lane type (float for one, F4 or F8 for
    // voices side by side): the stage (as its number) and the level move, the
    // rates and sustain level are the envelope's. A stage that no lane is in
    // costs nothing; an unknown stage holds its level.
    template <typename V>
    static VORN_LANE_INLINE void stepLanes (IntLanes<V>& stage, V& level, V attackStep, V decayCoef, V releaseCoef,
                                            V sustain) noexcept
    {
        const V zero = splat<V> (0.0f);
        V lv = level;
        IntLanes<V> st = stage;
        lv = select (lanesEqual (stage, kIdle), zero, lv);
        const auto attack = lanesEqual (stage, kAttack);
        if (anyLane (attack))
        {
            const V x = level + attackStep;
            const auto top = x >= splat<V> (1.0f);
            lv = select (attack, select (top, splat<V> (1.0f), x), lv);
            st = select (laneAnd (attack, top), splat<IntLanes<V>> (kDecay), st);
        }
        const auto decay = lanesEqual (stage, kDecay);
        if (anyLane (decay))
        {
            const V x = level + (sustain - level) * decayCoef;
            const auto lands = absLanes (x - sustain) < splat<V> (kSettle);
            lv = select (decay, select (lands, sustain, x), lv);
            st = select (laneAnd (decay, lands), splat<IntLanes<V>> (kSustain), st);
        }
        lv = select (lanesEqual (stage, kSustain), sustain, lv);
        const auto rel = lanesEqual (stage, kRelease);
        if (anyLane (rel))
        {
            const V x = level - level * releaseCoef;
            const auto low = x < splat<V> (kSettle);
            lv = select (rel, select (low, zero, x), lv);
            st = select (laneAnd (rel, low), splat<IntLanes<V>> (kIdle), st);
        }
        level = lv;
        stage = st;
    }

    // One sample: the new level.
    float step() noexcept
    {
        stepLanes<float> (stage, level, attackStep, decayCoef, releaseCoef, sustain);
        return level;
    }
};

// Rates of all four envelopes from the patch ("ae", "fe", "e1", "e2"). An
// accented note with accent amount above 0 limits the filter envelope's decay
// to kAccentMaxFilterDecay.
void setEnvelopeRates (EnvState (&env)[kNumEnvs], const Params& p, bool accented, float sampleRate) noexcept;

inline void startEnvelopes (EnvState (&env)[kNumEnvs]) noexcept
{
    for (auto& e : env)
        e.start();
}

inline void retriggerEnvelopes (EnvState (&env)[kNumEnvs]) noexcept
{
    for (auto& e : env)
        e.retrigger();
}

inline void releaseEnvelopes (EnvState (&env)[kNumEnvs]) noexcept
{
    for (auto& e : env)
        e.release();
}

} // namespace vorn
