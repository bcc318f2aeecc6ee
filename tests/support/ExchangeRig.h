#pragma once

// What the pattern exchange tests share: the processor's bank state set and
// read in one place, a scratch folder, and a standalone-type processor.

#include "processor/PluginProcessor.h"
#include "support/ProcessorInternals.h"

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <memory>

namespace vorntest {

// Makes `index` the edit pattern as the page does while the sequence is
// stopped: cue it, and the pattern step shows it in the step parameters.
inline void setEdit (VornSynthProcessor& p, int index)
{
    p.patternBank().cuePattern (index);
    p.updatePatterns();
}
inline void setShownBank (VornSynthProcessor& p, int bank) { p.patternBank().setViewBank (bank); }
inline void setChainMode (VornSynthProcessor& p, bool on) { p.patternBank().setChainOn (on); }
inline int editOf (const VornSynthProcessor& p) { return p.patternBank().editPattern(); }
inline int shownBankOf (const VornSynthProcessor& p) { return p.patternBank().viewBank(); }
inline bool chainModeOf (const VornSynthProcessor& p) { return p.patternBank().chainOn(); }
// The tempo exports and renders play at when no host gave one: the free tempo.
inline void setTempo (VornSynthProcessor& p, double bpm) { p.setFreeTempo ((float) bpm); }

inline void setChain (VornSynthProcessor& p, std::initializer_list<int> entries)
{
    p.patternBank().write ([&] (vornstate::Bank& b) {
        b.chainLength = 0;
        for (int e : entries)
            b.chain[b.chainLength++] = e;
    });
}

// A fresh folder, removed again at the end.
struct Scratch
{
    juce::File dir = juce::File::createTempFile ("exchange");
    Scratch() { dir.createDirectory(); }
    ~Scratch() { dir.deleteRecursively(); }
};

// A processor as the standalone app makes it.
inline std::unique_ptr<VornSynthProcessor> standaloneProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto p = std::make_unique<VornSynthProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

} // namespace vorntest
