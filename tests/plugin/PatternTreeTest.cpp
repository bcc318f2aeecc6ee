/*
 * Checks the pattern bank as the processor stores it in a value tree, writes it as bank text and
 * changes it with the generator. The steps of the edit pattern also live in the parameters, and an
 * edit made there may not be in the bank yet. So the tests look at both sides: saving has to pick
 * up the latest parameter values, and loading, generating and undoing have to show the result in
 * the parameters again.
 */
#include "files/PatternXml.h"
#include "processor/PluginProcessor.h"
#include "sequencer/SeqText.h"
#include "support/ProcessorAccess.h"
#include "support/ProcessorInternals.h"

#include <gtest/gtest.h>

using vorntest::edit;
using vorntest::raw;

TEST (PatternTree, TheBankAsATreeAndBack)
{
    VornSynthProcessor a;
    a.setPattern (12, vorn::seqPattern ("C D# G~ A#!", { 5, -5 }));
    a.setPattern (31, vorn::seqPattern ("E = _ E+"));
    a.patternBank().write ([] (vornstate::Bank& bank) { bank.chain[0] = 31; bank.chain[1] = 12; bank.chainLength = 2; });
    a.patternBank().setChainOn (true);
    a.patternBank().setViewBank (3);
    vorntest::internals (a).showInParams (12, true);

    const auto tree = a.patternsToTree();
    EXPECT_TRUE (tree.hasType ("PATTERNS"));
    EXPECT_EQ (tree["edit"].toString(), "12");
    EXPECT_EQ (tree["viewBank"].toString(), "3");
    EXPECT_EQ (tree["chainOn"].toString(), "1");
    // The entries stand in playing order, and only the two within chainLength are written.
    EXPECT_EQ (tree["chain"].toString(), "31 12");
    EXPECT_EQ (tree.getNumChildren(), 32);

    VornSynthProcessor b;
    b.patternsFromTree (tree);
    const auto bankA = a.patternBank().copy(), bankB = b.patternBank().copy();
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (bankB.patterns[i], bankA.patterns[i]) << i;
    EXPECT_EQ (bankB.chainLength, 2);
    EXPECT_EQ (bankB.chain[0], 31);
    EXPECT_TRUE (b.patternBank().chainOn());
    EXPECT_EQ (b.patternBank().viewBank(), 3);
    EXPECT_EQ (b.patternBank().editPattern(), 12);
    // The cue is set by loading too and points at the edit pattern.
    EXPECT_EQ (b.patternBank().cuedPattern(), 12);
    EXPECT_EQ (vorntest::internals (b).patternFromParams(), bankA.patterns[12]);
    EXPECT_FALSE (b.presetIdentity().modified) << "showing the pattern is a bulk write";

    // An invalid tree changes nothing.
    const auto before = b.patternBank().copy();
    b.patternsFromTree (juce::ValueTree());
    EXPECT_EQ (b.patternBank().copy().patterns[12], before.patterns[12]);
    EXPECT_EQ (b.patternBank().editPattern(), 12);
}

TEST (PatternTree, BankTextHoldsTheEightPatternsOfABankWithTheLatestEdit)
{
    VornSynthProcessor proc;
    for (int k = 0; k < 8; ++k)
        proc.setPattern (8 + k, vorn::seqPattern (k % 2 == 0 ? "C D E" : "G A"));
    vorntest::internals (proc).showInParams (10, true);
    edit (proc, "s2_note", 11.0f); // not yet saved back by the timer

    const auto content = readBankText (proc.bankToText (1));
    ASSERT_TRUE (content.recognised);
    ASSERT_EQ (content.slots.size(), 8u);
    // The text counts from the start of its bank, so slot 8 comes out as 0 and slot 10, edited
    // above, as 2.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (content.slots[(size_t) k].first, k);
    EXPECT_EQ (content.slots[1].second, vorn::seqPattern ("G A"));
    EXPECT_EQ (content.slots[2].second.steps[1].note, 11);
    EXPECT_FALSE (proc.bankToText (1).containsAnyOf ("\r\n"));
}

TEST (PatternTree, GeneratorRunsAreRepeatableAndUndoable)
{
    // Each run has a processor of its own, so equal results rest on the seed and the starting
    // pattern and not on what an earlier run left behind.
    const auto run = [] (bool vary, juce::uint32 seed) {
        VornSynthProcessor proc;
        edit (proc, "seq_root", 9.0f);
        proc.setPattern (0, vorn::seqPattern ("C D E F G A B C+ C D E F G A B C+", { 1, 2, 3 }));
        proc.generatePattern (vary, seed);
        return proc.patternBank().copy().patterns[0];
    };
    EXPECT_EQ (run (false, 12345), run (false, 12345));
    EXPECT_NE (run (false, 12345), run (false, 777));
    EXPECT_EQ (run (true, 99), run (true, 99));

    VornSynthProcessor proc;
    edit (proc, "seq_root", 9.0f);
    const auto original = vorn::seqPattern ("C D E F G A B C+ C D E", { 1, 2, 3 });
    proc.setPattern (0, original);
    proc.generatePattern (false, 12345);
    const auto randomised = proc.patternBank().copy().patterns[0];
    EXPECT_EQ (randomised.steps[0].note, 9) << "a randomised line starts on the root";
    EXPECT_EQ (randomised.len, original.len);
    // The third mod value given above has survived the new notes.
    EXPECT_EQ (randomised.steps[2].mod, 3);
    EXPECT_EQ (vorntest::internals (proc).patternFromParams(), randomised) << "the step parameters show it";
    ASSERT_EQ (vorntest::internals (proc).patternUndoDepth(), 1u);
    EXPECT_EQ (vorntest::internals (proc).patternUndos().back().label, "Randomise");

    // With the Randomise before them these make 21 changes, but the history holds 20. An entry
    // keeps the pattern as it was before its change, so once the oldest is dropped the front one
    // holds what the first Vary started from.
    for (int i = 0; i < 20; ++i)
        proc.generatePattern (true, 1000u + (juce::uint32) i);
    EXPECT_EQ (vorntest::internals (proc).patternUndoDepth(), 20u);
    EXPECT_EQ (vorntest::internals (proc).patternUndos().back().label, "Vary");
    EXPECT_EQ (vorntest::internals (proc).patternUndos().front().pattern, randomised) << "the first run's step went";

    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE (proc.undoPatternChange());
    // Twenty undos lead back to the randomised line and no further, since the original went with
    // the dropped entry. The next undo therefore returns false.
    EXPECT_EQ (proc.patternBank().copy().patterns[0], randomised);
    EXPECT_EQ (raw (proc, "s1_note"), 9.0f);
    EXPECT_FALSE (proc.undoPatternChange());
}
