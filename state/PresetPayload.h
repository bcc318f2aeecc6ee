#pragma once

#include <juce_core/juce_core.h>

#include "sequencer/SeqRecords.h"

#include <optional>
#include <vector>

namespace vornstate {

// A preset as a load applies it, factory row or user file alike: one value
// per host parameter (host order, the parameters a preset keeps included:
// the load keeps their live values; with patterns, the sequencer settings
// that come with them), the patterns it brings into the bank shown, and who
// it is.
struct PresetPayload
{
    juce::String name, category; // the loaded preset's; the name labels its undo step
    std::optional<int> program;  // a factory row's host program; a user preset leaves the program
    bool leavesUndoStep = true;
    std::vector<float> values;
    std::vector<vorn::SeqPattern> patterns; // empty: a sound, the bank stays
};

} // namespace vornstate
