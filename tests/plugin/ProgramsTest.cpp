/*
 * Follows factory programs from the load call to the parameters, pattern bank, undo stack, log and
 * host. Programs come in two kinds: sound presets leave the sequencer and key settings alone,
 * while pattern presets also write patterns into the bank. A load can come from the editor path
 * (loadProgram) or the host (setCurrentProgram), and the two differ in undo and in the guards that
 * follow a state restore. The closing tests call from a separate host thread and pump messages,
 * because parameter listeners are told later, from the message thread.
 */
#include "presets/FactoryPresets.h"
#include "processor/PluginProcessor.h"
#include "sequencer/SeqText.h"
#include "support/LogReader.h"
#include "support/MessagePump.h"
#include "support/ProcessorAccess.h"
#include "support/ProcessorInternals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using vorntest::changedCount;
using vorntest::edit;
using vorntest::raw;

namespace {

// Puts the processor into the condition the restore guards look at, without loading any state. The
// flag, time and program are set together under the state lock, as they are read as one set. The
// time is passed in so that tests choose their own clock.
void markRestored (VornSynthProcessor& proc, int program, juce::uint32 atMs)
{
    const std::lock_guard<std::mutex> lock (vorntest::internals (proc).stateLock());
    vorntest::internals (proc).stateRestored() = true;
    vorntest::internals (proc).restoreTimeMs() = atMs;
    vorntest::internals (proc).program() = program;
}

// Makes patterns that can be told apart. The note repeats every 13, so marker (4) and marker (17)
// both have note 4, but mod carries n itself and keeps them different.
vorn::SeqPattern marker (int n)
{
    vorn::SeqPattern p;
    p.steps[0].note = n % 13;
    p.steps[1].mod = n;
    p.len = 5;
    return p;
}

} // namespace

TEST (Programs, CountNamesAndIndicesOutsideTheTable)
{
    VornSynthProcessor proc;
    EXPECT_EQ (proc.getNumPrograms(), 172);
    EXPECT_EQ (proc.getProgramName (0), "Twang Bass");
    EXPECT_EQ (proc.getProgramName (171), "Dark Growl");
    EXPECT_EQ (proc.getProgramName (172), "");
    EXPECT_EQ (proc.getProgramName (-1), "");
    EXPECT_EQ (proc.getCurrentProgram(), 0);

    // Emptied after construction so that the check below covers just the three calls that follow.
    vorntest::clearLog();
    proc.setCurrentProgram (172);
    proc.setCurrentProgram (-1);
    // The editor path has to ignore an index outside the table as the host path does: no log
    // entry, no undo step, program unchanged.
    vorntest::loadProgram (proc, 1000);
    EXPECT_TRUE (vorntest::logEntries().isEmpty());
    EXPECT_EQ (proc.getCurrentProgram(), 0);
    EXPECT_EQ (proc.undoDepth(), 0u);
}

TEST (Programs, EveryRowAppliedTwiceChangesNothingTheSecondTime)
{
    for (int row = 0; row < 172; ++row)
    {
        // A new processor for each row, because steps kept from an earlier pattern preset would
        // make a later sound preset count as modified.
        VornSynthProcessor proc;
        vorntest::loadProgram (proc, row);
        const auto name = vorn::factoryPresets()[(size_t) row].name;
        EXPECT_FALSE (vorntest::internals (proc).differsFromPreset()) << name;
        EXPECT_FALSE (proc.presetIdentity().modified) << name;

        vorntest::loadProgram (proc, row);
        const auto entry = vorntest::lastLogEntry();
        EXPECT_TRUE (entry.startsWith ("preset \"" + juce::String (name) + "\"")) << entry;
        // Zero changes on the second load means each value written reads back within the write
        // tolerance, so a reload can't make parameters creep.
        EXPECT_EQ (changedCount (entry), 0) << entry;

        const auto identity = proc.presetIdentity();
        EXPECT_EQ (identity.program, row);
        EXPECT_EQ (identity.name, name);
        EXPECT_EQ (identity.category, juce::String (vorn::factoryPresets()[(size_t) row].category));
    }
}

TEST (Programs, SoundPresetsKeepStepsSequencerAndKeyPatternPresetsBringTheirOwn)
{
    VornSynthProcessor proc;
    const struct
    {
        const char* id;
        float value;
    } kept[] = {
        { "key_root", 5 },
        { "key_scale", 2 },
        { "sub_root", 1 },
        { "seq_density", 0.3f },
        { "s1_note", 7 },
        { "s16_mod", -40 },
        { "seq_on", 1 },
        { "seq_rate", 3 },
        { "seq_swing", 0.4f },
        { "seq_keys", 2 },
    };
    for (const auto& k : kept)
        edit (proc, k.id, k.value);
    // The counterexample to the table above: cutoff belongs to the sound, so the preset must
    // replace it.
    edit (proc, "f_cutoff", 3000.0f);

    vorntest::loadProgram (proc, 1); // a sound preset
    for (const auto& k : kept)
        EXPECT_NEAR (raw (proc, k.id), k.value, 1e-6f) << k.id;
    EXPECT_NE (raw (proc, "f_cutoff"), 3000.0f);

    vorntest::loadProgram (proc, 26); // "Pattern 002": E Phrygian, swing 0.08, gate 0.75
    // These four stay even when a pattern preset loads. The lambda looks up the value set earlier
    // and returns -1 for an ID not in the table, which none of the kept values equals.
    for (const char* id : { "key_root", "key_scale", "sub_root", "seq_density" })
        EXPECT_NEAR (
            raw (proc, id), [&] { for (const auto& k : kept) if (juce::String (k.id) == id) return k.value; return -1.0f; }(), 1e-6f)
            << id;
    EXPECT_EQ (raw (proc, "seq_on"), 1.0f);
    // The table above set rate to 3, swing to 0.4 and key mode to 2, so these checks show the
    // preset replacing values that the sound preset had left in place.
    EXPECT_EQ (raw (proc, "seq_rate"), 1.0f);
    EXPECT_NEAR (raw (proc, "seq_swing"), 0.08f, 1e-6f);
    EXPECT_NEAR (raw (proc, "seq_gate"), 0.75f, 1e-6f);
    // Notes count in semitones from C, so E is 4.
    EXPECT_EQ (raw (proc, "seq_root"), 4.0f);
    EXPECT_EQ (raw (proc, "seq_scale"), 4.0f);
    EXPECT_EQ (raw (proc, "seq_keys"), 0.0f) << "the preset's key mode";
    const auto first = vorn::seqPattern ("E- E-~ E! E- F~ E- G! E- E+ E-~ D! E- C~ B- E! F");
    // Rebuilds a pattern from the step parameters and compares it whole, which covers every step
    // in one check.
    EXPECT_EQ (vorntest::internals (proc).patternFromParams(), first);

    // After a pattern preset, a sound preset keeps those steps, which differ from its own.
    vorntest::loadProgram (proc, 1);
    EXPECT_TRUE (vorntest::internals (proc).differsFromPreset());
}

TEST (Programs, PatternPresetsWriteIntoTheBankShown)
{
    VornSynthProcessor proc;
    // Banks count from 0 and hold eight patterns, so bank 2 begins at pattern 16, the slot the
    // checks below expect to be written.
    proc.patternBank().setViewBank (2);
    // Fills all 32 slots with distinct patterns so that a write to a wrong slot shows up.
    for (int i = 0; i < 32; ++i)
        proc.setPattern (i, marker (i + 1));

    const int before = proc.published().patternLoadCount();
    vorntest::loadProgram (proc, 5); // one pattern
    EXPECT_EQ (proc.published().patternLoadCount(), before + 1);
    auto bank = proc.patternBank().copy();
    // The bank slot and the step parameters must hold the same pattern, since the loaded pattern
    // is also the one being edited.
    EXPECT_EQ (bank.patterns[16], vorn::SeqPattern (vorntest::internals (proc).patternFromParams()));
    EXPECT_NE (bank.patterns[16], marker (17));
    for (int i = 0; i < 32; ++i)
    {
        if (i != 16)
        {
            EXPECT_EQ (bank.patterns[i], marker (i + 1)) << i;
        }
    }
    EXPECT_EQ (proc.patternBank().cuedPattern(), 16);
    EXPECT_EQ (proc.patternBank().editPattern(), 16);
    EXPECT_TRUE (vorntest::lastLogEntry().startsWith ("preset \"Pattern 001\" (patterns): "));

    vorntest::loadProgram (proc, 26); // two patterns
    // copy() gives a snapshot, so it has to be taken again after the second load.
    bank = proc.patternBank().copy();
    EXPECT_EQ (bank.patterns[16], vorn::seqPattern ("E- E-~ E! E- F~ E- G! E- E+ E-~ D! E- C~ B- E! F"));
    EXPECT_EQ (bank.patterns[17], vorn::seqPattern ("E- E-~ E! E- F~ G A! E- E+ E-~ D! E- G~ F E! E-"));
    // Two patterns fill slots 16 and 17; the neighbours on both sides, 18 and 15, must still hold
    // their markers.
    EXPECT_EQ (bank.patterns[18], marker (19));
    EXPECT_EQ (bank.patterns[15], marker (16));

    // A sound preset leaves the bank and the indices alone.
    vorntest::loadProgram (proc, 1);
    EXPECT_EQ (proc.patternBank().copy().patterns[17], bank.patterns[17]);
    EXPECT_EQ (proc.patternBank().editPattern(), 16);
}

TEST (Programs, WhileTheSequenceRunsThePatternIsCuedAndTheEditPatternStays)
{
    // The pattern's own length may lie outside what the seq_len parameter can show: 20 appears as
    // 16, 0 as 1, and 9 passes unchanged.
    const struct
    {
        int len;
        float seqLen;
    } cases[] = { { 20, 16.0f }, { 0, 1.0f }, { 9, 9.0f } };
    for (const auto& c : cases)
    {
        VornSynthProcessor proc;
        auto p = marker (3);
        p.len = c.len;
        proc.setPattern (3, p);
        // Pattern 3 has to be shown in the step parameters first; the checks after the load depend
        // on it still being there.
        vorntest::internals (proc).showInParams (3, true);
        // Setting the published flag is enough to count as running; no audio is rendered.
        vorntest::internals (proc).published().seqRunning.store (true);

        vorntest::loadProgram (proc, 5);
        // The preset is written to slot 0 and cued there, while the editor stays on pattern 3.
        // With the sequence stopped, both indices move to the written slot, as the previous test
        // shows.
        EXPECT_EQ (proc.patternBank().cuedPattern(), 0);
        EXPECT_EQ (proc.patternBank().editPattern(), 3);
        EXPECT_EQ (raw (proc, "seq_len"), c.seqLen) << c.len;
        EXPECT_EQ (raw (proc, "s1_note"), 3.0f) << "the step parameters still show pattern 3";
        EXPECT_EQ (raw (proc, "seq_on"), 1.0f);
    }
}

TEST (Programs, OnlyValuesBeyondTheToleranceAreWritten)
{
    // The threshold isn't one fixed number: at 1000 Hz a change of 0.0005 is skipped and 0.002
    // written, while at 0 a change of 0.00001 is already written. NaN and infinity count as
    // nothing to write.
    const struct
    {
        const char* id;
        float current, next;
        int written;
    } cases[] = {
        { "eq_mid_freq", 1000.0f, 1000.0005f, 0 },
        { "eq_mid_freq", 1000.0f, 1000.002f, 1 },
        { "f_res", 0.0f, 0.0000005f, 0 },
        { "f_res", 0.0f, 0.00001f, 1 },
        { "f_res", 0.5f, std::numeric_limits<float>::quiet_NaN(), 0 },
        { "f_res", 0.5f, std::numeric_limits<float>::infinity(), 0 },
    };
    for (const auto& c : cases)
    {
        VornSynthProcessor proc;
        proc.hostParameters().values()[proc.hostParameters().indexOf (c.id)]->store (c.current);
        // All other values are the current ones, so the logged count can only be 0 or 1 and speaks
        // for the parameter under test.
        std::vector<float> values;
        for (auto* cell : proc.hostParameters().values())
            values.push_back (cell->load());
        values[proc.hostParameters().indexOf (c.id)] = c.next;
        vorntest::internals (proc).writePreset (values, {}, juce::Time::getMillisecondCounterHiRes());
        EXPECT_EQ (changedCount (vorntest::lastLogEntry()), c.written) << c.id << " " << c.next;
        EXPECT_TRUE (std::isfinite (raw (proc, c.id)));
        if (c.written == 0)
        {
            // Exact equality: a skipped value leaves the cell untouched instead of storing
            // something close to it.
            EXPECT_EQ (raw (proc, c.id), c.current);
        }
    }
}

TEST (Programs, HostProgramChangesLogAndPushUndoOnlyForPatterns)
{
    VornSynthProcessor proc;
    vorntest::clearLog();
    // Both paths load the same kind of sound preset here, so the undo depth shows the difference
    // between host and editor.
    proc.setCurrentProgram (12);
    EXPECT_EQ (vorntest::logEntries()[0], "setCurrentProgram 12: HOST PRESET - loading factory preset \"P-Funk Squelch\" "
                                          "over the current settings (the host asked for it)");
    EXPECT_EQ (proc.getCurrentProgram(), 12);
    EXPECT_EQ (proc.undoDepth(), 0u) << "a sound from the host leaves no undo step";

    vorntest::loadProgram (proc, 12);
    EXPECT_EQ (proc.undoDepth(), 1u) << "the editor's load does";
    proc.setCurrentProgram (27);
    EXPECT_EQ (proc.undoDepth(), 2u) << "a host change to a pattern preset does";
    EXPECT_EQ (proc.undoLabel(), "Pattern 003");
}

TEST (Programs, GuardsAfterARestore)
{
    VornSynthProcessor proc;
    const juce::uint32 t0 = 500000;
    markRestored (proc, 5, t0);
    vorntest::clearLog();

    // The restored program is ignored however late it comes, here 100 seconds on, and ignoring it
    // leaves the guard in force for the next call. Times are passed in, so they needn't run
    // forwards.
    vorntest::internals (proc).setCurrentProgramAt (5, t0 + 100000);
    EXPECT_EQ (vorntest::lastLogEntry(), "setCurrentProgram 5: ignored (the host repeating the restored program)");
    // Any other program is held off for 3000 ms after the restore; 2999 is the last millisecond
    // inside.
    vorntest::internals (proc).setCurrentProgramAt (7, t0 + 2999);
    EXPECT_EQ (vorntest::lastLogEntry(), "setCurrentProgram 7: ignored (sent while the project was opening)");
    EXPECT_EQ (proc.getCurrentProgram(), 5);

    // At exactly 3000 ms the change goes through, with a note in the log that a project load came
    // just before.
    vorntest::internals (proc).setCurrentProgramAt (7, t0 + 3000);
    EXPECT_TRUE (vorntest::logEntriesContaining ("setCurrentProgram 7: HOST PRESET")[0]
                     .endsWith ("(the host asked for it, right after a project load)"));
    EXPECT_EQ (proc.getCurrentProgram(), 7);

    // The program that got through ended the restored state, so the next one is logged without the
    // note, and repeating program 8 loads it again.
    vorntest::internals (proc).setCurrentProgramAt (8, t0 + 3001);
    EXPECT_TRUE (vorntest::logEntriesContaining ("setCurrentProgram 8: HOST PRESET")[0].endsWith ("(the host asked for it)"));
    vorntest::internals (proc).setCurrentProgramAt (8, t0 + 3002);
    EXPECT_EQ (vorntest::logEntriesContaining ("setCurrentProgram 8: HOST PRESET").size(), 2)
        << "without a restore a repeated program applies";

    // The millisecond counter wraps: differences are unsigned 32-bit.
    markRestored (proc, 5, 0xffffff00u);
    // 0x100 - 0xffffff00 wraps to 0x200, or 512 ms, which is inside the window. A signed or wider
    // subtraction would give a large negative number.
    vorntest::internals (proc).setCurrentProgramAt (9, 0x100u);
    EXPECT_EQ (vorntest::lastLogEntry(), "setCurrentProgram 9: ignored (sent while the project was opening)");
    // 0xc00 - 0xffffff00 wraps to 0xd00, or 3328 ms, past the window, so program 9 loads.
    vorntest::internals (proc).setCurrentProgramAt (9, 0xc00u);
    EXPECT_EQ (proc.getCurrentProgram(), 9);
}

namespace {

// What one parameter's listeners hear: values, and whether on the message thread.
struct Heard final : juce::AudioProcessorParameter::Listener
{
    // Registers on construction and unregisters on destruction, so a Heard must go before its
    // parameter does. The tests declare it after the processor, which gives that order.
    explicit Heard (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~Heard() override { param.removeListener (this); }
    void parameterValueChanged (int, float v) override
    {
        // Callbacks may come from the host thread while the test thread reads, so the list and the
        // flag change under the lock.
        const std::lock_guard<std::mutex> lock (mutex);
        values.push_back (v);
        // The flag sticks: one call off the message thread keeps it true, whatever follows.
        offMessageThread = offMessageThread || ! juce::MessageManager::existsAndIsCurrentThread();
    }
    void parameterGestureChanged (int, bool) override {}
    // Returns a copy made under the lock, so the caller can walk it while more values arrive.
    std::vector<float> heard()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return values;
    }

    juce::AudioProcessorParameter& param;
    std::mutex mutex;
    std::vector<float> values;
    bool offMessageThread = false;
};

// Runs `f` on a thread of its own, as a host calls from its own threads.
template <typename F>
void onAHostThread (F&& f)
{
    std::thread host (std::forward<F> (f));
    // Joining makes the call synchronous: lambdas may capture locals by reference, and their
    // writes are visible once this returns.
    host.join();
}

} // namespace

TEST (Programs, AProgramChangeFromAHostThreadIsToldFromTheMessageThreadAfterAQuietMoment)
{
    VornSynthProcessor proc;
    auto& cutoff = *proc.hostParameters().list()[proc.hostParameters().indexOf ("f_cutoff")];
    const float before = raw (proc, "f_cutoff");
    Heard heard (cutoff);

    onAHostThread ([&] { proc.setCurrentProgram (4); }); // "Acid Line"
    const float acid = raw (proc, "f_cutoff");
    EXPECT_NE (acid, before) << "the value is the program's at once, for the audio thread and the state";
    EXPECT_TRUE (heard.heard().empty()) << "nobody is told off the message thread";

    // The announcement is delivered by the message loop, so the test has to pump it, for at most
    // two seconds.
    EXPECT_TRUE (vorntest::pumpUntil ([&] { return ! heard.heard().empty(); }, 2000));
    // Exactly one call: the change is announced once, not once per internal step.
    ASSERT_EQ (heard.heard().size(), 1u);
    // Listeners receive normalised values, so the value is converted back before the comparison.
    EXPECT_FLOAT_EQ (cutoff.convertFrom0to1 (heard.heard()[0]), acid);
    EXPECT_FALSE (heard.offMessageThread);
    EXPECT_FALSE (proc.presetIdentity().modified) << "telling the host is no edit";
}

TEST (Programs, AProgramReplayedBeforeARestoreIsToldWithTheRestoredValues)
{
    // The saved project: "Acid Line" with its cutoff edited.
    VornSynthProcessor saved;
    vorntest::loadProgram (saved, 4);
    edit (saved, "f_cutoff", 956.0f);
    juce::MemoryBlock chunk;
    saved.getStateInformation (chunk);

    // Reopening it: the host replays the program, then restores the state.
    VornSynthProcessor proc;
    auto& cutoff = *proc.hostParameters().list()[proc.hostParameters().indexOf ("f_cutoff")];
    Heard heard (cutoff);
    // Both calls run back to back on the host thread, with no message loop in between, so the
    // program's announcement is still pending when the restore arrives.
    onAHostThread ([&] {
        proc.setCurrentProgram (4);
        proc.setStateInformation (chunk.getData(), (int) chunk.getSize());
    });
    EXPECT_NEAR (raw (proc, "f_cutoff"), 956.0f, 0.01f);

    // Waits out twice the quiet time and some slack instead of pumping until something is heard,
    // because the point is that the program's value doesn't turn up late.
    vorntest::pump (2 * (int) ParameterAnnouncer::kQuietMs + 200);
    for (float v : heard.heard())
        EXPECT_NEAR (cutoff.convertFrom0to1 (v), 956.0f, 0.01f) << "the program's cutoff never reached the host";
    EXPECT_NEAR (raw (proc, "f_cutoff"), 956.0f, 0.01f);
    EXPECT_TRUE (proc.presetIdentity().modified) << "the restore's own mark stands";
}
