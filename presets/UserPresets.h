#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include "presets/PresetList.h"
#include "state/HostParameters.h"
#include "state/PresetPayload.h"
#include "state/PresetRecord.h"

#include <map>
#include <optional>

// User preset files: what the save panel writes and the preset list loads.
//
//   <VornSynthPreset name category version="2" author [description] [patterns="1"]>
//     <STATE> one PARAM (id, value) per host parameter </STATE>
//     [<VornSynthBank> the eight patterns of the bank being viewed </VornSynthBank>]
//   </VornSynthPreset>
//
// Nothing in a file is trusted: tags are matched ignoring case, a value that
// is no finite number is ignored, every other one is migrated from the file's
// version and clamped and snapped as its parameter holds it.

namespace vornpresets {

// A parsed user preset file as a preset: "Init" with what the file holds; its
// name and category from the file, else from `entry`. Nothing when the root
// is no user preset (another tag, no STATE).
std::optional<vornstate::PresetPayload> readUserPreset (const juce::XmlElement& root, const PresetInfo& entry,
                                                        const vornstate::HostParameters& parameters);

// A list entry as a preset: a factory row, or its user file read and parsed;
// nothing when the file cannot be read as a preset.
std::optional<vornstate::PresetPayload> presetFor (const PresetInfo& entry, const vornstate::HostParameters& parameters);

// What the live values of the loaded preset `identity` are compared with: a
// factory row's values, else those of the user preset file its name and
// category name as loading the file leaves them (the parameters a load keeps
// left out). Empty when there is neither.
std::map<juce::String, float> presetReference (const vornstate::PresetIdentity& identity,
                                               const vornstate::HostParameters& parameters);
std::map<juce::String, float> userPresetReference (const juce::File& file, const vornstate::HostParameters& parameters);

// What the save panel writes besides the sound.
struct UserPresetText
{
    juce::String name, category, description, author;
};

// Writes the user preset file for `text` (name and category trimmed, an empty
// category is "Other"; an empty author is the maker's) with `state`'s
// parameters and, when `bankText` is not empty, that bank. Fails with the
// message the save panel shows.
juce::Result writeUserPreset (const UserPresetText& text, const juce::ValueTree& state, const juce::String& bankText);

} // namespace vornpresets
