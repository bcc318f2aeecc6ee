#include "PluginProcessor.h"

// The edit pattern lives twice: in the bank and in the step parameters, which
// hosts automate and save. Edits of the step parameters are saved back into
// the bank by the 50 ms timer (and before anything reads the bank); the
// pattern playing, or cued, is shown in them.

void VornSynthProcessor::saveBack()
{
    // A bulk write is filling the parameters: they are not the user's edits.
    const int generation = writes.generation();
    if (writes.depth() > 0)
        return;

    const auto p = steps.pattern();
    const int index = juce::jlimit (0, vornstate::PatternBank::kNumPatterns - 1, bank.editPattern());
    if (p == bank.pattern (index))
        return;

    // A bulk write begun since the look above (a host's program change on its
    // own thread) writes the bank inside its bracket and may already have
    // replaced this pattern: what it writes wins, these steps were its before.
    bank.write ([&] (vornstate::Bank& b) {
        if (writes.generation() == generation)
            b.patterns[index] = p;
    });
}

void VornSynthProcessor::showInParams (int index, bool saveBackFirst)
{
    if (saveBackFirst)
        saveBack();

    vornstate::BulkWrite bulk (writes);
    index = juce::jlimit (0, vornstate::PatternBank::kNumPatterns - 1, index);
    bank.setEditPattern (index);
    steps.show (bank.pattern (index));
}

void VornSynthProcessor::updatePatterns()
{
    // A bulk write on another thread (a host's program change or restore) is
    // changing the bank and what the step parameters show: look next time.
    if (writes.depth() > 0)
        return;

    saveBack();

    const bool running = publishedValues.seqRunning();
    int target;
    if (seqWasRunning && ! running)
    {
        // The sequence has just stopped: the pattern last followed stays cued.
        if (bank.chainOn())
            bank.cuePattern (bank.editPattern());
        seqWasRunning = false;
        target = bank.cuedPattern();
    }
    else
    {
        seqWasRunning = running;
        target = running ? publishedValues.playingPattern() : bank.cuedPattern();
    }

    if (target >= 0 && target != bank.editPattern())
        showInParams (target, true);
}

vorn::SeqPattern VornSynthProcessor::getPattern (int index)
{
    saveBack();
    return bank.pattern (index);
}

void VornSynthProcessor::setPattern (int index, const vorn::SeqPattern& pattern)
{
    saveBack();
    index = juce::jlimit (0, vornstate::PatternBank::kNumPatterns - 1, index);
    bank.write ([&] (vornstate::Bank& b) { b.patterns[index] = pattern; });
    if (index == bank.editPattern())
        showInParams (index, false); // a save-back here would undo the new pattern
}

void VornSynthProcessor::resetPatterns()
{
    const auto fromParams = steps.pattern();
    bank.write ([&] (vornstate::Bank& b) {
        for (auto& p : b.patterns)
            p = vorn::SeqPattern();
        b.patterns[0] = fromParams;
        b.chainLength = 0;
    });
    bank.setChainOn (false);
    bank.cuePattern (0);
    bank.setEditPattern (0);
    bank.setViewBank (0);
}
