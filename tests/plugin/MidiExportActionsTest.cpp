#include "editor/sequencer/MidiExportActions.h"
#include "processor/PluginProcessor.h"
#include "sequencer/SeqText.h"
#include "support/ExchangeRig.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorntest;
using exchange::ExportMidi;

namespace {

// Points XDG_RUNTIME_DIR and TMPDIR at folders of the test (or unsets them)
// and puts them back afterwards.
class Environment
{
public:
    Environment()
    {
        for (const char* v : { "XDG_RUNTIME_DIR", "TMPDIR" })
            if (const char* old = std::getenv (v))
                saved.set (v, old);
    }
    ~Environment()
    {
        for (const char* v : { "XDG_RUNTIME_DIR", "TMPDIR" })
        {
            if (saved.containsKey (v))
                ::setenv (v, saved[v].toRawUTF8(), 1);
            else
                ::unsetenv (v);
        }
    }
    static void set (const char* name, const juce::File& f) { ::setenv (name, f.getFullPathName().toRawUTF8(), 1); }

private:
    juce::StringPairArray saved;
};

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m;
}

int modeOf (const juce::File& f)
{
    struct stat st
    {};
    ::lstat (f.getFullPathName().toRawUTF8(), &st);
    return (int) (st.st_mode & 0777);
}

} // namespace

// The file's bytes for a two-step pattern, written out by hand: a format-1
// file with one track at 960 ticks per quarter, name, tempo and 4/4, an
// accented C2 and a plain G2 at half gate, the end at half a beat.
TEST (MidiExportActions, ExportedFileBytes)
{
    VornSynthProcessor p;
    edit (p, "seq_rate", 1); // 1/16: 240 ticks per step
    edit (p, "seq_gate", 0.5f);
    edit (p, "seq_swing", 0.0f);
    edit (p, "seq_root", 0);
    edit (p, "seq_scale", 0); // chromatic
    edit (p, "acc_vel", 100); // plain notes get 90
    p.setPattern (0, vorn::seqPattern ("C! G"));
    setEdit (p, 0);
    setTempo (p, 120.0);

    EXPECT_EQ (ExportMidi::toPatternFolder (p, false), "Saved VornSynth A1.mid in Patterns");
    const auto file = VornSynthProcessor::patternFolder().getChildFile ("VornSynth A1.mid");
    const auto bytes = bytesOf (file);

    const std::vector<std::uint8_t> track = {
        0x00, 0xFF, 0x03, 12, 'V', 'o', 'r', 'n', 'S', 'y', 'n', 't', 'h', ' ', 'A', '1',
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, // 500000 us per quarter: 120 BPM
        0x00, 0xFF, 0x58, 0x04, 4, 2, 24, 8,      // 4/4
        0x00, 0x90, 36, 127,                      // C2, accented
        0x78, 0x80, 36, 0,                        // off after 120 ticks
        0x78, 0x90, 43, 90,                       // G2 at tick 240
        0x78, 0x80, 43, 0,
        0x78, 0xFF, 0x2F, 0x00, // end at tick 480
    };
    std::vector<std::uint8_t> expected = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x03, 0xC0,
                                           'M', 'T', 'r', 'k', 0, 0, 0, (std::uint8_t) track.size() };
    expected.insert (expected.end(), track.begin(), track.end());
    ASSERT_EQ (bytes.getSize(), expected.size());
    EXPECT_EQ (0, std::memcmp (bytes.getData(), expected.data(), expected.size()));

    file.getParentDirectory().deleteRecursively();
}

// A second export finds the first one's name taken and numbers its own.
TEST (MidiExportActions, ExportsNeverOverwriteEachOther)
{
    VornSynthProcessor p;
    setEdit (p, 0);
    const auto folder = VornSynthProcessor::patternFolder();
    folder.deleteRecursively();
    EXPECT_EQ (ExportMidi::toPatternFolder (p, false), "Saved VornSynth A1.mid in Patterns");
    EXPECT_EQ (ExportMidi::toPatternFolder (p, false), "Saved VornSynth A1_2.mid in Patterns");
    EXPECT_EQ (ExportMidi::toPatternFolder (p, false), "Saved VornSynth A1_3.mid in Patterns");
    EXPECT_TRUE (folder.getChildFile ("VornSynth A1_2.mid").existsAsFile());
    // Written through a temporary file that was renamed: only the three files remain.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 3);

    // The chain's name, and the note when an empty chain exports the pattern.
    setEdit (p, 9);
    EXPECT_EQ (ExportMidi::toPatternFolder (p, true),
               "Saved VornSynth B2.mid in Patterns (the chain is empty, so this is the pattern)");
    setChain (p, { 0, 9, 17 });
    EXPECT_EQ (ExportMidi::toPatternFolder (p, true), "Saved VornSynth Chain A1-C2.mid in Patterns");
    EXPECT_EQ (exchange::chainNote (p, true), "");
    EXPECT_EQ (exchange::chainNote (p, false), "");
    folder.deleteRecursively();
}

TEST (MidiExportActions, DragFileIsReplacedInAPrivateFolder)
{
    Environment env;
    Scratch scratch;
    Environment::set ("XDG_RUNTIME_DIR", scratch.dir);
    VornSynthProcessor p;
    setEdit (p, 0);

    juce::String status;
    const auto first = ExportMidi::forDrag (p, false, status);
    EXPECT_EQ (status, "Drop it on a track: VornSynth A1.mid");
    EXPECT_EQ (first, scratch.dir.getChildFile ("VornSynth MIDI").getChildFile ("VornSynth A1.mid"));
    ASSERT_TRUE (first.existsAsFile());
    EXPECT_EQ (modeOf (first.getParentDirectory()), 0700);

    // The second drag of another pattern state writes the same file anew.
    const auto before = bytesOf (first);
    p.setPattern (0, vorn::seqPattern ("C D E F G A B C'"));
    const auto second = ExportMidi::forDrag (p, false, status);
    EXPECT_EQ (second, first);
    EXPECT_NE (bytesOf (second), before);
    EXPECT_EQ (first.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    setChain (p, {});
    ExportMidi::forDrag (p, true, status);
    EXPECT_EQ (status, "Drop it on a track: VornSynth A1.mid (the chain is empty, so this is the pattern)");
}

// Where the drag folder goes, and what it refuses.
TEST (MidiExportActions, DragFolderBelongsToTheUserAlone)
{
    Environment env;
    Scratch scratch;
    juce::String error;

    // $TMPDIR when there is no runtime folder.
    ::unsetenv ("XDG_RUNTIME_DIR");
    Environment::set ("TMPDIR", scratch.dir);
    EXPECT_EQ (ExportMidi::dragFolder (error), scratch.dir.getChildFile ("VornSynth MIDI"));
    EXPECT_TRUE (error.isEmpty());

    // Neither: a fresh folder of this process in /tmp, never a fixed name.
    ::unsetenv ("TMPDIR");
    const auto own = ExportMidi::dragFolder (error);
    EXPECT_TRUE (own.getFullPathName().startsWith ("/tmp/VornSynth MIDI-"));
    EXPECT_EQ (modeOf (own), 0700);
    EXPECT_EQ (ExportMidi::dragFolder (error), own); // the same one on every drag
    own.deleteRecursively();

    Environment::set ("XDG_RUNTIME_DIR", scratch.dir);
    const auto folder = scratch.dir.getChildFile ("VornSynth MIDI");

    // A folder left open to others is closed.
    ::chmod (folder.getFullPathName().toRawUTF8(), 0777);
    EXPECT_EQ (ExportMidi::dragFolder (error), folder);
    EXPECT_EQ (modeOf (folder), 0700);

    // A symbolic link in its place is refused, whatever it points at.
    folder.deleteRecursively();
    const auto elsewhere = scratch.dir.getChildFile ("elsewhere");
    elsewhere.createDirectory();
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), folder.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (ExportMidi::dragFolder (error), juce::File());
    EXPECT_TRUE (error.contains ("VornSynth MIDI")) << error;

    VornSynthProcessor p;
    juce::String status;
    const auto file = ExportMidi::forDrag (p, false, status);
    EXPECT_FALSE (file.existsAsFile()); // so no drag starts
    EXPECT_TRUE (status.startsWith ("Couldn't")) << status;
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
    ::unlink (folder.getFullPathName().toRawUTF8());

    // A plain file in its place, and a folder of another user.
    folder.replaceWithText ("x");
    EXPECT_EQ (ExportMidi::dragFolder (error), juce::File());
    folder.deleteFile();
    folder.createDirectory();
    if (::geteuid() == 0)
    {
        ASSERT_EQ (::chown (folder.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        EXPECT_EQ (ExportMidi::dragFolder (error), juce::File());
    }
}
