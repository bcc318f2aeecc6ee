#pragma once

// Random acid lines: Randomise writes a new line over all sixteen steps, Vary
// makes two to four small changes to an existing one. Both are deterministic
// functions of the pattern, root, scale, density and a 32-bit seed; neither
// touches the length or the step modulation values.

#include "sequencer/SeqRecords.h"

#include <cstdint>

namespace vorn {

// xorshift32. Each draw yields the top 24 bits as a float in [0, 1).
struct SeqRandom
{
    std::uint32_t state = 1;

    explicit SeqRandom (std::uint32_t seed) noexcept;

    float next() noexcept;
};

// Chance that a Randomised step stays a Note, and that Vary turns a chosen
// Note into a Rest or Tie, for a density d (nominally 0..1).
float seqNoteChance (float density) noexcept;
float seqRestChance (float density) noexcept;

// Draws a note for one step: root, fifth, minor third, minor seventh or any
// other interval, put into the scale, sometimes an octave up or down. Writes
// the step's `note` and `oct` only.
void randomAcidNote (SeqStep& step, int root, int scale, SeqRandom& random) noexcept;

// Randomise and Vary on `pattern`. root is clamped into 0..11, scale into 0..9.
// The random state starts at `seed` and is advanced four times first.
SeqPattern randomisePattern (const SeqPattern& pattern, int root, int scale, float density, std::uint32_t seed) noexcept;
SeqPattern varyPattern (const SeqPattern& pattern, int root, int scale, float density, std::uint32_t seed) noexcept;

} // namespace vorn
