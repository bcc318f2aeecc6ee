#pragma once

#include <juce_core/juce_core.h>

#include "state/HostParameters.h"
#include "state/PresetPayload.h"

#include <map>
#include <optional>

// The factory table's rows as the host's programs and as presets.

namespace vornpresets {

// Row `index`'s name, or empty outside the table.
juce::String programName (int index);

// Row `index` as a preset: its sound and, for a pattern preset, its
// patterns with their rate and swing; nothing outside the table. A host's
// program change (`fromUi` false) to a plain sound leaves no undo step; one
// that brings patterns replaces the user's bank, so it does.
std::optional<vornstate::PresetPayload> programPreset (int index, const vornstate::HostParameters& parameters,
                                                       bool fromUi);

// Row `row`'s values by parameter id, or nothing when `name` is not exactly
// that row's name (then the preset is a user preset of that name).
std::map<juce::String, float> programReference (int row, const juce::String& name);

// The preset a restored state names: its program clamped into the table, a
// missing name or category taken from that row, and the names older
// versions gave factory presets made the row's own.
struct RestoredIdentity
{
    int program = 0;
    juce::String name, category;
};
RestoredIdentity restoredIdentity (int program, const std::optional<juce::String>& name,
                                   const std::optional<juce::String>& category);

} // namespace vornpresets
