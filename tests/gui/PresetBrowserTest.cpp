// The preset browser inside the editor: counts, categories, search, loading
// by click, keys and the "<" and ">" buttons, favourites on disk, undo of
// loads, and opening it on the loaded preset.

#include "EditorFixture.h"

#include "editor/look/Palette.h"
#include "presets/PresetList.h"
#include "support/ProcessorAccess.h"

using namespace vorngui;

namespace {

// Each test gets a fresh fixture with the editor at scale 1 and the browser already open. The
// helpers send mouse events to the components instead of calling the loading code, so hit testing
// is covered too, and the results are read back from the processor or from the favourites file.
class Browser : public EditorTest
{
protected:
    Browser()
    {
        // The panel belongs to the editor, so the editor has to be opened before the browser can
        // be.
        open (1.0f);
        panel().openBrowser();
    }

    PresetBrowser& browser() { return panel().browser; }

    // Gives -1 for a category that is not listed, which keeps it apart from a listed one with no
    // rows, whose count is 0. The counts run parallel to the categories, index for index.
    int count (const juce::String& category)
    {
        const int i = browser().categories.indexOf (category);
        return i >= 0 ? browser().counts[(size_t) i] : -1;
    }

    // The assertions here end just this helper and not the calling test, which carries on after a
    // failure.
    void pickCategory (const juce::String& category)
    {
        const int i = browser().categories.indexOf (category);
        ASSERT_GE (i, 0) << category;
        const auto area = browser().categoryArea;
        // The click lands 14 px below the top of the row and 20 px in from the left edge of the
        // category area.
        browser().mouseDown (mouseEvent (browser(), { (float) area.getX() + 20.0f, (float) browser().categoryRowY (i) + 14.0f },
                                         leftButton));
        // Shows that the click hit the row meant, since the later checks rely on this filter.
        ASSERT_EQ (browser().filter, category);
    }

    // A click on shown row k: on its name, or in its star column.
    void clickRow (int k, bool star = false)
    {
        auto& rows = browser().rows;
        // Rows are 28 px high, so the click is at mid-row: for k = 2, y is 28 * 2 + 14 = 70,
        // within 56 to 84. The star is hit 20 px from the right edge.
        const float x = star ? (float) rows.getWidth() - 20.0f : 60.0f;
        rows.mouseDown (mouseEvent (rows, { x, 28.0f * (float) k + 14.0f }, leftButton));
    }

    // Asks the processor, not the preset box, so a display that changed without a load does not
    // pass for one.
    juce::String loaded() { return processor.presetIdentity().name; }
    juce::String favouritesText() { return vornpresets::favouritesFile().loadFileAsString(); }
};

} // namespace

TEST_F (Browser, CountsWithNoUserPresets)
{
    auto& b = browser();
    EXPECT_TRUE (b.isVisible());
    EXPECT_FALSE (b.patternsTab);
    EXPECT_EQ (count ("All"), 136) << "every sound but Init and the retired row";
    EXPECT_EQ (count ("Favourites"), 0);
    EXPECT_EQ (count ("My presets"), 0);
    EXPECT_EQ (b.shown.size(), 136u);
    EXPECT_EQ (shownNames()[0], "Twang Bass");

    // Every listed category counts its own rows of the table.
    std::map<juce::String, int> inTable;
    // Counted straight from the table, leaving out patterns and the two programs that "All" leaves
    // out as well.
    for (const auto& e : b.presets)
        if (! e.isPattern && e.program != 3 && e.program != 10)
            ++inTable[e.category];
    // The first three entries are passed over, as "All" is a filter and not a category that a row
    // carries. A listed category without rows would be looked up in the map as 0.
    for (int i = 3; i < b.categories.size(); ++i)
        EXPECT_EQ (b.counts[(size_t) i], inTable[b.categories[i]]) << b.categories[i];
    EXPECT_FALSE (b.categories.contains ("Vintage")) << "no preset of the table has it";

    b.showTab (true);
    EXPECT_TRUE (b.patternsButton.getToggleState());
    EXPECT_FALSE (b.soundsButton.getToggleState());
    EXPECT_EQ (count ("All"), 34);
    EXPECT_EQ (count ("Acid Lines"), 34);
    EXPECT_EQ (count ("My patterns"), 0);
    EXPECT_EQ (b.categories.size(), 4) << "Techno and Basslines only when a pattern preset has them";
}

TEST_F (Browser, ACategoryThatIsNotListedFallsBackToAll)
{
    auto& b = browser();
    // Set directly, because a category that is not listed has no row to click; the rebuild has to
    // notice and replace it.
    b.filter = "Vintage";
    b.rebuild (false);
    EXPECT_EQ (b.filter, "All");
    pickCategory ("Sub");
    EXPECT_EQ (b.shown.size(), (size_t) count ("Sub"));
    b.showTab (true);
    EXPECT_EQ (b.filter, "All") << "a new tab starts at All";
}

TEST_F (Browser, SearchRebuildsScrollsToTheTopAndTheCountsFollow)
{
    auto& b = browser();
    // Scrolled down first, so that a position of 0 after the search shows a real jump to the top.
    b.viewport.setViewPosition (0, 500);
    b.search.setText ("wobble", true);
    pump (30); // the text editor tells its listeners from the message loop
    EXPECT_EQ (b.viewport.getViewPositionY(), 0);
    EXPECT_GT (b.shown.size(), 0u);
    EXPECT_LT (b.shown.size(), 136u);
    // While a search is active, "All" counts the matches and not the whole table.
    EXPECT_EQ (count ("All"), (int) b.shown.size());
    for (const auto& name : shownNames())
    {
        // The shown list holds indices into the presets, so a name leads to its position in the
        // list and from there to its entry. A match may come from the name, the category or the
        // description.
        const auto& e = b.presets[(size_t) b.shown[(size_t) shownNames().indexOf (name)]];
        EXPECT_TRUE (e.name.containsIgnoreCase ("wobble") || e.category.containsIgnoreCase ("wobble")
                     || e.description.containsIgnoreCase ("wobble"))
            << name;
    }

    b.search.setText ("no such sound anywhere", true);
    pump (30);
    EXPECT_TRUE (b.shown.empty());
    const auto before = loaded();
    b.keyPressed (key (juce::KeyPress::downKey));
    // The panel's stepping walks the browser's shown list, so an empty list has to stop it as well
    // as the keys.
    panel().stepPreset (true);
    EXPECT_EQ (loaded(), before) << "with nothing shown, keys and arrows do nothing";
}

TEST_F (Browser, ClickingANameLoadsAndTheStarColumnOnlyStars)
{
    auto& b = browser();
    pickCategory ("Sub");
    const auto names = shownNames();
    clickRow (1);
    EXPECT_EQ (loaded(), names[1]);
    EXPECT_TRUE (b.isVisible()) << "loading keeps the browser open";
    EXPECT_EQ (panel().presetBox.getText(), names[1]);

    clickRow (2, true);
    EXPECT_EQ (loaded(), names[1]) << "a star click loads nothing";
    EXPECT_TRUE (b.favourites.contains ("factory/" + names[2]));
    // The file holds one key per line, made of "factory/" and the preset's name, with a CR LF line
    // end.
    EXPECT_EQ (favouritesText(), "factory/" + names[2] + "\r\n");
    EXPECT_EQ (count ("Favourites"), 1);

    clickRow (2, true);
    EXPECT_EQ (favouritesText(), "\r\n") << "starring and unstarring leaves one line end";
    EXPECT_EQ (count ("Favourites"), 0);
}

TEST_F (Browser, OneStarClickRemovesAKeyListedTwice)
{
    const auto file = vornpresets::favouritesFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("factory/Fat Bass\r\nfactory/Fat Bass\r\n");
    // The constructor opened the browser before the file was written, so it is opened again to
    // read the new contents.
    panel().openBrowser();
    auto& b = browser();
    // Reading keeps both copies of the key, while the list below shows the preset just once.
    // Removing a single copy would leave the star lit after the click.
    EXPECT_EQ (b.favourites.size(), 2);
    pickCategory ("Favourites");
    ASSERT_EQ (shownNames(), juce::StringArray ("Fat Bass"));
    clickRow (0, true);
    EXPECT_TRUE (b.favourites.isEmpty());
    EXPECT_EQ (favouritesText(), "\r\n");
}

// A favourites file that cannot be written: the stars show what the file
// holds, which is what the next start reads, and the browser says why.
TEST_F (Browser, AFavouritesFileThatCannotBeWrittenIsSaid)
{
    auto& b = browser();
    pickCategory ("Sub");
    const auto names = shownNames();
    clickRow (0, true);
    // The first save has to succeed, so that there is a lit star to lose when the next save fails.
    ASSERT_EQ (favouritesText(), "factory/" + names[0] + "\r\n");
    EXPECT_TRUE (b.message.isEmpty());

    // The hint line above the list, where the message shows.
    const juce::Rectangle<int> hintLine (b.panel.getX() + 130, b.panel.getY() + 22,
                                         b.undoButton.getX() - b.panel.getX() - 140, 22);
    // The area ends 10 px before the undo button: it starts at 130 from the panel's left edge, and
    // its width takes off 140. Counting coral here first shows that the later count comes from the
    // message.
    EXPECT_EQ (countNear (snapshot (b), hintLine, col::coral, 1.0f, 40), 0) << "no message yet";

    // The favourites folder replaced by a plain file: nobody, root included,
    // can write the favourites file now.
    const auto file = vornpresets::favouritesFile();
    const auto folder = file.getParentDirectory();
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));

    clickRow (1, true);
    EXPECT_TRUE (b.favourites.isEmpty()) << "the file holds nothing: no star lights, as at the next start";
    EXPECT_EQ (count ("Favourites"), 0);
    EXPECT_EQ (b.message, "Favourites not saved: couldn't write " + file.getFullPathName());
    EXPECT_EQ (folder.loadFileAsString(), "in the way") << "nothing else is touched";
    EXPECT_GT (countNear (snapshot (b), hintLine, col::coral, 1.0f, 40), 30) << "the message shows in coral";

    // Writable again: the next click saves, and the message goes.
    ASSERT_TRUE (folder.deleteFile());
    // The folder is gone altogether by now, so saving has to create it again. The file ends up
    // with names[1] alone: the star on names[0] was dropped when the failed save left the
    // favourites empty.
    clickRow (1, true);
    EXPECT_EQ (favouritesText(), "factory/" + names[1] + "\r\n");
    EXPECT_EQ (b.favourites, juce::StringArray ("factory/" + names[1]));
    EXPECT_TRUE (b.message.isEmpty());

    // A message left from before does not greet the browser the next time it opens.
    b.message = "Favourites not saved: couldn't write somewhere";
    b.close();
    panel().openBrowser();
    EXPECT_TRUE (b.message.isEmpty());
}

TEST_F (Browser, FavouritesOfRenamedPresetsAreReadUnderTheirNewNames)
{
    const auto file = vornpresets::favouritesFile();
    file.getParentDirectory().createDirectory();
    // Blank lines and lines of spaces are mixed in to show that they yield no favourites, while
    // the old name is translated.
    file.replaceWithText ("\r\n  \r\nfactory/Dorez\r\n\r\n");
    panel().openBrowser();
    EXPECT_EQ (browser().favourites, juce::StringArray ("factory/Dorez Wah"));
    EXPECT_EQ (file.loadFileAsString(), "\r\n  \r\nfactory/Dorez\r\n\r\n") << "reading does not rewrite the file";
}

TEST_F (Browser, UpAndDownStepThroughTheShownRowsAndWrap)
{
    auto& b = browser();
    pickCategory ("Sub");
    const auto names = shownNames();
    ASSERT_GE (names.size(), 3);
    // The first key press below relies on this: with no current row, down starts at the top
    // instead of moving on by one.
    ASSERT_FALSE (names.contains (loaded()));

    EXPECT_TRUE (b.keyPressed (key (juce::KeyPress::downKey)));
    EXPECT_EQ (loaded(), names[0]) << "down with the loaded preset not shown: the first row";
    EXPECT_TRUE (b.keyPressed (key (juce::KeyPress::upKey)));
    EXPECT_EQ (loaded(), names[names.size() - 1]) << "up on the first row wraps to the last";
    EXPECT_TRUE (b.keyPressed (key (juce::KeyPress::downKey)));
    EXPECT_EQ (loaded(), names[0]) << "down on the last row wraps to the first";

    // The search box hands the arrows to the browser; modifiers are left alone.
    EXPECT_TRUE (b.keyPressed (key (juce::KeyPress::downKey), &b.search));
    EXPECT_EQ (loaded(), names[1]);
    // False means the key was not used, so it stays free for other components.
    EXPECT_FALSE (b.keyPressed (key (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier)));
    EXPECT_FALSE (b.keyPressed (key ('a')));
    EXPECT_EQ (loaded(), names[1]);

    EXPECT_TRUE (b.keyPressed (key (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (b.isVisible());
}

TEST_F (Browser, PreviousAndNextButtonsFollowTheBrowsersList)
{
    auto& b = browser();
    pickCategory ("Sub");
    const auto names = shownNames();
    auto& p = panel();

    // triggerClick posts its click to the message loop, so the load is waited for and not checked
    // at once.
    p.prevButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return loaded() == names[names.size() - 1]; }))
        << "'<' while the loaded preset is not shown: the last row";
    p.nextButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return loaded() == names[0]; })) << "'>' on the last row: the first";
    p.prevButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return loaded() == names[names.size() - 1]; })) << "'<' on the first: the last";
    // The panel's current index has to point into the same preset order that the browser uses.
    EXPECT_EQ (b.presets[(size_t) p.currentIndex].name, loaded());
}

TEST_F (Browser, UndoTakesBackLoadsOneByOne)
{
    auto& b = browser();
    EXPECT_FALSE (b.undoButton.isEnabled());
    // JUCE keeps a component's alpha in eight bits, so 0.35 comes back as 89/255, about 0.349, and
    // needs the tolerance.
    EXPECT_NEAR (b.undoButton.getAlpha(), 0.35f, 0.004f);

    pickCategory ("Sub");
    const auto names = shownNames();
    clickRow (0);
    clickRow (1);
    EXPECT_TRUE (b.undoButton.isEnabled());
    EXPECT_FLOAT_EQ (b.undoButton.getAlpha(), 1.0f);
    // The label names the load that would be undone, not the preset that would come back.
    EXPECT_EQ (b.undoLabel(), names[1]);

    b.undoButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return loaded() == names[0]; }));
    EXPECT_EQ (panel().presetBox.getText(), names[0]);
    EXPECT_EQ (b.presets[(size_t) b.current()].name, names[0]) << "the highlight follows";
    b.undoButton.triggerClick();
    // Two loads take two undos, and the second brings back the preset that was there at the start.
    ASSERT_TRUE (pumpUntil ([&] { return loaded() == "Twang Bass"; }));
    EXPECT_FALSE (b.undoButton.isEnabled());

    // With nothing left to undo it only refreshes the display.
    vorntest::clearLog();
    panel().undo();
    EXPECT_EQ (loaded(), "Twang Bass");
    // The log was emptied just before, so entries from the two undos above cannot be mistaken for
    // one from this call.
    EXPECT_TRUE (vorntest::logEntriesContaining ("undo loading").isEmpty());
}

TEST_F (Browser, UndoAfterAPatternPresetBringsBackTheBank)
{
    processor.patternBank().setViewBank (1);
    processor.patternBank().cuePattern (10);
    // A full copy, so the comparison after the undo also catches a change to a pattern other than
    // the one loaded.
    const auto before = processor.patternBank().copy();
    // Calls the browser's pick callback directly, so the load takes the panel's route and can be
    // undone there.
    panel().browser.onPick (panel().presets[(size_t) listIndex ("Pattern 003")]);
    // The load moves the cue from 10 to 8, so the undo has a cue to restore besides the pattern
    // data.
    EXPECT_EQ (processor.patternBank().cuedPattern(), 8) << "the preset's pattern went into the bank shown";

    panel().undo();
    const auto after = processor.patternBank().copy();
    for (int i = 0; i < vornstate::PatternBank::kNumPatterns; ++i)
        EXPECT_TRUE (after.patterns[i] == before.patterns[i]) << "pattern " << i;
    EXPECT_EQ (processor.patternBank().cuedPattern(), 10);
    EXPECT_EQ (processor.patternBank().viewBank(), 1);
    EXPECT_EQ (loaded(), "Twang Bass");
}

TEST_F (Browser, OpensOnTheLoadedPatternPresetsTab)
{
    auto& b = browser();
    // Leaves the browser on the sounds tab with a filter set, so opening it has to change both.
    pickCategory ("Sub");
    b.close();
    vorntest::loadProgram (processor, row ("Pattern 030"));
    // The program was loaded through the processor, so the panel is told to catch up before the
    // browser opens on its current index.
    panel().showCurrentPreset (false);
    panel().openBrowser();
    EXPECT_TRUE (b.isVisible());
    EXPECT_TRUE (b.patternsTab);
    EXPECT_EQ (b.filter, "All");
    const int k = b.shownPosition (panel().currentIndex);
    ASSERT_GE (k, 0);
    const int top = b.viewport.getViewPositionY();
    // The whole row has to lie inside the view: row 10, for example, spans 280 to 308, so the view
    // may start at 280 at the latest and end at 308 at the earliest.
    EXPECT_LE (top, 28 * k);
    EXPECT_GE (top + b.viewport.getViewHeight(), 28 * k + 28) << "its row is scrolled into view";
}

TEST_F (Browser, ClosesOnEscapeCloseAndClicksOutsideTheCard)
{
    auto& b = browser();
    b.mouseDown (mouseEvent (b, { 500.0f, 400.0f }, leftButton));
    EXPECT_TRUE (b.isVisible()) << "inside the card";
    b.mouseDown (mouseEvent (b, { 10.0f, 10.0f }, leftButton));
    EXPECT_FALSE (b.isVisible());

    panel().openBrowser();
    b.closeButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! b.isVisible(); }));

    panel().openBrowser();
    // Escape typed in the search box arrives through the text editor's listener callback and not
    // through keyPressed, so it is checked on its own.
    b.textEditorEscapeKeyPressed (b.search);
    EXPECT_FALSE (b.isVisible());
}

TEST_F (Browser, RowsShowTheCategoryColumnOnlyWhenItSaysSomething)
{
    auto& b = browser();
    auto brightIn = [&] (juce::Rectangle<int> area) {
        const auto image = snapshot (b.rows);
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // The comparison adds 1 for a pixel whose red, green and blue are all above 90,
                // which picks out light text and passes over dark backgrounds.
                n += c.getRed() > 90 && c.getGreen() > 90 && c.getBlue() > 90;
            }
        return n;
    };
    const int w = b.rows.getWidth();
    // Covers the first three rows, 84 px high, from 170 to 50 px before the right edge, which
    // keeps the star column out of the count.
    const juce::Rectangle<int> column (w - 170, 0, 120, 28 * 3);

    EXPECT_GT (brightIn (column), 20) << "under All";
    pickCategory ("Sub");
    EXPECT_EQ (brightIn (column), 0) << "inside one category every row would repeat it";
    // The search starts with "Sub" still picked, the state in which the column was just found
    // empty.
    b.search.setText ("sub", true);
    pump (30);
    EXPECT_GT (brightIn (column), 20) << "a search shows it";
}
