#pragma once

#include <string>
#include <vector>

// The display texts of every choice parameter. The stored index is what the
// engine, the state chunk and presets see, so the order of each list is part of
// the stored format and must never change.

namespace vornparams {

using ChoiceList = std::vector<std::string>;

const ChoiceList& waveNames();
const ChoiceList& filterNames();
const ChoiceList& filterDescriptions(); // one line per filter type, in filterNames() order
const ChoiceList& shapeNames();
const ChoiceList& syncNames();
const ChoiceList& startNames();
const ChoiceList& offOn();
const ChoiceList& gridNames();
const ChoiceList& voiceModeNames();
const ChoiceList& pumpRateNames();
const ChoiceList& seqRateNames();
const ChoiceList& keyNames();
const ChoiceList& seqScaleNames();
const ChoiceList& seqNoteNames();
const ChoiceList& seqOctaveNames();
const ChoiceList& seqGateNames();
const ChoiceList& seqKeyModeNames();
const ChoiceList& phaserStageNames();
const ChoiceList& delayModeNames();
const ChoiceList& delayDivNames();
const ChoiceList& reverbTypeNames();
const ChoiceList& pumpSourceNames();
const ChoiceList& ladderSlopeNames();
const ChoiceList& ladderHqNames();
const ChoiceList& srcNames(); // the 25 matrix sources, 0 is off
const ChoiceList& dstNames(); // the 81 matrix destinations, 0 is off

// The entry at `index`, or an empty string when the index is outside the list
// (a stored choice from a newer or damaged file must never read out of bounds).
const std::string& nameAt (const ChoiceList& list, int index);

} // namespace vornparams
