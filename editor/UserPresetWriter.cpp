// The save panel's preset: the current sound (and the bank viewed, when asked)
// written as a user preset file by the preset library.

#include "Content.h"

#include "presets/PresetList.h"
#include "presets/UserPresets.h"

juce::Result Content::writeUserPreset (const juce::String& typedName, const juce::String& typedCategory,
                                       bool includePatterns, const juce::String& description,
                                       const juce::String& author)
{
    const vornpresets::UserPresetText text { typedName, typedCategory, description, author };
    const auto bankText = includePatterns ? processor.bankToText (processor.patternBank().viewBank()) : juce::String();
    const auto result = vornpresets::writeUserPreset (text, processor.fullState(), bankText);
    if (result.failed())
        return result;

    processor.presetSaved (typedName.trim(), vornpresets::categoryOrOther (typedCategory));
    refreshPresets();
    return juce::Result::ok();
}
