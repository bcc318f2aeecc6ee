#include "PluginProcessor.h"

#include "files/LoadLog.h"

// Two undo stacks and no redo: whole-state steps taken before preset loads,
// and pattern steps taken before generator runs. Both are emptied by every
// state chunk the processor accepts.

void VornSynthProcessor::pushUndo (const juce::String& label)
{
    saveBack();

    vornstate::UndoStep step;
    step.label = label;
    step.values.reserve (hostParams.size());
    for (auto* cell : hostParams.values())
        step.values.push_back (cell->load());

    step.bank = bank.record();
    step.cued = bank.cuedPattern();

    record.pushUndo (std::move (step));
}

bool VornSynthProcessor::undoLastLoad()
{
    const auto popped = record.popUndo();
    if (! popped)
        return false;
    savedState.edited();
    const auto& step = *popped;
    const double startMs = juce::Time::getMillisecondCounterHiRes();

    int count = 0;
    {
        vornstate::BulkWrite bulk (writes);
        bank.assign (step.bank);
        bank.setEditPattern (step.bank.edit);
        bank.cuePattern (step.cued);

        count = writeChangedParameters (step.values);
    }

    record.undone (step);

    writeLoadLog ("undo loading \"" + step.label + "\": "
                  + juce::String (juce::Time::getMillisecondCounterHiRes() - startMs, 1) + " ms, "
                  + juce::String (count) + " parameters changed");
    return true;
}

bool VornSynthProcessor::undoPatternChange()
{
    const auto step = record.popPatternUndo();
    if (! step)
        return false;
    setPattern (step->index, step->pattern);
    return true;
}
