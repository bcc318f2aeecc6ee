// The header's preset box and Info button, without a display.

#include "EditorFixture.h"

using namespace vorngui;

namespace {

class HeaderActions : public EditorTest
{
protected:
    HeaderActions()
    {
        open (1.0f);
        // Replaces the panel's own handler with a counter that runs on through a case, so the
        // expected totals below are cumulative.
        panel().presetBox.onOpen = [this] { ++opened; };
    }

    // Calls the mouse handlers directly, so no window or hit test is involved. The drag goes 30
    // right and 40 down, 50 pixels from the centre, to show up a box that reacts to dragging.
    void press (juce::Component& c, juce::ModifierKeys mods)
    {
        const auto centre = c.getLocalBounds().getCentre().toFloat();
        c.mouseDown (mouseEvent (c, centre, mods));
        c.mouseDrag (mouseEvent (c, centre + juce::Point<float> (30.0f, 40.0f), mods));
        c.mouseUp (mouseEvent (c, centre, mods));
    }

    int opened = 0;
};

} // namespace

TEST_F (HeaderActions, PresetBoxOpensTheBrowserOnAPlainClickOnly)
{
    auto& box = panel().presetBox;
    press (box, rightButton);
    press (box, ctrlLeft);
    EXPECT_EQ (opened, 0) << "popup clicks do not open it";

    press (box, leftButton);
    EXPECT_EQ (opened, 1);
    EXPECT_FALSE (box.isPopupActive()) << "no item list, and dragging changes nothing";
    EXPECT_EQ (box.getText(), "Twang Bass");

    box.showPopup(); // how the keyboard opens a combo box
    EXPECT_EQ (opened, 2);

    // Its text takes no click of its own: every click reaches the box.
    const auto centre = box.getLocalBounds().getCentre();
    EXPECT_EQ (box.getComponentAt (centre), &box);
    // A juce::ComboBox builds a new label when the look changes, so the new one must let clicks
    // through as well.
    panel().sendLookAndFeelChange();
    EXPECT_EQ (box.getComponentAt (centre), &box) << "also after the look changes";

    // A component counts as disabled when its parent is; press() goes straight to the handlers, so
    // the box itself has to refuse the click.
    panel().setEnabled (false);
    press (box, leftButton);
    EXPECT_EQ (opened, 2) << "nothing while disabled";
}

TEST_F (HeaderActions, PresetBoxOpensTheRealBrowser)
{
    // Opened again because the constructor put its counter in place of the onOpen that this case
    // needs.
    open (1.0f);
    auto& box = panel().presetBox;
    box.mouseDown (mouseEvent (box, { 20.0f, 10.0f }, leftButton));
    EXPECT_TRUE (panel().browser.isVisible());
}

TEST_F (HeaderActions, InfoButtonSwitchesThePopUpsAndRemembersTheChoice)
{
    auto& info = panel().infoButton;
    // The flag outlives a case, so flag and button are first made to agree, without a notification
    // that would act as a click.
    infoPopupsOn() = true;
    info.setToggleState (true, juce::dontSendNotification);
    vornfiles::settingsFile().getParentDirectory().createDirectory();
    vornfiles::settingsFile().replaceWithText ("<?xml version=\"1.0\"?>\n<VornSynthSettings viewScale=\"1.25\"/>\n");

    auto& tips = panel().tooltips;
    tips.displayTip ({ 100, 100 }, "Title\nBody");
    ASSERT_TRUE (tips.isVisible());

    // triggerClick() only posts a message; the toggle changes once the message loop runs.
    info.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! info.getToggleState(); }));
    EXPECT_FALSE (infoPopupsOn());
    EXPECT_FALSE (tips.isVisible()) << "a tip showing goes at once";
    auto xml = juce::XmlDocument::parse (vornfiles::settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("showInfo"), "0");
    EXPECT_EQ (xml->getStringAttribute ("viewScale"), "1.25") << "the other settings stay";
    EXPECT_TRUE (tips.getTipFor (info).isEmpty());

    info.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return info.getToggleState(); }));
    EXPECT_TRUE (infoPopupsOn());
    EXPECT_EQ (juce::XmlDocument::parse (vornfiles::settingsFile())->getStringAttribute ("showInfo"), "1");
}
