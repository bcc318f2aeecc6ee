/*
 * Checks what a page draws and how it answers the mouse, on a page that starts empty at a fixed
 * 1000 x 624. Each test adds the headings, cards, menus or tags it needs, then reads back the
 * page's own lists, the pixels of a snapshot or the items of an open menu. A card and its menu are
 * added by separate calls, so a test that wants both passes the same rectangle twice. Tests that
 * wait for a real menu need a display and use a second fixture, which also closes leftover menus.
 */
#include "GuiHarness.h"

#include "editor/look/Badges.h"
#include "editor/look/Fonts.h"
#include "editor/look/Page.h"
#include "editor/look/Palette.h"

#include <cmath>

using namespace vorngui;

namespace {

class PageTest : public GuiTest
{
protected:
    Page page;

    PageTest()
    {
        page.setLookAndFeel (&look);
        page.setSize (1000, 624);
        // JUCE components start invisible, and getComponentAt finds nothing in an invisible one.
        page.setVisible (true);
    }
    ~PageTest() override { page.setLookAndFeel (nullptr); }
};

} // namespace

TEST_F (PageTest, HeadingReturnsThePlaceBesideItsTitle)
{
    const int x = page.addHeading (16, 0, "Sequencer");
    // The title is measured in capitals, as drawn, and rounded up to a whole pixel; 26 is the
    // given x of 16 plus 10.
    EXPECT_EQ (x, 26 + (int) std::ceil (textWidth (sans (14.0f, true), "SEQUENCER")));
    ASSERT_EQ (page.headings.size(), 1u);
    EXPECT_TRUE (page.headings[0].subtitle.isEmpty());
}

TEST_F (PageTest, CardMenuButtonSitsAtTheCardsTopRightUnlessPlaced)
{
    const juce::Rectangle<int> card (16, 100, 300, 200);
    auto* atDefault = page.addCardMenu (state(), card, "osc", "o1_", siblingsOf ("o", "Osc", 8));
    // A rectangle of zero width counts as not placed, whatever its position, so this button must
    // land where the default one does.
    auto* zeroWidth = page.addCardMenu (state(), card, "osc", "o2_", {}, { 50, 50, 0, 13 });
    auto* placed = page.addCardMenu (state(), card, "osc", "o3_", {}, { 40, 110, 30, 14 });

    // The default place follows from the card: its right edge 316 less 30 gives x 286, its top 100
    // plus 4 gives y 104. The 22 px button then ends 8 px inside the edge.
    EXPECT_EQ (atDefault->getBounds(), juce::Rectangle<int> (16 + 300 - 30, 104, 22, 13));
    EXPECT_EQ (zeroWidth->getBounds(), atDefault->getBounds());
    EXPECT_EQ (placed->getBounds(), juce::Rectangle<int> (40, 110, 30, 14));
    EXPECT_EQ (atDefault->getName(), "Card menu");
    EXPECT_EQ (atDefault->getTooltip(), "Copy, paste or reset (or right-click the card)");
    EXPECT_TRUE (atDefault->isAlwaysOnTop());
    EXPECT_EQ (atDefault->getParentComponent(), &page);
    ASSERT_EQ (page.menuAreas.size(), 3u);
    // The area keeps the whole card, not the button's bounds, so a right-click anywhere on the
    // card can find the menu.
    EXPECT_EQ (page.menuAreas[0].card, card);
    EXPECT_EQ (page.menuAreas[0].menu, atDefault);
}

TEST_F (PageTest, CardLooks)
{
    const juce::Rectangle<int> plainBounds (20, 40, 300, 200), acidBounds (360, 40, 300, 200), dimBounds (700, 40, 280, 200);
    const int plain = page.addCard (plainBounds, "Plain", col::coral);
    const int acid = page.addCard (acidBounds, "Acid", col::gold);
    const int dim = page.addCard (dimBounds, "Dimmed", col::lavender);
    // addCard returns the card's index, through which its look is changed afterwards.
    page.cards[(size_t) acid].highlight = 1;
    page.cards[(size_t) dim].dimmed = true;
    EXPECT_EQ (plain, 0);
    EXPECT_EQ (dim, 2);

    for (const float scale : { 0.6f, 1.0f, 1.6f })
    {
        const auto image = snapshot (page, scale);
        auto at = [&] (int x, int y) { return pixelAt (image, (float) x, (float) y, scale); };

        EXPECT_TRUE (near (at (300, 220), col::card));
        EXPECT_TRUE (near (at (640, 220), col::acidCard)) << "highlight 1: acid fill";
        EXPECT_TRUE (near (at (960, 220), col::card)) << "a dimmed card keeps its fill";

        // Accent bars (3 px high: whole pixels only from 100 % up): full, and 35 % on the dimmed card.
        if (scale >= 1.0f)
        {
            // The bar starts 16 px right of and 12 px below the card's corner, here at (36, 52),
            // so y 53 is the middle of its three rows.
            EXPECT_TRUE (near (at (42, 53), col::coral)) << scale;
            EXPECT_TRUE (near (at (722, 53), over (col::card, col::lavender, 0.35f))) << scale;
        }

        // The glow reaches outside the acid card only.
        EXPECT_GT (at (500, 38).getAlpha(), 0);
        // Two pixels above the plain card the snapshot is fully transparent, so any alpha at the
        // same height over the acid card comes from its glow.
        EXPECT_EQ (at (150, 38).getAlpha(), 0);
    }
}

TEST_F (PageTest, BandsDividersAndNotesAreDrawn)
{
    page.bands.push_back ({ 16, 20, 400, 60 });
    page.dividers.push_back ({ 500, 20, 200 });
    const auto image = snapshot (page);
    EXPECT_TRUE (near (image.getPixelAt (200, 50), col::header));
    EXPECT_TRUE (near (image.getPixelAt (500, 100), col::divider));
    EXPECT_EQ (image.getPixelAt (501, 100).getAlpha(), 0) << "one pixel wide";
}

TEST_F (PageTest, AcidTagLetsClicksThroughToTheCard)
{
    page.addCard ({ 20, 40, 300, 200 }, "Filter", col::gold);
    auto* tag = page.addTag ({ 200, 52, 72, 26 });
    EXPECT_EQ (tag->getParentComponent(), &page);
    // The tag is a child lying over the card, yet the hit test at its centre must give the page,
    // which handles the card's clicks.
    EXPECT_EQ (page.getComponentAt (tag->getBounds().getCentre()), &page);

    // And it draws its gold letters.
    EXPECT_GT (countNear (snapshot (page), tag->getBounds(), col::gold, 1.0f, 10), 20);
}

TEST_F (PageTest, LeftClickOpensNothing)
{
    page.addCard ({ 20, 40, 300, 200 }, "Osc", col::coral);
    page.addCardMenu (state(), { 20, 40, 300, 200 }, "osc", "o1_", {});
    // Nothing to show and no display to show it on: a left click must not try.
    page.mouseDown (mouseEvent (page, { 100.0f, 100.0f }, leftButton));
    page.mouseDown (mouseEvent (page, { 500.0f, 400.0f }, rightButton)); // outside every card
    SUCCEED();
}

// --- with a display --------------------------------------------------------

namespace {

class DesktopPage : public PageTest
{
protected:
    void SetUp() override { VORN_NEEDS_DISPLAY(); }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp skips the test, hence the second check for a
        // display.
        if (hasDisplay())
            juce::PopupMenu::dismissAllActiveMenus();
    }

    juce::StringArray menuAfter (juce::Point<float> at, juce::ModifierKeys mods)
    {
        juce::PopupMenu::dismissAllActiveMenus();
        // Lets the old menu go first; otherwise its items would end the wait below at once and be
        // returned as the new ones.
        pump (50);
        page.mouseDown (mouseEvent (page, at, mods));
        // When no menu opens, the wait runs to its limit and the list comes back empty, which is
        // what the left-click check relies on.
        pumpUntil ([] { return ! shownMenuItems().isEmpty(); }, 1000);
        return shownMenuItems();
    }
};

} // namespace

TEST_F (DesktopPage, RightOrCtrlClickOnACardOpensItsMenu)
{
    // Two overlapping cards: an oscillator with siblings, then the sub without.
    const juce::Rectangle<int> osc (20, 40, 300, 200), sub (200, 40, 300, 200);
    // The cards share x 200 to 320: a press at x 100 is on the first only, 250 on both and 450 on
    // the second only.
    page.addCard (osc, "Osc", col::coral);
    page.addCard (sub, "Sub", col::coral);
    page.addCardMenu (state(), osc, "osc", "o1_", siblingsOf ("o", "Osc", 8));
    page.addCardMenu (state(), sub, "sub", "sub_", {});
    OnDesktop shown (page);

    EXPECT_TRUE (menuAfter ({ 100, 150 }, leftButton).isEmpty()) << "a left click opens nothing";

    const auto right = menuAfter ({ 100, 150 }, rightButton);
    EXPECT_TRUE (right.contains ("Copy to all"));
    EXPECT_EQ (menuAfter ({ 100, 150 }, ctrlLeft), right) << "ctrl-click is a popup click";

    EXPECT_TRUE (menuAfter ({ 250, 150 }, rightButton).contains ("Copy to all")) << "overlap: the card added first";
    const auto subOnly = menuAfter ({ 450, 150 }, rightButton);
    EXPECT_TRUE (subOnly.contains ("Reset to default"));
    // The sub was given no siblings, so there is nothing to copy to.
    EXPECT_FALSE (subOnly.contains ("Copy to all"));

    // The button opens the same menu as the right-click.
    juce::PopupMenu::dismissAllActiveMenus();
    pump (50);
    // Menu 0 is the oscillator's, as it was added first; its items must equal the list kept from
    // the right-click.
    page.cardMenus[0]->clicked();
    pumpUntil ([] { return ! shownMenuItems().isEmpty(); }, 1000);
    EXPECT_EQ (shownMenuItems(), right);
}
