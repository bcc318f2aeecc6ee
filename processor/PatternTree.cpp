#include "PluginProcessor.h"

#include "files/PatternXml.h"
#include "sequencer/Generator.h"

#include <cmath>

// The bank as the state chunk and the editor's bank text carry it, and the
// pattern generator's runs on the edit pattern.

// --- the pattern bank as a tree ------------------------------------------------

juce::ValueTree VornSynthProcessor::patternsToTree() const
{
    vorn::SeqBankRecord record;
    const auto bank = copyBank();
    std::copy (std::begin (bank.patterns), std::end (bank.patterns), std::begin (record.patterns));
    std::copy (std::begin (bank.chain), std::end (bank.chain), std::begin (record.chain));
    record.chainLength = bank.chainLength;
    record.edit = editIndex.load();
    record.viewBank = shownBank.load();
    record.chainOn = chainMode.load();
    return juce::ValueTree::fromXml (*patternsXml (record));
}

void VornSynthProcessor::patternsFromTree (const juce::ValueTree& tree, bool)
{
    if (! tree.isValid())
        return;
    const auto xml = tree.createXml();
    if (xml == nullptr)
        return;

    const auto record = readPatternsXml (*xml);
    writeBank ([&] (Bank& b) {
        std::copy (std::begin (record.patterns), std::end (record.patterns), std::begin (b.patterns));
        std::copy (std::begin (record.chain), std::end (record.chain), std::begin (b.chain));
        b.chainLength = record.chainLength;
    });
    chainMode.store (record.chainOn);
    shownBank.store (record.viewBank);
    cuedIndex.store (record.edit);
    // The old step parameters belong to the state being replaced: no save-back.
    showInParams (record.edit, false);
}

juce::String VornSynthProcessor::bankToText (int bank)
{
    vorn::SeqPattern eight[vorn::kSeqSlotsPerBank];
    for (int k = 0; k < vorn::kSeqSlotsPerBank; ++k)
        eight[k] = getPattern (bank * vorn::kSeqSlotsPerBank + k);
    return ::bankText (eight);
}

// --- the pattern generator -----------------------------------------------------

void VornSynthProcessor::generatePattern (bool vary, juce::uint32 seed)
{
    saveBack();
    const int index = juce::jlimit (0, kNumPatterns - 1, editIndex.load());
    const auto before = lockedPattern (index);

    const auto read = [this] (const char* id) { return hostParams.values[hostParams.index.at (id)]->load(); };
    const auto whole = [] (float v) { return std::isfinite (v) ? (int) std::lround (v) : 0; };
    const int root = juce::jlimit (0, 11, whole (read ("seq_root")));
    const int scale = juce::jlimit (0, 9, whole (read ("seq_scale")));
    const float density = read ("seq_density");

    const auto after = vary ? vorn::varyPattern (before, root, scale, density, seed)
                            : vorn::randomisePattern (before, root, scale, density, seed);

    pushPatternUndo ({ index, before, vary ? "Vary" : "Randomise" });
    setPattern (index, after);
}
