#pragma once

// The text pieces of the pattern XML, free of any XML library: the step
// attributes (all sixteen values of one field, separated by single blanks),
// the chain attribute, and the reading rules for untrusted input. Nothing here
// fails: text that is no number reads as 0 and every value is clamped.

#include "sequencer/SeqRecords.h"
#include "sequencer/SeqText.h"

#include <string>

namespace vorn {

// The whole bank as the "PATTERNS" element carries it.
struct SeqBankRecord
{
    SeqPattern patterns[kSeqBankPatterns];
    int chain[kSeqChainSlots] = {};
    int chainLength = 0;
    int edit = 0;     // 0..31
    int viewBank = 0; // 0..3
    bool chainOn = false;
};

// A decimal integer from the text's leading sign and digits (leading white
// space skipped, anything after the digits ignored; no digits reads as 0),
// saturated to the int range.
int readLeadingInt (const char* text, std::size_t length) noexcept;
int readLeadingInt (const std::string& text) noexcept;

// The sixteen values of one field, in step order, separated by single blanks.
std::string stepField (const SeqPattern& pattern, SeqField field);

// Fills one field of the steps from an attribute text: the text is split at
// every single blank (two blanks in a row give an empty item, which reads as
// 0); item k, clamped into min..max, goes to step k. Items after the
// sixteenth are ignored; steps without an item keep their value.
void readStepField (SeqPattern& pattern, const std::string& text, SeqField field, int min, int max) noexcept;
void readStepField (SeqPattern& pattern, const std::string& text, SeqField field) noexcept; // the field's own range

// The first `length` chain entries, separated by single blanks ("" when empty).
std::string chainText (const int* chain, int length);

// Reads a chain attribute: each non-empty item, clamped into 0..31, is taken
// until sixteen are read; empty items are skipped. Returns the number taken.
int readChainText (const std::string& text, int (&chain)[kSeqChainSlots]) noexcept;

} // namespace vorn
