#pragma once

// Writes a pattern in the factory notation, so a text can be read, written
// back and compared: the inverse of vorn::seqPattern for canonical texts.

#include "sequencer/SeqRecords.h"

#include <sstream>
#include <string>

namespace vorntest {

inline std::string patternNotation (const vorn::SeqPattern& p)
{
    static const char* const names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    std::string text;
    for (int i = 0; i < p.effectiveLength(); ++i)
    {
        const auto& s = p.steps[i];
        if (i > 0)
            text += ' ';
        if (s.gate == vorn::kGateTie)
        {
            text += '=';
            continue;
        }
        if (s.gate == vorn::kGateRest)
        {
            text += '_';
            continue;
        }
        text += s.note == 12 ? "C'" : names[s.note];
        if (s.oct == 0)
            text += '-';
        if (s.oct == 2)
            text += '+';
        if (s.acc)
            text += '!';
        if (s.slide)
            text += '~';
    }
    return text;
}

// Collapses runs of blanks and trims, so hand-written texts compare with written ones.
inline std::string normaliseBlanks (const std::string& text)
{
    std::istringstream in (text);
    std::string token, out;
    while (in >> token)
        out += (out.empty() ? "" : " ") + token;
    return out;
}

} // namespace vorntest
