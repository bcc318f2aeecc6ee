#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A popup click is a click with the right button or with ctrl held. The
// framework's own test on this platform knows only the right button, so every
// popup menu of the editor asks here instead.
inline bool isPopupClick (const juce::ModifierKeys& mods)
{
    return mods.isRightButtonDown() || mods.isCtrlDown();
}
