/*
 * Checks which presets are listed and shown, how favourites are stored and where a user preset is
 * saved. scanPresets gives the factory table first and the user files after it, told apart by
 * program: the table row, or -1 for a file. browse filters such a list and returns positions in
 * it, so the list has to stay as it is while they are used. The tests that touch files empty the
 * preset folder and favourites folder of the current HOME, so they need a HOME of their own.
 */
#include "presets/FactoryPresets.h"
#include "presets/PresetList.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <unistd.h>

using PresetInfo = vornpresets::PresetInfo;

namespace {

// The user preset folder of the test HOME, emptied before and after each test.
struct PresetFolder
{
    juce::File root = vornpresets::userPresetFolder();

    PresetFolder()
    {
        // A run that was stopped may have left files here, which scanPresets would list and the
        // counts would then include.
        root.deleteRecursively();
        root.createDirectory();
    }
    ~PresetFolder() { root.deleteRecursively(); }

    // The path may hold subfolders, which are made on the way. The folder's name matters, as it
    // becomes the category of a preset that states none.
    juce::File write (const juce::String& relativePath, const juce::String& text) const
    {
        const auto f = root.getChildFile (relativePath);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
        return f;
    }
};

// The default child is needed: a root without a child element is not listed as a preset.
juce::String preset (const juce::String& rootAttributes, const juce::String& children = "<STATE/>")
{
    return "<?xml version=\"1.0\"?>\n<VornSynthPreset " + rootAttributes + ">" + children + "</VornSynthPreset>\n";
}

// Keeps the order in which scanPresets lists the entries, so the sorting test can use it as well.
std::vector<PresetInfo> userEntries()
{
    auto all = vornpresets::scanPresets();
    std::vector<PresetInfo> user;
    for (auto& e : all)
        if (e.program < 0)
            user.push_back (e);
    return user;
}

// Returns the first match or nullptr. The pointer leads into the caller's vector, so that has to
// be a variable which stays unchanged while the pointer is used.
const PresetInfo* findByName (const std::vector<PresetInfo>& list, const juce::String& name)
{
    for (auto& e : list)
        if (e.name == name)
            return &e;
    return nullptr;
}

} // namespace

// --- factory part --------------------------------------------------------

TEST (PresetList, FactoryEntriesComeFirstInTableOrder)
{
    VornSynthProcessor proc;
    PresetFolder folder;
    const auto list = vornpresets::scanPresets();
    const auto& rows = vorn::factoryPresets();
    ASSERT_EQ (rows.size(), 172u);
    // The loop below indexes both lists by the same number, so a wrong size has to end the test
    // here.
    ASSERT_EQ (list.size(), 172u);

    int patternRows = 0;
    for (int r = 0; r < 172; ++r)
    {
        const auto& e = list[(size_t) r];
        EXPECT_EQ (e.program, r);
        EXPECT_EQ (e.name, juce::String::fromUTF8 (rows[(size_t) r].name));
        EXPECT_EQ (e.id, "factory/" + e.name);
        EXPECT_EQ (e.author, "Plumora");
        EXPECT_EQ (e.file, juce::File());
        // Among factory rows, being a pattern and being in this category go together. A user file
        // needs a flag and a bank instead, as tested further down.
        EXPECT_EQ (e.isPattern, e.category == "Acid Lines") << e.name;
        EXPECT_FALSE (e.description.contains ("|")) << e.name;
        patternRows += e.isPattern ? 1 : 0;
    }
    EXPECT_EQ (patternRows, 34);
    EXPECT_EQ (list[3].name, "Init");
    EXPECT_EQ (list[3].description, "");
    EXPECT_EQ (list[3].modWheel, "");
}

TEST (PresetList, DescriptionsSplitIntoTextAndModWheel)
{
    struct Case
    {
        const char* text;
        const char* description;
        const char* modWheel;
    };
    // The text is cut at the bars and the pieces are trimmed. Those that speak of the mod wheel,
    // in any letter case, go to modWheel and the others to description, and each group is joined
    // again with two blanks on either side of the bar. Empty pieces drop out, so A || B gives the
    // same description as A | B would.
    const Case cases[] = {
        { "A | Mod wheel opens it | B", "A  |  B", "Mod wheel opens it" },
        { "Growl.  |  mod WHEEL adds drive", "Growl.", "mod WHEEL adds drive" },
        { "A || B", "A  |  B", "" },
        { "Deep.  |  The mod wheel opens it  |  Mod wheel also widens", "Deep.",
          "The mod wheel opens it  |  Mod wheel also widens" },
        { "Modest wheel", "Modest wheel", "" },
        { "", "", "" },
        { " | | ", "", "" },
    };
    for (const auto& c : cases)
    {
        const auto parts = vornpresets::splitDescription (c.text);
        EXPECT_EQ (parts.description, c.description) << c.text;
        EXPECT_EQ (parts.modWheel, c.modWheel) << c.text;
    }
}

TEST (PresetList, ModWheelHintNamesEachDestinationOnce)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        std::vector<std::pair<int, float>> pairs;
        const char* text;
    };
    // Each pair is a destination and an amount. In the first case 12 drops out for its zero amount
    // and 1 is named once although it comes twice. A negative amount counts like a positive one.
    // Destinations 0, 81 and -3 yield no name, so that hint stays empty. NaN does not equal zero
    // and therefore counts as an amount.
    const Case cases[] = {
        { { { 1, 0.3f }, { 10, 0.5f }, { 1, 0.2f }, { 12, 0.0f } }, "Mod wheel moves Pitch (all) and Osc 1 Level" },
        { { { 19, -0.4f } }, "Mod wheel moves Cutoff" },
        { { { 19, 0.4f }, { 20, 0.1f }, { 21, 0.1f } }, "Mod wheel moves Cutoff, Resonance and Drive" },
        { { { 0, 1.0f }, { 81, 1.0f }, { -3, 1.0f }, { 19, 0.0f } }, "" },
        { { { 19, nan } }, "Mod wheel moves Cutoff" },
        { {}, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (modWheelFromMatrix (c.pairs), c.text);
}

TEST (PresetList, RenamedFactoryPresetsLeadToRowsThatExist)
{
    const auto& renamed = renamedFactoryPresets();
    EXPECT_EQ (renamed.size(), 23u);
    EXPECT_EQ (renamed.at ("Dorez"), "Dorez Wah");
    EXPECT_EQ (renamed.at ("Acid Pattern 1"), "Pattern 001");
    EXPECT_EQ (renamed.at ("Night Shift Acid"), "Pattern 001");
    EXPECT_EQ (renamed.at ("Acid Burner"), "Pattern 021");

    juce::StringArray names;
    for (const auto& row : vorn::factoryPresets())
        names.add (juce::String::fromUTF8 (row.name));
    // The new names are in the table and the old ones are not, so no new name is itself an old
    // one. One lookup is thus enough to bring a stored name up to date.
    for (const auto& [oldName, newName] : renamed)
    {
        EXPECT_TRUE (names.contains (newName)) << newName;
        EXPECT_FALSE (names.contains (oldName)) << oldName;
    }
}

TEST (PresetList, CategoriesOfferedWhenSaving)
{
    const auto sounds = vornpresets::presetCategories (false);
    EXPECT_EQ (sounds.size(), 14);
    EXPECT_EQ (sounds[0], "Acid");
    EXPECT_EQ (sounds[13], "Other");
    EXPECT_FALSE (sounds.contains ("Vintage"));
    EXPECT_EQ (vornpresets::presetCategories (true),
               juce::StringArray ({ "Acid Lines", "Techno", "Basslines" }));
}

// --- user files ----------------------------------------------------------

TEST (PresetList, UserEntryFieldsFromAttributesOrPlaces)
{
    VornSynthProcessor proc;
    PresetFolder folder;
    // With no category attribute the folder's name is used, and a file directly in the preset
    // folder gets Presets. An attribute that is there but blank gives Other and does not fall back
    // to the folder.
    folder.write ("Bass/Deep.vornpreset", preset (""));
    folder.write ("Bass/Blank.vornpreset", preset ("category=\"  \""));
    folder.write ("Loose.vornpreset", preset (""));
    // Attributes that are present beat the file name and the folder. The category is trimmed, and
    // an empty author stays empty, while a file without that attribute gets the same author as the
    // factory entries.
    folder.write ("Lead/file.vornpreset",
                  preset ("name=\"Shown\" category=\" Keys \" author=\"\" description=\"One | two\" version=\"2\""));
    folder.write ("Lead/unnamed.vornpreset", preset ("name=\"\""));

    const auto user = userEntries();
    ASSERT_EQ (user.size(), 5u);

    const auto* deep = findByName (user, "Deep");
    ASSERT_NE (deep, nullptr);
    EXPECT_EQ (deep->category, "Bass");
    // The id is the path below the preset folder with user/ in front and the extension kept. It
    // does not depend on the name shown.
    EXPECT_EQ (deep->id, "user/Bass/Deep.vornpreset");
    EXPECT_EQ (deep->file, folder.root.getChildFile ("Bass/Deep.vornpreset"));
    EXPECT_EQ (deep->author, "Plumora");
    EXPECT_EQ (deep->program, -1);
    EXPECT_FALSE (deep->isPattern);

    EXPECT_EQ (findByName (user, "Blank")->category, "Other");
    EXPECT_EQ (findByName (user, "Loose")->category, "Presets");

    const auto* shown = findByName (user, "Shown");
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->category, "Keys");
    EXPECT_EQ (shown->author, "");
    EXPECT_EQ (shown->description, "One | two"); // a user's description is not split
    EXPECT_EQ (shown->id, "user/Lead/file.vornpreset");

    EXPECT_NE (findByName (user, ""), nullptr); // a name attribute, even empty, wins
}

TEST (PresetList, PatternEntriesNeedTheFlagAndABank)
{
    VornSynthProcessor proc;
    PresetFolder folder;
    // Of these four only the second is a pattern preset. Its flag is a word with a blank in front
    // and its bank tag is in lower case, yet both are recognised. The others lack the bank, lack
    // the flag, or have it set to 0.
    folder.write ("P/flagOnly.vornpreset", preset ("patterns=\"1\""));
    folder.write ("P/both.vornpreset", preset ("patterns=\" yes\"", "<STATE/><vornsynthbank/>"));
    folder.write ("P/bankOnly.vornpreset", preset ("", "<STATE/><VornSynthBank/>"));
    folder.write ("P/falseFlag.vornpreset", preset ("patterns=\"0\"", "<STATE/><VornSynthBank/>"));

    const auto user = userEntries();
    ASSERT_EQ (user.size(), 4u);
    EXPECT_FALSE (findByName (user, "flagOnly")->isPattern);
    EXPECT_TRUE (findByName (user, "both")->isPattern);
    EXPECT_FALSE (findByName (user, "bankOnly")->isPattern);
    EXPECT_FALSE (findByName (user, "falseFlag")->isPattern);
}

TEST (PresetList, FilesThatAreNoPresetsAreLeftOut)
{
    VornSynthProcessor proc;
    PresetFolder folder;
    const auto good = preset ("name=\"good\"");
    folder.write ("A/good.vornpreset", good);
    // Tags are matched without regard to case, so this one is listed.
    folder.write ("A/lower.vornpreset", "<vornsynthpreset name=\"lower\"><state/></vornsynthpreset>");
    folder.write ("A/truncated.vornpreset", good.substring (0, good.length() / 2));
    folder.write ("A/empty.vornpreset", "");
    folder.write ("A/otherRoot.vornpreset", "<VornSynthCard kind=\"osc\"><STATE/></VornSynthCard>");
    // A preset needs a child element below its root; neither an empty root nor plain text will do.
    folder.write ("A/noChild.vornpreset", "<VornSynthPreset name=\"noChild\"/>");
    folder.write ("A/textOnly.vornpreset", "<VornSynthPreset name=\"textOnly\">just text</VornSynthPreset>");
    const char garbage[] = "\xff\xfe<\x01\x02 ]]> <!-- ";
    // Written as raw bytes, since this is not valid UTF-8 text. The - 1 leaves out the zero that
    // ends the array.
    folder.root.getChildFile ("A/garbage.vornpreset").replaceWithData (garbage, sizeof (garbage) - 1);
    folder.write ("A/upper.VORNPRESET", good); // the extension's case counts on this platform
    folder.write ("A/backup.vornpreset.bak", good);
    // A folder with the preset extension is searched like any other and is not listed itself.
    folder.write ("A/dir.vornpreset/inner.vornpreset", preset ("name=\"inner\""));

    const auto user = userEntries();
    juce::StringArray names;
    for (const auto& e : user)
        names.add (e.name);
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "good", "inner", "lower" }));
}

TEST (PresetList, UserEntriesSortByCategoryThenNameIgnoringCase)
{
    VornSynthProcessor proc;
    PresetFolder folder;
    // The files are numbered against the expected order, so a list by file name would come out
    // reversed. A sort that minded case would put Bass before acid.
    folder.write ("x/1.vornpreset", preset ("category=\"bass\" name=\"b\""));
    folder.write ("x/2.vornpreset", preset ("category=\"Bass\" name=\"a\""));
    folder.write ("x/3.vornpreset", preset ("category=\"acid\" name=\"z\""));
    folder.write ("x/4.vornpreset", preset ("category=\"Acid\" name=\"Y\""));

    const auto user = userEntries();
    ASSERT_EQ (user.size(), 4u);
    const char* expected[][2] = { { "Acid", "Y" }, { "acid", "z" }, { "Bass", "a" }, { "bass", "b" } };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (user[i].category, expected[i][0]);
        EXPECT_EQ (user[i].name, expected[i][1]);
    }
}

TEST (PresetList, UserModWheelHintFromTheStoredMatrix)
{
    VornSynthProcessor proc;
    PresetFolder folder;
    auto params = [] (const juce::String& body) { return preset ("", "<STATE>" + body + "</STATE>"); };
    // Writes the source, destination and amount of matrix slot b. The values are given as text, so
    // that a case can use spellings such as nan and inf.
    auto slot = [] (int b, const char* src, const char* dst, const char* amt) {
        const juce::String x = "x" + juce::String (b);
        return "<PARAM id=\"" + x + "_src\" value=\"" + src + "\"/><PARAM id=\"" + x + "_dst\" value=\"" + dst
            + "\"/><PARAM id=\"" + x + "_amt\" value=\"" + amt + "\"/>";
    };

    // Source 15 is the mod wheel. Slot 9 has 15.4, which rounds to 15, so destinations 1 and 19
    // are named. Slot 4 has source 14 and is passed over.
    folder.write ("m/two.vornpreset", params (slot (3, "15", "1", "0.5") + slot (9, "15.4", "19", "-0.2") + slot (4, "14", "20", "1")));
    // Halves round to the even neighbour: 14.5 becomes 14 and 15.5 becomes 16, so neither slot
    // belongs to the mod wheel.
    folder.write ("m/halfToEven.vornpreset", params (slot (1, "14.5", "19", "1") + slot (2, "15.5", "20", "1")));
    // An amount of nan or inf in a file gives no hint, unlike a NaN handed straight to
    // modWheelFromMatrix.
    folder.write ("m/nanAmount.vornpreset", params (slot (1, "15", "19", "nan") + slot (2, "15", "20", "inf")));
    // If an id occurs twice the later PARAM wins, so destination 19, Cutoff, gives way to 21,
    // Drive.
    folder.write ("m/laterWins.vornpreset", params (slot (1, "15", "19", "1") + "<PARAM id=\"x1_dst\" value=\"21\"/>"));
    folder.write ("m/noValue.vornpreset", params ("<PARAM id=\"x1_src\" value=\"15\"/><PARAM id=\"x1_dst\" value=\"19\"/>"
                                                  "<PARAM id=\"x1_amt\"/>"));
    // The parameters come from the first child element, whatever its tag. The empty STATE after it
    // does not replace them.
    folder.write ("m/firstChildAnyTag.vornpreset",
                  preset ("", "<whatever>" + slot (1, "15", "19", "1") + "</whatever><STATE/>"));

    const auto user = userEntries();
    EXPECT_EQ (findByName (user, "two")->modWheel, "Mod wheel moves Pitch (all) and Cutoff");
    EXPECT_EQ (findByName (user, "halfToEven")->modWheel, "");
    EXPECT_EQ (findByName (user, "nanAmount")->modWheel, "");
    EXPECT_EQ (findByName (user, "laterWins")->modWheel, "Mod wheel moves Drive");
    EXPECT_EQ (findByName (user, "noValue")->modWheel, "");
    EXPECT_EQ (findByName (user, "firstChildAnyTag")->modWheel, "Mod wheel moves Cutoff");
}

TEST (PresetList, ScanSurvivesLinkLoopsAndListsEachFileOnce)
{
    VornSynthProcessor proc;
    PresetFolder folder;
    folder.write ("Bass/Deep.vornpreset", preset (""));
    folder.write ("Lead/Sharp.vornpreset", preset (""));

    // A link back to the preset folder itself, one to its parent, and one that
    // reaches the folder again through a second link given as an absolute path.
    const auto detour = folder.root.getParentDirectory().getChildFile ("detour");
    ASSERT_EQ (::symlink (folder.root.getFullPathName().toRawUTF8(), detour.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("..", folder.root.getChildFile ("Bass/up").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (".", folder.root.getChildFile ("self").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (detour.getFullPathName().toRawUTF8(),
                          folder.root.getChildFile ("Lead/around").getFullPathName().toRawUTF8()),
               0);
    // A link loop that is no folder at all, and a dangling preset link.
    ASSERT_EQ (::symlink ("b.vornpreset", folder.root.getChildFile ("a.vornpreset").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("a.vornpreset", folder.root.getChildFile ("b.vornpreset").getFullPathName().toRawUTF8()), 0);

    const auto user = userEntries();
    // This link lies beside the preset folder, where the clean-up of PresetFolder does not reach,
    // so it has to go before an ASSERT can leave the test.
    detour.deleteFile();
    ASSERT_EQ (user.size(), 2u);
    // The id holds the path without links, although self/Bass/Deep.vornpreset would lead to the
    // same file.
    EXPECT_EQ (user[0].id, "user/Bass/Deep.vornpreset");
    EXPECT_EQ (user[1].id, "user/Lead/Sharp.vornpreset");
}

TEST (PresetList, PresetsInALinkedFolderAreListed)
{
    VornSynthProcessor proc;
    PresetFolder folder;
    // The real folder lies outside the preset folder and has another name than the link, which
    // shows that category and id come from the link.
    const auto elsewhere = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("shared", "");
    elsewhere.getChildFile ("Pad.vornpreset").create();
    elsewhere.getChildFile ("Pad.vornpreset").replaceWithText (preset (""));
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(),
                          folder.root.getChildFile ("Shared").getFullPathName().toRawUTF8()),
               0);

    const auto user = userEntries();
    // Done before the ASSERT, which could leave the test early. The link itself goes with the
    // preset folder.
    elsewhere.deleteRecursively();
    ASSERT_EQ (user.size(), 1u);
    EXPECT_EQ (user[0].category, "Shared");
    EXPECT_EQ (user[0].id, "user/Shared/Pad.vornpreset");
}

TEST (PresetList, MissingFolderGivesNoUserEntries)
{
    VornSynthProcessor proc;
    // There is no PresetFolder in this test, because its constructor would make the very folder
    // that has to be missing. The scan must not make it either.
    vornpresets::userPresetFolder().deleteRecursively();
    EXPECT_EQ (vornpresets::scanPresets().size(), 172u);
    EXPECT_FALSE (vornpresets::userPresetFolder().exists());
}

// --- browse --------------------------------------------------------------

namespace {

// A program of 0 or more stands for a factory row and -1 for a user file. It also decides the
// start of the id, which is what favourites refer to.
PresetInfo entry (const char* name, const char* category, int program, bool isPattern, const char* description = "")
{
    PresetInfo e;
    e.name = name;
    e.category = category;
    e.program = program;
    e.isPattern = isPattern;
    e.description = description;
    e.id = (program >= 0 ? "factory/" : "user/x/") + juce::String (name);
    return e;
}

// The cases below name entries by their position in this list, so inserting or moving one shifts
// the expected results.
const std::vector<PresetInfo>& browseFixture()
{
    static const std::vector<PresetInfo> list {
        entry ("Twang Bass", "Bass", 0, false, "Dark twang"),           // 0
        entry ("Init", "Other", 3, false),                              // 1
        entry ("Removed (Dorez Wah)", "Other", 10, false),              // 2
        entry ("Pattern 001", "Acid Lines", 5, true, "Dark acid line"), // 3
        entry ("Acid Line", "Acid", 4, false, "Squelchy acid"),         // 4
        entry ("Mine", "Bass", -1, false, "my \"dark acid\" sound"),    // 5
        entry ("My Loop", "Techno", -1, true),                          // 6
        entry ("Other Thing", "Other", -1, false),                      // 7
    };
    return list;
}

} // namespace

struct BrowseCase
{
    const char* label;
    bool patterns;
    const char* filter;
    const char* search;
    // These are ids, not names shown.
    juce::StringArray favourites;
    std::vector<int> shown;
};

class Browse : public ::testing::TestWithParam<BrowseCase>
{
};

TEST_P (Browse, ShowsTheMatchingEntriesInListOrder)
{
    const auto& c = GetParam();
    EXPECT_EQ (vornpresets::browse (browseFixture(), c.patterns, c.filter, c.search, c.favourites), c.shown);
}

// A search is split at blanks, and every token has to occur in the entry, in any letter case. For
// dark acid, entry 0 has just dark and entry 4 just acid, while entry 3 has both but is a pattern,
// which leaves 5. Tokens may lie in different fields: entry 3 has dark in its description and
// lines in its category. A quoted phrase is one token with its quotes. Favourites compare ids
// exactly, so factory/twang bass finds nothing, and Init stays hidden even as a favourite.
INSTANTIATE_TEST_SUITE_P (
    PresetList, Browse,
    ::testing::Values (
        BrowseCase { "AllSounds", false, "All", "", {}, { 0, 4, 5, 7 } },
        BrowseCase { "AllPatterns", true, "All", "", {}, { 3, 6 } },
        BrowseCase { "MyPresetsAreUserSoundsOfEveryCategory", false, "My presets", "", {}, { 5, 7 } },
        BrowseCase { "MyPatterns", true, "My patterns", "", {}, { 6 } },
        BrowseCase { "FavouritesEmpty", false, "Favourites", "", {}, {} },
        BrowseCase { "FavouritesById", false, "Favourites", "", { "factory/Acid Line", "user/x/Mine", "factory/Init", "factory/twang bass" }, { 4, 5 } },
        BrowseCase { "CategoryExactly", false, "Bass", "", {}, { 0, 5 } },
        BrowseCase { "CategoryCaseCounts", false, "bass", "", {}, {} },
        BrowseCase { "OtherNeverShowsInitOrRemoved", false, "Other", "", {}, { 7 } },
        BrowseCase { "InitNotEvenBySearch", false, "All", "init", {}, {} },
        BrowseCase { "EveryTokenSomewhere", false, "All", "dark acid", {}, { 5 } },
        BrowseCase { "TokenInCategory", false, "All", "ACID", {}, { 4, 5 } },
        BrowseCase { "TokensAcrossFields", true, "All", "  dark   lines ", {}, { 3 } },
        BrowseCase { "QuotedTokenKeepsItsQuotes", false, "All", "\"dark acid\"", {}, { 5 } },
        BrowseCase { "BlanksKeepEverything", false, "All", "   ", {}, { 0, 4, 5, 7 } },
        BrowseCase { "NothingFound", false, "All", "zzz", {}, {} }),
    [] (const ::testing::TestParamInfo<BrowseCase>& c) { return std::string (c.param.label); });

TEST (PresetList, BrowseCountsOverTheFactoryTableAndUserFiles)
{
    VornSynthProcessor proc;
    PresetFolder folder;
    folder.write ("Bass/Mine.vornpreset", preset (""));
    folder.write ("Other/Odd.vornpreset", preset (""));
    folder.write ("Lines/Loop.vornpreset", preset ("patterns=\"1\" category=\"Techno\"", "<STATE/><VornSynthBank/>"));
    const auto list = vornpresets::scanPresets();
    ASSERT_EQ (list.size(), 175u);

    auto count = [&list] (bool patterns, const char* filter) {
        return vornpresets::browse (list, patterns, filter, "", {}).size();
    };
    // 172 rows: 34 pattern presets, and "Init" and the removed row never shown.
    EXPECT_EQ (count (false, "All"), 136u + 2u);
    EXPECT_EQ (count (true, "All"), 34u + 1u);
    EXPECT_EQ (count (false, "My presets"), 2u);
    EXPECT_EQ (count (true, "My patterns"), 1u);
    // The one is the user file Odd, so no factory sound is shown under Other.
    EXPECT_EQ (count (false, "Other"), 1u);
    EXPECT_EQ (count (true, "Acid Lines"), 34u);
    EXPECT_EQ (count (true, "Techno"), 1u);

    // Every shown sound is in exactly one category.
    juce::StringArray categories;
    for (int i : vornpresets::browse (list, false, "All", "", {}))
        categories.addIfNotAlreadyThere (list[(size_t) i].category);
    // A sound that was found under two categories, or under none, would make this sum differ from
    // the total.
    size_t sum = 0;
    for (const auto& c : categories)
        sum += count (false, c.toRawUTF8());
    EXPECT_EQ (sum, count (false, "All"));
}

// --- favourites ------------------------------------------------------------

TEST (Favourites, ReadTrimsDropsBlanksAndRenamesOldFactoryNames)
{
    const auto file = vornpresets::favouritesFile();
    EXPECT_TRUE (vornpresets::readFavourites (file).isEmpty()); // no file yet

    file.getParentDirectory().createDirectory();
    // The text mixes CR LF with plain LF and has blank and padded lines. Dorez becomes Dorez Wah
    // by the rename table, and it appears twice in the result because duplicates are kept.
    file.replaceWithText ("\r\n  \r\nfactory/Dorez\r\n user/Bass/Deep.vornpreset \r\n\r\nfactory/Acid Line\nfactory/Dorez\n");
    EXPECT_EQ (vornpresets::readFavourites (file),
               juce::StringArray ({ "factory/Dorez Wah", "user/Bass/Deep.vornpreset", "factory/Acid Line",
                                    "factory/Dorez Wah" }));
    // The favourites tests share one file, so it is removed here. The first check of this test
    // relies on there being none.
    file.getParentDirectory().deleteRecursively();
}

TEST (Favourites, WriteUsesCrLfAndReplacesTheFileWhole)
{
    const auto file = vornpresets::favouritesFile();
    const auto folder = file.getParentDirectory();
    // With the folder gone, the write has to make it as well.
    folder.deleteRecursively();

    ASSERT_TRUE (vornpresets::writeFavourites (file, { "factory/Twang Bass", "user/Bass/Deep.vornpreset" }));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), "factory/Twang Bass\r\nuser/Bass/Deep.vornpreset\r\n");

    ASSERT_TRUE (vornpresets::writeFavourites (file, {}));
    juce::MemoryBlock emptied;
    ASSERT_TRUE (file.loadFileAsData (emptied));
    // An empty list is written as a single line end, not as a file without bytes. readFavourites
    // drops blank lines, so it reads back as empty.
    EXPECT_EQ (emptied.toString(), "\r\n");

    // Nothing else is left in the folder: the temporary file went over the target.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    folder.deleteRecursively();
}

TEST (Favourites, FailedWriteKeepsTheOldFile)
{
    const auto file = vornpresets::favouritesFile();
    const auto folder = file.getParentDirectory();
    folder.deleteRecursively();
    ASSERT_TRUE (vornpresets::writeFavourites (file, { "factory/Twang Bass" }));

    // A folder where the file should go cannot be replaced by it.
    const auto blocked = folder.getChildFile ("blocked.txt");
    blocked.getChildFile ("inner").create();
    EXPECT_FALSE (vornpresets::writeFavourites (blocked, { "x" }));
    EXPECT_TRUE (blocked.getChildFile ("inner").existsAsFile());
    EXPECT_EQ (vornpresets::readFavourites (file), juce::StringArray ({ "factory/Twang Bass" }));
    // These are the favourites file and blocked.txt, so the failed write has left no temporary
    // behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
    folder.deleteRecursively();

    // A plain file where the folder should be: no write, not even as root, and
    // the file in the way stays as it was.
    ASSERT_TRUE (folder.replaceWithText ("in the way"));
    EXPECT_FALSE (vornpresets::writeFavourites (file, { "factory/Twang Bass" }));
    EXPECT_EQ (folder.loadFileAsString(), "in the way");
    EXPECT_TRUE (vornpresets::readFavourites (file).isEmpty());
    folder.deleteFile();
}

// --- where a user preset lives -------------------------------------------------

struct PlaceCase
{
    const char* label;
    juce::String name, category;
    juce::String expected; // relative to the preset folder, "" when refused
};

class UserPresetPlace : public ::testing::TestWithParam<PlaceCase>
{
};

TEST_P (UserPresetPlace, StaysInsideThePresetFolder)
{
    const auto& c = GetParam();
    const auto folder = vornpresets::userPresetFolder();
    const auto file = vornpresets::userPresetFile (c.name, c.category);
    if (c.expected.isEmpty())
    {
        // A default juce::File is how a refusal is reported, so a caller has to check for it
        // before writing.
        EXPECT_EQ (file, juce::File());
        return;
    }
    EXPECT_EQ (file, folder.getChildFile (c.expected)) << file.getFullPathName();
    EXPECT_TRUE (file.isAChildOf (folder));
    // Exactly one folder lies between the preset folder and the file, so a category can neither
    // nest nor climb out.
    EXPECT_EQ (file.getParentDirectory().getParentDirectory(), folder);
    EXPECT_FALSE (file.getParentDirectory().exists()); // nothing is created
}

// Characters that file names may not hold are removed and the rest is trimmed, so My: Bass becomes
// My Bass. A category that ends up empty, is one or two dots, or starts with a tilde becomes
// Other. A name that ends up blank is refused, and one that starts with a dot or tilde gets an
// underscore. Thus ../../../x loses its slashes, becomes ......x and then _......x, a single file
// name. Long names are cut to 128 characters, the extension not counted.
INSTANTIATE_TEST_SUITE_P (
    PresetList, UserPresetPlace,
    ::testing::Values (
        PlaceCase { "Plain", "Deep", "Bass", "Bass/Deep.vornpreset" },
        PlaceCase { "TrimmedAndLegalised", "My: Bass ", " ", "Other/My Bass.vornpreset" },
        PlaceCase { "EmptyCategory", "Deep", "", "Other/Deep.vornpreset" },
        PlaceCase { "CategoryLegalisesToNothing", "Deep", " :/ ", "Other/Deep.vornpreset" },
        PlaceCase { "CategoryDot", "Deep", ".", "Other/Deep.vornpreset" },
        PlaceCase { "CategoryDotDot", "Deep", "..", "Other/Deep.vornpreset" },
        PlaceCase { "CategoryTilde", "Deep", "~root", "Other/Deep.vornpreset" },
        PlaceCase { "CategoryTildeAlone", "Deep", "~", "Other/Deep.vornpreset" },
        PlaceCase { "CategoryPathClimb", "Deep", "../../etc", "....etc/Deep.vornpreset" },
        PlaceCase { "CategoryDotsInside", "Deep", "a..b", "a..b/Deep.vornpreset" },
        PlaceCase { "NameDotDot", "..", "Bass", "Bass/_...vornpreset" },
        PlaceCase { "NameHidden", ".hidden", "Bass", "Bass/_.hidden.vornpreset" },
        PlaceCase { "NameTilde", "~root", "Bass", "Bass/_~root.vornpreset" },
        PlaceCase { "NamePathClimb", "../../../x", "Bass", "Bass/_......x.vornpreset" },
        PlaceCase { "NameWithSlashes", "a/b\\c", "Bass", "Bass/abc.vornpreset" },
        PlaceCase { "NameTildeInside", "a~b", "Bass", "Bass/a~b.vornpreset" },
        PlaceCase { "NameLegalisesToNothing", "?*:", "Bass", "" },
        PlaceCase { "NameBlank", "   ", "Bass", "" },
        PlaceCase { "NameOnlyBlanksLeft", ": :", "Bass", "" },
        PlaceCase { "LongNameCut", juce::String::repeatedString ("a", 200), "Bass",
                    "Bass/" + juce::String::repeatedString ("a", 128) + ".vornpreset" },
        PlaceCase { "Unicode", juce::String::fromUTF8 ("S\xc3\xbc\xc3\x9f"), juce::String::fromUTF8 ("K\xc3\xa9ys"),
                    juce::String::fromUTF8 ("K\xc3\xa9ys/S\xc3\xbc\xc3\x9f.vornpreset") }),
    [] (const ::testing::TestParamInfo<PlaceCase>& c) { return std::string (c.param.label); });
