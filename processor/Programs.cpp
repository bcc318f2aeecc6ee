#include "processor/PluginProcessor.h"

#include "files/LoadLog.h"
#include "presets/FactoryPresets.h"
#include "presets/Programs.h"
#include "presets/UserPresets.h"
#include "sequencer/SeqText.h"

#include <cmath>

// Host programs and the one routine through which every preset, factory or
// user, reaches the host parameters.

namespace {

constexpr juce::uint32 kRestoreQuietMs = 3000; // program changes ignored this long after a restore

} // namespace

int VornSynthProcessor::getNumPrograms()
{
    return (int) vorn::factoryPresets().size();
}

int VornSynthProcessor::getCurrentProgram()
{
    return record.program();
}

const juce::String VornSynthProcessor::getProgramName (int index)
{
    return vornpresets::programName (index);
}

void VornSynthProcessor::setCurrentProgram (int index)
{
    setCurrentProgramAt (index, juce::Time::getMillisecondCounter());
}

void VornSynthProcessor::setCurrentProgramAt (int index, juce::uint32 nowMs)
{
    if ((size_t) (unsigned) index >= vorn::factoryPresets().size())
        return;
    const vorn::SavedStateWatch::HostWrite hostWrite (savedState); // the host knows its own program change

    const auto [restored, repeat, tooSoon] = record.programChange (index, nowMs, kRestoreQuietMs);

    // Hosts replay the saved program while a project opens, which would load a
    // factory preset over the restored sound.
    const juce::String prefix = "setCurrentProgram " + juce::String (index) + ": ";
    if (repeat)
    {
        writeLoadLog (prefix + "ignored (the host repeating the restored program)");
        return;
    }
    if (tooSoon)
    {
        writeLoadLog (prefix + "ignored (sent while the project was opening)");
        return;
    }

    writeLoadLog (prefix + "HOST PRESET - loading factory preset \"" + getProgramName (index)
                  + "\" over the current settings (the host asked for it"
                  + (restored ? ", right after a project load)" : ")"));
    if (const auto preset = vornpresets::programPreset (index, hostParams, false))
        applyPreset (*preset);
    announcer->afterHostWrite();
}

void VornSynthProcessor::applyPreset (const vornstate::PresetPayload& preset)
{
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    savedState.edited(); // the host's own program change is left out by its bracket
    if (preset.leavesUndoStep)
        pushUndo (preset.name);
    record.loaded (preset.program, preset.name, preset.category);
    saveBack();
    writePreset (preset.values, preset.patterns, startMs);
}

void VornSynthProcessor::writePreset (std::vector<float> values, const std::vector<vorn::SeqPattern>& presetPatterns,
                                      double startMs)
{
    const size_t n = std::min (values.size(), hostParams.size());
    const std::vector<float> presetValues = values;

    for (size_t i = 0; i < n; ++i)
        if (hostParams.keptOnPreset (i))
            values[i] = hostParams.values()[i]->load();

    // The patterns, the pattern shown and the step parameters that show it
    // change inside one bracket: a save-back on another thread (the 50 ms
    // timer's) sees it open and leaves the bank to it, so the step parameters
    // of the sound before are never copied over the new patterns.
    int count = 0;
    {
        vornstate::BulkWrite bulk (writes);
        if (! presetPatterns.empty())
            showPresetPatterns (values, presetValues, presetPatterns);
        count = writeChangedParameters (values);
    }
    record.setModified (false);

    if (! presetPatterns.empty())
        publishedValues.patternLoadCount.increment();

    const auto name = presetIdentity().name;
    writeLoadLog ("preset \"" + name + "\"" + (presetPatterns.empty() ? "" : " (patterns)") + ": "
                  + juce::String (juce::Time::getMillisecondCounterHiRes() - startMs, 1) + " ms, "
                  + juce::String (count) + " parameters changed (one host notification each)");
}

void VornSynthProcessor::showPresetPatterns (std::vector<float>& values, const std::vector<float>& presetValues,
                                             const std::vector<vorn::SeqPattern>& presetPatterns)
{
    const int first = juce::jlimit (0, vorn::kSeqBanks - 1, bank.viewBank()) * vorn::kSeqSlotsPerBank;
    bank.write ([&] (vornstate::Bank& b) {
        for (size_t k = 0; k < std::min<size_t> (vorn::kSeqSlotsPerBank, presetPatterns.size()); ++k)
            b.patterns[first + (int) k] = presetPatterns[k];
    });

    bank.cuePattern (first);
    if (! publishedValues.seqRunning())
        bank.setEditPattern (first);

    // The step parameters show the edit pattern, which is the new one
    // unless the sequence is running elsewhere in the bank.
    const auto shown = bank.pattern (bank.editPattern());
    const auto set = [&] (const juce::String& id, float v) {
        const auto found = hostParams.find (id);
        if (found && *found < values.size())
            values[*found] = v;
    };
    const auto presetValue = [&] (const juce::String& id) {
        const auto found = hostParams.find (id);
        return found && *found < presetValues.size() ? presetValues[*found] : 0.0f;
    };

    set ("seq_len", (float) shown.effectiveLength());
    for (int k = 0; k < vorn::kSeqSteps; ++k)
        for (auto field : vorn::kSeqFields)
            set (juce::String (vorn::stepId (k, field)), (float) vorn::stepFieldValue (shown.steps[k], field));

    set ("seq_on", 1.0f);
    for (const char* id : { "seq_rate", "seq_swing", "seq_gate", "seq_root", "seq_scale", "seq_chrom", "seq_keys" })
        set (id, presetValue (id));
}

int VornSynthProcessor::writeChangedParameters (const std::vector<float>& values)
{
    int count = 0;
    const auto nowMs = juce::Time::getMillisecondCounter();
    const size_t n = std::min (values.size(), hostParams.size());
    for (size_t i = 0; i < n; ++i)
    {
        const float target = values[i];
        // A value that is not finite is no value: it never reaches a parameter.
        if (! std::isfinite (target))
            continue;
        const float now = hostParams.values()[i]->load();
        const auto within = [now] (float v) { return std::abs (now - v) <= std::max (std::abs (v), 1.0f) * 0.000001f; };
        auto& param = *hostParams.list()[i];
        const float normalised = param.convertTo0to1 (target);
        // A parameter holds its value through its 0..1 range, which can move the
        // last bits (a cents value of 6 is held as 5.9999924): a value equal to
        // what writing the target would leave is no change either, so applying
        // the same preset twice writes nothing.
        if (std::isfinite (now) && (within (target) || within (param.convertFrom0to1 (normalised))))
            continue;
        param.setValue (normalised);
        announcer->announce (i, normalised, nowMs);
        ++count;
    }
    return count;
}

bool VornSynthProcessor::differsFromPreset() const
{
    return hostParams.differsFrom (vornpresets::presetReference (presetIdentity(), hostParams));
}
