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

    const auto contents = bank.copy();
    std::copy (std::begin (contents.patterns), std::end (contents.patterns), std::begin (step.patterns));
    std::copy (std::begin (contents.chain), std::end (contents.chain), std::begin (step.chain));
    step.chainLength = contents.chainLength;

    step.chainOn = bank.chainOn();
    step.edit = bank.editPattern();
    step.cued = bank.cuedPattern();
    step.viewBank = bank.viewBank();

    record.pushUndo (std::move (step));
}

bool VornSynthProcessor::undoLastLoad()
{
    const auto popped = record.popUndo();
    if (! popped)
        return false;
    const auto& step = *popped;
    const double startMs = juce::Time::getMillisecondCounterHiRes();

    int count = 0;
    {
        vornstate::BulkWrite bulk (writes);
        bank.write ([&] (vornstate::Bank& b) {
            std::copy (std::begin (step.patterns), std::end (step.patterns), std::begin (b.patterns));
            std::copy (std::begin (step.chain), std::end (step.chain), std::begin (b.chain));
            b.chainLength = juce::jlimit (0, vornstate::PatternBank::kChainSize, step.chainLength);
        });
        bank.setChainOn (step.chainOn);
        bank.setEditPattern (step.edit);
        bank.cuePattern (step.cued);
        bank.setViewBank (step.viewBank);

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
