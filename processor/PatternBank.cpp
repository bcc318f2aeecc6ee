/*
 * Carries the edit pattern between the bank and the step parameters. saveBack takes parameter
 * edits into the bank, showInParams writes a bank pattern out to the parameters, and
 * updatePatterns uses both to follow the pattern playing or cued. Single patterns and the whole
 * bank are read as copies under patternLock, and saveBack does nothing while a BulkWrite is open,
 * so a half-written pattern is not taken for edits.
 */
#include "PluginProcessor.h"

#include "sequencer/SeqText.h"

#include <cmath>

namespace {

// A non-finite step value (only a misbehaving host could set one) reads as 0
// rather than whatever lround makes of it.
int roundHalfAway (float v) { return std::isfinite (v) ? (int) std::lround (v) : 0; }

vorn::SeqField fieldAt (int f) { return vorn::kSeqFields[f]; }

} // namespace

VornSynthProcessor::BulkWrite::BulkWrite (VornSynthProcessor& p) : proc (p)
{
    // A count rather than a flag, so nested writes hold saveBack off until the outermost one ends.
    ++proc.bulkWriteDepth;
    ++proc.paramWriteGeneration;
    proc.bulkApply.store (true);
}

void VornSynthProcessor::BulkWrite::releaseFlag()
{
    // The flag may drop before the scope ends; the depth still holds saveBack off until the
    // destructor runs.
    proc.bulkApply.store (false);
    flagReleased = true;
}

VornSynthProcessor::BulkWrite::~BulkWrite()
{
    if (! flagReleased)
        proc.bulkApply.store (false);
    ++proc.paramWriteGeneration;
    --proc.bulkWriteDepth;
}

void VornSynthProcessor::setParameterPlain (juce::RangedAudioParameter& param, float plainValue)
{
    param.setValueNotifyingHost (param.convertTo0to1 (plainValue));
}

VornSynthProcessor::Bank VornSynthProcessor::copyBank() const
{
    Bank copy;
    const juce::SpinLock::ScopedLockType lock (patternLock);
    copy = patternBank;
    return copy;
}

vorn::SeqPattern VornSynthProcessor::lockedPattern (int index) const
{
    const juce::SpinLock::ScopedLockType lock (patternLock);
    return patternBank.patterns[juce::jlimit (0, kNumPatterns - 1, index)];
}

vorn::SeqPattern VornSynthProcessor::patternFromParams() const
{
    vorn::SeqPattern p;
    // A length that is not finite rounds to 0 and is then raised to 1, so the pattern has at least
    // one step.
    p.len = juce::jlimit (1, vorn::kSeqSteps, roundHalfAway (seqLenValue->load()));
    for (int i = 0; i < vorn::kSeqSteps; ++i)
        for (int f = 0; f < vorn::kSeqFieldCount; ++f)
            vorn::stepFieldRef (p.steps[i], fieldAt (f)) = roundHalfAway (stepValues[i][f]->load());
    return p;
}

void VornSynthProcessor::saveBack()
{
    // A bulk write is filling the parameters: they are not the user's edits.
    if (bulkWriteDepth.load() > 0)
        return;

    const auto p = patternFromParams();
    const int index = juce::jlimit (0, kNumPatterns - 1, editIndex.load());
    if (p == lockedPattern (index))
        return;

    writeBank ([&] (Bank& b) { b.patterns[index] = p; });
}

void VornSynthProcessor::showInParams (int index, bool saveBackFirst)
{
    // This must come before the bulk write opens, which would turn it into a no-op, and before
    // editIndex moves, or the old pattern's steps would land in the new slot.
    if (saveBackFirst)
        saveBack();

    BulkWrite bulk (*this);
    index = juce::jlimit (0, kNumPatterns - 1, index);
    editIndex.store (index);

    const auto p = lockedPattern (index);

    // Only parameters whose value differs are touched: showing the pattern
    // already shown notifies nobody.
    const int len = p.effectiveLength();
    if (len != roundHalfAway (seqLenValue->load()))
        setParameterPlain (*seqLenParam, (float) len);

    for (int i = 0; i < vorn::kSeqSteps; ++i)
        for (int f = 0; f < vorn::kSeqFieldCount; ++f)
        {
            const int v = vorn::stepFieldValue (p.steps[i], fieldAt (f));
            // The raw value is rounded first: 3.4 counts as 3 and stays untouched when the pattern
            // holds 3.
            if (v != roundHalfAway (stepValues[i][f]->load()))
                setParameterPlain (*stepParams[i][f], (float) v);
        }
}

void VornSynthProcessor::updatePatterns()
{
    saveBack();

    const bool running = publishedValues.seqRunning();
    int target;
    // True for one call after a stop. With edit pattern 5 and cue 2, chain mode moves the cue to 5
    // and stays there; otherwise the edit pattern returns to 2.
    if (seqWasRunning && ! running)
    {
        // The sequence has just stopped: the pattern last followed stays cued.
        if (chainMode.load())
            cuedIndex.store (editIndex.load());
        seqWasRunning = false;
        target = cuedIndex.load();
    }
    else
    {
        seqWasRunning = running;
        target = running ? publishedValues.playingPattern() : cuedIndex.load();
    }

    if (target >= 0 && target != editIndex.load())
        showInParams (target, true);
}

vorn::SeqPattern VornSynthProcessor::getPattern (int index)
{
    saveBack();
    return lockedPattern (index);
}

void VornSynthProcessor::setPattern (int index, const vorn::SeqPattern& pattern)
{
    saveBack();
    index = juce::jlimit (0, kNumPatterns - 1, index);
    writeBank ([&] (Bank& b) { b.patterns[index] = pattern; });
    if (index == editIndex.load())
        showInParams (index, false); // a save-back here would undo the new pattern
}

void VornSynthProcessor::resetPatterns (bool)
{
    // Slot 0 takes what the parameters hold and becomes the edit pattern, so bank and parameters
    // agree without any parameter being written.
    const auto fromParams = patternFromParams();
    writeBank ([&] (Bank& b) {
        for (auto& p : b.patterns)
            p = vorn::SeqPattern();
        b.patterns[0] = fromParams;
        b.chainLength = 0;
    });
    chainMode.store (false);
    cuedIndex.store (0);
    editIndex.store (0);
    shownBank.store (0);
}
