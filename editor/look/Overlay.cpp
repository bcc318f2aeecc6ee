/*
 * Paints the backdrop and card of an overlay panel and returns stray keyboard focus to it.
 * OverlayFocus listens to the desktop's focus changes from construction to destruction, so the two
 * components it refers to must stay alive that long.
 */
#include "Overlay.h"

#include "Palette.h"

void paintOverlayPanel (juce::Graphics& g, juce::Rectangle<int> panel, juce::Colour accent)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x99));

    const auto card = panel.toFloat();
    g.setColour (col::card);
    g.fillRoundedRectangle (card, 12.0f);
    g.setColour (col::menuAccent);
    g.drawRoundedRectangle (card.getX() + 0.5f, card.getY() + 0.5f, juce::jmax (0.0f, card.getWidth() - 1.0f),
                            juce::jmax (0.0f, card.getHeight() - 1.0f), 12.0f, 1.0f);
    g.setColour (accent);
    g.fillRoundedRectangle (card.getX() + 20.0f, card.getY() + 14.0f, 26.0f, 3.0f, 1.5f);
}

OverlayFocus::OverlayFocus (juce::Component& o, juce::Component& f) : overlay (o), first (f)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

OverlayFocus::~OverlayFocus()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

bool OverlayFocus::take()
{
    // Set even when the grab below cannot happen yet, so a later stray focus returns to `first`
    // and not to the control used last time.
    lastInside = &first;
    if (! first.isShowing())
        return false;
    first.grabKeyboardFocus();
    return true;
}

void OverlayFocus::globalFocusChanged (juce::Component* focused)
{
    if (focused == nullptr || ! overlay.isShowing())
        return; // no window of ours has the focus, or the panel is closed

    if (focused == &overlay || overlay.isParentOf (focused))
    {
        lastInside = focused;
        return;
    }
    if (focused->getTopLevelComponent() != overlay.getTopLevelComponent())
        return; // another window's

    // The safe pointer is null once its component is deleted; then, or when that component is
    // hidden, `first` takes over.
    auto* target = lastInside != nullptr && lastInside->isShowing() ? lastInside.getComponent() : &first;
    if (target->isShowing())
        target->grabKeyboardFocus();
}
