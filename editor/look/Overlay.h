#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A panel that opens over the whole editor (the preset browser, the save
// panel): the editor dimmed behind it, the panel as a card with a bordered
// edge and a short accent bar at its top left.
void paintOverlayPanel (juce::Graphics& g, juce::Rectangle<int> panel, juce::Colour accent);

// Keeps the keyboard focus inside an overlay panel for as long as it shows.
//
// The panel gives one of its own components the focus when it opens, yet the
// window system may hand it to something else afterwards without the panel
// hearing of it. On X11 a click inside a menu makes the menu's window the
// focused one; when the menu closes, the focus falls back to the screen (no
// window manager passes it on) and the editor's window, having lost it,
// remembers the control that had it (the view-size box, a card menu button).
// The click that opens the panel focuses the window again, but the framework
// learns of that only after the click has opened the panel and focused its
// field, and then gives the remembered control the focus back, silently:
// typing went to a control hidden behind the panel and Return did nothing.
//
// So whenever the focus lands elsewhere in the panel's window while the panel
// shows, it goes back to the component inside the panel that had it last, at
// first `first`. Focus in another window (a menu, a dialog) is left alone.
class OverlayFocus : private juce::FocusChangeListener
{
public:
    OverlayFocus (juce::Component& overlay, juce::Component& first);
    ~OverlayFocus() override;

    // Gives `first` the keyboard focus, as the panel has just opened; false
    // while the panel is not on screen.
    bool take();

private:
    void globalFocusChanged (juce::Component* focused) override;

    juce::Component& overlay;
    juce::Component& first;
    juce::Component::SafePointer<juce::Component> lastInside;

    JUCE_DECLARE_NON_COPYABLE (OverlayFocus)
};
