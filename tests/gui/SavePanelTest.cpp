// The save panel and the user preset file it writes: what the panel offers
// when it opens, Save or Replace, the categories of sounds and patterns, the
// file's form, the preset found in the browser afterwards, and the messages of
// a save that cannot be done.

#include "EditorFixture.h"

#include "presets/PresetList.h"
#include "support/ProcessorAccess.h"

#include <filesystem>

using namespace vorngui;

namespace {

// Drives the save panel of an open editor and reads back what a save leaves behind: the XML file,
// the processor's preset identity and the browser's list. Some tests fill the panel's fields and
// then click, press Return or call save(), while others go straight to writeUserPreset to check
// the file alone. Either way the result is looked up below the user preset folder, by category
// folder and file name. The fixture opens the panel before each test body, so a test that loads
// another preset must open it again to see the new defaults.
class SaveTest : public EditorTest
{
protected:
    SaveTest()
    {
        open (1.0f);
        panel().openSavePanel();
    }

    SavePanel& save() { return panel().savePanel; }

    // Sets the text with a change notification, then runs the message loop. Without the pump, the
    // button text and the message would still be those of the old text when a test reads them.
    void type (juce::TextEditor& field, const juce::String& text)
    {
        field.setText (text, true);
        pump (20); // text editors tell their listeners from the message loop
    }

    // Bypasses the panel's fields and its button, so the file's form can be tested without the
    // message loop. The result is returned for the test to assert.
    juce::Result write (const juce::String& name, const juce::String& category, bool patterns = false,
                        const juce::String& description = {}, const juce::String& author = {})
    {
        return panel().writeUserPreset (name, category, patterns, description, author);
    }

    // Gives null when the file is missing or is not well-formed XML.
    static std::unique_ptr<juce::XmlElement> readPreset (const juce::File& f) { return juce::XmlDocument::parse (f); }
    static juce::File presetFolder() { return vornpresets::userPresetFolder(); }
};

} // namespace

// Follows one save from end to end: defaults on opening, file, identity, browser entry, loading
// back, and the panel opened once more.
TEST_F (SaveTest, OpensEmptyForAFactoryPresetAndSavesIntoTheBrowser)
{
    auto& s = save();
    EXPECT_TRUE (s.isVisible());
    EXPECT_EQ (s.nameEditor.getText(), "") << "a factory preset's name is not offered";
    EXPECT_EQ (s.authorEditor.getText(), "Plumora");
    EXPECT_EQ (s.categoryBox.getText(), "Bass") << "the loaded preset's category";
    EXPECT_EQ (s.saveButton.getButtonText(), "Save");
    EXPECT_FALSE (s.includePatterns.getToggleState());

    set ("f_cutoff", 640.0f);
    // The padding must be gone from the file name, the identity and the preset box.
    type (s.nameEditor, "  Night Drive  ");
    type (s.descriptionEditor, "Dark and round.");
    s.saveButton.triggerClick();
    // triggerClick posts its click to the message loop, so the save happens only while pumping.
    // The panel hiding itself is the sign that it succeeded.
    ASSERT_TRUE (pumpUntil ([&] { return ! s.isVisible(); }));

    const auto file = presetFolder().getChildFile ("Bass").getChildFile ("Night Drive.vornpreset");
    ASSERT_TRUE (file.existsAsFile());
    const auto identity = processor.presetIdentity();
    EXPECT_EQ (identity.name, "Night Drive");
    EXPECT_EQ (identity.category, "Bass");
    EXPECT_FALSE (identity.modified) << "saved: no longer modified";
    EXPECT_EQ (panel().presetBox.getText(), "Night Drive");

    auto& b = panel().browser;
    // Asserted, not just expected: a negative index cast to size_t below would read far outside
    // the list.
    ASSERT_GE (panel().currentIndex, 0);
    const auto& entry = b.presets[(size_t) panel().currentIndex];
    EXPECT_EQ (entry.name, "Night Drive");
    EXPECT_EQ (entry.program, -1);
    EXPECT_EQ (entry.description, "Dark and round.");
    panel().openBrowser();
    // The filter is set as a plain field here, so the list has to be rebuilt by hand before the
    // shown names are read.
    b.filter = "My presets";
    b.rebuild (true);
    EXPECT_EQ (shownNames(), juce::StringArray ("Night Drive"));

    // Loading it back brings the saved sound.
    vorntest::loadProgram (processor, row ("Fat Bass"));
    // Another preset was loaded just before, so a cutoff of 640 can only come from the saved file.
    b.onPick (entry);
    EXPECT_NEAR (value ("f_cutoff"), 640.0f, 0.5f);
    EXPECT_EQ (processor.presetIdentity().name, "Night Drive");

    // Opening again offers its name, and saving under it would replace it.
    panel().openSavePanel();
    EXPECT_EQ (s.nameEditor.getText(), "Night Drive");
    EXPECT_EQ (s.saveButton.getButtonText(), "Replace");
}

TEST_F (SaveTest, TheFileHoldsTheStateAndOnlyWhatWasAskedFor)
{
    ASSERT_TRUE (write ("Plain", "Bass").wasOk());
    auto plain = readPreset (presetFolder().getChildFile ("Bass/Plain.vornpreset"));
    ASSERT_NE (plain, nullptr);
    EXPECT_EQ (plain->getTagName(), "VornSynthPreset");
    juce::StringArray attributes;
    for (int i = 0; i < plain->getNumAttributes(); ++i)
        attributes.add (plain->getAttributeName (i));
    // The arrays compare in order, so this fixes the sequence of the attributes as well as their
    // names. No description or patterns attribute appears unless asked for.
    EXPECT_EQ (attributes, juce::StringArray ({ "name", "category", "version", "author" }));
    EXPECT_EQ (plain->getStringAttribute ("version"), "2");
    // The author argument was left empty, and the file gets the same default that the panel
    // offers.
    EXPECT_EQ (plain->getStringAttribute ("author"), "Plumora") << "an empty author";
    ASSERT_EQ (plain->getNumChildElements(), 1);
    const auto* state = plain->getChildElement (0);
    EXPECT_EQ (state->getTagName(), "STATE");
    // The loop below requires each child to be a PARAM, so this number changes whenever a
    // parameter joins or leaves the saved state.
    EXPECT_EQ (state->getNumChildElements(), 581);
    for (auto* param : state->getChildIterator())
    {
        EXPECT_EQ (param->getTagName(), "PARAM");
        EXPECT_TRUE (param->hasAttribute ("id") && param->hasAttribute ("value"));
    }
    // Read as plain text because the XML parser does not keep the declaration or the line ending
    // after it.
    const auto text = presetFolder().getChildFile ("Bass/Plain.vornpreset").loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    processor.patternBank().setViewBank (2);
    ASSERT_TRUE (write (" Bank Line ", "Acid Lines", true, "  With words. ", " Me ").wasOk());
    auto full = readPreset (presetFolder().getChildFile ("Acid Lines/Bank Line.vornpreset"));
    ASSERT_NE (full, nullptr);
    attributes.clear();
    for (int i = 0; i < full->getNumAttributes(); ++i)
        attributes.add (full->getAttributeName (i));
    EXPECT_EQ (attributes, juce::StringArray ({ "name", "category", "version", "author", "description", "patterns" }));
    EXPECT_EQ (full->getStringAttribute ("name"), "Bank Line");
    EXPECT_EQ (full->getStringAttribute ("author"), "Me");
    EXPECT_EQ (full->getStringAttribute ("description"), "With words.");
    EXPECT_EQ (full->getStringAttribute ("patterns"), "1");
    ASSERT_EQ (full->getNumChildElements(), 2);
    EXPECT_EQ (full->getChildElement (0)->getTagName(), "STATE");
    const auto* bank = full->getChildElement (1);
    EXPECT_EQ (bank->getTagName(), "VornSynthBank");
    EXPECT_EQ (bank->getNumChildElements(), 8);
    // The index counts within the bank: the last pattern of bank 2 is 7, not 2 * 8 + 7 = 23.
    EXPECT_EQ (bank->getChildElement (7)->getStringAttribute ("index"), "7");

    // Blanks only: no description at all.
    ASSERT_TRUE (write ("Blank", "Bass", false, "   ").wasOk());
    EXPECT_FALSE (readPreset (presetFolder().getChildFile ("Bass/Blank.vornpreset"))->hasAttribute ("description"));
}

// The file name and the stored name may differ. "A/B:C" loses its separators on disk and becomes
// ABC, while the name attribute keeps them; only outer blanks are trimmed from it. An empty
// category goes to Other.
TEST_F (SaveTest, NamesAndCategoriesStayInsideThePresetFolder)
{
    struct Case
    {
        const char* name;
        const char* category;
        const char* path;
        const char* savedName;
    };
    const Case cases[] = {
        { "  Padded  ", "", "Other/Padded.vornpreset", "Padded" },
        { "A/B:C", "Bass", "Bass/ABC.vornpreset", "A/B:C" },
        { "../../Escape", "../..", nullptr, "../../Escape" },
        { "Typed", "my own", "my own/Typed.vornpreset", "Typed" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (write (c.name, c.category).wasOk());
        // A null path means the case does not spell out the location: it is asked of
        // userPresetFile, and the check below holds it inside the preset folder.
        const auto file = c.path != nullptr ? presetFolder().getChildFile (c.path)
                                            : vornpresets::userPresetFile (c.name, c.category);
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
        EXPECT_TRUE (file.isAChildOf (presetFolder()));
        EXPECT_EQ (readPreset (file)->getStringAttribute ("name"), c.savedName);
    }
    // Every preset file under the home folder, hidden folders included.
    int files = 0;
    const std::filesystem::path home (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                          .getFullPathName()
                                          .toStdString());
    for (const auto& entry : std::filesystem::recursive_directory_iterator (home))
        files += entry.path().extension() == ".vornpreset";
    // One file for each of the four cases. The count relies on a home folder that held no presets
    // when the test began.
    EXPECT_EQ (files, 4) << "nothing landed outside the preset folder";
}

// Three refusals in turn: no name, a name with nothing usable in it, and a folder that cannot be
// created. After all of them the panel is still open and the processor's identity is unchanged.
TEST_F (SaveTest, RefusesWhatCannotBeSavedAndSaysWhy)
{
    auto& s = save();
    const auto before = processor.presetIdentity();

    s.saveButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return s.message.isNotEmpty(); }));
    EXPECT_EQ (s.message, "Please give the preset a name.");
    EXPECT_TRUE (s.isVisible()) << "stays open to be corrected";
    type (s.nameEditor, "X");
    EXPECT_TRUE (s.message.isEmpty()) << "typing clears the message";

    // A name of only characters no file name can hold.
    type (s.nameEditor, "/:*?");
    // Called directly, so the message is there on return and needs no waiting.
    s.save();
    EXPECT_EQ (s.message, "Please give the preset a name with letters or digits.");
    EXPECT_EQ (s.nameEditor.getText(), "/:*?") << "every field as typed";

    // A folder that cannot be made: the framework's own message.
    presetFolder().createDirectory();
    // A plain file now occupies the category folder's path, so creating that folder must fail. The
    // preset folder itself is made first, so that this file has somewhere to go.
    presetFolder().getChildFile ("Bass").replaceWithText ("a file where the folder would go");
    type (s.nameEditor, "Blocked");
    s.categoryBox.setText ("Bass", juce::dontSendNotification);
    s.save();
    EXPECT_TRUE (s.message.isNotEmpty());
    // The wording belongs to the framework and may vary, so the test only asks for some message
    // other than the one about the name.
    EXPECT_NE (s.message, "Please give the preset a name.");
    EXPECT_TRUE (s.isVisible());

    const auto after = processor.presetIdentity();
    EXPECT_EQ (after.name, before.name);
    EXPECT_EQ (after.category, before.category);
    // A blocked save must not be diverted into the fallback category.
    EXPECT_FALSE (presetFolder().getChildFile ("Other").exists());
}

// The button reads Replace only when the name and category together match an existing file.
// "Twice" exists in "bass", so "Lead" gives Save and "bass" gives Replace; a blank name gives Save
// again.
TEST_F (SaveTest, SaveOrReplaceFollowsTheNameAndTheTypedCategory)
{
    ASSERT_TRUE (write ("Twice", "bass").wasOk());
    auto& s = save();
    type (s.nameEditor, "Twice");
    s.categoryBox.setText ("Lead", juce::sendNotificationSync);
    pump (20);
    EXPECT_EQ (s.saveButton.getButtonText(), "Save");
    s.categoryBox.setText ("bass", juce::sendNotificationSync);
    pump (20);
    EXPECT_EQ (s.saveButton.getButtonText(), "Replace") << "the typed category, as typed";
    type (s.nameEditor, "  ");
    EXPECT_EQ (s.saveButton.getButtonText(), "Save");

    // Saving again under the same name replaces the file.
    ASSERT_TRUE (write ("Twice", "bass", false, "second").wasOk());
    EXPECT_EQ (readPreset (presetFolder().getChildFile ("bass/Twice.vornpreset"))->getStringAttribute ("description"),
               "second");
}

TEST_F (SaveTest, PatternsSwapTheCategoriesAndNameTheBank)
{
    processor.patternBank().setViewBank (2);
    vorntest::loadProgram (processor, row ("Pattern 001"));
    panel().showCurrentPreset (false);
    // The fixture's panel was filled before the pattern was loaded, so it is opened again to take
    // up the new preset and the bank letter.
    panel().openSavePanel();
    auto& s = save();
    EXPECT_EQ (s.categoryBox.getText(), "Bass") << "a pattern category does not carry over to a sound";
    EXPECT_EQ (s.bankLetter, "C");

    s.includePatterns.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return s.categoryBox.getText() == "Acid Lines"; }));
    // The list itself is swapped, not just the text: 3 categories for patterns, 14 for sounds.
    EXPECT_EQ (s.categoryBox.getNumItems(), 3);
    s.includePatterns.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return s.categoryBox.getText() == "Bass"; }));
    EXPECT_EQ (s.categoryBox.getNumItems(), 14);

    s.categoryBox.setText ("Own Kind", juce::dontSendNotification);
    s.includePatterns.triggerClick();
    // Waits on the toggle, since the category text is expected not to change and could not show
    // that the click had arrived.
    ASSERT_TRUE (pumpUntil ([&] { return s.includePatterns.getToggleState(); }));
    EXPECT_EQ (s.categoryBox.getText(), "Own Kind") << "a typed category stays";
}

TEST_F (SaveTest, ReturnSavesAndEscapeOrAClickOutsideCloses)
{
    auto& s = save();
    type (s.nameEditor, "By Return");
    // The editor's key callbacks are called directly, so no keyboard focus is needed and the
    // result can be checked at once.
    s.descriptionEditor.onReturnKey();
    EXPECT_FALSE (s.isVisible());
    EXPECT_TRUE (presetFolder().getChildFile ("Bass/By Return.vornpreset").existsAsFile());

    panel().openSavePanel();
    s.authorEditor.onEscapeKey();
    EXPECT_FALSE (s.isVisible());

    panel().openSavePanel();
    // The panel receives clicks beyond its card too, so it tells them apart by position: (500,
    // 400) falls on the card, (10, 10) beside it.
    s.mouseDown (mouseEvent (s, { 500.0f, 400.0f }, leftButton));
    EXPECT_TRUE (s.isVisible()) << "inside the card";
    s.mouseDown (mouseEvent (s, { 10.0f, 10.0f }, leftButton));
    EXPECT_FALSE (s.isVisible());
}
