// The pattern clipboard through the X clipboard of a real display.

#include "GuiHarness.h"

#include "editor/sequencer/PatternClipboard.h"
#include "sequencer/SeqText.h"

using namespace vorngui;

namespace {
class DesktopPatternClipboard : public GuiTest
{
};
} // namespace

TEST_F (DesktopPatternClipboard, CopyAndPasteThroughTheSystemClipboard)
{
    VORN_NEEDS_DISPLAY();
    Clipboard::install (nullptr);

    processor.setPattern (0, vorn::seqPattern ("C D# G~ A#! = _ C+", { 40, -40 }));
    EXPECT_EQ (exchange::PatternClipboard::copy (processor), "Copied A1");
    EXPECT_TRUE (juce::SystemClipboard::getTextFromClipboard().startsWith ("<VornSynthPattern><PATTERN index=\"0\""));

    // Patterns count from 0, so cueing 5 makes A6 the paste target once updatePatterns() has run;
    // A1 stays as it was for the comparison.
    processor.patternBank().cuePattern (5);
    processor.updatePatterns();
    EXPECT_EQ (exchange::PatternClipboard::paste (processor), "Pasted into A6");
    EXPECT_EQ (processor.patternBank().copy().patterns[5], processor.patternBank().copy().patterns[0]);

    // Text another program put there.
    juce::SystemClipboard::copyTextToClipboard ("just words");
    EXPECT_EQ (exchange::PatternClipboard::paste (processor), "Copy a pattern first");
    // The bank replaces the plain words on the clipboard, which gives pasteBank something it can
    // read.
    EXPECT_EQ (exchange::PatternClipboard::copyBank (processor), "Copied bank A");
    EXPECT_EQ (exchange::PatternClipboard::pasteBank (processor), "Pasted into bank A");
    Clipboard::install (&clipboard);
}
