/*
 * Checks the export of patterns as MIDI files: the name offered, the patterns that go in and the
 * file on disk. The flag given to exportName, exportRun and writeMidiFile asks for the chain;
 * without it the edit pattern is exported. The file tests write into a scratch folder, read the
 * result back with JUCE and compare times in ticks, 960 to a quarter note and so 240 to a
 * sixteenth step.
 */
#include "files/UserFiles.h"
#include "processor/PluginProcessor.h"
#include "sequencer/SeqText.h"
#include "support/ProcessorAccess.h"
#include "support/ProcessorInternals.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

namespace {

// Steps left at their defaults still sound, so a pattern of length 4 exports as four notes.
vorn::SeqPattern patternOfLength (int len, int note = 0)
{
    vorn::SeqPattern p;
    p.len = len;
    p.steps[0].note = note;
    return p;
}

// Replaces the whole chain in one write. The length starts at 0 and doubles as the place of the
// next entry, so the list has to fit into the chain array.
void setChain (VornSynthProcessor& p, std::initializer_list<int> entries)
{
    p.patternBank().write ([&] (vornstate::Bank& bank) {
        bank.chainLength = 0;
        for (int e : entries)
            bank.chain[bank.chainLength++] = e;
    });
}

// A fresh folder below the test HOME, removed again at the end.
struct ScratchFolder
{
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("export", "", false);
    ScratchFolder() { dir.createDirectory(); }
    ~ScratchFolder() { dir.deleteRecursively(); }
};

// track points to a sequence that file owns, so it may be used only while the ReadBack itself is
// alive.
struct ReadBack
{
    juce::MidiFile file;
    const juce::MidiMessageSequence* track = nullptr;
    bool ok = false;
};

ReadBack readMidi (const juce::File& f)
{
    ReadBack r;
    juce::FileInputStream in (f);
    // The false keeps JUCE from adding note-offs of its own, so notesOf sees just those the export
    // wrote. More than one track counts as a failure, because the tests look at track 0 alone.
    r.ok = in.openedOk() && r.file.readFrom (in, false) && r.file.getNumTracks() == 1;
    if (r.ok)
        r.track = r.file.getTrack (0);
    return r;
}

struct Note
{
    double on, off;
    int pitch, velocity;
};

// Pairs note-ons with note-offs by pitch and returns the notes in the order they start. A note-off
// closes the earliest open note of its pitch, an off of -1 marking the open ones. A note that is
// not closed keeps the -1.
std::vector<Note> notesOf (const juce::MidiMessageSequence& seq)
{
    std::vector<Note> notes;
    for (int i = 0; i < seq.getNumEvents(); ++i)
    {
        const auto& m = seq.getEventPointer (i)->message;
        if (m.isNoteOn())
            notes.push_back ({ m.getTimeStamp(), -1.0, m.getNoteNumber(), m.getVelocity() });
        else if (m.isNoteOff())
            for (auto& n : notes)
                if (n.off < 0 && n.pitch == m.getNoteNumber())
                {
                    n.off = m.getTimeStamp();
                    break;
                }
    }
    return notes;
}

} // namespace

TEST (PatternExport, NamesFollowTheEditPatternOrTheChain)
{
    VornSynthProcessor proc;
    // Slot 19 is C4: 19 / 8 = 2 gives the third bank and 19 % 8 = 3 the fourth pattern in it.
    proc.patternBank().setEditPattern (19);
    EXPECT_EQ (proc.exportName (false), "VornSynth C4");
    EXPECT_EQ (proc.exportName (true), "VornSynth C4"); // an empty chain exports the edit pattern

    // The name gives the two ends of the chain, slot 0 as A1 and slot 10 as B3, and leaves out
    // slot 5 between them.
    setChain (proc, { 0, 5, 10 });
    EXPECT_EQ (proc.exportName (true), "VornSynth Chain A1-B3");
    EXPECT_EQ (proc.exportName (false), "VornSynth C4");
}

TEST (PatternExport, RunIsTheChainInOrderOrTheEditPattern)
{
    VornSynthProcessor proc;
    proc.setPattern (0, patternOfLength (16, 1));
    proc.setPattern (9, patternOfLength (8, 2));
    setChain (proc, { 0, 0, 9 });

    const auto run = proc.exportRun (true);
    ASSERT_EQ (run.size(), 3u);
    int steps = 0;
    for (const auto& p : run)
        steps += p.effectiveLength();
    // A slot that is in the chain twice counts twice: 16 + 16 + 8.
    EXPECT_EQ (steps, 40);
    EXPECT_EQ (run[2].steps[0].note, 2);

    // Without the chain flag: the edit pattern, with the step edits not yet saved back.
    vorntest::edit (proc, "s1_note", 11);
    const auto single = proc.exportRun (false);
    ASSERT_EQ (single.size(), 1u);
    EXPECT_EQ (single[0].steps[0].note, 11);
    // The call has also saved the edit into the bank, not just into the copy it returned.
    EXPECT_EQ (proc.patternBank().pattern (0).steps[0].note, 11);
}

TEST (PatternExport, FileCarriesTheSettingsTransposeAndTempo)
{
    ScratchFolder scratch;
    VornSynthProcessor proc;

    // Note C (accented), a tie, then a rest, then sixteen-step pattern of notes on E.
    auto p = vorn::seqPattern ("C! = _ E E E E E E E E E E E E E");
    proc.setPattern (0, p);
    vorntest::edit (proc, "seq_rate", 1); // 1/16
    // Without swing the steps start on multiples of 240 ticks, which the sums below rely on.
    vorntest::edit (proc, "seq_swing", 0.0f);
    vorntest::edit (proc, "seq_gate", 0.8f);
    vorntest::edit (proc, "seq_root", 0);
    vorntest::edit (proc, "seq_scale", 0);
    vorntest::edit (proc, "acc_vel", 110);
    vorntest::internals (proc).published().keyTranspose.store (2);
    vorntest::internals (proc).published().hostGivenTempo.store (100.0); // a host's tempo, as a block publishes it

    // The folder in between does not exist yet, so the write has to make it. An empty string
    // returned means success.
    const auto target = scratch.dir.getChildFile ("deeper").getChildFile ("x.mid");
    ASSERT_EQ (proc.writeMidiFile (false, target), "");

    const auto r = readMidi (target);
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.file.getTimeFormat(), 960);

    const auto& seq = *r.track;
    ASSERT_GT (seq.getNumEvents(), 3);
    const auto& name = seq.getEventPointer (0)->message;
    EXPECT_TRUE (name.isTrackNameEvent());
    EXPECT_EQ (name.getTextFromTextMetaEvent(), "VornSynth A1");
    const auto& tempo = seq.getEventPointer (1)->message;
    ASSERT_TRUE (tempo.isTempoMetaEvent());
    // 100 beats a minute make 60 / 100 = 0.6 seconds for a quarter note.
    EXPECT_NEAR (tempo.getTempoSecondsPerQuarterNote(), 0.6, 1e-9);
    EXPECT_TRUE (seq.getEventPointer (2)->message.isTimeSignatureMetaEvent());

    const auto notes = notesOf (seq);
    // One note for the tied C and thirteen for the E steps; the rest makes none. The lines below
    // index into the list, so a wrong count has to end the test here.
    ASSERT_EQ (notes.size(), 14u);
    // The first note spans the tie: 1.8 steps of 240 ticks.
    EXPECT_EQ (notes[0].on, 0.0);
    EXPECT_EQ (notes[0].off, 432.0);
    EXPECT_EQ (notes[0].velocity, 127);
    EXPECT_EQ (notes[0].pitch, 36 + 2);
    for (size_t i = 1; i < notes.size(); ++i)
    {
        // Note 1 is the first E, on step 3 after the C, the tie and the rest, so it starts at 240
        // * 3 = 720. The gate of 0.8 makes it 0.8 * 240 = 192 ticks long.
        EXPECT_EQ (notes[i].on, 240.0 * double (i + 2));
        EXPECT_EQ (notes[i].off - notes[i].on, 192.0);
        EXPECT_EQ (notes[i].velocity, 90);
        EXPECT_EQ (notes[i].pitch, 40 + 2);
    }

    const auto& last = seq.getEventPointer (seq.getNumEvents() - 1)->message;
    EXPECT_TRUE (last.isEndOfTrackMetaEvent());
    // The track lasts for the full pattern, 16 * 240, and does not stop at the last note-off,
    // which comes at 15 * 240 + 192 = 3792.
    EXPECT_EQ (last.getTimeStamp(), 3840.0);
}

TEST (PatternExport, ChainFileIsNamedAfterTheChain)
{
    ScratchFolder scratch;
    VornSynthProcessor proc;
    proc.setPattern (3, patternOfLength (4));
    proc.setPattern (12, patternOfLength (2));
    setChain (proc, { 3, 12 });
    proc.setFreeTempo (120.0f);

    const auto target = scratch.dir.getChildFile (proc.exportName (true) + ".mid");
    ASSERT_EQ (proc.writeMidiFile (true, target), "");
    const auto r = readMidi (target);
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.track->getEventPointer (0)->message.getTextFromTextMetaEvent(), "VornSynth Chain A4-B5");
    EXPECT_EQ (notesOf (*r.track).size(), 6u);
    EXPECT_EQ (r.track->getEndTime(), 6 * 240.0);
}

TEST (PatternExport, ReplacesAnOldFileAndLeavesNoTemporaryBehind)
{
    ScratchFolder scratch;
    VornSynthProcessor proc;
    const auto target = scratch.dir.getChildFile ("VornSynth A1.mid");
    ASSERT_TRUE (target.replaceWithText ("an older export, much longer than the new file will be ......."));

    ASSERT_EQ (proc.writeMidiFile (false, target), "");
    EXPECT_TRUE (readMidi (target).ok);
    EXPECT_EQ (scratch.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                      | juce::File::ignoreHiddenFiles,
                                                  "*"),
               1);
    // This count takes in hidden files as well, so a hidden temporary would be noticed too.
    EXPECT_EQ (scratch.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (PatternExport, FailuresLeaveWhatWasThere)
{
    ScratchFolder scratch;
    VornSynthProcessor proc;

    // The folder cannot be made: a plain file stands where it would go.
    const auto blocker = scratch.dir.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("keep me"));
    const auto inside = blocker.getChildFile ("x.mid");
    EXPECT_NE (proc.writeMidiFile (false, inside), "");
    EXPECT_EQ (blocker.loadFileAsString(), "keep me");

    // The target is a folder with a file in it: the write fails and names the file.
    const auto folderTarget = scratch.dir.getChildFile ("taken.mid");
    ASSERT_TRUE (folderTarget.getChildFile ("inner.txt").create().wasOk());
    EXPECT_EQ (proc.writeMidiFile (false, folderTarget), "Couldn't write " + folderTarget.getFullPathName());
    EXPECT_TRUE (folderTarget.getChildFile ("inner.txt").existsAsFile());
    EXPECT_FALSE (scratch.dir.getChildFile ("taken.mid.partial").exists());
}

TEST (PatternExport, PatternFolderIsInTheMusicFolder)
{
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    EXPECT_EQ (vornfiles::patternFolder(), music.getChildFile ("Plumora/VornSynth/Patterns"));
    // Asking for the path must not create the folder.
    EXPECT_FALSE (vornfiles::patternFolder().exists());
}
