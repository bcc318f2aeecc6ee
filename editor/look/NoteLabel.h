#pragma once

#include <juce_core/juce_core.h>

// The name of a MIDI note as the editor prints it: the key name and the
// octave, note / 12 - 2, so 60 reads "C3" and 33 "A0". Shared by the main
// panel's footer, the pump graph and the tuning readout.
juce::String noteLabel (int midiNote);
