#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

// The host parameters as the host sees them: one per registry entry, in a
// tree of 14 groups.

namespace vornlayout {

// Every registry entry as a host parameter, grouped; the defaults are the
// start-up patch's values.
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// The group and sub-group ("Oscillators", "Osc 3") a parameter id belongs to;
// the sub-group is empty for parameters directly in their group.
std::pair<juce::String, juce::String> parameterFolder (const juce::String& id);

} // namespace vornlayout
