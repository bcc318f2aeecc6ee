/*
 * Draws the pill and turns a mouse drag on it into a drag of a file out of the window. Once the
 * pointer has moved far enough, mouseDrag gets a file from makeFile and hands its path to
 * startExternalDrag. The `dragging` flag is set in between, so the further mouse moves of the same
 * gesture return early and don't write the file again.
 */
#include "DragHandle.h"

#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"

DragHandle::DragHandle() : startExternalDrag (platformDrag())
{
    // Repaints are asked for by hand on enter, exit and the start and end of a drag, the moments
    // when bodyColour() can change.
    setRepaintsOnMouseActivity (false);
}

DragHandle::ExternalDrag DragHandle::platformDrag()
{
    return [] (const juce::String& path, juce::Component& source, std::function<void()> ended) {
        return juce::DragAndDropContainer::performExternalDragDropOfFiles (juce::StringArray (path), false, &source,
                                                                           std::move (ended));
    };
}

juce::Colour DragHandle::bodyColour() const
{
    const auto base = col::pillFill;
    if (! (isMouseOver() || dragging))
        return base;
    // Shrinks the distance to white by 1.08, so a channel can't overflow: 100 gives 111 and 255
    // stays 255.
    const auto lift = [] (juce::uint8 v) { return (juce::uint8) (255.0 - (255.0 - v) / 1.08); };
    return juce::Colour (lift (base.getRed()), lift (base.getGreen()), lift (base.getBlue()), base.getAlpha());
}

void DragHandle::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // Inset by one pixel so the outline, which reaches 0.8 pixels beyond the body, isn't clipped.
    const juce::Rectangle<float> body (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f));
    const float corner = (h - 2.0f) / 2.0f;

    g.setColour (bodyColour());
    g.fillRoundedRectangle (body, corner);
    g.setColour (col::coral);
    g.drawRoundedRectangle (body, corner, 1.6f);

    // The grip: two columns of three dots.
    for (float x : { 13.0f, 18.0f })
        for (float y : { h / 2.0f - 6.5f, h / 2.0f - 1.5f, h / 2.0f + 3.5f })
            g.fillEllipse (x, y, 3.0f, 3.0f);

    g.setColour (col::text);
    g.setFont (sans (12.0f, true));
    g.drawText ("DRAG MIDI", juce::Rectangle<float> (23.0f, 1.0f, juce::jmax (0.0f, w - 24.0f), h - 2.0f),
                juce::Justification::centred, false);
}

void DragHandle::mouseEnter (const juce::MouseEvent&) { repaint(); }
void DragHandle::mouseExit (const juce::MouseEvent&) { repaint(); }

void DragHandle::mouseDown (const juce::MouseEvent&) { dragging = false; }
void DragHandle::mouseUp (const juce::MouseEvent&) { dragging = false; }

void DragHandle::mouseDrag (const juce::MouseEvent& e)
{
    // Under four pixels of movement counts as a click and writes no file.
    if (dragging || e.getDistanceFromDragStart() < 4 || ! makeFile)
        return;

    const auto file = makeFile();
    if (! file.existsAsFile() || ! startExternalDrag)
        return;

    dragging = true;
    repaint();
    // The end of the drag may be reported after this component is deleted; the SafePointer is null
    // by then and the callback does nothing.
    juce::Component::SafePointer<DragHandle> self (this);
    startExternalDrag (file.getFullPathName(), *this, [self] {
        if (self != nullptr)
        {
            self->dragging = false;
            self->repaint();
        }
    });
}
