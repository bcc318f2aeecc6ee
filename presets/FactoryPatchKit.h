#pragma once

// What the factory patch files share: names for the sequencer's choices, so a
// pattern preset reads like its sheet, and the two ways its steps are given.

#include "../sequencer/SeqText.h"
#include "FactoryPatches.h"
#include "engine/filters/FilterType.h"

#include <initializer_list>

namespace vorn::factory {

// Indices of the seq_root, seq_scale and seq_rate choices.
namespace key {
enum : int
{
    C,
    Cs,
    D,
    Ds,
    E,
    F,
    Fs,
    G,
    Gs,
    A,
    As,
    B
};
}
namespace scale {
enum : int
{
    Chromatic,
    Major,
    Minor,
    Dorian,
    Phrygian,
    Mixolydian,
    HarmonicMinor,
    MajorPentatonic,
    MinorPentatonic,
    Blues
};
}
namespace rate {
enum : int
{
    eighth,
    sixteenth,
    thirtySecond,
    eighthTriplet,
    sixteenthTriplet,
    thirtySecondTriplet
};
}

// Switches the sequencer on with the preset's playing settings; density, chromatic
// transpose and key mode keep their defaults.
inline void setSequence (Params& p, int seqRate, float swing, float gate, int root, int seqScale) noexcept
{
    p.seq_on = 1;
    p.seq_rate = seqRate;
    p.seq_swing = swing;
    p.seq_gate = gate;
    p.seq_root = root;
    p.seq_scale = seqScale;
}

// The steps and length of a pattern written in the text notation.
inline void setSteps (Params& p, const SeqPattern& pattern) noexcept
{
    for (int i = 0; i < kSeqSteps; ++i)
        p.steps[i] = pattern.steps[i];
    p.seq_len = pattern.len;
}

// One step given value by value: the note (0..11), the octave offset -1, 0 or +1,
// the gate, accent and slide; the modulation value stays 0.
struct PlainStep
{
    int note;
    int octave;
    int gate;
    int acc;
    int slide;
};

// Sixteen plain steps; the length keeps its default (all sixteen play).
inline void setSteps (Params& p, std::initializer_list<PlainStep> steps) noexcept
{
    int i = 0;
    for (const auto& s : steps)
    {
        if (i >= kSeqSteps)
            break;
        auto& step = p.steps[i++];
        step.note = s.note;
        step.oct = s.octave + 1;
        step.gate = s.gate;
        step.acc = s.acc;
        step.slide = s.slide;
    }
}

// Indices of further choices the sound patches set: LFO and envelope tempo
// divisions, voice modes, reverb types, delay divisions and pump rates.
namespace sync {
enum : int
{
    off,
    bars16,
    bars8,
    bars4,
    bars2,
    bar1,
    half,
    quarter,
    eighth,
    sixteenth,
    thirtySecond,
    halfTriplet,
    quarterTriplet,
    eighthTriplet,
    sixteenthTriplet,
    quarterDotted,
    eighthDotted,
    sixteenthDotted
};
}
namespace voice {
enum : int
{
    poly,
    mono,
    legato
};
}
namespace reverb {
enum : int
{
    plate,
    hall,
    room,
    massive
};
}
namespace delayDiv {
enum : int
{
    sixteenthTriplet,
    sixteenth,
    sixteenthDotted,
    eighthTriplet,
    eighth,
    eighthDotted,
    quarterTriplet,
    quarter,
    quarterDotted,
    halfTriplet,
    half,
    halfDotted
};
}
namespace pumpRate {
enum : int
{
    quarter,
    eighth,
    half,
    bar
};
}

// The filter types as `f_type` values, for patches that set many of them.
namespace filter {
inline constexpr int lp12 = choiceOf (FilterType::lp12);
inline constexpr int hp12 = choiceOf (FilterType::hp12);
inline constexpr int bandPass = choiceOf (FilterType::bandPass);
inline constexpr int ladder24 = choiceOf (FilterType::ladder24);
inline constexpr int diode18 = choiceOf (FilterType::diode18);
inline constexpr int ota24 = choiceOf (FilterType::ota24);
inline constexpr int cem24 = choiceOf (FilterType::cem24);
inline constexpr int svf12 = choiceOf (FilterType::svf12Multimode);
inline constexpr int scream12 = choiceOf (FilterType::scream12);
} // namespace filter

} // namespace vorn::factory
