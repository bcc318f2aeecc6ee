#pragma once

#include "../sequencer/SeqRecords.h"
#include "params/Params.h"

#include <vector>

// The factory presets: one constant table whose row index is the host program
// number. JUCE-free, so the core tests can check it.

namespace vorn {

struct FactoryPreset
{
    const char* name; // unique within the table
    const char* category;
    Params (*make)();        // a fresh patch on every call
    const char* description; // "sound  |  Mod wheel ..." or null
    SeqPattern (*makeB)();   // the second pattern of a pattern preset, or null
};

constexpr int kNumFactoryPresets = 172;
constexpr int kInitProgram = 3;     // the neutral patch: the Init action, the base of user presets
constexpr int kRemovedProgram = 10; // kept as a program for old projects, never listed

// The table, built once on first use (thread-safe) and kept until unload.
const std::vector<FactoryPreset>& factoryPresets();

// Separates a description's sound text from its mod wheel sentence.
constexpr const char* kDescriptionSeparator = "  |  ";

} // namespace vorn
