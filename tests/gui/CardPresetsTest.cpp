/*
 * Exercises card presets on the real file system: the folder for a kind, reading and listing
 * files, and saving and loading through CardMenu. Tests either write raw files with writeCard, to
 * control their text, or save through the menu and read the result back with readCardPreset.
 * setModified then fixes the file times, because the order of the list depends on them. The tests
 * share one preset folder on disk, so the fixture deletes it after each of its tests; counts and
 * listings rely on starting without files.
 */
#include "GuiHarness.h"

#include "editor/look/CardMenu.h"
#include "files/UserFiles.h"
#include "presets/CardPresets.h"

#include <fcntl.h>
#include <sys/stat.h>

using namespace vorngui;

namespace {

// Sets a file's modification time to `ms` milliseconds since 1970.
void setModified (const juce::File& f, juce::int64 ms)
{
    // Splits the time into whole seconds and nanoseconds: 1700000000005 ms becomes 1700000000 s
    // and 5000000 ns. The first entry is the access time, the second the modification time.
    const timespec times[2] = { { (time_t) (ms / 1000), (long) (ms % 1000) * 1000000 },
                                { (time_t) (ms / 1000), (long) (ms % 1000) * 1000000 } };
    // A failed ASSERT leaves only this helper; the calling test runs on and is reported as failed.
    ASSERT_EQ (::utimensat (AT_FDCWD, f.getFullPathName().toRawUTF8(), times, 0), 0);
}

// Writes the text as it is, so it may be malformed on purpose. The name may contain a subfolder,
// as in "sub/nested.vorncard", so the file's own parent is created, not just the folder of the
// kind.
juce::File writeCard (const juce::String& kind, const juce::String& fileName, const juce::String& text)
{
    const auto f = vornpresets::cardPresetFolder (kind).getChildFile (fileName);
    f.getParentDirectory().createDirectory();
    f.replaceWithText (text);
    return f;
}

// Keeps the order of the files, which is what the listing test compares.
juce::StringArray namesOf (const std::vector<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileName());
    return names;
}

// Runs its clean-up even after a failed ASSERT, so one broken test does not leave files that
// change the counts in the next. The file in the home folder exists only if a typed name got out
// of the preset folder.
class CardPresetsTest : public GuiTest
{
protected:
    void TearDown() override
    {
        vornfiles::userDataFolder().getChildFile ("CardPresets").deleteRecursively();
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("escaped.vorncard").deleteFile();
    }
};

} // namespace

TEST (CardPresetFolders, KindsAndTheirFolders)
{
    struct Case
    {
        const char* kind;
        const char* folder;
    };
    // Kinds match exactly, so "Osc" gets no folder although "osc" has one. An empty name marks a
    // kind without presets.
    const Case cases[] = {
        { "osc", "Oscillator" },
        { "lfo", "LFO" },
        { "adsr", "Envelope" },
        { "mseg", "MSEG" },
        { "filter", "Filter" },
        { "Osc", "" },
        { "sub", "" },
        { "eq", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vornpresets::cardPresetFolderName (c.kind), c.folder) << c.kind;

    const auto root = vornfiles::musicFolder().getChildFile ("Plumora/VornSynth/CardPresets");
    EXPECT_EQ (vornpresets::cardPresetFolder ("lfo"), root.getChildFile ("LFO"));
    EXPECT_EQ (vornpresets::cardPresetFolder ("sub"), root) << "a kind without presets gives the root";
    // Holds only if no earlier test has left card presets on disk.
    EXPECT_FALSE (root.exists()) << "asking never creates it";
}

TEST_F (CardPresetsTest, ReadAcceptsOnlyItsKind)
{
    // The tag differs in case from the one CardMenu writes and is still accepted, while the kind
    // has to match letter for letter.
    const auto lower = writeCard ("lfo", "lower.vorncard", "<vornsynthcard kind=\"lfo\" rate=\"2\"/>");
    EXPECT_NE (vornpresets::readCardPreset (lower, "lfo"), nullptr) << "tag in any case";
    EXPECT_EQ (vornpresets::readCardPreset (lower, "LFO"), nullptr) << "kind exactly";
    EXPECT_EQ (vornpresets::readCardPreset (lower, "osc"), nullptr);

    const auto noKind = writeCard ("lfo", "nokind.vorncard", "<VornSynthCard rate=\"2\"/>");
    EXPECT_EQ (vornpresets::readCardPreset (noKind, "lfo"), nullptr);
    const auto broken = writeCard ("lfo", "broken.vorncard", "kind=lfo");
    EXPECT_EQ (vornpresets::readCardPreset (broken, "lfo"), nullptr);
    // A file that does not exist gives null, just like one that cannot be parsed.
    EXPECT_EQ (vornpresets::readCardPreset (lower.getSiblingFile ("missing.vorncard"), "lfo"), nullptr);
}

TEST_F (CardPresetsTest, ListedNewestFirstThenByNameIgnoringCase)
{
    // A whole second, so t0 + 5 differs from t0 in the milliseconds alone. Comparing times by the
    // second would tie that file with "A" and "b".
    const juce::int64 t0 = 1700000000000;
    struct F
    {
        const char* name;
        juce::int64 at;
        const char* text;
    };
    // The files that must be left out carry t0 + 90000, later than the rest: any that slipped in
    // would stand at the head of the list.
    const F files[] = {
        { "b.vorncard", t0, "<VornSynthCard kind=\"osc\"/>" },
        { "A.vorncard", t0, "<VornSynthCard kind=\"osc\"/>" },
        { "newest.vorncard", t0 + 60000, "<VornSynthCard kind=\"osc\"/>" },
        { "a second later.vorncard", t0 + 1000, "<VornSynthCard kind=\"osc\"/>" },
        { "a moment later.vorncard", t0 + 5, "<VornSynthCard kind=\"osc\"/>" },
        { "other kind.vorncard", t0 + 90000, "<VornSynthCard kind=\"lfo\"/>" },
        { "not xml.vorncard", t0 + 90000, "nonsense" },
        { "other tag.vorncard", t0 + 90000, "<Card kind=\"osc\"/>" },
        { "wrong extension.xml", t0 + 90000, "<VornSynthCard kind=\"osc\"/>" },
    };
    // The time is set after the writing, since writing a file gives it the current time.
    for (const auto& f : files)
        setModified (writeCard ("osc", f.name, f.text), f.at);
    // A valid preset one folder down: the listing does not look into subfolders.
    const auto nested = writeCard ("osc", "sub/nested.vorncard", "<VornSynthCard kind=\"osc\"/>");
    setModified (nested, t0 + 90000);

    // "A" and "b" share the time t0, so the name decides, though "b" was written first.
    EXPECT_EQ (namesOf (vornpresets::cardPresets ("osc")),
               juce::StringArray ({ "newest.vorncard", "a second later.vorncard", "a moment later.vorncard",
                                    "A.vorncard", "b.vorncard" }));
    // The lfo card written above lies in the oscillator folder and does not count here: a preset
    // has to be in the folder of its kind as well as name that kind.
    EXPECT_TRUE (vornpresets::cardPresets ("lfo").empty()) << "its folder does not exist";
}

TEST_F (CardPresetsTest, SaveTrimsTheNameAndOverwritesWithoutAsking)
{
    auto osc = std::make_unique<CardMenu> (state(), "osc", "o1_", siblingsOf ("o", "Osc", 8));
    set ("o1_level", 0.25f);
    // saveCardPreset returns an error text, and an empty string means the file was saved.
    EXPECT_EQ (osc->saveCardPreset ("  Fat Saw  "), "");

    const auto file = vornpresets::cardPresetFolder ("osc").getChildFile ("Fat Saw.vorncard");
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml")) << "a document with its declaration";
    EXPECT_TRUE (text.contains ("\r\n"));
    auto xml = vornpresets::readCardPreset (file, "osc");
    ASSERT_NE (xml, nullptr);
    // The name follows the values, unlike the clipboard form of a card, which has none.
    EXPECT_EQ (xml->getAttributeName (xml->getNumAttributes() - 1), "name") << "the name comes last";
    EXPECT_EQ (xml->getStringAttribute ("name"), "Fat Saw");
    EXPECT_NEAR (xml->getDoubleAttribute ("level"), 0.25, 1e-6);

    // Trimmed, the first name equals this one, so both saves reach the same file: the level read
    // back is the new one and the list still has one entry.
    set ("o1_level", 0.75f);
    EXPECT_EQ (osc->saveCardPreset ("Fat Saw"), "");
    EXPECT_NEAR (vornpresets::readCardPreset (file, "osc")->getDoubleAttribute ("level"), 0.75, 1e-6);
    EXPECT_EQ (vornpresets::cardPresets ("osc").size(), 1u);
}

TEST_F (CardPresetsTest, SaveErrors)
{
    auto osc = std::make_unique<CardMenu> (state(), "osc", "o1_", std::vector<CardMenu::Sibling>());
    // Spaces alone count as no name, because the name is trimmed before it is checked.
    EXPECT_EQ (osc->saveCardPreset ("   "), "Please give the card preset a name.");
    EXPECT_EQ (osc->saveCardPreset (""), "Please give the card preset a name.");

    auto sub = std::make_unique<CardMenu> (state(), "sub", "sub_", std::vector<CardMenu::Sibling>());
    EXPECT_EQ (sub->saveCardPreset ("Deep"), "This card has no presets.");

    // The folder cannot be made: a file stands where it should be.
    const auto folder = vornpresets::cardPresetFolder ("osc");
    // The parent has to exist first, or the blocking file could not be written. Just some message
    // is expected here, not an exact text.
    folder.getParentDirectory().createDirectory();
    folder.replaceWithText ("in the way");
    EXPECT_TRUE (osc->saveCardPreset ("Deep").isNotEmpty());
    // Clears the way again, so the next failure comes from the file and not from the folder.
    folder.deleteFile();

    // The file cannot be written: a folder with something in it has its name.
    const auto target = folder.getChildFile ("Deep.vorncard");
    // Also creates the oscillator folder above it.
    target.createDirectory();
    // An empty folder could be deleted like a file and replaced; with a file inside it has to
    // stay.
    target.getChildFile ("keep").replaceWithText ("x");
    EXPECT_EQ (osc->saveCardPreset ("Deep"), "Couldn't write " + target.getFullPathName());
    EXPECT_TRUE (target.isDirectory());
}

TEST_F (CardPresetsTest, TypedNamesStayInTheirFolder)
{
    auto osc = std::make_unique<CardMenu> (state(), "osc", "o1_", std::vector<CardMenu::Sibling>());
    const auto folder = vornpresets::cardPresetFolder ("osc");
    // Path steps, home shortcuts, hidden names and separators of both kinds. Each has to be turned
    // into a plain file name and saved, not refused.
    for (const char* name : { "../../../../escaped", "..", ".", "~", "~/escaped", ".hidden", "a/b", "sub\\dir", "/abs/path" })
    {
        EXPECT_EQ (osc->saveCardPreset (name), "") << name;
        // Searches from two levels above the kind's folder, so a preset that landed beside it or
        // one step higher is found. Files from earlier rounds are checked again.
        for (const auto& f : folder.getParentDirectory().getParentDirectory().findChildFiles (
                 juce::File::findFiles, true, "*.vorncard"))
            EXPECT_EQ (f.getParentDirectory(), folder) << name << " -> " << f.getFullPathName();
    }
    // Where "~/escaped" would end up if the tilde were expanded; the search above might not reach
    // that far.
    EXPECT_FALSE (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("escaped.vorncard").exists());
    // Nine names give nine files, so no two of them may be reduced to the same name.
    EXPECT_EQ (vornpresets::cardPresets ("osc").size(), 9u) << "each one saved, none hidden";
    EXPECT_EQ (osc->saveCardPreset ("?*:"), "Please give the card preset a name.") << "nothing left to name a file";
}

TEST_F (CardPresetsTest, LoadMenuListsPresetsAndApplies)
{
    auto osc = std::make_unique<CardMenu> (state(), "osc", "o2_", std::vector<CardMenu::Sibling>());
    set ("o2_level", 0.1f);
    ASSERT_EQ (osc->saveCardPreset ("Quiet"), "");
    set ("o2_level", 0.9f);
    ASSERT_EQ (osc->saveCardPreset ("Loud"), "");
    const auto folder = vornpresets::cardPresetFolder ("osc");
    // Two saves in a row can get almost the same time, so the times are set a second apart to make
    // "Loud" the newer one.
    setModified (folder.getChildFile ("Quiet.vorncard"), 1700000000000);
    setModified (folder.getChildFile ("Loud.vorncard"), 1700000001000);

    juce::PopupMenu::Item load;
    // Held in a variable because the iterator walks this menu and does not keep a copy.
    const auto menu = osc->buildMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Load card preset")
            load = it.getItem();
    ASSERT_NE (load.subMenu, nullptr);
    std::vector<juce::PopupMenu::Item> items;
    for (juce::PopupMenu::MenuItemIterator it (*load.subMenu); it.next();)
        items.push_back (it.getItem());
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].text, "Loud") << "newest first, without the extension";
    EXPECT_EQ (items[1].text, "Quiet");

    // The level stands at 0.9 from the second save, so 0.1 can only come from the "Quiet" file.
    items[1].action();
    EXPECT_NEAR (value ("o2_level"), 0.1f, 1e-6);

    // A file that vanished since the menu opened changes nothing.
    folder.getChildFile ("Loud.vorncard").deleteFile();
    // The item was built while the file existed. The level stays at 0.1 and does not go to 0.9, so
    // the action has to read the file when it is chosen.
    items[0].action();
    EXPECT_NEAR (value ("o2_level"), 0.1f, 1e-6);

    // Loading into another oscillator: a preset loads into any card of its kind.
    auto osc7 = std::make_unique<CardMenu> (state(), "osc", "o7_", std::vector<CardMenu::Sibling>());
    // The file was saved from "o2_", but its attributes carry no prefix, so "level" goes to
    // "o7_level" here.
    osc7->setFrom (*vornpresets::readCardPreset (folder.getChildFile ("Quiet.vorncard"), "osc"));
    EXPECT_NEAR (value ("o7_level"), 0.1f, 1e-6);
}
