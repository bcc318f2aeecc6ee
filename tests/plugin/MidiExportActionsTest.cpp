#include "editor/sequencer/MidiExportActions.h"
#include "files/UserFiles.h"
#include "processor/PluginProcessor.h"
#include "sequencer/SeqText.h"
#include "support/CaseName.h"
#include "support/ExchangeRig.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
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

juce::String uid() { return juce::String ((juce::int64)::geteuid()); }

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
    const auto file = vornfiles::patternFolder().getChildFile ("VornSynth A1.mid");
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
    const auto folder = vornfiles::patternFolder();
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

    // Neither: the user's own folder in /tmp, named with the user id.
    ::unsetenv ("TMPDIR");
    const juce::File own ("/tmp/VornSynth MIDI-" + uid());
    const bool existedBefore = own.exists(); // this user's drags outside the tests
    EXPECT_EQ (ExportMidi::dragFolder (error), own) << error;
    EXPECT_EQ (modeOf (own), 0700);
    EXPECT_EQ (ExportMidi::dragFolder (error), own); // the same one on every drag
    if (! existedBefore)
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

// Without XDG_RUNTIME_DIR and TMPDIR the folder is the user's own in the
// system's temporary folder (here a scratch folder stands for it), the same
// from run to run: an earlier run's folder and drag file are used again, so
// no folder piles up.
TEST (MidiExportActions, WithoutTheVariablesEveryRunUsesTheUsersFolder)
{
    Environment env;
    ::unsetenv ("XDG_RUNTIME_DIR");
    ::unsetenv ("TMPDIR");
    Scratch systemTemp;
    const auto folder = systemTemp.dir.getChildFile ("VornSynth MIDI-" + uid());

    // What an earlier run left: the folder (opened to others since) and its
    // drag file, read-only now.
    ASSERT_TRUE (folder.createDirectory());
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    const auto old = folder.getChildFile ("VornSynth A1.mid");
    ASSERT_TRUE (old.replaceWithText ("an earlier run's drag"));
    ::chmod (old.getFullPathName().toRawUTF8(), 0444);

    for (int run = 0; run < 3; ++run)
    {
        VornSynthProcessor p; // each run a processor of its own
        setEdit (p, 0);
        p.setPattern (0, vorn::seqPattern (run == 1 ? "C D E" : "C"));
        juce::String status;
        const auto file = ExportMidi::forDrag (p, false, status, systemTemp.dir);
        EXPECT_EQ (status, "Drop it on a track: VornSynth A1.mid") << run;
        EXPECT_EQ (file, old);
        const auto bytes = bytesOf (file);
        ASSERT_GE (bytes.getSize(), 4u);
        EXPECT_EQ (std::memcmp (bytes.getData(), "MThd", 4), 0) << "the old file was replaced";
        EXPECT_EQ (modeOf (folder), 0700);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
        EXPECT_EQ (systemTemp.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no other folder";
    }
}

namespace {

// What stands where the user's folder goes in the shared temporary folder.
struct SquattedCase
{
    const char* name;
    std::function<void (const juce::File& place, const juce::File& elsewhere)> plant;
    const char* why; // the end of the message
    bool needsRoot;  // handing a folder to another user
};

void PrintTo (const SquattedCase& c, std::ostream* os) { *os << c.name; }

class SquattedDragFolder : public ::testing::TestWithParam<SquattedCase>
{
};

} // namespace

// Someone else's folder, or a link, in the user's folder's place is refused
// with a message that names it and says why; nothing is written anywhere.
TEST_P (SquattedDragFolder, IsRefusedAndSaysWhy)
{
    const auto& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "only root can hand a folder to another user";
    Environment env;
    ::unsetenv ("XDG_RUNTIME_DIR");
    ::unsetenv ("TMPDIR");
    Scratch systemTemp;
    const auto place = systemTemp.dir.getChildFile ("VornSynth MIDI-" + uid());
    const auto elsewhere = systemTemp.dir.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    c.plant (place, elsewhere);

    juce::String error;
    EXPECT_EQ (ExportMidi::dragFolder (error, systemTemp.dir), juce::File());
    EXPECT_EQ (error, "Couldn't use the folder " + place.getFullPathName() + ": " + c.why);

    VornSynthProcessor p;
    juce::String status;
    EXPECT_FALSE (ExportMidi::forDrag (p, false, status, systemTemp.dir).existsAsFile()); // so no drag starts
    EXPECT_EQ (status, error);
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
    if (place.isDirectory() && ! place.isSymbolicLink())
        EXPECT_EQ (place.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

INSTANTIATE_TEST_SUITE_P (
    Places, SquattedDragFolder,
    ::testing::Values (
        SquattedCase { "LinkToAFolder",
                       [] (const juce::File& place, const juce::File& elsewhere) {
                           ::symlink (elsewhere.getFullPathName().toRawUTF8(), place.getFullPathName().toRawUTF8());
                       },
                       "it is a symbolic link", false },
        SquattedCase { "LinkToNothing",
                       [] (const juce::File& place, const juce::File& elsewhere) {
                           ::symlink (elsewhere.getChildFile ("gone").getFullPathName().toRawUTF8(),
                                      place.getFullPathName().toRawUTF8());
                       },
                       "it is a symbolic link", false },
        SquattedCase { "AFile", [] (const juce::File& place, const juce::File&) { place.replaceWithText ("x"); },
                       "it is not a folder", false },
        SquattedCase { "AnotherUsersFolder",
                       [] (const juce::File& place, const juce::File&) {
                           place.createDirectory();
                           ::chmod (place.getFullPathName().toRawUTF8(), 0777);
                           ::chown (place.getFullPathName().toRawUTF8(), 65534, 65534);
                       },
                       "it belongs to another user", true }),
    [] (const auto& c) { return vorntest::caseName (c.param.name); });
