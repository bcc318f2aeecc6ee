/*
 * Checks how a step pattern, or a bank of eight, travels as text over the clipboard. The fixture
 * swaps in a clipboard held in memory, so a test can read what a copy wrote or plant a text for a
 * paste. Copy takes the edit pattern or the bank shown, and paste writes to whichever of these is
 * current when it is called, so a test has to set them before each call. The parameterised test at
 * the end plants texts that must be refused without touching the bank.
 */
#include "editor/look/Clipboard.h"
#include "editor/sequencer/PatternClipboard.h"
#include "processor/PluginProcessor.h"
#include "sequencer/SeqText.h"
#include "support/ExchangeRig.h"
#include "support/ProcessorAccess.h"
#include "support/ProcessorInternals.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

using namespace vorntest;
using exchange::PatternClipboard;

namespace {

// Every test gets a clipboard of its own, never the desktop's.
class PatternClipboardTest : public ::testing::Test
{
protected:
    void SetUp() override { Clipboard::install (&board); }
    // The installed pointer leads to the member below, so it is taken out here, before the fixture
    // and its board are destroyed.
    void TearDown() override { Clipboard::install (nullptr); }

    MemoryClipboard board;
};

// Gives patterns that can be told apart by k. For k = 3 the first step has note 3, the length is 4
// and the first two steps carry mod 3 and -3. The modulos keep the note in 0..12 and the length in
// 1..16.
vorn::SeqPattern numbered (int k)
{
    auto p = vorn::seqPattern ("C D E F G A B C' C- D- E-! F~ G A", { k, -k });
    p.steps[0].note = k % 13;
    p.len = 1 + k % 16;
    return p;
}

} // namespace

TEST_F (PatternClipboardTest, CopyOnePatternAndPasteItElsewhere)
{
    VornSynthProcessor p;
    p.setPattern (10, numbered (3)); // B3
    setEdit (p, 10);
    EXPECT_EQ (PatternClipboard::copy (p), "Copied B3");

    // One line of XML without declaration.
    EXPECT_TRUE (board.text.startsWith ("<VornSynthPattern><PATTERN index=\"0\" "));
    EXPECT_FALSE (board.text.containsAnyOf ("\r\n"));
    EXPECT_FALSE (board.text.contains ("<?xml"));

    // Slot 24 is the first of bank D: 24 / 8 = 3 and 24 % 8 = 0. The text says index 0 although
    // its pattern came from slot 10, so the edit pattern alone decides where it lands.
    setEdit (p, 24); // D1
    EXPECT_EQ (PatternClipboard::paste (p), "Pasted into D1");
    EXPECT_EQ (p.patternBank().copy().patterns[24], numbered (3));
    // Being the edit pattern, it shows in the step parameters at once.
    EXPECT_EQ (vorntest::internals (p).patternFromParams(), numbered (3));
}

// The copied pattern is the one being edited, step edits included.
TEST_F (PatternClipboardTest, CopyTakesStepEditsNotYetInTheBank)
{
    VornSynthProcessor p;
    setEdit (p, 0);
    // Parameter names count steps from 1, so s2 is steps[1].
    edit (p, "s2_note", 9);
    PatternClipboard::copy (p);
    setEdit (p, 1);
    PatternClipboard::paste (p);
    EXPECT_EQ (p.patternBank().copy().patterns[1].steps[1].note, 9);
}

// A bank pastes into the bank shown now, whichever bank it came from.
TEST_F (PatternClipboardTest, BankGoesIntoTheBankShown)
{
    VornSynthProcessor p;
    for (int k = 0; k < 8; ++k)
        p.setPattern (k, numbered (k + 1));
    setShownBank (p, 0);
    EXPECT_EQ (PatternClipboard::copyBank (p), "Copied bank A");
    EXPECT_FALSE (board.text.containsAnyOf ("\r\n"));
    EXPECT_EQ (board.text, p.bankToText (0));

    setShownBank (p, 2);
    EXPECT_EQ (PatternClipboard::pasteBank (p), "Pasted into bank C");
    const auto bank = p.patternBank().copy();
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_EQ (bank.patterns[16 + k], numbered (k + 1)) << k;
        EXPECT_EQ (bank.patterns[8 + k], vorn::SeqPattern()) << k; // bank B untouched
    }
}

// Only the slots a bank text holds change; index is read as a number.
TEST_F (PatternClipboardTest, PartialBankTextChangesOnlyItsSlots)
{
    VornSynthProcessor p;
    setShownBank (p, 1);
    // Indexes count within the bank shown, which starts at slot 8: index 2 lands in slot 10, and
    // 5x reads as 5 and lands in slot 13. A child with no index, with 8 or -1, or with another tag
    // is passed over.
    board.text = "<vornsynthbank><PATTERN index=\"2\" note=\"5\"/><pattern index=\"5x\" note=\"7\"/>"
                 "<PATTERN note=\"9\"/><PATTERN index=\"8\" note=\"9\"/><PATTERN index=\"-1\" note=\"9\"/><OTHER index=\"3\"/></vornsynthbank>";
    EXPECT_EQ (PatternClipboard::pasteBank (p), "Pasted into bank B");

    const auto bank = p.patternBank().copy();
    for (int i = 0; i < 32; ++i)
    {
        if (i == 10)
            EXPECT_EQ (bank.patterns[i].steps[0].note, 5);
        else if (i == 13)
            EXPECT_EQ (bank.patterns[i].steps[0].note, 7);
        else
            EXPECT_EQ (bank.patterns[i], vorn::SeqPattern()) << i;
    }

    // A bank text with no usable child still reports the paste.
    board.text = "<VornSynthBank/>";
    EXPECT_EQ (PatternClipboard::pasteBank (p), "Pasted into bank B");
}

namespace {

// A false flag just leaves that paste out of the test; it does not say that the text would be
// accepted there.
struct WrongText
{
    const char* name;
    const char* text;
    bool forPattern; // paste (pattern) refuses it
    bool forBank;    // paste bank refuses it
};

class PatternClipboardRefuses : public PatternClipboardTest,
                                public ::testing::WithParamInterface<WrongText>
{
};

} // namespace

TEST_P (PatternClipboardRefuses, ChangesNothing)
{
    VornSynthProcessor p;
    // Slot 0 gets a pattern unlike the default, so that a paste which cleared or replaced it would
    // show in the comparison.
    p.setPattern (0, numbered (4));
    setEdit (p, 0);
    setShownBank (p, 0);
    const auto before = p.patternBank().copy();
    board.text = GetParam().text;

    if (GetParam().forPattern)
        EXPECT_EQ (PatternClipboard::paste (p), "Copy a pattern first");
    if (GetParam().forBank)
        EXPECT_EQ (PatternClipboard::pasteBank (p), "Copy a bank first");
    const auto after = p.patternBank().copy();
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (after.patterns[i], before.patterns[i]) << i;
}

// The Doctype text ends in the same empty bank element that pastes without complaint in the test
// above, so it is the DOCTYPE in front that gets it refused.
INSTANTIATE_TEST_SUITE_P (
    Texts, PatternClipboardRefuses,
    ::testing::Values (WrongText { "Empty", "", true, true },
                       WrongText { "NotXml", "C D E F", true, true },
                       WrongText { "Truncated", "<VornSynthPattern><PATTERN index=\"0\" note=\"1 2", true, true },
                       WrongText { "BankTextIntoPattern", "<VornSynthBank><PATTERN index=\"0\"/></VornSynthBank>", true, false },
                       WrongText { "PatternTextIntoBank", "<VornSynthPattern><PATTERN index=\"0\"/></VornSynthPattern>", false, true },
                       WrongText { "PatternRootWithoutPattern", "<VornSynthPattern><STEP/></VornSynthPattern>", true, false },
                       WrongText { "CardText", "<VornSynthCard kind=\"osc\"/>", true, true },
                       WrongText { "Doctype", "<!DOCTYPE x [<!ENTITY a \"b\">]><VornSynthBank/>", true, true }),
    [] (const auto& c) { return vorntest::caseName (c.param.name); });
