#include "PluginProcessor.h"

#include "LoadLog.h"

// Two undo stacks and no redo: whole-state steps taken before preset loads,
// and pattern steps taken before generator runs. Both are emptied by every
// state chunk the processor accepts.

void VornSynthProcessor::pushUndo (const juce::String& label)
{
    saveBack();

    UndoStep step;
    step.label = label;
    step.values.reserve (paramValues.size());
    for (auto* cell : paramValues)
        step.values.push_back (cell->load());

    const auto bank = copyBank();
    std::copy (std::begin (bank.patterns), std::end (bank.patterns), std::begin (step.patterns));
    std::copy (std::begin (bank.chain), std::end (bank.chain), std::begin (step.chain));
    step.chainLength = bank.chainLength;

    step.chainOn = chainOn.load();
    step.edit = editPattern.load();
    step.cued = cuedPattern.load();
    step.viewBank = viewBank.load();

    const std::lock_guard<std::mutex> lock (stateLock);
    step.program = program;
    step.presetName = presetName;
    step.presetCategory = presetCategory;
    step.presetModified = presetModified.load();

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
        writeBank ([&] {
            std::copy (std::begin (step.patterns), std::end (step.patterns), std::begin (patterns));
            std::copy (std::begin (step.chain), std::end (step.chain), std::begin (chain));
            chainLength = juce::jlimit (0, kChainSize, step.chainLength);
        });
        chainOn.store (step.chainOn);
        editPattern.store (step.edit);
        cuedPattern.store (step.cued);
        viewBank.store (step.viewBank);

        count = writeChangedParameters (step.values);
    }

    {
        const std::lock_guard<std::mutex> lock (stateLock);
        program = step.program;
        presetName = step.presetName;
        presetCategory = step.presetCategory;
        presetModified.store (step.presetModified);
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
