#pragma once

// Small reads and writes of a processor's host parameters for the tests.

#include "presets/PresetList.h"
#include "presets/Programs.h"
#include "presets/UserPresets.h"
#include "processor/PluginProcessor.h"

#include <juce_core/juce_core.h>

namespace vorntest {

inline float raw (const VornSynthProcessor& proc, const juce::String& id)
{
    return proc.hostParameters().values()[proc.hostParameters().indexOf (id)]->load();
}

// As a user or the host would: through the parameter, notifying everybody.
inline void edit (VornSynthProcessor& proc, const juce::String& id, float plain)
{
    auto& param = *proc.hostParameters().list()[proc.hostParameters().indexOf (id)];
    param.setValueNotifyingHost (param.convertTo0to1 (plain));
}

// Loads factory row `row` as the editor does (the preset box, the browser, Init).
inline void loadProgram (VornSynthProcessor& proc, int row)
{
    if (const auto preset = vornpresets::programPreset (row, proc.hostParameters(), true))
        proc.applyPreset (*preset);
}

// Loads a preset list entry as the browser does; an entry that cannot be
// read changes nothing.
inline void loadPreset (VornSynthProcessor& proc, const vornpresets::PresetInfo& entry)
{
    if (const auto preset = vornpresets::presetFor (entry, proc.hostParameters()))
        proc.applyPreset (*preset);
}

// The count of "... N parameters changed" in a log entry, or -1.
inline int changedCount (const juce::String& entry)
{
    const auto tail = entry.upToLastOccurrenceOf (" parameters changed", false, false);
    if (tail.length() == entry.length())
        return -1;
    return tail.fromLastOccurrenceOf (" ", false, false).getIntValue();
}

// The entry with its "<n.n> ms" masked.
inline juce::String maskMs (const juce::String& entry)
{
    const int ms = entry.indexOf (" ms, ");
    if (ms < 0)
        return entry;
    const int start = entry.substring (0, ms).lastIndexOf (" ") + 1;
    return entry.substring (0, start) + "<t>" + entry.substring (ms);
}

} // namespace vorntest
