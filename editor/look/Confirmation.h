#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A dialog over an owner component, in the owner's look: a dialog is a window
// of its own and would otherwise draw in the default look. The owner keeps the
// OwnedDialog; when it goes, an open dialog is closed unanswered. Whenever the
// dialog closes it lets go of the look, which goes with the editor and may go
// before the dialog does.
//
// A dialog with a text field takes typing into the field: a dialog puts its
// buttons first in its focus order and so gives the focus to a button, where
// what is typed goes nowhere and Return presses the button. Its fields come
// first instead, both when it opens and when its window gets the focus back.
class OwnedDialog
{
public:
    OwnedDialog() = default;
    ~OwnedDialog() { close(); }

    // Opens a dialog over `owner`; a dialog still open is closed first. `fill`
    // adds its fields and buttons. `closed` gets the result of the button that
    // closed it, or 0 when it closed unanswered or the owner or the dialog went
    // first, and the dialog, which is still there for any result but 0.
    void open (juce::Component& owner, const juce::String& title, const juce::String& message,
               juce::MessageBoxIconType icon, const std::function<void (juce::AlertWindow&)>& fill,
               std::function<void (int result, juce::AlertWindow* dialog)> closed);

    // Closes an open dialog unanswered.
    void close();

private:
    juce::Component::SafePointer<juce::AlertWindow> window;

    JUCE_DECLARE_NON_COPYABLE (OwnedDialog)
};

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

    // Asks over `owner`, whose look the dialog takes; `answer` gets true only
    // for a click on `action` while the owner still exists. A question still
    // open is closed first.
    void ask (juce::Component& owner, const juce::String& title, const juce::String& message,
              const juce::String& action, std::function<void (bool confirmed)> answer);

    // Closes an open question unanswered.
    void close() { question.close(); }

private:
    OwnedDialog question;

    JUCE_DECLARE_NON_COPYABLE (Confirmation)
};
