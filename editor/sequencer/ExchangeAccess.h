#pragma once

// The few processor values the pattern exchange reads, in one place.

#include "processor/PluginProcessor.h"

namespace exchange {

inline int editIndex (const VornSynthProcessor& p) { return juce::jlimit (0, 31, p.patternBank().editPattern()); }
inline int shownBank (const VornSynthProcessor& p) { return juce::jlimit (0, 3, p.patternBank().viewBank()); }
inline int chainLength (const VornSynthProcessor& p) { return p.patternBank().copy().chainLength; }
inline double exportTempo (const VornSynthProcessor& p) { return p.exportTempo(); }
inline int keyTranspose (const VornSynthProcessor& p) { return p.published().keyTranspose(); }

} // namespace exchange
