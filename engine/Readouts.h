#pragma once

// The engine's modulation readouts: the modulated value of each displayable
// parameter, for the arcs the editor draws around its knobs. They come in
// groups, one readout per oscillator, LFO, envelope or effect row, in the
// order of the table below; every index is derived from it.

#include "params/FxDsts.h"
#include "params/Params.h"

namespace vorn {

enum ReadoutGroup : int
{
    kReadOscPitch, // semitones
    kReadOscLevel,
    kReadOscWidth,
    kReadOscPan,
    kReadSubLevel,
    kReadCutoff, // Hz
    kReadResonance,
    kReadDrive,
    kReadSpread,
    kReadLfoRate, // Hz
    kReadLfoDepth,
    kReadMsegLength, // seconds
    kReadFx,         // the effect rows, in FxRow order
    kNumReadoutGroups
};

constexpr int kReadoutGroupSize[kNumReadoutGroups] = {
    kNumOscs, kNumOscs, kNumOscs, kNumOscs, 1, 1, 1, 1, 1, kNumLfos, kNumLfos, kNumMsegs, kNumFxDsts
};

// The readout of member `member` of a group (oscillator, LFO, ... number from 0).
constexpr int readoutIndex (ReadoutGroup group, int member = 0) noexcept
{
    int index = member;
    for (int g = 0; g < group; ++g)
        index += kReadoutGroupSize[g];
    return index;
}

constexpr int kNumReadouts = readoutIndex (kNumReadoutGroups);

} // namespace vorn
