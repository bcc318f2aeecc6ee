#include "PluginProcessor.h"

#include "files/LoadLog.h"

// Two undo stacks and no redo: whole-state steps taken before preset loads,
// and pattern steps taken before generator runs. Both are emptied by every
// state chunk the processor accepts.

void VornSynthProcessor::pushUndo (const juce::String& label)
{
    saveBack();

    UndoStep step;
    step.label = label;
    step.values.reserve (hostParams.values.size());
    for (auto* cell : hostParams.values)
        step.values.push_back (cell->load());

    const auto bank = copyBank();
    std::copy (std::begin (bank.patterns), std::end (bank.patterns), std::begin (step.patterns));
    std::copy (std::begin (bank.chain), std::end (bank.chain), std::begin (step.chain));
    step.chainLength = bank.chainLength;

    step.chainOn = chainMode.load();
    step.edit = editIndex.load();
    step.cued = cuedIndex.load();
    step.viewBank = shownBank.load();

    const std::lock_guard<std::mutex> lock (stateLock);
    step.program = program;
    step.presetName = presetName;
    step.presetCategory = presetCategory;
    step.presetModified = modifiedSinceLoad.load();

    undoSteps.push_back (std::move (step));
    if (undoSteps.size() > kMaxUndoSteps)
        undoSteps.erase (undoSteps.begin());
}

bool VornSynthProcessor::undoLastLoad()
{
    UndoStep step;
    {
        const std::lock_guard<std::mutex> lock (stateLock);
        if (undoSteps.empty())
            return false;
        step = std::move (undoSteps.back());
        undoSteps.pop_back();
    }
    const double startMs = juce::Time::getMillisecondCounterHiRes();

    int count = 0;
    {
        BulkWrite bulk (*this);
        writeBank ([&] (Bank& b) {
            std::copy (std::begin (step.patterns), std::end (step.patterns), std::begin (b.patterns));
            std::copy (std::begin (step.chain), std::end (step.chain), std::begin (b.chain));
            b.chainLength = juce::jlimit (0, kChainSize, step.chainLength);
        });
        chainMode.store (step.chainOn);
        editIndex.store (step.edit);
        cuedIndex.store (step.cued);
        shownBank.store (step.viewBank);

        count = writeChangedParameters (step.values);
    }

    {
        const std::lock_guard<std::mutex> lock (stateLock);
        program = step.program;
        presetName = step.presetName;
        presetCategory = step.presetCategory;
        modifiedSinceLoad.store (step.presetModified);
        stateRestored = false;
    }

    writeLoadLog ("undo loading \"" + step.label + "\": "
                  + juce::String (juce::Time::getMillisecondCounterHiRes() - startMs, 1) + " ms, "
                  + juce::String (count) + " parameters changed");
    return true;
}

void VornSynthProcessor::pushPatternUndo (PatternUndo step)
{
    const std::lock_guard<std::mutex> lock (stateLock);
    patternUndos.push_back (std::move (step));
    if (patternUndos.size() > kMaxPatternUndos)
        patternUndos.erase (patternUndos.begin());
}

bool VornSynthProcessor::undoPatternChange()
{
    PatternUndo step;
    {
        const std::lock_guard<std::mutex> lock (stateLock);
        if (patternUndos.empty())
            return false;
        step = std::move (patternUndos.back());
        patternUndos.pop_back();
    }
    setPattern (step.index, step.pattern);
    return true;
}

juce::String VornSynthProcessor::undoLabel() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return undoSteps.empty() ? juce::String() : undoSteps.back().label;
}

bool VornSynthProcessor::hasPatternUndo() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return ! patternUndos.empty();
}

size_t VornSynthProcessor::undoDepth() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return undoSteps.size();
}

size_t VornSynthProcessor::patternUndoDepth() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return patternUndos.size();
}

std::vector<VornSynthProcessor::UndoStep> VornSynthProcessor::undoStepsCopy() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return undoSteps;
}

std::vector<VornSynthProcessor::PatternUndo> VornSynthProcessor::patternUndosCopy() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return patternUndos;
}
