/*
 * Parses the compact step notation into pattern records and maps step fields to their words,
 * ranges and storage. The parser walks the text once, filling one step per token, then sets the
 * length and lays the modulation values over the steps. Indices and modulation values are clamped
 * and null text reads as empty, so bad input still yields a usable result.
 */
#include "sequencer/SeqText.h"

#include <algorithm>

namespace vorn {

namespace {

// Semitones above C of the letters A..G.
constexpr int kLetterNotes[7] = { 9, 11, 0, 2, 4, 5, 7 };

} // namespace

const char* seqFieldWord (SeqField field) noexcept
{
    switch (field)
    {
        case SeqField::note: return "note";
        case SeqField::oct: return "oct";
        case SeqField::gate: return "gate";
        case SeqField::acc: return "acc";
        case SeqField::slide: return "slide";
        case SeqField::mod: return "mod";
    }
    return "note";
}

int seqFieldMin (SeqField field) noexcept
{
    return field == SeqField::mod ? -100 : 0;
}

int seqFieldMax (SeqField field) noexcept
{
    switch (field)
    {
        case SeqField::note: return 12;
        case SeqField::oct: return 2;
        case SeqField::gate: return 2;
        case SeqField::acc: return 1;
        case SeqField::slide: return 1;
        case SeqField::mod: return 100;
    }
    return 0;
}

int& stepFieldRef (SeqStep& step, SeqField field) noexcept
{
    switch (field)
    {
        case SeqField::note: return step.note;
        case SeqField::oct: return step.oct;
        case SeqField::gate: return step.gate;
        case SeqField::acc: return step.acc;
        case SeqField::slide: return step.slide;
        case SeqField::mod: return step.mod;
    }
    return step.note;
}

// The cast lets both accessors share one switch; the reference is only read here, so a const step
// is never written.
int stepFieldValue (const SeqStep& step, SeqField field) noexcept
{
    return stepFieldRef (const_cast<SeqStep&> (step), field);
}

SeqPattern seqPattern (const char* text, const int* mods, int numMods) noexcept
{
    SeqPattern p;
    const char* c = text != nullptr ? text : "";
    int k = 0;

    while (k < kSeqSteps)
    {
        while (*c == ' ')
            ++c;
        if (*c == 0)
            break;

        SeqStep& st = p.steps[k++];
        st = SeqStep();

        // Only one character is consumed, so "==" makes two ties without a blank between them.
        if (*c == '=' || *c == '_')
        {
            st.gate = *c == '=' ? kGateTie : kGateRest;
            ++c;
            continue;
        }

        if (*c < 'A' || *c > 'G')
        {
            // Not a note name: the whole token is a silent step rather than
            // a guess at a note.
            st.gate = kGateRest;
            while (*c != 0 && *c != ' ')
                ++c;
            continue;
        }

        st.note = kLetterNotes[(*c - 'A') % 7];
        ++c;
        if (*c == '#')
        {
            st.note += 1;
            ++c;
        }
        // Replaces the letter and any sharp instead of adding an octave, so "C#'" also ends up as
        // 12.
        if (*c == '\'')
        {
            st.note = 12;
            ++c;
        }
        if (*c == '-')
        {
            st.oct = 0;
            ++c;
        }
        else if (*c == '+')
        {
            st.oct = 2;
            ++c;
        }
        // The suffixes above are accepted only in that order; a late "#" or "+" lands here and is
        // skipped like any unknown character.
        for (; *c != 0 && *c != ' '; ++c)
        {
            if (*c == '!')
                st.acc = 1;
            else if (*c == '~')
                st.slide = 1;
        }
    }

    // Empty text gives length 1 with a default step, which is a sounding C, not a rest.
    p.len = std::max (k, 1);

    // The count is bound by the sixteen steps, not by the tokens read, so steps past the pattern's
    // length can receive values too.
    const int n = std::min (std::max (numMods, 0), kSeqSteps);
    for (int i = 0; i < n && mods != nullptr; ++i)
        p.steps[i].mod = std::clamp (mods[i], -100, 100);

    return p;
}

SeqPattern seqPattern (const char* text, std::initializer_list<int> mods) noexcept
{
    return seqPattern (text, mods.begin(), int (mods.size()));
}

std::string seqPatternName (int index)
{
    const int i = std::clamp (index, 0, kSeqBankPatterns - 1);
    std::string name;
    // Index 13 gives 13 / 8 = 1 and 13 % 8 = 5, hence "B6".
    name += char ('A' + i / 8);
    name += char ('1' + i % 8);
    return name;
}

std::string stepId (int index, SeqField field)
{
    return "s" + std::to_string (std::clamp (index, 0, kSeqSteps - 1) + 1) + "_" + seqFieldWord (field);
}

} // namespace vorn
