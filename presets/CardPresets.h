#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// Card presets: one card's settings saved under a name, per card kind, as
// "<Music>/Plumora/VornSynth/CardPresets/<kind folder>/<name>.vorncard".

namespace vornpresets {

// A card kind's folder name ("osc" -> "Oscillator"); empty: the kind has no
// card presets.
juce::String cardPresetFolderName (const juce::String& kind);
// The kind's folder under the user's Music folder (not created here).
juce::File cardPresetFolder (const juce::String& kind);
// The file a typed preset name saves to (the user presets' rule); the empty
// file when the name has nothing usable.
juce::File cardPresetFile (const juce::String& kind, const juce::String& name);
// The file's root when it is a card preset of `kind`, else nullptr.
std::unique_ptr<juce::XmlElement> readCardPreset (const juce::File& file, const juce::String& kind);
// The kind's presets, newest first (then by name).
std::vector<juce::File> cardPresets (const juce::String& kind);

} // namespace vornpresets
