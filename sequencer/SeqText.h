#pragma once

// The compact text notation the factory patterns are written in, the display
// names of the 32 bank slots and the ids of the step host parameters.
//
// Notation: tokens separated by blanks, one per step, at most sixteen.
//   "=" a tie, "_" a rest (one character each, the next character already
//   starts the next token); otherwise a note: a letter A..G, then optionally
//   "#" (sharp), "'" (the upper C), "-" or "+" (octave down / up), then flags
//   up to the next blank: "!" accent, "~" slide into the next note.
//   "A- = A-~ C A- _" is A down, a tie, A down sliding into C, C, A down, a rest.

#include "sequencer/SeqRecords.h"

#include <initializer_list>
#include <string>

namespace vorn {

// The six fields of a step, in record order (also the order of the step host
// parameters and of the pattern XML attributes).
enum class SeqField
{
    note,
    oct,
    gate,
    acc,
    slide,
    mod
};

constexpr int kSeqFieldCount = 6;
constexpr SeqField kSeqFields[kSeqFieldCount] = { SeqField::note, SeqField::oct, SeqField::gate,
                                                  SeqField::acc, SeqField::slide, SeqField::mod };

// "note", "oct", "gate", "acc", "slide", "mod".
const char* seqFieldWord (SeqField field) noexcept;

// Range of a field's values: note 0..12, oct 0..2, gate 0..2, acc and slide 0..1, mod -100..100.
int seqFieldMin (SeqField field) noexcept;
int seqFieldMax (SeqField field) noexcept;

int& stepFieldRef (SeqStep& step, SeqField field) noexcept;
int stepFieldValue (const SeqStep& step, SeqField field) noexcept;

// A pattern from the notation above; mods[i] (clamped into -100..100) is the
// modulation value of step i. The length is the number of tokens, at least 1.
SeqPattern seqPattern (const char* text, const int* mods, int numMods) noexcept;
SeqPattern seqPattern (const char* text, std::initializer_list<int> mods = {}) noexcept;

// "A1".."D8" for bank index 0..31 (clamped): the bank letter and the slot digit.
std::string seqPatternName (int index);

// Host parameter id of one step field: "s1_note" .. "s16_mod" (index clamped into 0..15).
std::string stepId (int index, SeqField field);

} // namespace vorn
