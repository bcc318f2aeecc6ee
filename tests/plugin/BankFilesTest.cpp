#include "editor/sequencer/BankFiles.h"
#include "files/UserFiles.h"
#include "processor/PluginProcessor.h"
#include "sequencer/SeqText.h"
#include "support/ExchangeRig.h"
#include "support/ProcessorAccess.h"
#include "support/ProcessorInternals.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace vorntest;
using exchange::LoadBank;
using exchange::SaveBank;

namespace {

// A bank worth keeping: patterns in every bank, a chain, chain mode, the
// bank shown and the edit pattern away from their defaults.
void fillBank (VornSynthProcessor& p)
{
    p.setPattern (0, vorn::seqPattern ("C D# G~ A#!", { 5, -5 }));
    p.setPattern (13, vorn::seqPattern ("E = _ E+ F F# G G# A A# B C' C- D- E-! F~"));
    p.setPattern (31, vorn::seqPattern ("A-", { 100 }));
    setChain (p, { 31, 0, 13 });
    setChainMode (p, true);
    setShownBank (p, 2);
    setEdit (p, 13);
}

void expectSameBank (const VornSynthProcessor& a, const VornSynthProcessor& b)
{
    const auto x = a.patternBank().copy(), y = b.patternBank().copy();
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (y.patterns[i], x.patterns[i]) << "pattern " << i;
    ASSERT_EQ (y.chainLength, x.chainLength);
    for (int i = 0; i < x.chainLength; ++i)
        EXPECT_EQ (y.chain[i], x.chain[i]);
    EXPECT_EQ (chainModeOf (b), chainModeOf (a));
    EXPECT_EQ (shownBankOf (b), shownBankOf (a));
    EXPECT_EQ (editOf (b), editOf (a));
}

juce::String notAPatternFile (const juce::File& f)
{
    return f.getFileName() + " isn't a VornSynth pattern file.";
}

} // namespace

TEST (BankFiles, SaveAndLoadRoundTrip)
{
    Scratch scratch;
    VornSynthProcessor a;
    fillBank (a);
    const auto chosen = scratch.dir.getChildFile ("Acid Set.vornpattern");
    EXPECT_EQ (SaveBank::toFile (a, chosen), "Saved Acid Set.vornpattern");

    // The framework's default XML text: declaration, CR LF line ends.
    const auto text = chosen.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VornSynthPatterns version=\"1\">"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    VornSynthProcessor b;
    EXPECT_EQ (LoadBank::fromFile (b, chosen), "Loaded Acid Set.vornpattern");
    expectSameBank (a, b);
    // The edit pattern is cued and shown in the step parameters.
    EXPECT_EQ (b.patternBank().cuedPattern(), 13);
    EXPECT_EQ (vorntest::internals (b).patternFromParams(), a.patternBank().copy().patterns[13]);

    // No temporary file is left beside it.
    EXPECT_EQ (scratch.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (scratch.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

// Whatever extension is typed, the file gets ".vornpattern".
TEST (BankFiles, TheExtensionIsAlwaysVornpattern)
{
    Scratch scratch;
    VornSynthProcessor a;
    const std::pair<const char*, const char*> cases[] = {
        { "mine.xml", "mine.vornpattern" },
        { "mine", "mine.vornpattern" },
        { "mine.vornpattern", "mine.vornpattern" },
        { "mine.tar.gz", "mine.tar.vornpattern" },
    };
    for (const auto& [typed, written] : cases)
        EXPECT_EQ (SaveBank::target (scratch.dir.getChildFile (typed)).getFileName(), written) << typed;

    EXPECT_EQ (SaveBank::toFile (a, scratch.dir.getChildFile ("set.xml")), "Saved set.vornpattern");
    EXPECT_TRUE (scratch.dir.getChildFile ("set.vornpattern").existsAsFile());
    EXPECT_FALSE (scratch.dir.getChildFile ("set.xml").exists());
}

// Step edits the bank has not taken yet are saved with it.
TEST (BankFiles, StepEditsNotYetWrittenBackAreSaved)
{
    Scratch scratch;
    VornSynthProcessor a;
    setEdit (a, 0);
    edit (a, "s3_note", 7);
    edit (a, "seq_len", 5);
    ASSERT_NE (a.patternBank().copy().patterns[0].steps[2].note, 7); // not in the bank yet

    const auto file = scratch.dir.getChildFile ("edits.vornpattern");
    SaveBank::toFile (a, file);
    VornSynthProcessor b;
    LoadBank::fromFile (b, file);
    EXPECT_EQ (b.patternBank().copy().patterns[0].steps[2].note, 7);
    EXPECT_EQ (b.patternBank().copy().patterns[0].len, 5);
}

// Tags in another letter case are read; attributes the file lacks take their
// defaults and values out of range are clamped.
TEST (BankFiles, OtherCaseAndOutOfRangeValuesLoad)
{
    Scratch scratch;
    const auto file = scratch.dir.getChildFile ("odd.vornpattern");
    file.replaceWithText ("<?xml version=\"1.0\"?>\n"
                          "<vornsynthpatterns version=\"7\"><patterns edit=\"99\" viewBank=\"-4\" chainOn=\"1\" chain=\"40 3 -2\">"
                          "<pattern index=\"3\" len=\"99\" note=\"13 -1 5\" oct=\"9\" gate=\"2\" acc=\"5\" slide=\"0\" mod=\"300 -300\"/>"
                          "<PATTERN index=\"77\" len=\"4\"/>"
                          "</patterns></vornsynthpatterns>");
    VornSynthProcessor p;
    EXPECT_EQ (LoadBank::fromFile (p, file), "Loaded odd.vornpattern");

    const auto bank = p.patternBank().copy();
    const auto& q = bank.patterns[3];
    EXPECT_EQ (q.len, 16);
    EXPECT_EQ (q.steps[0].note, 12);
    EXPECT_EQ (q.steps[1].note, 0);
    EXPECT_EQ (q.steps[2].note, 5);
    EXPECT_EQ (q.steps[0].oct, 2);
    EXPECT_EQ (q.steps[0].acc, 1);
    EXPECT_EQ (q.steps[0].mod, 100);
    EXPECT_EQ (q.steps[1].mod, -100);
    for (int i = 0; i < bank.chainLength; ++i)
        EXPECT_TRUE (bank.chain[i] >= 0 && bank.chain[i] < 32);
    EXPECT_TRUE (editOf (p) >= 0 && editOf (p) < 32);
    EXPECT_TRUE (shownBankOf (p) >= 0 && shownBankOf (p) < 4);
    EXPECT_EQ (bank.patterns[4], vorn::SeqPattern()); // index 77 went nowhere
}

namespace {

struct HostileCase
{
    const char* name;
    std::function<void (const juce::File&, const juce::String& validText)> write;
};

class HostileBankFile : public ::testing::TestWithParam<HostileCase>
{
};

} // namespace

// Files that are no pattern bank change nothing and say so.
TEST_P (HostileBankFile, ChangesNothingAndSaysSo)
{
    Scratch scratch;
    VornSynthProcessor source;
    fillBank (source);
    const auto valid = scratch.dir.getChildFile ("valid.vornpattern");
    SaveBank::toFile (source, valid);

    VornSynthProcessor p;
    fillBank (p);
    p.setPattern (5, vorn::seqPattern ("B B B"));
    const auto before = p.patternBank().copy();

    const auto file = scratch.dir.getChildFile ("bad.vornpattern");
    GetParam().write (file, valid.loadFileAsString());
    EXPECT_EQ (LoadBank::fromFile (p, file), notAPatternFile (file));

    const auto after = p.patternBank().copy();
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (after.patterns[i], before.patterns[i]) << i;
    EXPECT_EQ (after.chainLength, before.chainLength);
    EXPECT_EQ (editOf (p), 13);
    EXPECT_EQ (shownBankOf (p), 2);
}

INSTANTIATE_TEST_SUITE_P (
    Files, HostileBankFile,
    ::testing::Values (
        HostileCase { "PlainText", [] (const juce::File& f, const juce::String&) { f.replaceWithText ("my shopping list\n"); } },
        HostileCase { "Empty", [] (const juce::File& f, const juce::String&) { f.create(); } },
        HostileCase { "Missing", [] (const juce::File&, const juce::String&) {} },
        HostileCase { "Truncated",
                      [] (const juce::File& f, const juce::String& valid) { f.replaceWithText (valid.substring (0, valid.length() / 2)); } },
        HostileCase { "WrongRoot",
                      [] (const juce::File& f, const juce::String& valid) {
                          f.replaceWithText (valid.replace ("VornSynthPatterns", "VornSynthPreset"));
                      } },
        HostileCase { "NoPatternsChild",
                      [] (const juce::File& f, const juce::String&) { f.replaceWithText ("<VornSynthPatterns version=\"1\"><BANK/></VornSynthPatterns>"); } },
        HostileCase { "BinaryGarbage",
                      [] (const juce::File& f, const juce::String&) {
                          juce::MemoryBlock bytes (4096);
                          juce::Random r (7);
                          for (size_t i = 0; i < bytes.getSize(); ++i)
                              bytes[i] = (char) r.nextInt (256);
                          f.replaceWithData (bytes.getData(), bytes.getSize());
                      } },
        HostileCase { "EntityExpansion",
                      [] (const juce::File& f, const juce::String&) {
                          f.replaceWithText ("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                                             "<VornSynthPatterns><PATTERNS edit=\"&b;\"/></VornSynthPatterns>");
                      } },
        HostileCase { "DeepNesting",
                      [] (const juce::File& f, const juce::String&) {
                          f.replaceWithText ("<VornSynthPatterns>" + juce::String::repeatedString ("<a>", 100000)
                                             + juce::String::repeatedString ("</a>", 100000) + "<PATTERNS/></VornSynthPatterns>");
                      } },
        HostileCase { "AFolder", [] (const juce::File& f, const juce::String&) { f.createDirectory(); } }),
    [] (const auto& c) { return vorntest::caseName (c.param.name); });

TEST (BankFiles, SaveFailuresSayWhy)
{
    Scratch scratch;
    VornSynthProcessor p;

    // The folder cannot be made: a file stands where it should be.
    const auto blocker = scratch.dir.getChildFile ("blocker");
    blocker.replaceWithText ("x");
    const auto status = SaveBank::toFile (p, blocker.getChildFile ("sub").getChildFile ("set.vornpattern"));
    EXPECT_FALSE (status.startsWith ("Saved")) << status;
    EXPECT_TRUE (status.isNotEmpty());

    // The file cannot be replaced: a folder with files in it has its name, and stays.
    const auto folderInTheWay = scratch.dir.getChildFile ("set.vornpattern");
    folderInTheWay.createDirectory();
    folderInTheWay.getChildFile ("inside").replaceWithText ("x");
    EXPECT_EQ (SaveBank::toFile (p, folderInTheWay), "Couldn't write " + folderInTheWay.getFullPathName());
    EXPECT_TRUE (folderInTheWay.isDirectory());
    // ... and no temporary file is left behind.
    EXPECT_EQ (scratch.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}

namespace {

// Save Bank's chooser returned `typed` in the pattern folder, where the files
// `existing` already were (each holding "old <its name>").
struct ReplaceCase
{
    const char* name;
    const char* typed;
    std::vector<const char*> existing;
    bool replace;      // the answer, when asked
    const char* asked; // the file asked about, or "" when no question comes
    bool written;      // the bank went into target (typed)
};

void PrintTo (const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class SaveBankOverAnotherFile : public ::testing::TestWithParam<ReplaceCase>
{
};

} // namespace

// The chooser warns only about the name as typed; the file actually written
// has the extension ".vornpattern", and when that is another file that
// exists, the user is asked first. Cancel writes nothing and says nothing.
TEST_P (SaveBankOverAnotherFile, AsksBeforeReplacingIt)
{
    const auto& c = GetParam();
    const auto folder = vornfiles::patternFolder(); // in the test's own HOME
    ASSERT_TRUE (folder.createDirectory());
    for (const char* name : c.existing)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText (juce::String ("old ") + name));

    VornSynthProcessor p;
    fillBank (p);
    const auto chosen = folder.getChildFile (c.typed);
    const auto target = SaveBank::target (chosen);

    struct Question
    {
        juce::File chosen, target;
        std::function<void (bool)> answer;
    };
    std::vector<Question> questions;
    std::vector<juce::String> statuses;
    SaveBank::onChosen (
        p, chosen,
        [&] (const juce::File& from, const juce::File& to, std::function<void (bool)> answer) {
            questions.push_back ({ from, to, std::move (answer) });
        },
        [&] (const juce::String& s) { statuses.push_back (s); });

    const juce::String asked (c.asked);
    if (asked.isNotEmpty())
    {
        ASSERT_EQ (questions.size(), 1u);
        EXPECT_EQ (questions[0].chosen, chosen);
        EXPECT_EQ (questions[0].target, folder.getChildFile (asked));
        // Nothing happens while the question is open.
        EXPECT_TRUE (statuses.empty());
        EXPECT_EQ (target.loadFileAsString(), "old " + target.getFileName());
        questions[0].answer (c.replace);
    }
    else
    {
        EXPECT_TRUE (questions.empty());
    }

    if (c.written)
    {
        ASSERT_EQ (statuses.size(), 1u);
        EXPECT_EQ (statuses[0], "Saved " + target.getFileName());
        VornSynthProcessor back;
        EXPECT_EQ (LoadBank::fromFile (back, target), "Loaded " + target.getFileName());
        expectSameBank (p, back);
    }
    else
    {
        EXPECT_TRUE (statuses.empty());
        EXPECT_EQ (target.loadFileAsString(), "old " + target.getFileName()) << "left as it was";
    }

    // Other files stay as they were; a new target is the only file added.
    bool targetExisted = false;
    for (const char* name : c.existing)
    {
        if (folder.getChildFile (name) == target)
            targetExisted = true;
        else
            EXPECT_EQ (folder.getChildFile (name).loadFileAsString(), juce::String ("old ") + name);
    }
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"),
               (int) c.existing.size() + (c.written && ! targetExisted ? 1 : 0));
    folder.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (
    Choices, SaveBankOverAnotherFile,
    ::testing::Values (
        ReplaceCase { "XmlOverABank_Cancel", "My Bank.xml", { "My Bank.vornpattern" }, false, "My Bank.vornpattern", false },
        ReplaceCase { "XmlOverABank_Replace", "My Bank.xml", { "My Bank.vornpattern" }, true, "My Bank.vornpattern", true },
        ReplaceCase { "NoExtensionOverABank_Cancel", "My Bank", { "My Bank.vornpattern" }, false, "My Bank.vornpattern", false },
        ReplaceCase { "UpperCaseExtensionOverABank_Cancel", "My Bank.VORNPATTERN", { "My Bank.vornpattern" }, false, "My Bank.vornpattern", false },
        // The chooser itself warned about these: no second question.
        ReplaceCase { "TheChosenBankItself", "My Bank.vornpattern", { "My Bank.vornpattern" }, false, "", true },
        ReplaceCase { "OnlyTheTypedNameExists", "My Bank.xml", { "My Bank.xml" }, false, "", true },
        ReplaceCase { "NothingThere", "My Bank.xml", {}, false, "", true }),
    [] (const auto& c) { return vorntest::caseName (c.param.name); });
