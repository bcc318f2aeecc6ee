#pragma once

// The "DRAG MIDI" pill: dragging it out of the editor writes the MIDI file
// (through makeFile, which the page sets) and drags that file onto a track
// of the host. One gesture writes the file once.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class DragHandle : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    // Starts the platform's drag of one file (not movable) from `source`;
    // `ended` runs when the drag is over. False when no drag could start.
    // The platform's drag needs a window on a display: tests put their own here.
    using ExternalDrag = std::function<bool (const juce::String& path, juce::Component& source, std::function<void()> ended)>;

    DragHandle();

    // Writes the file and reports the status; returns it (a missing file: no drag).
    std::function<juce::File()> makeFile;
    // An external drag is in progress.
    bool dragging = false;
    ExternalDrag startExternalDrag;

    static ExternalDrag platformDrag();

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent& e) override;

    // The pill's fill: brightened while the mouse is over it or drags it.
    juce::Colour bodyColour() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragHandle)
};
