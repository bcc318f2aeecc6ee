#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keys act only on a control that shows it has the keyboard focus. The look
// draws the focus of combo boxes and text fields, never of a button, so no
// button takes the focus: a click on one does its work and hands the focus to
// the page around it, and Return cannot click it again unseen. A page (and the
// main panel) takes the focus of a click on its empty space, and takes it back
// when a focused value box closes or a focused overlay hides, instead of the
// framework passing it on to the first control it finds; a page shows nothing
// for it and acts on no key, so the key goes on to the host.
namespace keyfocus {

// Every button in `root`'s tree, `root` included, stops taking the focus.
void keepButtonsOffTheKeyboard (juce::Component& root);

} // namespace keyfocus
