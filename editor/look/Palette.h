#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's named colours. Every colour of the editor comes from here,
// apart from the knob's own shades and shadows, which the look gives where it
// draws them. All are opaque: a translucent shade is derived where it is used.
// They are constants at namespace scope, valid before any editor exists.

namespace col {

inline const juce::Colour body { 0xff111216 };   // background, graph and value box fills
inline const juce::Colour header { 0xff191c22 }; // header and the pages' header bands
inline const juce::Colour card { 0xff1e2127 };   // cards, panels, tooltips, menus
inline const juce::Colour divider { 0xff2c2f38 };
inline const juce::Colour grid { 0xff2a2d35 };
inline const juce::Colour pillFill { 0xff32353d };   // pill-shaped buttons
inline const juce::Colour outline { 0xff90979a };    // buttons, toggle boxes, value boxes, zero ticks
inline const juce::Colour menuEdge { 0xff49414a };   // combo box outline
inline const juce::Colour menuAccent { 0xff8f6363 }; // accented combo boxes, tooltips, panel borders
inline const juce::Colour coral { 0xffcd8986 };      // the main accent
inline const juce::Colour lavender { 0xffb0a0d8 };   // the second accent of graphs
inline const juce::Colour gold { 0xffd3b77e };       // sequencer and acid accent
inline const juce::Colour acidCard { 0xff222120 };   // fill of cards in the acid look
inline const juce::Colour teal { 0xff8fc6cd };       // modulation from voice sources, curves
inline const juce::Colour text { 0xfff1e9e6 };
inline const juce::Colour caption { 0xff92939d };
inline const juce::Colour desc { 0xff9a9ca6 };  // descriptions, notes, help bodies
inline const juce::Colour track { 0xff3a3d46 }; // unfilled track of rotary knobs
inline const juce::Colour meter { 0xff31343d }; // meter troughs, linear slider tracks
inline const juce::Colour green { 0xff5ab377 }; // positive status
inline const juce::Colour warn { 0xffd4574a };  // warning buttons

} // namespace col
