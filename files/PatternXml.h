#pragma once

#include <juce_core/juce_core.h>

#include "sequencer/PatternCodec.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The pattern elements as XML: "PATTERN" (one pattern), "PATTERNS" (the whole
// bank with its chain and indices), the bank text "VornSynthBank" (the eight
// patterns of one bank) and the single-pattern text "VornSynthPattern".
// XML from files, the host and the clipboard is untrusted: tags are matched
// ignoring case, attribute names exactly; a missing attribute takes its
// default, anything unknown is ignored and every value is clamped, so reading
// never fails half-way. Message thread or the host's state thread.

// A new "PATTERN" element: index, len (clamped into 1..16) and the six step
// attributes, each holding all sixteen steps.
std::unique_ptr<juce::XmlElement> patternXml (const vorn::SeqPattern& pattern, int index);

// The pattern an element's attributes describe (the tag and "index" are the
// caller's business). Missing attributes leave the blank pattern's values.
vorn::SeqPattern readPattern (const juce::XmlElement& element);

// "PATTERNS": edit, viewBank, chainOn, chain, then 32 "PATTERN" children.
std::unique_ptr<juce::XmlElement> patternsXml (const vorn::SeqBankRecord& bank);

// Reads a "PATTERNS" element (its tag is not checked): every pattern starts
// blank, each "PATTERN" child with an index 0..31 fills its slot (a later one
// with the same index wins), the chain keeps its first sixteen entries.
vorn::SeqBankRecord readPatternsXml (const juce::XmlElement& element);

// XML as one line of text without a declaration: the clipboard and preset form.
juce::String oneLineXml (const juce::XmlElement& element);

// The bank text of eight patterns (slots 0..7 of one bank).
std::unique_ptr<juce::XmlElement> bankXml (const vorn::SeqPattern* eightPatterns);
juce::String bankText (const vorn::SeqPattern* eightPatterns);

// What a bank text holds: whether its root is "VornSynthBank", and the
// (slot, pattern) pairs of its "PATTERN" children with an index 0..7, in
// document order. Children without an index or with another index are skipped.
struct BankTextContent
{
    bool recognised = false;
    std::vector<std::pair<int, vorn::SeqPattern>> slots;
};
BankTextContent readBankText (const juce::String& text);
BankTextContent readBankXml (const juce::XmlElement& element);

// The single-pattern clipboard text, and its reader: the first "PATTERN" child
// of a "VornSynthPattern" root, or nothing.
juce::String patternText (const vorn::SeqPattern& pattern);
std::optional<vorn::SeqPattern> readPatternText (const juce::String& text);
