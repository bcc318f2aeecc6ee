#include "PluginProcessor.h"

#include "files/PatternXml.h"
#include "sequencer/Generator.h"

#include <cmath>

// The bank as the state chunk and the editor's bank text carry it, and the
// pattern generator's runs on the edit pattern.

// --- the pattern bank as a tree ------------------------------------------------

juce::ValueTree VornSynthProcessor::patternsToTree() const
{
    return juce::ValueTree::fromXml (*patternsXml (bank.record()));
}

void VornSynthProcessor::patternsFromTree (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;
    const auto xml = tree.createXml();
    if (xml == nullptr)
        return;

    const auto read = readPatternsXml (*xml);
    bank.assign (read);
    bank.cuePattern (read.edit);
    // The old step parameters belong to the state being replaced: no save-back.
    showInParams (read.edit, false);
}

juce::String VornSynthProcessor::bankToText (int shown)
{
    vorn::SeqPattern eight[vorn::kSeqSlotsPerBank];
    for (int k = 0; k < vorn::kSeqSlotsPerBank; ++k)
        eight[k] = getPattern (shown * vorn::kSeqSlotsPerBank + k);
    return ::bankText (eight);
}

// --- the pattern generator -----------------------------------------------------

void VornSynthProcessor::generatePattern (bool vary, juce::uint32 seed)
{
    saveBack();
    const int index = juce::jlimit (0, vornstate::PatternBank::kNumPatterns - 1, bank.editPattern());
    const auto before = bank.pattern (index);

    const auto read = [this] (const char* id) { return hostParams.live (id); };
    const auto whole = [] (float v) { return std::isfinite (v) ? (int) std::lround (v) : 0; };
    const int root = juce::jlimit (0, 11, whole (read ("seq_root")));
    const int scale = juce::jlimit (0, 9, whole (read ("seq_scale")));
    const float density = read ("seq_density");

    const auto after = vary ? vorn::varyPattern (before, root, scale, density, seed)
                            : vorn::randomisePattern (before, root, scale, density, seed);

    record.pushPatternUndo ({ index, before, vary ? "Vary" : "Randomise" });
    setPattern (index, after);
}
