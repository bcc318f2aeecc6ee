#include "PluginProcessor.h"

#include "sequencer/MidiExport.h"
#include "sequencer/SeqText.h"

#include <cmath>

namespace {

// A raw parameter value rounded half away from zero; a value that is no
// finite number gives the fallback instead of an undefined conversion.
int roundedOr (float v, int fallback)
{
    if (! std::isfinite (v) || std::abs (v) > 1.0e6f)
        return fallback;
    return (int) std::lround (v);
}

} // namespace

double VornSynthProcessor::exportTempo() const noexcept
{
    // The tempo the last block used is no guide without a host's: it may be
    // stale (no block since the knob turned) or the default (no block yet).
    const double host = publishedValues.hostGivenTempo();
    return host > 0.0 ? host : (double) freeTempoBpm.load();
}

std::vector<vorn::SeqPattern> VornSynthProcessor::exportRun (bool chainWanted)
{
    saveBack();
    using vornstate::PatternBank;
    const auto contents = bank.copy();
    std::vector<vorn::SeqPattern> run;
    const int length = juce::jlimit (0, PatternBank::kChainSize, contents.chainLength);
    if (chainWanted && length > 0)
    {
        for (int i = 0; i < length; ++i)
            run.push_back (contents.patterns[juce::jlimit (0, PatternBank::kNumPatterns - 1, contents.chain[i])]);
    }
    else
    {
        run.push_back (contents.patterns[juce::jlimit (0, PatternBank::kNumPatterns - 1, bank.editPattern())]);
    }
    return run;
}

juce::String VornSynthProcessor::exportName (bool chainWanted) const
{
    const auto contents = bank.copy();
    const int length = juce::jlimit (0, vornstate::PatternBank::kChainSize, contents.chainLength);
    if (chainWanted && length > 0)
        return "VornSynth Chain " + juce::String (vorn::seqPatternName (contents.chain[0])) + "-"
            + juce::String (vorn::seqPatternName (contents.chain[length - 1]));
    return "VornSynth " + juce::String (vorn::seqPatternName (bank.editPattern()));
}

juce::String VornSynthProcessor::writeMidiFile (bool chainWanted, const juce::File& file)
{
    const auto folder = file.getParentDirectory().createDirectory();
    if (folder.failed())
        return folder.getErrorMessage();

    const auto run = exportRun (chainWanted);

    auto raw = [this] (const char* id) { return hostParams.live (id); };
    vorn::MidiExportSettings settings;
    settings.rate = roundedOr (raw ("seq_rate"), settings.rate);
    settings.swing = raw ("seq_swing");
    settings.gate = raw ("seq_gate");
    settings.root = roundedOr (raw ("seq_root"), 0);
    settings.scale = roundedOr (raw ("seq_scale"), 0);
    settings.chromatic = raw ("seq_chrom") > 0.5f;
    settings.accentVelocity = roundedOr (raw ("acc_vel"), settings.accentVelocity);
    settings.transpose = publishedValues.keyTranspose();

    const auto error = vorn::writeMidiFile (file.getFullPathName().toStdString(), run, settings, exportTempo(),
                                            exportName (chainWanted).toStdString());
    return juce::String (error);
}
