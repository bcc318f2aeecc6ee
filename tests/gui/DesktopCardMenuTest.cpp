// Card menus with a display: the real menu and dialogs, and the system clipboard.

#include "GuiHarness.h"

#include "editor/look/CardMenu.h"
#include "editor/look/Page.h"
#include "editor/look/Palette.h"
#include "files/UserFiles.h"
#include "presets/CardPresets.h"

using namespace vorngui;

namespace {

// Puts one page with one oscillator card on the desktop, so that menus and dialogs open as real
// windows. The page is held by pointer because some tests destroy it early to play the editor
// closing; osc is a plain pointer and must not be used after that.
class DesktopCardMenu : public GuiTest
{
protected:
    std::unique_ptr<Page> page = std::make_unique<Page>();
    CardMenu* osc = nullptr;

    void SetUp() override
    {
        VORN_NEEDS_DISPLAY();
        page->setLookAndFeel (&look);
        page->setSize (600, 400);
        page->addCard ({ 20, 20, 300, 200 }, "Osc 1", col::coral);
        osc = page->addCardMenu (state(), { 20, 20, 300, 200 }, "osc", "o1_", siblingsOf ("o", "Osc", 8));
        page->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        page->setVisible (true);
        page->getPeer()->grabFocus();
        pump (50);
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp ended early, so without a display there is
        // nothing to undo.
        if (! hasDisplay())
            return;
        juce::PopupMenu::dismissAllActiveMenus();
        // Answers each open dialog with 0, as a cancel. The pump lets it go before the next look,
        // since modal results arrive through the message loop.
        while (auto* alert = modalAlert())
        {
            alert->exitModalState (0);
            pump (50);
        }
        if (page != nullptr)
            page->setLookAndFeel (nullptr);
        page.reset();
        // Removes saved presets, so that tests expecting an empty list or no folder do not depend
        // on what ran before.
        vornfiles::userDataFolder().getChildFile ("CardPresets").deleteRecursively();
    }

    // Opens the save dialog, types `name` and presses Save.
    void saveAs (const juce::String& name)
    {
        // A failed ASSERT in here leaves this helper only, not the test that called it.
        osc->savePreset();
        ASSERT_TRUE (pumpUntil ([] { return modalAlert() != nullptr; }));
        auto* dialog = modalAlert();
        ASSERT_NE (dialog->getTextEditor ("name"), nullptr);
        dialog->getTextEditor ("name")->setText (name);
        auto* save = buttonOf (*dialog, "Save");
        ASSERT_NE (save, nullptr);
        save->triggerClick();
        // Waits for this dialog to go, not for the absence of any: a refused name brings up an
        // error box in its place. The old pointer is compared here, not followed.
        ASSERT_TRUE (pumpUntil ([dialog] { return modalAlert() != dialog; }));
    }
};

} // namespace

TEST_F (DesktopCardMenu, SaveDialogInTheEditorsLook)
{
    osc->savePreset();
    ASSERT_TRUE (pumpUntil ([] { return modalAlert() != nullptr; }));
    auto* dialog = modalAlert();
    EXPECT_EQ (dialog->getName(), "Save card preset");
    EXPECT_EQ (&dialog->getLookAndFeel(), &look);
    EXPECT_NE (buttonOf (*dialog, "Cancel"), nullptr);
    dialog->exitModalState (0);
    pump (100);

    // Set after the first dialog was cancelled, so the 0.33 in the file must come from the second
    // save. Blanks around the name are trimmed, and the attribute is "level" without "o1_", so the
    // card is not tied to one oscillator.
    set ("o1_level", 0.33f);
    saveAs ("  Acid Saw  ");
    EXPECT_EQ (modalAlert(), nullptr) << "success shows nothing";
    const auto file = vornpresets::cardPresetFolder ("osc").getChildFile ("Acid Saw.vorncard");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_NEAR (vornpresets::readCardPreset (file, "osc")->getDoubleAttribute ("level"), 0.33, 1e-6);
}

TEST_F (DesktopCardMenu, AFailedSaveSaysWhy)
{
    // Blanks alone count as no name: an error box follows and no preset is written.
    saveAs ("    ");
    ASSERT_TRUE (pumpUntil ([] { return modalAlert() != nullptr; }));
    auto* box = modalAlert();
    EXPECT_EQ (box->getName(), "Card preset not saved");
    EXPECT_TRUE (box->getDescription().endsWith ("Please give the card preset a name.")) << box->getDescription();
    EXPECT_EQ (&box->getLookAndFeel(), &look);
    EXPECT_NE (buttonOf (*box, "OK"), nullptr);
    EXPECT_TRUE (vornpresets::cardPresets ("osc").empty());
}

TEST_F (DesktopCardMenu, SaveAfterTheEditorClosedDoesNothing)
{
    osc->savePreset();
    ASSERT_TRUE (pumpUntil ([] { return modalAlert() != nullptr; }));
    auto* dialog = modalAlert();
    dialog->getTextEditor ("name")->setText ("Orphan");

    page->setLookAndFeel (nullptr);
    page.reset(); // the editor closes with the dialog still open
    // Answers with 1 instead of the 0 that cancels, after the card has gone. The check looks for
    // the whole folder, so even creating it would fail the test.
    dialog->exitModalState (1);
    pump (200);
    EXPECT_FALSE (vornpresets::cardPresetFolder ("osc").exists());
}

// The dialog draws in the editor's look, which goes with the editor: it must
// not outlive its card.
TEST_F (DesktopCardMenu, AnOpenDialogClosesWithItsCard)
{
    osc->savePreset();
    ASSERT_TRUE (pumpUntil ([] { return modalAlert() != nullptr; }));
    // A SafePointer turns null when the component is deleted, so the wait below proves that the
    // dialog was destroyed, not merely hidden.
    juce::Component::SafePointer<juce::AlertWindow> dialog (modalAlert());
    EXPECT_EQ (&dialog->getLookAndFeel(), &look);

    page->setLookAndFeel (nullptr);
    page.reset();
    EXPECT_TRUE (pumpUntil ([&dialog] { return dialog == nullptr; })) << "the dialog stayed open after its card went";
    EXPECT_EQ (modalAlert(), nullptr);
}

TEST_F (DesktopCardMenu, MenuShowsInTheEditorsLook)
{
    osc->showMenu();
    ASSERT_TRUE (pumpUntil ([] { return ! shownMenuItems().isEmpty(); }));
    auto& desktop = juce::Desktop::getInstance();
    int menus = 0;
    // JUCE names its popup windows "menu", which is how they are found among the desktop's
    // windows.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c->getName() == "menu")
        {
            ++menus;
            EXPECT_EQ (&c->getLookAndFeel(), &look);
        }
    EXPECT_EQ (menus, 1);
    EXPECT_TRUE (shownMenuItems().contains ("Load card preset"));
}

TEST_F (DesktopCardMenu, CopyAndPasteThroughTheSystemClipboard)
{
    // With nullptr installed, copying reaches the system clipboard, which is read directly below.
    Clipboard::install (nullptr);
    set ("o1_level", 0.61f);
    osc->copyToClipboard();
    EXPECT_TRUE (juce::SystemClipboard::getTextFromClipboard().startsWith ("<VornSynthCard kind=\"osc\""));

    // A second menu of the same kind but with another prefix, so the level copied from o1_level
    // lands in o4_level.
    auto osc4 = std::make_unique<CardMenu> (state(), "osc", "o4_", std::vector<CardMenu::Sibling>());
    ASSERT_NE (osc4->clipboard(), nullptr);
    osc4->pasteFromClipboard();
    EXPECT_NEAR (value ("o4_level"), 0.61f, 1e-6);

    // The kind is right and only the number is bad, so the value from the paste before, 0.61, has
    // to stay.
    juce::SystemClipboard::copyTextToClipboard ("<VornSynthCard kind=\"osc\" level=\"nan\"/>");
    osc4->pasteFromClipboard();
    EXPECT_NEAR (value ("o4_level"), 0.61f, 1e-6) << "not a number: ignored";
}
