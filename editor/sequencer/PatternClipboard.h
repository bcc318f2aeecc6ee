#pragma once

// "Copy", "Paste", "Copy Bank" and "Paste Bank": one pattern, or the eight
// patterns of the bank shown, through the clipboard as one line of XML. The
// clipboard is the editor's (Clipboard::current()): the system's, or the one
// a test installs. Each action returns the status text the page shows.

#include <juce_core/juce_core.h>

class EditorLink;

namespace exchange {

struct PatternClipboard
{
    // The edit pattern (its step edits included) as a "VornSynthPattern" text.
    static juce::String copy (EditorLink& proc);
    // A pattern text over the edit pattern; anything else changes nothing.
    static juce::String paste (EditorLink& proc);
    // The bank shown as a "VornSynthBank" text.
    static juce::String copyBank (EditorLink& proc);
    // A bank text's patterns (slots 0..7) over the bank shown now, whichever
    // bank they were copied from; anything else changes nothing.
    static juce::String pasteBank (EditorLink& proc);
};

} // namespace exchange
