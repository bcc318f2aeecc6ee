#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A question whose yes replaces or loses something, asked in a dialog in the
// editor's look. The action's button is drawn as a warning and takes no
// keyboard focus: a dialog gives the focus to its first button that takes
// it, and a focused button fires on Return, so Return and Escape cancel and
// only a click confirms. The owner keeps the Confirmation; when it goes, the
// question is closed unanswered, which counts as Cancel.
class Confirmation
{
public:
    Confirmation() = default;
    ~Confirmation() { close(); }

    // Asks over `owner`, whose look the dialog takes; `answer` gets true only
    // for a click on `action` while the owner still exists. A question still
    // open is closed first.
    void ask (juce::Component& owner, const juce::String& title, const juce::String& message,
              const juce::String& action, std::function<void (bool confirmed)> answer);

    // Closes an open question unanswered.
    void close();

private:
    juce::Component::SafePointer<juce::AlertWindow> window;

    JUCE_DECLARE_NON_COPYABLE (Confirmation)
};
