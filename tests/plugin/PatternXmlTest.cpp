/*
 * Checks how single patterns, banks of eight and the full set of 32 are written as XML and read
 * back. The PATTERN element is the common unit: patternsXml puts 32 of them under a PATTERNS root,
 * while the clipboard texts wrap one or eight in roots of their own. Each form gets a round trip
 * and then damaged input. Values out of range are pulled into it, children that do not fit are
 * skipped, and a clipboard text with the wrong root is refused as a whole.
 */
#include "files/PatternXml.h"

#include "sequencer/SeqText.h"

#include <gtest/gtest.h>

#include <juce_data_structures/juce_data_structures.h>

using vorn::SeqPattern;
using vorn::seqPattern;

namespace {

// Callers dereference the result at once, so the text given has to be well-formed XML, however odd
// its content. The expectation prints the text if it is not.
std::unique_ptr<juce::XmlElement> xml (const char* text)
{
    auto e = juce::parseXML (juce::String (text));
    EXPECT_NE (e, nullptr) << text;
    return e;
}

// Fills all sixteen steps with ties, rests, accents, slides and mod values up to the limits of 100
// and -100, but sets the length to 11. A round trip therefore also shows whether the steps past
// the length are kept.
SeqPattern busyPattern()
{
    SeqPattern p = seqPattern ("A- = A-~ C A- _ E~ A- G- A- A-! = C~ D C'+ E!", { 0, 0, 0, 40, 0, 0, -80, 0, 0, 0, 60, 0, 20, 100, 0, -100 });
    p.len = 11;
    return p;
}

// Stores the length as given, even 0 or 40, so that the writer's own limits can be tested. The
// steps stay at their defaults.
SeqPattern blankWithLength (int len)
{
    SeqPattern p;
    p.len = len;
    return p;
}

} // namespace

TEST (PatternXml, ElementTextAndAttributeOrder)
{
    SeqPattern p;
    p.len = 5;
    p.steps[2].note = 3;
    p.steps[1].mod = -7;
    // The exact text matters because other saved texts are built from this element. Each list has
    // sixteen values even though the length is 5, and steps count from 0: steps[2].note is the
    // third value and steps[1].mod the second. An untouched octave is written as 1, not 0.
    EXPECT_EQ (oneLineXml (*patternXml (p, 3)),
               "<PATTERN index=\"3\" len=\"5\" note=\"0 0 3 0 0 0 0 0 0 0 0 0 0 0 0 0\" "
               "oct=\"1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\" gate=\"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\" "
               "acc=\"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\" slide=\"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\" "
               "mod=\"0 -7 0 0 0 0 0 0 0 0 0 0 0 0 0 0\"/>");

    // A stored length outside 1..16 is written inside it.
    EXPECT_EQ (patternXml (blankWithLength (0), 0)->getStringAttribute ("len"), "1");
    EXPECT_EQ (patternXml (blankWithLength (40), 0)->getStringAttribute ("len"), "16");
}

TEST (PatternXml, RoundTrip)
{
    const SeqPattern patterns[] = { busyPattern(), SeqPattern(), blankWithLength (1),
                                    seqPattern ("C!~ C+!~ C+!~ C+!~ C!~ C C!~ C+!~ C+!~ C+!~ C!~ C C C+! C'+! C'+!") };
    for (const auto& p : patterns)
    {
        // Three ways back: from the element itself, from its text parsed again, and from the
        // clipboard text. The index 7 is not part of the pattern, so it plays no role in the
        // comparison.
        EXPECT_EQ (readPattern (*patternXml (p, 7)), p);
        EXPECT_EQ (readPattern (*xml (oneLineXml (*patternXml (p, 7)).toRawUTF8())), p);
        EXPECT_EQ (readPatternText (patternText (p)), p);
    }
}

TEST (PatternXml, CorruptPatternElements)
{
    // The text holds twenty notes and the first sixteen count: 1 to 12, then 0, 1, 2, 3. The
    // formula gives the same, as for i = 12, where 13 % 13 = 0.
    SeqPattern notes20 = blankWithLength (16);
    for (int i = 0; i < 16; ++i)
        notes20.steps[i].note = (i + 1) % 13;
    // The 15 in the text is pulled down to 12, the highest note, and the steps the list does not
    // reach keep their default.
    SeqPattern notes3 = blankWithLength (16);
    notes3.steps[0].note = 5;
    notes3.steps[1].note = 12;
    notes3.steps[2].note = 12;
    SeqPattern mods = blankWithLength (16);
    mods.steps[0].mod = -4;
    mods.steps[1].mod = -100;
    mods.steps[2].mod = 100;
    // The list is cut at each blank, so two blanks in a row have an empty item between them. It
    // reads as 0 and not as the default octave 1.
    SeqPattern octEmptyItem = blankWithLength (16);
    octEmptyItem.steps[0].oct = 2;
    octEmptyItem.steps[1].oct = 0;
    octEmptyItem.steps[2].oct = 2;
    // Here 4x reads as 4, foo as 0, and the accent 7 is pulled down to 1. The unknown attribute,
    // the child and the loose text change nothing.
    SeqPattern garbage = blankWithLength (4);
    garbage.steps[0].gate = 0;
    garbage.steps[1].gate = 2;
    garbage.steps[2].acc = 1;

    // A missing len gives 16, but one that is there without a number in it reads as 0 and is
    // raised to 1. An empty oct, in contrast, acts like a missing one.
    const struct
    {
        const char* text;
        SeqPattern expected;
    } cases[] = {
        { "<PATTERN index=\"4\"/>", blankWithLength (16) },
        { "<PATTERN/>", blankWithLength (16) },
        { "<PATTERN len=\"0\"/>", blankWithLength (1) },
        { "<PATTERN len=\"99\"/>", blankWithLength (16) },
        { "<PATTERN len=\"-3\"/>", blankWithLength (1) },
        { "<PATTERN len=\"\"/>", blankWithLength (1) },
        { "<PATTERN len=\"seven\"/>", blankWithLength (1) },
        { "<PATTERN note=\"1 2 3 4 5 6 7 8 9 10 11 12 0 1 2 3 4 5 6 7\"/>", notes20 },
        { "<PATTERN note=\"5 15 12\"/>", notes3 },
        { "<PATTERN mod=\"-4 -400 400\"/>", mods },
        { "<PATTERN oct=\"\"/>", blankWithLength (16) },
        { "<PATTERN oct=\"2  2\"/>", octEmptyItem },
        { "<PATTERN LEN=\"4\" Note=\"5\"/>", blankWithLength (16) }, // attribute names are exact
        { "<PATTERN len=\"4x\" gate=\"foo 2\" acc=\"0 0 7\" colour=\"red\"><child note=\"3\"/>text</PATTERN>", garbage },
    };
    for (const auto& c : cases)
        EXPECT_EQ (readPattern (*xml (c.text)), c.expected) << c.text;
}

TEST (PatternXml, PatternsElementRoundTrip)
{
    vorn::SeqBankRecord bank;
    // Note and length together differ for each of the 32 slots, so two swapped patterns would be
    // noticed. Slots 0 and 16 share length 1, for example, but have notes 0 and 3.
    for (int i = 0; i < vorn::kSeqBankPatterns; ++i)
    {
        bank.patterns[i] = busyPattern();
        bank.patterns[i].steps[0].note = i % 13;
        bank.patterns[i].len = 1 + i % 16;
    }
    const int chain[] = { 3, 3, 17, 0, 31 };
    std::copy (std::begin (chain), std::end (chain), bank.chain);
    bank.chainLength = 5;
    bank.edit = 12;
    bank.viewBank = 2;
    bank.chainOn = true;

    const auto e = patternsXml (bank);
    EXPECT_EQ (e->getTagName(), "PATTERNS");
    EXPECT_EQ (e->getStringAttribute ("chain"), "3 3 17 0 31");
    EXPECT_EQ (e->getAttributeName (0), "edit");
    EXPECT_EQ (e->getAttributeName (3), "chain");
    EXPECT_EQ (e->getNumChildElements(), 32);
    EXPECT_EQ (e->getChildElement (31)->getStringAttribute ("index"), "31");

    // Through a value tree, as the state chunk and the bank files carry it.
    const auto back = juce::ValueTree::fromXml (*e).createXml();
    const auto read = readPatternsXml (*back);
    for (int i = 0; i < vorn::kSeqBankPatterns; ++i)
        EXPECT_EQ (read.patterns[i], bank.patterns[i]) << i;
    EXPECT_EQ (read.chainLength, 5);
    EXPECT_TRUE (std::equal (read.chain, read.chain + 5, bank.chain));
    EXPECT_EQ (read.edit, 12);
    EXPECT_EQ (read.viewBank, 2);
    EXPECT_TRUE (read.chainOn);

    vorn::SeqBankRecord empty;
    EXPECT_EQ (patternsXml (empty)->getStringAttribute ("chain"), "");
    // getStringAttribute also returns an empty string for a missing attribute, so this line is
    // what shows that an empty chain is still written.
    EXPECT_TRUE (patternsXml (empty)->hasAttribute ("chain"));
}

TEST (PatternXml, CorruptPatternsElements)
{
    {
        const auto r = readPatternsXml (*xml ("<PATTERNS/>"));
        for (const auto& p : r.patterns)
            EXPECT_EQ (p, SeqPattern());
        EXPECT_EQ (r.chainLength, 0);
        EXPECT_EQ (r.edit, 0);
        EXPECT_EQ (r.viewBank, 0);
        EXPECT_FALSE (r.chainOn);
    }
    {
        // Twenty chain entries are cut to sixteen, edit 99 becomes 31, the last slot, and viewBank
        // 9 becomes 3, the last bank. For chainOn a number other than 0 means true.
        const auto r = readPatternsXml (*xml ("<PATTERNS chain=\"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\" edit=\"99\" viewBank=\"9\" chainOn=\"2\"/>"));
        EXPECT_EQ (r.chainLength, 16);
        EXPECT_EQ (r.chain[15], 16);
        EXPECT_EQ (r.edit, 31);
        EXPECT_EQ (r.viewBank, 3);
        EXPECT_TRUE (r.chainOn);
    }
    {
        // Chain entries are pulled into 0..31, so 40 gives 31 and -3 gives 0. The double blank
        // adds no entry here, unlike in the step lists of a PATTERN. The word yes is not a number
        // and so reads as false.
        const auto r = readPatternsXml (*xml ("<PATTERNS chain=\"40  -3\" edit=\"-4\" viewBank=\"x\" chainOn=\"yes\"/>"));
        EXPECT_EQ (r.chainLength, 2);
        EXPECT_EQ (r.chain[0], 31);
        EXPECT_EQ (r.chain[1], 0);
        EXPECT_EQ (r.edit, 0);
        EXPECT_EQ (r.viewBank, 0);
        EXPECT_FALSE (r.chainOn);
    }
    {
        const auto r = readPatternsXml (*xml ("<PATTERNS edit=\"12\">"
                                              "<PATTERN index=\"5\" len=\"3\"/>"
                                              "<PATTERN index=\"5\" len=\"7\"/>"
                                              "<PATTERN index=\"32\" len=\"2\"/>"
                                              "<PATTERN index=\"-1\" len=\"2\"/>"
                                              "<PATTERN len=\"2\"/>"
                                              "<pattern index=\"6\" len=\"9\"/>"
                                              "<PATTERNX index=\"7\" len=\"9\"/>"
                                              "<Other index=\"8\" len=\"9\"/>"
                                              "</PATTERNS>"));
        EXPECT_EQ (r.patterns[5].len, 7); // the later child wins
        EXPECT_EQ (r.patterns[6].len, 9); // tag case does not matter
        EXPECT_EQ (r.patterns[7].len, 16);
        EXPECT_EQ (r.patterns[8].len, 16);
        EXPECT_EQ (r.patterns[0].len, 16); // no index: skipped
        // Index 32 is skipped and not pulled down to 31, as an edit or chain value would be;
        // otherwise this length would be 2.
        EXPECT_EQ (r.patterns[31].len, 16);
        EXPECT_EQ (r.edit, 12);
    }
}

TEST (PatternXml, BankText)
{
    SeqPattern eight[8];
    for (int k = 0; k < 8; ++k)
    {
        eight[k] = busyPattern();
        // The eight patterns differ in this note alone, which is enough to show a mix-up of slots.
        eight[k].steps[3].note = k;
    }
    const juce::String text = bankText (eight);
    EXPECT_TRUE (text.startsWith ("<VornSynthBank><PATTERN index=\"0\" len=\"11\""));
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_FALSE (text.contains ("<?xml"));

    const auto content = readBankText (text);
    EXPECT_TRUE (content.recognised);
    ASSERT_EQ (content.slots.size(), 8u);
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_EQ (content.slots[size_t (k)].first, k);
        EXPECT_EQ (content.slots[size_t (k)].second, eight[k]);
    }
}

TEST (PatternXml, CorruptBankAndPatternTexts)
{
    EXPECT_FALSE (readBankText ("").recognised);
    EXPECT_FALSE (readBankText ("not xml <<<").recognised);
    EXPECT_FALSE (readBankText ("<VornSynthPattern><PATTERN index=\"0\"/></VornSynthPattern>").recognised);

    const auto content = readBankText ("<vornsynthbank>"
                                       "<PATTERN index=\"2\" len=\"3\"/>"
                                       "<PATTERN len=\"4\"/>"
                                       "<PATTERN index=\"8\" len=\"5\"/>"
                                       "<PATTERN index=\"7x\" len=\"6\"/>"
                                       "<Pattern index=\"2\" len=\"7\"/>"
                                       "<Junk index=\"1\"/>"
                                       "</vornsynthbank>");
    EXPECT_TRUE (content.recognised);
    // The slots form a list in the order of the text, and the double index 2 stays in it twice.
    // Whoever applies the list in order lets the later one win.
    ASSERT_EQ (content.slots.size(), 3u);
    EXPECT_EQ (content.slots[0].first, 2);
    EXPECT_EQ (content.slots[0].second.len, 3);
    EXPECT_EQ (content.slots[1].first, 7); // leading digits count
    EXPECT_EQ (content.slots[1].second.len, 6);
    EXPECT_EQ (content.slots[2].first, 2);
    EXPECT_EQ (content.slots[2].second.len, 7);

    EXPECT_FALSE (readPatternText ("").has_value());
    EXPECT_FALSE (readPatternText ("<VornSynthBank><PATTERN index=\"0\"/></VornSynthBank>").has_value());
    EXPECT_FALSE (readPatternText ("<VornSynthPattern/>").has_value());
    // The first PATTERN child counts, in any letter case, and it needs no index. The element
    // before it is passed over and the second pattern ignored.
    const auto p = readPatternText ("<VORNSYNTHPATTERN><x/><pattern len=\"3\" note=\"4\"/><PATTERN len=\"5\"/></VORNSYNTHPATTERN>");
    ASSERT_TRUE (p.has_value());
    EXPECT_EQ (p->len, 3);
    EXPECT_EQ (p->steps[0].note, 4);
}
