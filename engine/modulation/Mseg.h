#pragma once

// The voice's four multi-stage envelopes (matrix sources 5..8).
//
// Use:
//   - once per render call: MsegSettings::set() from the envelope's patch
//     block and the tempo (stage count, stage durations, curves, sustain,
//     loop, bipolar);
//   - note events: MsegState::restart() at start and at every retrigger;
//   - per sample, only while a matrix slot uses the envelope: step() with the
//     first-pass sum of its speed destination (33..36) and the voice's gate;
//     returns the source value (0..1, or -1..1 when bipolar).
//
// Shape: stage i runs from the level where the previous one ended to its own
// level, bent by its curve (+1 a slow start, -1 a fast start). The stage times
// are relative weights that share one pass length, the length parameter or a
// tempo-synced length. Without loop the envelope holds at the end of its
// sustain stage while the gate is on and finishes after the last stage; with
// loop it starts over from stage 0 and the sustain stage is ignored.
//
// The position inside a stage is kept in double precision, so that stages of
// minutes (a long synced pass slowed down by its speed destination) still move
// at high sample rates instead of stalling.

#include "engine/dsp/DspCommon.h"
#include "engine/modulation/ControlLanes.h"
#include "engine/modulation/ModSources.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn {

// What one envelope needs from the patch, computed once per render call.
struct MsegSettings
{
    static constexpr float kMinWeight = 0.001f;    // smallest relative stage time
    static constexpr float kMinDuration = 0.0001f; // shortest stage, seconds
    static constexpr float kStraight = 0.001f;     // curves closer to 0 are straight lines

    int stages = 1;       // stages in use, 1..16
    int sustainStage = 0; // 1-based stage whose end holds while the gate is on; 0 none
    bool loop = false;
    bool bipolar = false;
    double sampleRate = 44100.0;
    float level[kMsegStages] = {};
    float duration[kMsegStages] = {};      // seconds at speed 1
    float exponent[kMsegStages] = {};      // curve exponent 2^(3 curve); 1 for a straight stage
    double increment[kMsegStages] = {};    // position step per sample at speed 1
    double rawIncrement[kMsegStages] = {}; // the same without the shortest-stage floor
    double maxIncrement = 0.0;             // the step of the shortest stage

    void set (const MsegParams& p, float secondsPerBeat, float sampleRate_) noexcept
    {
        sampleRate = double (sampleRate_);
        stages = std::clamp (p.stages, 1, kMsegStages);
        sustainStage = p.sus;
        loop = p.loop != 0;
        bipolar = p.bi != 0;

        maxIncrement = 1.0 / (double (kMinDuration) * sampleRate);
        const float length = p.sync > 0 ? syncBeats (p.sync) * secondsPerBeat : p.len;
        float total = 0.0f;
        for (int i = 0; i < stages; ++i)
            total += std::max (kMinWeight, p.time[i]);
        for (int i = 0; i < stages; ++i)
        {
            level[i] = p.level[i];
            duration[i] = std::max (kMinWeight, p.time[i]) / total * length;
            exponent[i] = std::abs (p.curve[i]) >= kStraight ? std::exp2 (3.0f * p.curve[i]) : 1.0f;
            const double d = double (duration[i]);
            rawIncrement[i] = d > 0.0 ? 1.0 / (d * sampleRate) : maxIncrement;
            increment[i] = std::min (maxIncrement, rawIncrement[i]);
        }
    }

    float output (float value) const noexcept { return bipolar ? 2.0f * value - 1.0f : value; }
};

// The envelopes of voices side by side, one lane each (one float, or F4 or
// F8), stepped alike: the same template steps a lone voice (MsegState::step
// is its one-lane instance), so that a voice among others gives exactly
// what it gives alone. Besides the state of MsegState it keeps the values
// its running stage reads from the settings (which hold for a render call),
// so that a sample reads no table: they are loaded when a stage starts and
// by loadStages() once the settings are set.
inline namespace VORN_ISA_NAMESPACE {

template <typename V>
struct MsegLanes
{
    using M = LaneMask<V>;
    using D = DoubleLanes<V>;
    static constexpr int kWidth = LaneTraits<V>::kLanes;

    IntLanes<V> stage {};
    D pos {};
    V from {}, value {};
    M sustaining {}, finished {};
    // The running stage's level, curve exponent and steps; `due` marks the
    // lanes past their last stage, which start over or finish at their next
    // sample.
    V target {}, exponent {};
    D increment {}, rawIncrement {};
    M due {};

    void loadStage (const MsegSettings& s, int k) noexcept
    {
        const int st = getLane (stage, k);
        const bool inRange = st >= 0 && st < s.stages;
        const int i = inRange ? st : 0; // unread: the lane starts over or finishes first
        setLane (target, k, s.level[i]);
        setLane (exponent, k, s.exponent[i]);
        setLane (increment, k, s.increment[i]);
        setLane (rawIncrement, k, s.rawIncrement[i]);
        setLane (due, k, ! inRange);
    }

    void loadStages (const MsegSettings& s) noexcept
    {
        for (int k = 0; k < kWidth; ++k)
            loadStage (s, k);
    }

    // One sample of every lane: speedMod is the first-pass sum of the speed
    // destination (durations divided by 2^(3 speedMod)), gate the voices'
    // key states. Returns the source values (0..1, or -1..1 when bipolar).
    VORN_LANE_INLINE V step (const MsegSettings& s, V speedMod, M gate) noexcept
    {
        // A finished lane holds, and so does one at its sustain while the key is held.
        M hold = laneOr (finished, laneAnd (sustaining, gate));
        sustaining = laneAnd (sustaining, gate);
        if (__builtin_expect (anyLane (laneAnd (due, laneNot (hold))), 0))
        {
            startOver (s, hold);
            hold = laneOr (finished, sustaining);
        }
        if (! anyLane (laneNot (hold)))
            return output (s);

        // Durations divided by the speed, never shorter than the shortest
        // stage. (At a speed of 0 the product is the unmodulated step.)
        D inc = increment;
        if (anyLane (speedMod != splat<V> (0.0f)))
            inc = minOfDoubles (splat<DoubleLanes<V>> (s.maxIncrement),
                                toDouble (exactExp2 (splat<V> (3.0f) * speedMod)) * rawIncrement);
        // Held lanes stand still (the step is finite: times 0 it is 0).
        pos = pos + inc * toDouble (select (hold, splat<V> (0.0f), splat<V> (1.0f)));

        V t = toFloat (pos);
        const auto curved = laneAnd (exponent != splat<V> (1.0f), laneNot (hold));
        if (anyLane (curved))
            t = select (curved, unitPow (t, exponent), t);
        value = select (hold, value, from + (target - from) * t);
        if (__builtin_expect (anyAtLeastOne (pos), 0))
            endStages (s, gate, hold);
        return output (s);
    }

    // Every lane holds for as long as the keys stay as they are: finished,
    // or at its sustain with the key down. Its steps would change nothing.
    bool holdsWhile (M gate) const noexcept
    {
        return ! anyLane (laneNot (laneOr (finished, laneAnd (sustaining, gate))));
    }

    VORN_LANE_INLINE V output (const MsegSettings& s) const noexcept
    {
        return s.bipolar ? splat<V> (2.0f) * value - splat<V> (1.0f) : value;
    }

    // Lanes past their last stage that do not hold: loop from stage 0 (from
    // the level reached) or finish there.
    [[gnu::noinline]] void startOver (const MsegSettings& s, M hold) noexcept
    {
        for (int k = 0; k < kWidth; ++k)
        {
            if (! laneOn (due, k) || laneOn (hold, k))
                continue;
            if (! s.loop)
            {
                setLane (finished, k, true);
                continue;
            }
            setLane (stage, k, 0);
            setLane (pos, k, 0.0);
            setLane (from, k, getLane (value, k));
            loadStage (s, k);
        }
    }

    // Lanes whose stage ended: its level reached, the next stage begins (or
    // the sustain holds when the key is down).
    [[gnu::noinline]] void endStages (const MsegSettings& s, M gate, M hold) noexcept
    {
        for (int k = 0; k < kWidth; ++k)
        {
            if (! (getLane (pos, k) >= 1.0) || laneOn (hold, k))
                continue;
            const float level = getLane (target, k);
            setLane (value, k, level);
            setLane (from, k, level);
            setLane (pos, k, 0.0);
            const int next = getLane (stage, k) + 1;
            setLane (stage, k, next);
            if (! s.loop && s.sustainStage > 0 && next == s.sustainStage && laneOn (gate, k))
                setLane (sustaining, k, true);
            loadStage (s, k);
        }
    }
};

} // namespace VORN_ISA_NAMESPACE

struct MsegState
{
    int stage = 0;      // running stage, 0-based
    double pos = 0.0;   // position inside the stage, 0..1
    float from = 0.0f;  // level the stage starts from
    float value = 0.0f; // current level 0..1
    std::uint8_t sustaining = 0;
    std::uint8_t finished = 0;

    void restart (float startLevel) noexcept
    {
        stage = 0;
        pos = 0.0;
        from = value = startLevel;
        sustaining = 0;
        finished = 0;
    }

    // Lane k of a set of lanes from this state (its stage's values loaded
    // separately), and back.
    template <typename V>
    void putInto (MsegLanes<V>& l, int k) const noexcept
    {
        setLane (l.stage, k, stage);
        setLane (l.pos, k, pos);
        setLane (l.from, k, from);
        setLane (l.value, k, value);
        setLane (l.sustaining, k, sustaining != 0);
        setLane (l.finished, k, finished != 0);
    }

    template <typename V>
    void takeFrom (const MsegLanes<V>& l, int k) noexcept
    {
        stage = getLane (l.stage, k);
        pos = getLane (l.pos, k);
        from = getLane (l.from, k);
        value = getLane (l.value, k);
        sustaining = laneOn (l.sustaining, k) ? 1 : 0;
        finished = laneOn (l.finished, k) ? 1 : 0;
    }

    // One sample. speedMod is the first-pass sum of the speed destination
    // (durations divided by 2^(3 speedMod)); gate is the voice's key state.
    float step (const MsegSettings& s, float speedMod, bool gate) noexcept
    {
        MsegLanes<float> l;
        putInto (l, 0);
        l.loadStage (s, 0);
        const float out = l.step (s, speedMod, gate);
        takeFrom (l, 0);
        return out;
    }
};

inline void restartMsegs (MsegState (&mseg)[kNumMsegs], const Params& p) noexcept
{
    for (int j = 0; j < kNumMsegs; ++j)
        mseg[j].restart (p.mseg[j].start);
}

} // namespace vorn
