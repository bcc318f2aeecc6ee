#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "params/Params.h"

#include <atomic>
#include <map>
#include <optional>
#include <vector>

namespace vornstate {

// The host parameters in host order, the raw value cell of each (what the
// audio thread, the state and the editor read) and their places by id. Built
// once from the parameter state and unchanged after, so any thread may read
// the table; the cells are atomics.
class HostParameters
{
public:
    explicit HostParameters (juce::AudioProcessorValueTreeState& state);

    size_t size() const noexcept { return params.size(); }
    const std::vector<juce::RangedAudioParameter*>& list() const noexcept { return params; }
    const std::vector<std::atomic<float>*>& values() const noexcept { return cells; }

    // A parameter's place; std::out_of_range for an id it does not know.
    size_t indexOf (const juce::String& id) const { return index.at (id); }
    std::optional<size_t> find (const juce::String& id) const;
    // The live value of a parameter it knows.
    float live (const juce::String& id) const { return cells[indexOf (id)]->load(); }

    // Whether a preset load keeps the parameter's live value: the step,
    // sequencer and key settings and the sub's root belong to the user's
    // patterns, not to a sound.
    static bool keepsOnPreset (const juce::String& id);
    bool keptOnPreset (size_t i) const noexcept { return keep[i]; }

    // One value per parameter, host order: the patch's values.
    std::vector<float> valuesOf (const vorn::Params& patch) const;
    // `value` as parameter i holds it once written: clamped into its range
    // and snapped to its steps.
    float asHeld (size_t i, float value) const;
    // Parameter i's default as a plain value.
    float defaultValue (size_t i) const;
    // The live values as a patch record; a value that is no finite number
    // leaves the record's default (an offline render never gets one).
    vorn::Params snapshot() const;
    // Whether any live parameter named in `reference` is off by more than
    // max(|v|, 1) * 0.0001 (NaN counts as off); ids it does not know are skipped.
    bool differsFrom (const std::map<juce::String, float>& reference) const;

private:
    std::vector<juce::RangedAudioParameter*> params;
    std::vector<std::atomic<float>*> cells;
    std::vector<bool> keep;
    std::map<juce::String, size_t> index;
};

} // namespace vornstate
