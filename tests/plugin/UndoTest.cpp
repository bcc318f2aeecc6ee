/*
 * Checks the processor's two undo histories, one for preset loads and one for changes to a single
 * pattern. A load step holds the state from before the load, and undoLastLoad takes the newest
 * step and puts back parameters, pattern bank and preset identity. A pattern step holds one
 * pattern and its index. The tests fill the histories through real loads or by pushing steps
 * directly, then undo and compare.
 */
#include "processor/PluginProcessor.h"
#include "support/LogReader.h"
#include "support/ProcessorAccess.h"
#include "support/ProcessorInternals.h"

#include <gtest/gtest.h>

using vorntest::edit;
using vorntest::raw;

TEST (Undo, TenStepsOfPresetLoadsAndNoMore)
{
    VornSynthProcessor proc;
    // Eleven loads against a limit of ten: the step from before the first load drops out, so ten
    // undos end just after that load, with its edits of 0.05 and 100 in place.
    const int rows[] = { 1, 2, 4, 6, 7, 8, 9, 11, 12, 13, 14 };
    for (size_t k = 0; k < std::size (rows); ++k)
    {
        vorntest::loadProgram (proc, rows[k]);
        // If undo left seq_density alone, it would end at 0.05 * 11 = 0.55, the last edit.
        edit (proc, "seq_density", 0.05f * (float) (k + 1)); // kept by loads, restored by undo
        edit (proc, "f_cutoff", 100.0f * (float) (k + 1));
    }
    EXPECT_EQ (proc.undoDepth(), 10u);
    EXPECT_EQ (proc.undoLabel(), "Open Grit Funk") << "the newest step takes back the last load";

    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE (proc.undoLastLoad());
    EXPECT_EQ (proc.undoDepth(), 0u);
    EXPECT_EQ (proc.undoLabel(), "");

    // The state right after the first load (and the edits made after it).
    const auto identity = proc.presetIdentity();
    EXPECT_EQ (identity.name, "Fat Bass");
    EXPECT_EQ (identity.category, "Sub");
    EXPECT_EQ (identity.program, 1);
    EXPECT_TRUE (identity.modified) << "edits after the load had marked it";
    EXPECT_NEAR (raw (proc, "seq_density"), 0.05f, 1e-6f);
    EXPECT_NEAR (raw (proc, "f_cutoff"), 100.0f, 0.01f);

    vorntest::clearLog();
    EXPECT_FALSE (proc.undoLastLoad());
    EXPECT_TRUE (vorntest::logEntries().isEmpty());
    EXPECT_EQ (proc.presetIdentity().name, "Fat Bass");
}

TEST (Undo, AStepTakenAMomentAgoChangesNothingAndClearsTheRestoreFlag)
{
    VornSynthProcessor proc;
    {
        // A std::mutex can't be locked twice by one thread, so this block releases it before the
        // calls below, which may need it.
        const std::lock_guard<std::mutex> lock (vorntest::internals (proc).stateLock());
        vorntest::internals (proc).stateRestored() = true;
    }
    vorntest::internals (proc).pushUndo ("Label");
    EXPECT_EQ (vorntest::internals (proc).undoSteps().back().values.size(), 581u);
    EXPECT_TRUE (proc.undoLastLoad());
    EXPECT_EQ (vorntest::maskMs (vorntest::lastLogEntry()), "undo loading \"Label\": <t> ms, 0 parameters changed");
    EXPECT_FALSE (vorntest::internals (proc).stateRestored());
    EXPECT_FALSE (proc.presetIdentity().modified) << "the restore is a bulk write";
}

TEST (Undo, AStepBringsBackTheBankAndItsIndices)
{
    VornSynthProcessor proc;
    vorn::SeqPattern edited;
    edited.steps[2].note = 9;
    edited.len = 7;
    proc.setPattern (0, edited);
    proc.setPattern (9, edited);
    proc.patternBank().write ([] (vornstate::Bank& bank) { bank.chain[0] = 9; bank.chain[1] = 0; bank.chainLength = 2; });
    proc.patternBank().setChainOn (true);

    vorntest::loadProgram (proc, 26); // writes A1 and A2, cues and shows A1
    // If the load had left slot 0 alone, finding the old pattern there after the undo would prove
    // nothing.
    ASSERT_NE (proc.patternBank().copy().patterns[0], edited);
    // An edit made after the load has to go as well when the load is undone.
    edit (proc, "s5_note", 11.0f);
    vorntest::internals (proc).saveBack();

    ASSERT_TRUE (proc.undoLastLoad());
    const auto bank = proc.patternBank().copy();
    EXPECT_EQ (bank.patterns[0], edited);
    EXPECT_EQ (bank.patterns[1], vorn::SeqPattern());
    EXPECT_EQ (bank.patterns[9], edited);
    EXPECT_EQ (bank.chainLength, 2);
    EXPECT_EQ (bank.chain[0], 9);
    EXPECT_TRUE (proc.patternBank().chainOn());
    EXPECT_EQ (vorntest::internals (proc).patternFromParams(), edited) << "the step parameters show the restored edit pattern";
    EXPECT_EQ (proc.presetIdentity().name, "Twang Bass");
}

TEST (Undo, PatternStepsKeepTheLastTwentyAndRestoreOnlyTheirPattern)
{
    VornSynthProcessor proc;
    for (int i = 0; i < 21; ++i)
    {
        vorn::SeqPattern p;
        p.steps[0].note = i % 13;
        p.steps[0].mod = i;
        // The bank itself isn't touched here, so pattern 20 can only get its mod of 20 from the
        // undo. The 21 pushes carry mod 0 to 20, and the limit drops mod 0.
        vorntest::internals (proc).pushPatternUndo ({ i % 32, p, i % 2 == 0 ? "Randomise" : "Vary" });
    }
    EXPECT_EQ (vorntest::internals (proc).patternUndoDepth(), 20u);
    EXPECT_EQ (vorntest::internals (proc).patternUndos().front().pattern.steps[0].mod, 1) << "the oldest went";
    EXPECT_TRUE (proc.hasPatternUndo());

    // The pattern being edited isn't the one restored, which shows that the undo doesn't move the
    // editor to the pattern it changes.
    proc.patternBank().setEditPattern (4);
    const auto before = proc.patternBank().copy();
    ASSERT_TRUE (proc.undoPatternChange()); // step 20: pattern 20
    const auto after = proc.patternBank().copy();
    EXPECT_EQ (after.patterns[20].steps[0].mod, 20);
    for (int i = 0; i < 32; ++i)
    {
        if (i != 20)
        {
            EXPECT_EQ (after.patterns[i], before.patterns[i]) << i;
        }
    }
    EXPECT_EQ (proc.patternBank().editPattern(), 4);
    EXPECT_EQ (vorntest::internals (proc).patternUndoDepth(), 19u);
}
