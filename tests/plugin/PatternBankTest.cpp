/*
 * Exercises the pattern bank together with the step parameters, which show one of its patterns,
 * the edit pattern, to the host. Data goes both ways: a parameter edit is saved back into the bank
 * at the next updatePatterns or getPattern, while showing a pattern writes its steps into the
 * parameters. Showing runs as a bulk write, which holds off the save-back and doesn't mark the
 * preset modified. The bank counts steps from 0 but the parameter ids count from 1, so
 * steps[3].acc is s4_acc.
 */
#include "processor/PluginProcessor.h"
#include "support/ProcessorAccess.h"
#include "support/ProcessorInternals.h"

#include <gtest/gtest.h>

namespace {

// Counts host-notifying parameter changes.
struct ChangeCounter final : juce::AudioProcessorParameter::Listener
{
    // Must be declared after the processor it listens to, because the destructor still reaches the
    // parameters to unregister.
    explicit ChangeCounter (VornSynthProcessor& p) : proc (p)
    {
        for (auto* param : proc.getParameters())
            param->addListener (this);
    }
    ~ChangeCounter() override
    {
        for (auto* param : proc.getParameters())
            param->removeListener (this);
    }
    void parameterValueChanged (int index, float) override
    {
        ++changes;
        lastIndex = index;
    }
    void parameterGestureChanged (int, bool) override {}

    VornSynthProcessor& proc;
    int changes = 0;
    int lastIndex = -1;
};

// Sets three different fields on three different steps, so a copy that drops one of them compares
// unequal; note0 tells one pattern from another.
vorn::SeqPattern patternWith (int note0, int len = 16)
{
    vorn::SeqPattern p;
    p.steps[0].note = note0;
    p.steps[5].gate = 2;
    p.steps[9].mod = -40;
    p.len = len;
    return p;
}

} // namespace

TEST (PatternBank, ResetMirrorsTheStepParametersIntoA1)
{
    VornSynthProcessor proc;
    vorntest::edit (proc, "s2_note", 7);
    vorntest::edit (proc, "seq_len", 12);
    // Chain and edit pattern are moved off their defaults so that the reset has something to undo.
    proc.patternBank().setChainOn (true);
    proc.patternBank().setEditPattern (5);
    const int versionBefore = vorntest::internals (proc).bankVersion().load();
    vorntest::internals (proc).resetPatterns();

    EXPECT_EQ (vorntest::internals (proc).bankVersion().load(), versionBefore + 1);
    const auto bank = proc.patternBank().copy();
    EXPECT_EQ (bank.patterns[0].steps[1].note, 7);
    EXPECT_EQ (bank.patterns[0].len, 12);
    for (int i = 1; i < 32; ++i)
        EXPECT_EQ (bank.patterns[i], vorn::SeqPattern {}) << i;
    EXPECT_EQ (bank.chainLength, 0);
    EXPECT_FALSE (proc.patternBank().chainOn());
    EXPECT_EQ (proc.patternBank().editPattern(), 0);
    EXPECT_EQ (proc.patternBank().cuedPattern(), 0);
    EXPECT_EQ (proc.patternBank().viewBank(), 0);
}

TEST (PatternBank, EditsReachTheBankAtTheNextTickAndGetPatternAtOnce)
{
    VornSynthProcessor proc;
    vorntest::edit (proc, "s4_acc", 1);
    EXPECT_EQ (proc.patternBank().copy().patterns[0].steps[3].acc, 0) << "the bank lags until the save-back";
    EXPECT_EQ (proc.getPattern (0).steps[3].acc, 1) << "getPattern saves back first";

    // The getPattern above has already saved s4_acc, so a new edit is needed to see updatePatterns
    // save back by itself.
    vorntest::edit (proc, "s4_slide", 1);
    proc.updatePatterns();
    EXPECT_EQ (proc.patternBank().copy().patterns[0].steps[3].slide, 1);
}

TEST (PatternBank, ShowingTouchesOnlyParametersThatDiffer)
{
    VornSynthProcessor proc;
    ChangeCounter counter (proc);

    vorntest::internals (proc).showInParams (0, true);
    EXPECT_EQ (counter.changes, 0) << "showing the pattern already shown notifies nobody";

    auto p = proc.getPattern (0);
    // Flipping one accent makes pattern 7 differ from pattern 0 in exactly one value, so showing
    // it must notify once.
    p.steps[3].acc = 1 - p.steps[3].acc;
    proc.setPattern (7, p);
    EXPECT_EQ (counter.changes, 0) << "setting another pattern leaves the parameters alone";

    vorntest::internals (proc).showInParams (7, true);
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (counter.lastIndex, (int) proc.hostParameters().indexOf ("s4_acc"));
    EXPECT_EQ (proc.patternBank().editPattern(), 7);
    EXPECT_FALSE (proc.presetIdentity().modified) << "showing a pattern is a bulk write";
}

TEST (PatternBank, SetPatternOnTheEditPatternUpdatesTheParameters)
{
    VornSynthProcessor proc;
    // Pattern 0 is the edit pattern of a new processor. The parameters have to take the new steps
    // too, or the save-back in getPattern would put the old ones over them.
    proc.setPattern (0, patternWith (11, 9));
    const auto& live = proc.hostParameters().values();
    EXPECT_EQ (live[proc.hostParameters().indexOf ("s1_note")]->load(), 11.0f);
    EXPECT_EQ (live[proc.hostParameters().indexOf ("s6_gate")]->load(), 2.0f);
    EXPECT_EQ (live[proc.hostParameters().indexOf ("s10_mod")]->load(), -40.0f);
    EXPECT_EQ (live[proc.hostParameters().indexOf ("seq_len")]->load(), 9.0f);
    EXPECT_EQ (proc.getPattern (0), patternWith (11, 9));
}

TEST (PatternBank, IndicesAreClampedAtBothEnds)
{
    VornSynthProcessor proc;
    proc.setPattern (31, patternWith (3));
    proc.setPattern (-5, patternWith (4));
    EXPECT_EQ (proc.getPattern (40), patternWith (3));
    EXPECT_EQ (proc.getPattern (-2), patternWith (4));
    vorntest::internals (proc).showInParams (40, true);
    EXPECT_EQ (proc.patternBank().editPattern(), 31);
    EXPECT_EQ (proc.hostParameters().values()[proc.hostParameters().indexOf ("s1_note")]->load(), 3.0f);
    vorntest::internals (proc).showInParams (-7, true);
    EXPECT_EQ (proc.patternBank().editPattern(), 0);
}

TEST (PatternBank, StepParametersFollowThePlayingPatternAndStayWhenItStops)
{
    VornSynthProcessor proc;
    proc.setPattern (2, patternWith (2));
    proc.setPattern (3, patternWith (3));
    proc.patternBank().setChainOn (true);

    // The playback state is set by hand instead of by processing audio. With the chain on and the
    // sequencer running, updatePatterns moves the edit pattern from 0 to the playing 3.
    vorntest::internals (proc).published().seqRunning.store (true);
    vorntest::internals (proc).published().playingPattern.store (3);
    proc.updatePatterns();
    EXPECT_EQ (proc.patternBank().editPattern(), 3);
    EXPECT_EQ (proc.hostParameters().values()[proc.hostParameters().indexOf ("s1_note")]->load(), 3.0f);

    vorntest::internals (proc).published().seqRunning.store (false);
    vorntest::internals (proc).published().playingPattern.store (-1);
    proc.updatePatterns();
    EXPECT_EQ (proc.patternBank().editPattern(), 3);
    EXPECT_EQ (proc.patternBank().cuedPattern(), 3) << "the pattern last followed stays cued";

    proc.patternBank().cuePattern (2);
    proc.updatePatterns();
    EXPECT_EQ (proc.patternBank().editPattern(), 2) << "stopped: the parameters show the cued pattern";
}

TEST (PatternBank, BulkWritesNestAndKeepTheBankFromHalfWrittenSteps)
{
    VornSynthProcessor proc;
    const int generation = vorntest::internals (proc).paramWriteGeneration();
    {
        // Inside the scope an edit reaches its parameter, but other steps may still be unwritten,
        // so even an explicit saveBack must leave the bank's note at 0.
        vorntest::ProcessorInternals::BulkWrite outer (proc);
        vorntest::edit (proc, "s1_note", 9);
        vorntest::internals (proc).saveBack();
        EXPECT_EQ (proc.patternBank().copy().patterns[0].steps[0].note, 0) << "no save-back inside a bulk write";
        {
            vorntest::ProcessorInternals::BulkWrite inner (proc);
            EXPECT_EQ (vorntest::internals (proc).bulkWriteDepth(), 2);
        }
        // The inner scope's end clears the flag while the outer one is still open, so only the
        // depth tells that a bulk write is going on.
        EXPECT_FALSE (vorntest::internals (proc).bulkApply()) << "the flag is one flag, not a count";
        EXPECT_EQ (vorntest::internals (proc).bulkWriteDepth(), 1);
    }
    EXPECT_EQ (vorntest::internals (proc).bulkWriteDepth(), 0);
    // The two scopes add two each; nesting doesn't merge them.
    EXPECT_EQ (vorntest::internals (proc).paramWriteGeneration(), generation + 4);
    EXPECT_FALSE (proc.presetIdentity().modified);

    vorntest::edit (proc, "f_res", 0.9f);
    EXPECT_TRUE (proc.presetIdentity().modified) << "an edit outside a bulk write marks the preset modified";
}
