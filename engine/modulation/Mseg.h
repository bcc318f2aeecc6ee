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

    // One sample. speedMod is the first-pass sum of the speed destination
    // (durations divided by 2^(3 speedMod)); gate is the voice's key state.
    float step (const MsegSettings& s, float speedMod, bool gate) noexcept
    {
        if (finished != 0)
            return s.output (value);
        if (sustaining != 0)
        {
            if (gate)
                return s.output (value);
            sustaining = 0;
        }
        if (stage < 0 || stage >= s.stages)
        {
            if (! s.loop)
            {
                finished = 1;
                return s.output (value);
            }
            stage = 0;
            pos = 0.0;
            from = value;
        }

        // Durations divided by the speed, never shorter than the shortest stage.
        double inc = s.increment[stage];
        if (speedMod != 0.0f)
            inc = std::min (s.maxIncrement, double (std::exp2 (3.0f * speedMod)) * s.rawIncrement[stage]);
        pos += inc;

        if (pos >= 1.0)
        {
            value = from = s.level[stage];
            pos = 0.0;
            ++stage;
            if (! s.loop && s.sustainStage > 0 && stage == s.sustainStage && gate)
                sustaining = 1;
        }
        else
        {
            float t = float (pos);
            if (s.exponent[stage] != 1.0f)
                t = std::pow (t, s.exponent[stage]);
            value = from + (s.level[stage] - from) * t;
        }
        return s.output (value);
    }
};

inline void restartMsegs (MsegState (&mseg)[kNumMsegs], const Params& p) noexcept
{
    for (int j = 0; j < kNumMsegs; ++j)
        mseg[j].restart (p.mseg[j].start);
}

} // namespace vorn
