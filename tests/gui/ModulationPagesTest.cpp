// The LFOs, Multi-stage and Matrix pages: their timers' fading and rate
// texts, every slider driven by the mouse inside one gesture on its own
// parameter, tabs, slot rows and card menus, and each page drawn at the
// editor's three reference scales.

#include "GuiHarness.h"

#include "Showcase.h"
#include "editor/look/Palette.h"
#include "editor/pages/LfoPage.h"
#include "editor/pages/MatrixPage.h"
#include "editor/pages/MsegPage.h"

#include <cmath>

using namespace vorngui;

namespace {

// A mouse event whose button went down at `down` and is now at `pos`.
juce::MouseEvent dragEvent (juce::Component& c, juce::Point<float> down, juce::Point<float> pos,
                            juce::ModifierKeys mods)
{
    // One time stamp serves as both the event's time and the button-down time. Positions are
    // relative to `c`, and the closing arguments say one click and not yet dragged.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, down, now, 1, false);
}

// Drags a slider as a hand would: up and to the right from the lower half of
// its range, down and to the left from the upper half.
void dragSlider (juce::Slider& s)
{
    // The direction follows the current value so that the drag has room to move it. A knob already
    // at its maximum and pushed further up would log no change, and onlyGestureOf would then fail.
    const bool upper = s.getValue() > (s.getMinimum() + s.getMaximum()) * 0.5;
    const auto centre = s.getLocalBounds().toFloat().getCentre().withX ((float) s.getWidth() * (upper ? 0.7f : 0.3f));
    // Moving 40 px on both axes serves a rotary knob and a horizontal slider alike. Screen y grows
    // downwards, so -40 in y is up, which agrees with +40 in x: both raise the value.
    const auto to = centre.translated (upper ? -40.0f : 40.0f, upper ? 40.0f : -40.0f);
    s.mouseDown (dragEvent (s, centre, centre, leftButton));
    s.mouseDrag (dragEvent (s, centre, to, leftButton));
    // The button is already released when the mouse-up arrives, hence the empty modifiers. The
    // position stays at `to`, so letting go adds no further movement.
    s.mouseUp (dragEvent (s, centre, to, {}));
}

// The one parameter the log shows changed, after checking it changed only
// inside one begun and ended gesture; empty when that does not hold.
juce::String onlyGestureOf (const GestureLog& log)
{
    // A failed check returns a describing text, never a bare id, so a caller's EXPECT_EQ against
    // the expected id fails and prints the reason.
    juce::StringArray ids;
    for (const auto& e : log.events)
        ids.addIfNotAlreadyThere (e.id);
    // An empty log ends here too, with no ids after "touched: ", so front() and back() further
    // down have an event to read.
    if (ids.size() != 1)
        return "touched: " + ids.joinIntoString (", ");
    const auto& id = ids[0];
    if (log.count (GestureLog::begin, id) != 1 || log.count (GestureLog::end, id) != 1
        || log.count (GestureLog::change, id) < 1)
        return "not one gesture: " + id;
    // With exactly one begin and one end counted above, finding them first and last proves that
    // each change lies between them.
    if (log.events.front().kind != GestureLog::begin || log.events.back().kind != GestureLog::end)
        return "changed outside the gesture: " + id;
    return id;
}

// Shared by the tests of all three pages. tick() is a template because the pages are separate
// types that each have their own timerCallback().
class ModPage : public GuiTest
{
protected:
    // Tick a page's timer as 100 ms would.
    template <typename P>
    static void tick (P& page)
    {
        // Calling the callback directly makes a tick immediate, so a test neither waits for the
        // real timer nor depends on its timing.
        page.timerCallback();
    }
};

} // namespace

// --- LFOs ----------------------------------------------------------------------

TEST_F (ModPage, SyncedLfoOpensWithItsRateFadedDisabledAndNamed)
{
    // The parameters are set before the page is built and no tick follows, so the checks below
    // prove that the constructor itself applies the synced state.
    set ("l1_sync", 7); // "1/4"
    set ("l2_sync", 0);
    set ("l2_rate", 4.0f);
    LfoPage page (processor.parameterState());

    auto* synced = page.rateRows[0].rate;
    EXPECT_FALSE (synced->isEnabled());
    EXPECT_NEAR (synced->getAlpha(), 0.35f, 0.01f);
    // Companions are the components the bank ties to a slider. They must fade with it, or a dimmed
    // knob would keep a bright caption.
    for (auto* c : page.bank.companionsOf (synced))
        EXPECT_NEAR (c->getAlpha(), 0.35f, 0.01f);
    // The text comes from the sync choice, whatever value the rate slider holds underneath.
    EXPECT_EQ (synced->getTextFromValue (synced->getValue()), "1/4");

    auto* free = page.rateRows[1].rate;
    EXPECT_TRUE (free->isEnabled());
    EXPECT_NEAR (free->getAlpha(), 1.0f, 0.01f);
    auto& rate = param ("l2_rate");
    // A free LFO must show the parameter's own text. getText() takes a normalised value, so the
    // plain 4.0 is converted first; the length 0 sets no limit.
    EXPECT_EQ (free->getTextFromValue (4.0), rate.getText (rate.convertTo0to1 (4.0f), 0));
    EXPECT_TRUE (page.isTimerRunning());
    EXPECT_EQ (page.getTimerInterval(), 100);
}

TEST_F (ModPage, LfoSyncSwitchesTheRateKnobWithinOneTick)
{
    // Syncs are cleared first so that the parameters' defaults cannot decide which knobs start out
    // faded.
    for (int n = 1; n <= 4; ++n)
        set (("l" + juce::String (n) + "_sync").toRawUTF8(), 0);
    LfoPage page (processor.parameterState());
    auto* rate = page.rateRows[2].rate;

    // The change comes after the page was built, so only the timer callback can carry it to the
    // knob.
    set ("l3_sync", 5); // "1 bar"
    tick (page);
    EXPECT_FALSE (rate->isEnabled());
    EXPECT_NEAR (rate->getAlpha(), 0.35f, 0.01f);
    EXPECT_EQ (rate->getTextFromValue (rate->getValue()), "1 bar");

    // The way back matters as well: one tick must enable the knob, restore full alpha and return
    // the text to a frequency.
    set ("l3_sync", 0);
    tick (page);
    EXPECT_TRUE (rate->isEnabled());
    EXPECT_NEAR (rate->getAlpha(), 1.0f, 0.01f);
    EXPECT_TRUE (rate->getTextFromValue (rate->getValue()).endsWith ("Hz"));

    // Only the rate knob of the synced LFO ever changes state.
    set ("l4_sync", 9);
    tick (page);
    // All controls other than LFO 4's rate are checked, so fading a whole card instead of the one
    // knob would fail here. The tooltip names the culprit.
    for (auto& s : page.bank.sliders)
        if (s.get() != page.rateRows[3].rate)
            EXPECT_TRUE (s->isEnabled() && s->getAlpha() > 0.99f) << s->getTooltip();
    for (auto& c : page.bank.combos)
        EXPECT_TRUE (c->isEnabled() && c->getAlpha() > 0.99f);
    for (auto& t : page.bank.toggles)
        EXPECT_TRUE (t->isEnabled() && t->getAlpha() > 0.99f);
}

TEST_F (ModPage, LfoKnobsEachDriveTheirOwnParameterInOneGesture)
{
    // A synced LFO's rate knob is disabled and would ignore the mouse, leaving the log empty, so
    // all four run free here.
    for (int n = 1; n <= 4; ++n)
        set (("l" + juce::String (n) + "_sync").toRawUTF8(), 0);
    LfoPage page (processor.parameterState());
    ASSERT_EQ (page.bank.sliders.size(), 16u);
    const char* fields[] = { "rate", "depth", "fade", "phase" };
    for (size_t i = 0; i < 16; ++i)
    {
        GestureLog log (processor);
        dragSlider (*page.bank.sliders[i]);
        // Sliders are stored LFO by LFO, four fields each. Index 6 gives 6 / 4 + 1 = 2 and 6 % 4 =
        // 2, so it must drive "l2_fade".
        EXPECT_EQ (onlyGestureOf (log), "l" + juce::String ((int) i / 4 + 1) + "_" + fields[i % 4]);
    }
}

TEST_F (ModPage, LfoCardMenusOfferTheOtherLfos)
{
    LfoPage page (processor.parameterState());
    ASSERT_EQ (page.cardMenus.size(), 4u);
    for (int n = 1; n <= 4; ++n)
    {
        const auto& menu = *page.cardMenus[(size_t) n - 1];
        EXPECT_EQ (menu.getKind(), "lfo");
        EXPECT_EQ (menu.getPrefix(), "l" + juce::String (n) + "_");
        EXPECT_EQ (menu.getSiblings().size(), 4u);
    }
}

// --- Multi-stage -----------------------------------------------------------------

TEST_F (ModPage, MultiStageOpensOnItsFirstTabAndTabsSwitchPanels)
{
    MsegPage page (processor.parameterState());
    // Gives the index of the visible panel, or -1 unless exactly one is visible, so two
    // overlapping panels fail as surely as none.
    auto shown = [&] {
        int which = -1, count = 0;
        for (int i = 0; i < 4; ++i)
            if (page.panels[(size_t) i]->isVisible())
                which = i, ++count;
        return count == 1 ? which : -1;
    };
    EXPECT_TRUE (page.tabs[0]->getToggleState());
    EXPECT_EQ (shown(), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (page.tabs[(size_t) i]->getButtonText(), "MSEG " + juce::String (i + 1));

    // triggerClick() only posts the click, so the message loop has to run before the result can be
    // checked.
    page.tabs[2]->triggerClick();
    pump (30);
    EXPECT_EQ (shown(), 2);
    EXPECT_TRUE (page.tabs[2]->getToggleState());
    EXPECT_FALSE (page.tabs[0]->getToggleState()) << "one tab lit";

    // A plain toggle button would switch itself off on a second click; a tab has to stay lit with
    // its panel still showing.
    page.tabs[2]->triggerClick(); // the lit tab again
    pump (30);
    EXPECT_EQ (shown(), 2);
    EXPECT_TRUE (page.tabs[2]->getToggleState());
}

TEST_F (ModPage, MultiStageKnobsEachDriveTheirOwnParameterInOneGesture)
{
    MsegPage page (processor.parameterState());
    const char* fields[] = { "stages", "sus", "len", "start" };
    for (int n = 1; n <= 4; ++n)
    {
        // Each panel owns its own bank, so the slider index starts again at 0 for each envelope:
        // panel 3's slider 1 must write "m3_sus".
        auto& bank = page.panels[(size_t) n - 1]->bank;
        ASSERT_EQ (bank.sliders.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
        {
            GestureLog log (processor);
            dragSlider (*bank.sliders[i]);
            EXPECT_EQ (onlyGestureOf (log), "m" + juce::String (n) + "_" + fields[i]);
        }
    }
}

TEST_F (ModPage, MultiStageCardPasteMovesTheWholeEnvelope)
{
    set ("m2_stages", 7);
    set ("m2_l3", 0.3f);
    set ("m2_t5", 0.7f);
    set ("m2_c2", -0.4f);
    // The free nodes are a bit mask: 5 sets bits 0 and 2, for nodes 1 and 3. Envelope 1 starts
    // with 0, so finding 5 there later proves the paste.
    set ("m2_free", 5);
    set ("m2_loop", 1);
    set ("m1_free", 0);
    MsegPage page (processor.parameterState());
    auto& from = *page.panels[1];
    auto& to = *page.panels[0];
    ASSERT_EQ (from.cardMenus.size(), 2u);
    // Both cards of a panel carry the same prefix, which is why a copy from one kind of card can
    // be pasted on the other.
    for (auto& m : to.cardMenus)
    {
        EXPECT_EQ (m->getPrefix(), "m1_");
        EXPECT_TRUE (m->getSiblings().empty());
    }

    from.cardMenus[0]->copyToClipboard();  // the graph's card
    to.cardMenus[1]->pasteFromClipboard(); // the settings card
    EXPECT_EQ ((int) value ("m1_stages"), 7);
    EXPECT_NEAR (value ("m1_l3"), 0.3f, 1e-4f);
    EXPECT_NEAR (value ("m1_t5"), 0.7f, 1e-4f);
    EXPECT_NEAR (value ("m1_c2"), -0.4f, 1e-4f);
    EXPECT_EQ ((int) value ("m1_free"), 5);
    EXPECT_EQ ((int) value ("m1_loop"), 1);
    // Seven stages mean seven nodes, one at the end of each stage; the start node is not in this
    // list.
    EXPECT_EQ (to.graph.nodes (to.graph.plotArea()).size(), 7u) << "the graph reads the pasted envelope";
}

TEST_F (ModPage, MultiStageHelpSaysCtrlOnThisPlatform)
{
    const juce::String note (MsegPanel::kHelpNote);
    EXPECT_TRUE (note.contains ("hold Ctrl while dragging to move freely; right-click or Ctrl-click a node to make it free"));
    // Checked separately because a note that named both keys would still pass the test above.
    EXPECT_FALSE (note.contains ("Cmd"));
}

// --- Matrix ----------------------------------------------------------------------

TEST_F (ModPage, MatrixFadesSlotsWithoutASourceAndNeverTheirSource)
{
    for (int n = 1; n <= 16; ++n)
        set (("x" + juce::String (n) + "_src").toRawUTF8(), 0);
    MatrixPage page (processor.parameterState());
    for (const auto& row : page.slotRows)
    {
        // The source box stays at full alpha because it is the control that brings an empty slot
        // to life. Unlike a synced LFO's rate knob, the faded controls here remain enabled.
        EXPECT_NEAR (row.number->getAlpha(), 0.35f, 0.01f);
        EXPECT_NEAR (row.destination->getAlpha(), 0.35f, 0.01f);
        EXPECT_NEAR (row.amount->getAlpha(), 0.35f, 0.01f);
        EXPECT_NEAR (row.source->getAlpha(), 1.0f, 0.01f);
        EXPECT_TRUE (row.destination->isEnabled() && row.amount->isEnabled()) << "faded, still editable";
    }

    set ("x7_src", 3); // LFO 3
    tick (page);
    // Slots count from 1 and rows from 0, so x7 is row 6. Row 7, the next slot, must stay faded.
    const auto& row = page.slotRows[6];
    EXPECT_NEAR (row.number->getAlpha(), 1.0f, 0.01f);
    EXPECT_NEAR (row.destination->getAlpha(), 1.0f, 0.01f);
    EXPECT_NEAR (row.amount->getAlpha(), 1.0f, 0.01f);
    EXPECT_NEAR (page.slotRows[7].amount->getAlpha(), 0.35f, 0.01f);

    set ("x7_src", 0);
    tick (page);
    EXPECT_NEAR (row.amount->getAlpha(), 0.35f, 0.01f);
}

TEST_F (ModPage, MatrixAmountResetsToZeroWhateverItsDefault)
{
    MatrixPage page (processor.parameterState());
    auto& amount = *page.slotRows[4].amount;
    EXPECT_EQ (amount.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_TRUE (amount.isDoubleClickReturnEnabled());
    EXPECT_EQ (amount.getDoubleClickReturnValue(), 0.0);

    // Press and release share this one point, so no drag distance can account for the change in
    // value.
    const juce::Point<float> at { 40.0f, 13.0f };
    const struct
    {
        const char* name;
        juce::ModifierKeys mods;
        bool doubleClick;
    } ways[] = {
        { "double-click", leftButton, true },
        { "alt-click", juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier), false },
    };
    for (const auto& way : ways)
    {
        // Each way starts from a non-zero amount, set before the log exists, so the log holds only
        // what the reset itself does.
        set ("x5_amt", 0.7f);
        GestureLog log (processor);
        if (way.doubleClick)
            amount.mouseDoubleClick (dragEvent (amount, at, at, way.mods));
        else
        {
            amount.mouseDown (dragEvent (amount, at, at, way.mods));
            amount.mouseUp (dragEvent (amount, at, at, {}));
        }
        EXPECT_FLOAT_EQ (value ("x5_amt"), 0.0f) << way.name;
        EXPECT_EQ (onlyGestureOf (log), "x5_amt") << way.name;
    }
}

TEST_F (ModPage, MatrixAmountsEachDriveTheirOwnSlotInOneGesture)
{
    MatrixPage page (processor.parameterState());
    for (int n = 1; n <= 16; ++n)
    {
        // Zeroing the amount gives each slot the same starting point for dragSlider, whatever its
        // default. It is done before the log starts, so it is not counted.
        set (("x" + juce::String (n) + "_amt").toRawUTF8(), 0.0f);
        GestureLog log (processor);
        dragSlider (*page.slotRows[(size_t) n - 1].amount);
        EXPECT_EQ (onlyGestureOf (log), "x" + juce::String (n) + "_amt");
    }
}

TEST_F (ModPage, MatrixRowsAreNumberedAndCaptionedOnce)
{
    MatrixPage page (processor.parameterState());
    for (int n = 1; n <= 16; ++n)
        EXPECT_EQ (page.slotRows[(size_t) n - 1].number->getText(), juce::String (n).paddedLeft ('0', 2));

    // Collecting the bottom edges checks number and place together: exactly two captions of each
    // kind, at the same height, one above each column of eight rows.
    juce::Array<int> sourceCaptionsAt, destinationCaptionsAt;
    for (auto& label : page.bank.labels)
    {
        if (label->getText() == "SOURCE")
            sourceCaptionsAt.add (label->getBottom());
        if (label->getText() == "DESTINATION")
            destinationCaptionsAt.add (label->getBottom());
    }
    EXPECT_EQ (sourceCaptionsAt, juce::Array<int> ({ 97, 97 })) << "rows 1 and 9 only";
    EXPECT_EQ (destinationCaptionsAt, juce::Array<int> ({ 97, 97 }));
}

TEST_F (ModPage, MatrixSequencerSourcesWearGold)
{
    MatrixPage page (processor.parameterState());
    auto* menu = page.slotRows[0].source->getRootMenu();
    ASSERT_NE (menu, nullptr);
    int items = 0;
    // The iterator is not asked to recurse, so the count of 25 below covers the menu's top level.
    for (juce::PopupMenu::MenuItemIterator it (*menu); it.next();)
    {
        const auto& item = it.getItem();
        ++items;
        const bool gold = item.text == "Accent" || item.text == "Slide";
        // Comparing two booleans tests both directions: the two named items must be gold, and any
        // other item that is gold fails.
        EXPECT_EQ (item.colour == col::gold, gold) << item.text;
    }
    EXPECT_EQ (items, 25);
}

TEST_F (ModPage, MatrixRowMenusCopyAWholeSlot)
{
    set ("x1_src", 2);
    set ("x1_dst", 12);
    set ("x1_amt", -0.4f);
    // The target slot starts with a different amount, so the paste has to overwrite it rather than
    // find it already right.
    set ("x6_amt", 0.9f);
    MatrixPage page (processor.parameterState());
    ASSERT_EQ (page.menuAreas.size(), 16u);

    // A right-click on row 3's background lands in row 3's area, first.
    const juce::Point<int> background (300, 96 + 52 * 2 + 30);
    const Page::MenuArea* hit = nullptr;
    for (const auto& area : page.menuAreas)
        if (area.card.contains (background))
        {
            hit = &area;
            break;
        }
    ASSERT_NE (hit, nullptr);
    EXPECT_EQ (hit->menu->getPrefix(), "x3_");
    EXPECT_EQ (hit->menu->getKind(), "slot");
    // Index 9 is slot 10, the second row of the right-hand column: 488 px across and one row of 52
    // px down from slot 1's menu, so at (950, 158).
    EXPECT_EQ (page.menuAreas[9].menu->getBounds(), juce::Rectangle<int> (462 + 488, 106 + 52, 22, 13));

    GestureLog log (processor);
    page.menuAreas[0].menu->copyToClipboard();
    page.menuAreas[5].menu->pasteFromClipboard();
    EXPECT_EQ ((int) value ("x6_src"), 2);
    EXPECT_EQ ((int) value ("x6_dst"), 12);
    EXPECT_NEAR (value ("x6_amt"), -0.4f, 1e-4f);
    // Copying must leave slot 1 alone, and the paste may write only to slot 6. An empty log would
    // pass this loop, but the value checks above would already have failed.
    for (const auto& e : log.events)
        EXPECT_TRUE (e.id.startsWith ("x6_")) << e.id;
}

// --- Drawn ---------------------------------------------------------------------

namespace {

struct PageShot
{
    const char* target;
    float scale;
    // Given in unscaled editor coordinates; pixelAt receives the scale along with it, so one point
    // serves all three sizes.
    juce::Point<float> cardFill; // a point on a card, clear of text and controls
};

class ModulationPageRender : public GuiTest,
                             public ::testing::WithParamInterface<PageShot>
{};

} // namespace

TEST_P (ModulationPageRender, DrawsCardsOnTheBackground)
{
    const auto& shot = GetParam();
    const auto* target = showcase::findTarget (shot.target);
    ASSERT_NE (target, nullptr);
    showcase::Backdrop backdrop (target->make (processor));
    backdrop.setLookAndFeel (&look);
    const auto image = showcase::render (backdrop, shot.scale);
    // The look is taken off once the image exists, so the backdrop no longer refers to it when it
    // is destroyed.
    backdrop.setLookAndFeel (nullptr);

    // A float product can land just under a whole number, and a plain cast would then lose a
    // pixel, so the width is rounded.
    EXPECT_EQ (image.getWidth(), (int) std::lround (1000 * shot.scale));
    EXPECT_TRUE (near (pixelAt (image, 500.0f, 610.0f, shot.scale), col::body)) << "background below the cards";
    EXPECT_TRUE (near (pixelAt (image, shot.cardFill.x, shot.cardFill.y, shot.scale), col::card));
}

INSTANTIATE_TEST_SUITE_P (Pages, ModulationPageRender, ::testing::Values (PageShot { "lfos", 0.6f, { 300.0f, 50.0f } }, PageShot { "lfos", 1.0f, { 300.0f, 50.0f } }, PageShot { "lfos", 1.6f, { 300.0f, 50.0f } }, PageShot { "mseg", 0.6f, { 600.0f, 90.0f } }, PageShot { "mseg", 1.0f, { 600.0f, 90.0f } }, PageShot { "mseg", 1.6f, { 600.0f, 90.0f } }, PageShot { "matrix", 0.6f, { 300.0f, 50.0f } }, PageShot { "matrix", 1.0f, { 300.0f, 50.0f } }, PageShot { "matrix", 1.6f, { 300.0f, 50.0f } }),
                          [] (const auto& c) {
                              // Test names may hold only letters, digits and underscores, so the
                              // scale is written as a rounded percentage: "lfos" at 0.6 becomes
                              // "lfosAt60".
                              return std::string (c.param.target) + "At" + std::to_string ((int) std::lround (c.param.scale * 100));
                          });

// --- On a display: a slot row's background opens the slot's menu ------------------

namespace {

class DesktopModPage : public GuiTest
{
protected:
    void SetUp() override { VORN_NEEDS_DISPLAY(); }
    void TearDown() override
    {
        // A failed ASSERT leaves a test body early with its menu still open. Closing menus here
        // keeps one from reaching the next test, and the pump gives the closing time to happen.
        juce::PopupMenu::dismissAllActiveMenus();
        pump (50);
    }
};

} // namespace

TEST_F (DesktopModPage, RightClickOnASlotRowOpensItsCardMenu)
{
    MatrixPage page (processor.parameterState());
    page.setSize (1000, 624);
    page.setLookAndFeel (&look);
    {
        // The inner block ends the page's time on the desktop before its look is removed below.
        OnDesktop shown (page);
        // Between row 3's amount and its slot number: no control there.
        const juce::Point<float> background (320.0f, 96.0f + 104.0f + 30.0f);
        // The left click comes first, while no menu can be left over from the right click. Nothing
        // signals that a menu did not open, so a fixed wait has to do.
        page.mouseDown (mouseEvent (page, background, leftButton));
        pump (100);
        EXPECT_TRUE (shownMenuItems().isEmpty()) << "a left click opens nothing";

        page.mouseDown (mouseEvent (page, background, rightButton));
        // The menu appears some time after the click, so the test polls for its items. It asserts
        // because the checks below need a filled list.
        ASSERT_TRUE (pumpUntil ([] { return shownMenuItems().size() > 0; }));
        const auto items = shownMenuItems();
        EXPECT_TRUE (items.contains ("Copy") && items.contains ("Reset to default")) << items.joinIntoString ("|");
        EXPECT_FALSE (items.contains ("Copy to all")) << "a slot has no siblings";
        // The menu is closed while the page is still on the desktop, so it does not outlast the
        // component it was opened from.
        juce::PopupMenu::dismissAllActiveMenus();
        pump (50);
    }
    page.setLookAndFeel (nullptr);
}
