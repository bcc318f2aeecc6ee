/*
 * Checks the step-text reader against a notation writer, hand-built steps and the parameter
 * registry. Factory texts go from text to pattern to text and back again, so a reader and writer
 * that disagree show up without listed results. The smaller cases build the wanted steps with two
 * helpers and compare whole steps, so a stray flag or octave fails too. The last tests tie pattern
 * names and step ids to the indices and parameter fields they stand for.
 */
#include "sequencer/SeqText.h"

#include "support/PatternNotation.h"
#include "support/RecordingVisitor.h"

#include <gtest/gtest.h>

#include <map>

using vorn::SeqPattern;
using vorn::seqPattern;
using vorn::SeqStep;

namespace {

// The gate keeps its default, which is what a played note has. Octave 1 is the unmarked one: "-"
// gives 0 and "+" gives 2.
SeqStep note (int n, int oct = 1, int acc = 0, int slide = 0)
{
    SeqStep s;
    s.note = n;
    s.oct = oct;
    s.acc = acc;
    s.slide = slide;
    return s;
}

// A rest (1) or a tie (2) with every other field at its default, so comparing with it also demands
// that no note, accent or slide was stored.
SeqStep gate (int g)
{
    SeqStep s;
    s.gate = g;
    return s;
}

// Every text the factory patterns are written in.
const char* const kFactoryTexts[] = {
    "E- E-~ E! E- F~ E- G! E- E+ E-~ D! E- C~ B- E! F",
    "E- E-~ E! E- F~ G A! E- E+ E-~ D! E- G~ F E! E-",
    "A- = A-~ C A- _ E~ A- G- A- A-! = C~ D A- E!",
    "A- = A-~ C A- _ E~ G A- G-~ A-! = C D~ E A+!",
    "F- F-! F G#~ F- F! C+ F- F-~ F D#! F- G# F-! C~ D#",
    "F- F-! F G#~ F- F! C+~ C# F-~ F D#! F- G#! F+ C~ F#",
    "D- D D-~ F D- A-! D C~ D- D! F~ G D- A! C+ D-",
    "D- D D-~ F D- A-! D B~ C D! F~ G A- A! G+ F",
    "E- _ E E- _ G E-! _ B- E-~ D E- _ A! E- G+",
    "E- _ E E- B- G E-! _ B- E-~ D E+! _ A! G E-",
    "A- C~ E A- = G~ A F#- A-~ B C! A- E~ D C A-!",
    "A- C~ E A- = G~ A+ F# A-~ B C! E~ G E D C",
    "F- F F-! C~ F- G# F-~ F! D# F- C+! F- A#- F~ G# F-",
    "F- F F-! C~ F- G# A#~ C+! D# F- C+! F- A#- F~ G G#",
    "D- D-~ D F D- C! D- A-~ A# A- D-! F G~ A D- C+",
    "D- D-~ D F D- C! D- A-~ A# C+! D+ A G~ F E D-",
    "E- E G~ A E- B-! E- C#~ D E-! E+ D~ C# B- E- F#",
    "E- E G~ A E- B-! E- C#~ D E-! G+ F#~ E C# B- A-",
    "A- A- C A-! _ E A- G~ A A-! D _ A- C+! G E",
    "A- A- C A-! _ E A- G~ A C+! D+~ C+ A G! E D",
    "E- E+ E- E E-! E+ B- B E-~ E G-! G+ E- E+ D-~ D",
    "E- E+ E- E E-! E+ B- B E-~ E G-! G+ A- A+! B-~ B",
    "F- F-~ F F- C#~ F- F! G# F- F-~ D#! F- F+ F- C~ A#-",
    "F- F-~ F F- C#~ F- F! G# F- C~ D#! F F+ C+! A#~ G#",
    "D- _ D-! D# D- _ A-! D- C~ D _ D-! F G~ A D-",
    "D- _ D-! D# D- _ A-! D- C~ D G! D-! F G~ A# A",
    "A-~ E~ A- G-~ C~ A-! E~ D C~ A- = E+~ D~ C A-~ G-",
    "A-~ E~ A- G-~ C~ A-! E~ D C~ A+~ G~ E~ D~ C A-~ E-",
    "E- E- F E- G E- E-~ F E- E-! G E- A~ G F E-",
    "E- E- F E- G E- E-~ F E- E-! C+ B A~ G F D",
    "D- D-! F D-~ G D- A-! C D- D-~ F! G D- C+ A D-",
    "D- D-! F D-~ G D- A-! C D- F~ G! A C+ D+! C+ A",
    "A- A A-! A- A#~ A- A- E A-! A- C+~ A-",
    "A- A A-! A- A#~ A- G- G G-! A- C+~ D+!",
    "F- F F-~ G# F- C! F- D# F-~ F A#! F- C+ F- G#~ G",
    "F- F F-~ G# F- C! F- D# A#-~ C D#! F G#~ F D# C",
    "E- = G~ B- E- = D~ E G- = B-~ C E- = F#~ G",
    "E- = G~ B- E- = D~ E G- = B-~ D E = F#~ B-",
    "A- A-! C A-~ D A- E! A- G~ A A-! C+ A- E~ G A+!",
    "A- A-! C A-~ D A- E! G~ A C+! D+ C+ A G~ E D!",
    "C C C+ C C C+ C C~ C+!~ C~ C C! C C+ C+!~ C",
    "C~ C C+! C+ C~ C C+ C+! C~ C C+!~ C! C~ C C+! C+",
    "C+! G-! G B! G~ B+! G#+ B+!~ G+!~ C'+ D#+~ G+~ C+~ C~ C+!~ B",
    "C _ C~ C C~ C-~ C _ C _ C~ C C~ C-~ C _",
    "C!~ C+ C C+!~ C-~ C C#~ C#+ C#+ G!~ G#~ G G!~ G! _ _",
    "C!~ C+!~ C+!~ C+!~ C!~ C C!~ C+!~ C+!~ C+!~ C!~ C C C+! C'+! C'+!",
    "C~ G#- C~ C! C!~ C C#! C'+ _ C+!~ C G# C~ C C-!~ C#-",
    "E!~ D+ G+! E! D+ G+! F# D+! A+! F#! D+! A+! G! D+! B+ G!",
    "C~ C C~ C# C G!~ G~ G#!~ G C'+~ C-~ G F!~ G~ A#-!~ C#-~",
    "C# D+ F# A B B A+ G# F# E+ E D D E+ F# G#",
};

} // namespace

TEST (SeqText, FactoryTextsRoundTrip)
{
    for (const char* text : kFactoryTexts)
    {
        const SeqPattern p = seqPattern (text);
        EXPECT_EQ (vorntest::patternNotation (p), vorntest::normaliseBlanks (text));
        // Compares patterns rather than texts, so a field that the writer leaves out is caught
        // here.
        EXPECT_EQ (seqPattern (vorntest::patternNotation (p).c_str()), p) << text;
    }
}

TEST (SeqText, FactoryTextLengths)
{
    // Every factory text has sixteen steps except the triplet pattern's twelve.
    for (const char* text : kFactoryTexts)
    {
        const int len = seqPattern (text).len;
        EXPECT_TRUE (len == 16 || len == 12) << text;
    }
    // The loop accepts either length for any text, so the twelve is pinned here.
    EXPECT_EQ (seqPattern ("A- A A-! A- A#~ A- A- E A-! A- C+~ A-").len, 12);
}

TEST (SeqText, Tokens)
{
    // Pitch marks add up and flags only switch on: B# is 11 + 1 = 12, C#' stays at 12 instead of
    // reaching 13, and the three "!" of "F!!~~!" still give accent 1. A leading "=" or "_" is a
    // step by itself, so "=_" makes two steps without a blank.
    const struct
    {
        const char* text;
        std::vector<SeqStep> steps;
    } cases[] = {
        { "D#!", { note (3, 1, 1) } },
        { "A#-!~", { note (10, 0, 1, 1) } },
        { "C'+~", { note (12, 2, 0, 1) } },
        { "A- = A-~ C A- _", { note (9, 0), gate (2), note (9, 0, 0, 1), note (0), note (9, 0), gate (1) } },
        { "=_", { gate (2), gate (1) } },
        { "==", { gate (2), gate (2) } },
        { "E!~x", { note (4, 1, 1, 1) } },
        { "C#'", { note (12) } },
        { "C'#", { note (12) } },
        { "B#", { note (12) } },
        { "C-+", { note (0, 0) } },         // the "+" after "-" is an ignored flag
        { "C= D", { note (0), note (2) } }, // inside a note token "=" is a flag too
        { "   G    A  ", { note (7), note (9) } },
        { "F!!~~!", { note (5, 1, 1, 1) } },
    };
    for (const auto& c : cases)
    {
        const SeqPattern p = seqPattern (c.text);
        ASSERT_EQ (p.len, int (c.steps.size())) << c.text;
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ (p.steps[i], c.steps[i]) << c.text << " step " << i;
        // Steps past the length must stay at their defaults, or equal texts could give unequal
        // patterns.
        for (size_t i = c.steps.size(); i < vorn::kSeqSteps; ++i)
            EXPECT_EQ (p.steps[i], SeqStep()) << c.text << " step " << i;
    }
}

TEST (SeqText, CharactersOutsideTheNoteNamesGiveSilentSteps)
{
    // Lower-case letters, digits and punctuation are no note names: the token
    // is a rest and never picks a note from outside the table.
    for (const char* text : { "a", "1", "H", "@!", "c#", "\x7f", "\xff~" })
    {
        // "@" and "H" lie just outside A to G in ASCII, and "\xff" is negative where char is
        // signed, so a table index taken from it unchecked would be below zero.
        const SeqPattern p = seqPattern (text);
        EXPECT_EQ (p.len, 1) << text;
        EXPECT_EQ (p.steps[0], gate (1)) << text;
    }
    // "9x!" is one token up to the blank, so it makes one rest, not three, and its "!" is dropped.
    const SeqPattern p = seqPattern ("C 9x! D");
    EXPECT_EQ (p.len, 3);
    EXPECT_EQ (p.steps[0], note (0));
    EXPECT_EQ (p.steps[1], gate (1));
    EXPECT_EQ (p.steps[2], note (2));
}

TEST (SeqText, LengthAndBlankPatterns)
{
    const SeqPattern twenty = seqPattern ("C D E F G A B C D E F G A B C D E F G A");
    // Steps 0 to 13 are two runs of C to B, so steps 14 and 15 are C and D; the last four notes
    // are dropped.
    EXPECT_EQ (twenty.len, 16);
    EXPECT_EQ (twenty.steps[15], note (2));

    // The cast gives all three entries one type; a bare nullptr would stop the list's type from
    // being deduced.
    for (const char* text : { "", "     ", static_cast<const char*> (nullptr) })
    {
        SeqPattern blank;
        // Text without tokens still gives a length of one, never zero.
        blank.len = 1;
        EXPECT_EQ (seqPattern (text), blank);
    }
}

TEST (SeqText, ModulationList)
{
    std::vector<int> mods;
    // Twenty values for sixteen steps: 150 and -150 must be limited to 100 and -100, the others
    // stay as they are, and the last four are ignored.
    for (int i = 0; i < 20; ++i)
        mods.push_back (i == 3 ? 150 : (i == 4 ? -150 : i * 5));
    const SeqPattern p = seqPattern ("C", mods.data(), int (mods.size()));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (p.steps[i].mod, i == 3 ? 100 : (i == 4 ? -100 : i * 5)) << i;
    EXPECT_EQ (p.len, 1); // modulation values do not make steps

    const SeqPattern q = seqPattern ("C D E", { 40, -20 });
    EXPECT_EQ (q.steps[0].mod, 40);
    EXPECT_EQ (q.steps[1].mod, -20);
    // The list is shorter than the pattern, so the third step keeps 0.
    EXPECT_EQ (q.steps[2].mod, 0);
}

TEST (SeqText, PatternNames)
{
    // The letter is index / 8 and the number index % 8 + 1, so 19 gives C4. Indices outside 0 to
    // 31 are clamped first: -3 reads as 0 and 40 as 31.
    const std::map<int, std::string> cases { { 0, "A1" }, { 7, "A8" }, { 8, "B1" }, { 12, "B5" }, { 19, "C4" }, { 31, "D8" }, { -3, "A1" }, { 40, "D8" } };
    for (const auto& [index, name] : cases)
        EXPECT_EQ (vorn::seqPatternName (index), name) << index;
}

TEST (SeqText, StepIdsAreTheRegistryIds)
{
    // The records hold addresses of fields inside this object, so it must stay alive and in place
    // until the comparisons below are done.
    vorn::Params p;
    std::map<std::string, RecordedParam> byId;
    for (const auto& c : walk (p))
        byId[c.id] = c;

    // Step indices count from 0, the ids from 1.
    EXPECT_EQ (vorn::stepId (0, vorn::SeqField::note), "s1_note");
    EXPECT_EQ (vorn::stepId (15, vorn::SeqField::mod), "s16_mod");

    for (int i = 0; i < vorn::kSeqSteps; ++i)
        for (auto f : vorn::kSeqFields)
        {
            const auto id = vorn::stepId (i, f);
            // Must come before the lookup, since operator[] would insert an empty record for an
            // unknown id.
            ASSERT_EQ (byId.count (id), 1u) << id;
            const auto& r = byId[id];
            // The registry field is the step's own field, with the field's range.
            EXPECT_EQ (r.field, &vorn::stepFieldRef (p.steps[i], f)) << id;
            // A choice is numbered from 0, so its lower bound is not read from the record.
            const float lo = r.kind == "choice" ? 0.0f : r.min;
            EXPECT_EQ (lo, float (vorn::seqFieldMin (f))) << id;
            EXPECT_EQ (r.max, float (vorn::seqFieldMax (f))) << id;
        }
}
