// The editor with a display: the Init dialog, typing into the save panel, the
// card preset dialog and the browser after a menu, and the window on screen
// following the view-size box as a standalone window or a host's does.

#include "EditorFixture.h"

#include "editor/look/CardMenu.h"
#include "editor/look/Palette.h"
#include "presets/CardPresets.h"
#include "presets/PresetList.h"

using namespace vorngui;

namespace {

// The editor in a top-level window, as the standalone app holds it.
class DesktopEditor : public EditorTest
{
protected:
    void SetUp() override
    {
        VORN_NEEDS_DISPLAY();
        open (0.85f);
        window = inWindow (*editor);
    }

    ~DesktopEditor() override
    {
        if (hasDisplay() && hasXdotool())
            parkPointer();
        juce::PopupMenu::dismissAllActiveMenus();
        while (auto* alert = modalAlert())
        {
            alert->exitModalState (0);
            pump (50);
        }
        if (window != nullptr)
            window->clearContentComponent();
        window.reset();
    }

    juce::AlertWindow* openInit()
    {
        panel().initButton.triggerClick();
        pumpUntil ([] { return modalAlert() != nullptr; });
        return modalAlert();
    }

    // The card menu button of the card with `prefix` on the page showing.
    CardMenu* cardMenu (const juce::String& prefix)
    {
        return findIn<CardMenu> (panel(), [&] (CardMenu& menu) { return menu.getPrefix() == prefix && menu.isShowing(); });
    }

    // Clicks the menu item `text` of the menu showing now, as a user does:
    // the menu takes no click in its first quarter second, and it lights the
    // item under the pointer on a timer of its own, so the pointer rests on
    // the item a moment first. True once the menu has gone.
    static bool pickMenuItem (const juce::String& text)
    {
        if (! pumpUntil ([&] { return shownMenuItem (text) != nullptr; }))
            return false;
        pump (300);
        const auto at = shownMenuItem (text)->getScreenBounds().getCentre();
        if (! xdotool ({ "mousemove", juce::String (at.x), juce::String (at.y) }))
            return false;
        pump (150);
        return xdotool ({ "click", "1" }) && pumpUntil ([] { return shownMenuItems().isEmpty(); });
    }

    std::unique_ptr<juce::DocumentWindow> window;
};

} // namespace

TEST_F (DesktopEditor, InitAsksFirstAndCancelChangesNothing)
{
    set ("f_cutoff", 700.0f);
    const auto depth = processor.undoDepth();

    auto* dialog = openInit();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Reset the sound?");
    EXPECT_EQ (&dialog->getLookAndFeel(), &editor->getLookAndFeel()) << "the editor's look";
    auto* reset = buttonOf (*dialog, "Reset");
    ASSERT_NE (reset, nullptr);
    EXPECT_TRUE ((bool) reset->getProperties()["warn"]);
    ASSERT_NE (buttonOf (*dialog, "Cancel"), nullptr);

    // Escape is Cancel.
    EXPECT_TRUE (static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (pumpUntil ([] { return modalAlert() == nullptr; }));
    EXPECT_NEAR (value ("f_cutoff"), 700.0f, 0.5f);
    EXPECT_EQ (processor.undoDepth(), depth);
    EXPECT_EQ (processor.presetIdentity().name, "Twang Bass");
}

TEST_F (DesktopEditor, InitResetsTheSoundAndUndoBringsItBack)
{
    set ("f_cutoff", 700.0f);
    auto* dialog = openInit();
    ASSERT_NE (dialog, nullptr);
    buttonOf (*dialog, "Reset")->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return processor.presetIdentity().name == "Init"; }));
    EXPECT_EQ (panel().presetBox.getText(), "Init");
    EXPECT_EQ (processor.undoLabel(), "Init");

    panel().undo();
    EXPECT_EQ (processor.presetIdentity().name, "Twang Bass");
    EXPECT_NEAR (value ("f_cutoff"), 700.0f, 0.5f);
}

namespace {

// An answer to the Init dialog as a user gives it, through the X server: a key
// or a click on one of its buttons.
struct InitAnswer
{
    const char* name;
    const char* key;    // X key name, or none
    const char* button; // button text, or none
    bool resets;
};

const InitAnswer initAnswers[] = {
    { "ReturnKey", "Return", nullptr, false },
    { "EscapeKey", "Escape", nullptr, false },
    { "ClickOnCancel", nullptr, "Cancel", false },
    { "ClickOnReset", nullptr, "Reset", true },
};

class InitDialog : public DesktopEditor,
                   public ::testing::WithParamInterface<InitAnswer>
{
};

} // namespace

// Only a click on Reset resets: the dialog gives the keyboard focus to a
// button, and Return fires the focused button, so Return right after the
// click on Init must not land on Reset.
TEST_P (InitDialog, OnlyAClickOnResetReplacesTheSound)
{
    VORN_NEEDS_XDOTOOL();
    const auto& answer = GetParam();
    set ("f_cutoff", 700.0f);
    const auto depth = processor.undoDepth();

    ASSERT_TRUE (clickOnScreen (panel().initButton));
    ASSERT_TRUE (pumpUntil ([] { return modalAlert() != nullptr; }));
    auto* dialog = modalAlert();
    pump (100); // the window system has shown the dialog
    if (answer.key != nullptr)
    {
        ASSERT_TRUE (pressOnKeyboard (answer.key));
    }
    else
    {
        auto* button = buttonOf (*dialog, answer.button);
        ASSERT_NE (button, nullptr);
        ASSERT_TRUE (clickOnScreen (*button));
    }
    EXPECT_TRUE (pumpUntil ([] { return modalAlert() == nullptr; })) << "answered";
    // The answer arrives after the dialog has gone; a reset, when it comes, comes at once.
    pumpUntil ([&] { return processor.presetIdentity().name == "Init"; }, answer.resets ? 3000 : 300);

    if (answer.resets)
    {
        EXPECT_EQ (processor.presetIdentity().name, "Init");
        EXPECT_EQ (processor.undoDepth(), depth + 1) << "Undo brings the sound back";
    }
    else
    {
        EXPECT_EQ (processor.presetIdentity().name, "Twang Bass");
        EXPECT_NEAR (value ("f_cutoff"), 700.0f, 0.5f);
        EXPECT_EQ (processor.undoDepth(), depth);
    }
}

INSTANTIATE_TEST_SUITE_P (Desktop, InitDialog, ::testing::ValuesIn (initAnswers),
                          [] (const ::testing::TestParamInfo<InitAnswer>& answer) { return std::string (answer.param.name); });

TEST_F (DesktopEditor, ClosingTheEditorClosesItsDialogUnanswered)
{
    ASSERT_NE (openInit(), nullptr);
    window->clearContentComponent();
    close();
    ASSERT_TRUE (pumpUntil ([] { return modalAlert() == nullptr; }));
    EXPECT_EQ (processor.presetIdentity().name, "Twang Bass");
    EXPECT_EQ (processor.undoDepth(), 0u);
}

TEST_F (DesktopEditor, TheWindowFollowsTheViewSizeBox)
{
    ASSERT_TRUE (editor->isShowing());
    EXPECT_EQ (window->getContentComponent()->getWidth(), 850);

    panel().viewSize.setSelectedId (3, juce::sendNotificationSync);
    pump (100);
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (window->getContentComponent()->getBounds().getWidth(), 1000);
    EXPECT_GE (window->getWidth(), 1000) << "the window grew around it";
    EXPECT_GE (window->getHeight(), 790);

    // What is drawn on screen is the scaled canvas.
    const auto shot = window->createComponentSnapshot (window->getLocalBounds());
    const auto origin = window->getLocalPoint (editor.get(), juce::Point<int> (0, 0));
    EXPECT_TRUE (near (shot.getPixelAt (origin.x + 250, origin.y + 8), col::header));
    EXPECT_TRUE (near (shot.getPixelAt (origin.x + 500, origin.y + 450), col::body));
}

// --- typing after a menu --------------------------------------------------------

namespace {

// A menu used, through the X server, before a name is typed: a click inside a
// menu makes the menu's window the focused one, and when it closes the focus
// falls back to the screen, not to the editor's window.
struct MenuBefore
{
    const char* name;
    const char* opener; // "view size", "card menu" or none
    const char* item;   // the item picked
};

const MenuBefore menusBefore[] = {
    { "NoMenu", nullptr, nullptr },
    { "ViewSizeBox", "view size", "85%" }, // the size it has: the window stays put
    { "CardMenu", "card menu", "Copy" },
};

class TypingAfterAMenu : public DesktopEditor,
                         public ::testing::WithParamInterface<MenuBefore>
{
protected:
    void useTheMenu()
    {
        const auto& menu = GetParam();
        if (menu.opener == nullptr)
            return;
        auto* opener = juce::String (menu.opener) == "view size" ? static_cast<juce::Component*> (&panel().viewSize)
                                                                 : cardMenu ("o1_");
        ASSERT_NE (opener, nullptr);
        ASSERT_TRUE (clickOnScreen (*opener));
        ASSERT_TRUE (pickMenuItem (menu.item));
        pump (100);
    }
};

} // namespace

// Whenever the save panel opens, its name field takes what is typed, and
// Return saves.
TEST_P (TypingAfterAMenu, TheSavePanelTakesTheTypedName)
{
    VORN_NEEDS_XDOTOOL();
    useTheMenu();
    auto& save = panel().savePanel;
    ASSERT_TRUE (clickOnScreen (panel().saveButton));
    ASSERT_TRUE (pumpUntil ([&] { return save.isVisible(); }));
    pump (100);
    EXPECT_TRUE (save.nameEditor.hasKeyboardFocus (false));

    ASSERT_TRUE (typeOnKeyboard ("Night Drive"));
    ASSERT_TRUE (pressOnKeyboard ("Return"));
    const auto file = vornpresets::userPresetFile ("Night Drive", "Bass");
    EXPECT_TRUE (pumpUntil ([&] { return file.existsAsFile(); })) << "typed: \"" << save.nameEditor.getText() << "\"";
    EXPECT_FALSE (save.isVisible()) << "saved and closed";
    EXPECT_EQ (processor.presetIdentity().name, "Night Drive");
}

// The card preset dialog opens from a card menu: its name field takes what is
// typed, and Return saves under that name.
TEST_P (TypingAfterAMenu, TheCardPresetDialogTakesTheTypedName)
{
    VORN_NEEDS_XDOTOOL();
    useTheMenu();
    auto* osc = cardMenu ("o1_");
    ASSERT_NE (osc, nullptr);
    ASSERT_TRUE (clickOnScreen (*osc));
    ASSERT_TRUE (pickMenuItem ("Save card preset..."));
    ASSERT_TRUE (pumpUntil ([] { return modalAlert() != nullptr; }));
    auto* dialog = modalAlert();
    pump (100);
    ASSERT_NE (dialog->getTextEditor ("name"), nullptr);
    EXPECT_TRUE (dialog->getTextEditor ("name")->hasKeyboardFocus (false));

    set ("o1_level", 0.42f);
    ASSERT_TRUE (typeOnKeyboard ("Night Saw"));
    ASSERT_TRUE (pressOnKeyboard ("Return"));
    const auto file = vornpresets::cardPresetFolder ("osc").getChildFile ("Night Saw.vorncard");
    EXPECT_TRUE (pumpUntil ([&] { return file.existsAsFile(); }));
    pump (100);
    EXPECT_EQ (modalAlert(), nullptr) << "no error: " << (modalAlert() != nullptr ? modalAlert()->getDescription() : juce::String());
    if (file.existsAsFile())
        EXPECT_NEAR (vornpresets::readCardPreset (file, "osc")->getDoubleAttribute ("level"), 0.42, 1e-6);
}

// The preset browser steps with the arrow keys and closes on Escape.
TEST_P (TypingAfterAMenu, TheBrowserTakesTheArrowKeys)
{
    VORN_NEEDS_XDOTOOL();
    useTheMenu();
    const int width = editor->getWidth();
    auto& browser = panel().browser;
    ASSERT_TRUE (clickOnScreen (panel().presetBox));
    ASSERT_TRUE (pumpUntil ([&] { return browser.isVisible(); }));
    pump (100);

    ASSERT_TRUE (pressOnKeyboard ("Down"));
    EXPECT_TRUE (pumpUntil ([&] { return processor.presetIdentity().name != "Twang Bass"; })) << "the next preset";
    EXPECT_EQ (editor->getWidth(), width) << "the view size stays";
    ASSERT_TRUE (pressOnKeyboard ("Escape"));
    EXPECT_TRUE (pumpUntil ([&] { return ! browser.isVisible(); }));
}

INSTANTIATE_TEST_SUITE_P (Desktop, TypingAfterAMenu, ::testing::ValuesIn (menusBefore),
                          [] (const ::testing::TestParamInfo<MenuBefore>& menu) { return std::string (menu.param.name); });
