#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Typing into the editor's text fields (the browser's search, the save
// panel's fields, a value box being edited) while the editor is a child
// window inside a host's window, as the LV2 and VST3 editors are on Linux.
//
// There a click into a field lost the keyboard in two ways:
// - A Qt host that puts the editor's window into a window container (MusE)
//   writes a user time on it when it activates it. The framework hands that
//   time to the X server with its focus request, and the server ignores a
//   request older than the last focus change: after the window manager
//   focused the host's window for the click, the editor's window never got
//   the keyboard.
// - A click-to-focus window manager gives the host's window the keyboard on
//   every click inside it, before the click reaches the editor; the editor's
//   window takes it back, and when the framework hears of that, it returns
//   the focus to the component that had it before the window lost it (the
//   browser, say), not to the field just clicked (Ardour, Qtractor, MusE).
//
// So, after each click in the editor: a stale user time on the editor's
// window is removed and the window asks for the keyboard again with the
// current time, the click's own focus request is made again when it came to
// nothing, and a field that the click gave the keyboard keeps it when the
// window gets the keyboard back. It keeps it until Return, Escape or a click
// elsewhere, as in the standalone app: the field itself decides what those
// keys do.
class HostKeyboard : private juce::MouseListener,
                     private juce::FocusChangeListener,
                     private juce::KeyListener
{
public:
    // Watches the clicks and the focus of `editor` and everything inside it.
    explicit HostKeyboard (juce::Component& editor);
    ~HostKeyboard() override;

    // The field a click gave the keyboard, while a window-system focus change
    // may still take it away; null otherwise. For tests.
    juce::TextEditor* guardedField() const noexcept { return field.getComponent(); }

private:
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void globalFocusChanged (juce::Component* focused) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    bool inEditor (const juce::Component*) const;
    // The click's focus request, made again when the window had no keyboard.
    void takeKeyboardFor (juce::Component& clicked);
    // Guards the field that now has the keyboard, if the focus is on one.
    void guardFocusedField();
    void stopGuarding();

    juce::Component& editor;
    juce::Component::SafePointer<juce::TextEditor> field;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostKeyboard)
};
