#pragma once

// "Save Bank" and "Load Bank": all four banks, the chain and the view state in
// one ".vornpattern" file. Each action is split in two: choose() opens the
// native file chooser and, once a file is picked, runs the second half, which
// tests call directly with a file of their own.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class EditorLink;

namespace exchange {

// Receives the status text an action reports (the page shows it for 90 ticks).
using ShowStatus = std::function<void (const juce::String& status)>;

// Asks the user whether `target` may be replaced by a save to `chosen`, whose
// extension was made ".vornpattern"; `answer` gets true for "Replace" and
// false for "Cancel" (also when the question goes unanswered). The page asks
// with a dialog of its own; tests answer themselves.
using AskReplace = std::function<void (const juce::File& chosen, const juce::File& target,
                                       std::function<void (bool replace)> answer)>;

struct SaveBank
{
    // Opens "Save Bank" in the pattern folder (created first). The chooser is
    // kept in `chooser`, replacing (and so closing) one still open. Cancelling
    // does nothing; a chosen file goes to onChosen.
    static void choose (EditorLink& proc, std::unique_ptr<juce::FileChooser>& chooser, AskReplace ask,
                        ShowStatus done);

    // The chooser's answer: saves to target (chosen) with toFile and gives the
    // status to `done`. The chooser warned only about the file as chosen: when
    // the target is another file and exists, `ask` decides first, and Cancel
    // writes nothing and reports nothing.
    static void onChosen (EditorLink& proc, const juce::File& chosen, const AskReplace& ask, ShowStatus done);

    // Writes the bank to `chosen` with its extension made ".vornpattern",
    // through a temporary file that then replaces it. Edits of the steps not
    // yet written back into the bank are written back first. Returns the status.
    static juce::String toFile (EditorLink& proc, const juce::File& chosen);

    // The file toFile writes for a chosen one.
    static juce::File target (const juce::File& chosen);

    // Whether saving to `chosen` replaces a file the chooser did not warn about.
    static bool replacesAnotherFile (const juce::File& chosen);
};

struct LoadBank
{
    // Opens "Load Bank" in the pattern folder. Cancelling does nothing; a
    // chosen file goes to fromFile and its status to `done`, after which the
    // page refreshes everything (the bank may have changed).
    static void choose (EditorLink& proc, std::unique_ptr<juce::FileChooser>& chooser, ShowStatus done);

    // Replaces all 32 patterns, the chain, chain mode, the bank shown and the
    // edit pattern from a pattern bank file. A file that is not one (not XML,
    // another root, no "PATTERNS") changes nothing. Returns the status.
    static juce::String fromFile (EditorLink& proc, const juce::File& file);
};

} // namespace exchange
