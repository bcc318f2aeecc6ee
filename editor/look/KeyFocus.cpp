/*
 * Walks the component tree once, depth first, so buttons added after the call are not covered.
 */
#include "KeyFocus.h"

namespace keyfocus {

void keepButtonsOffTheKeyboard (juce::Component& root)
{
    if (auto* button = dynamic_cast<juce::Button*> (&root))
        button->setWantsKeyboardFocus (false);
    for (auto* child : root.getChildren())
        keepButtonsOffTheKeyboard (*child);
}

} // namespace keyfocus
