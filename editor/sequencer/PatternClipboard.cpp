/*
 * Carries patterns between the processor and the clipboard as text. Pasting parses the text first
 * and calls setPattern only when it was recognised, so foreign text leaves the patterns as they
 * were. The edit index and the shown bank come from ExchangeAccess, which clamps them into range.
 */
#include "PatternClipboard.h"

#include "ExchangeAccess.h"
#include "editor/look/Clipboard.h"
#include "files/PatternXml.h"
#include "sequencer/SeqText.h"

namespace exchange {

namespace {

juce::String nameOf (int index)
{
    return juce::String (vorn::seqPatternName (index));
}

juce::String bankLetter (int bank)
{
    // Banks count from 0, so bank 2 is "C".
    return juce::String::charToString ((juce::juce_wchar) ('A' + bank));
}

} // namespace

juce::String PatternClipboard::copy (EditorLink& proc)
{
    const int e = editIndex (proc);
    Clipboard::current().setText (patternText (proc.getPattern (e)));
    return "Copied " + nameOf (e);
}

juce::String PatternClipboard::paste (EditorLink& proc)
{
    // The target is fixed before the clipboard is read.
    const int e = editIndex (proc);
    const auto pattern = readPatternText (Clipboard::current().getText());
    if (! pattern)
        return "Copy a pattern first";
    proc.setPattern (e, *pattern);
    return "Pasted into " + nameOf (e);
}

juce::String PatternClipboard::copyBank (EditorLink& proc)
{
    const int b = shownBank (proc);
    Clipboard::current().setText (proc.bankToText (b));
    return "Copied bank " + bankLetter (b);
}

juce::String PatternClipboard::pasteBank (EditorLink& proc)
{
    const int b = shownBank (proc);
    const auto content = readBankText (Clipboard::current().getText());
    if (! content.recognised)
        return "Copy a bank first";
    // Writes just the slots the text supplied; the others keep their patterns. Eight patterns make
    // a bank, so slot 3 of bank 2 is pattern 19.
    for (const auto& [slot, pattern] : content.slots)
        proc.setPattern (b * 8 + slot, pattern);
    return "Pasted into bank " + bankLetter (b);
}

} // namespace exchange
