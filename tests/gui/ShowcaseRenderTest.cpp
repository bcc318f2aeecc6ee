// Every control kind of the framework drawn on one page at the editor's three
// reference scales: palette fills at points without text, and counts of the
// accent colours where arcs, rings, ticks, badges and curves are drawn.

#include "GuiHarness.h"

#include "Showcase.h"
#include "editor/look/Badges.h"
#include "editor/look/Palette.h"

#include <cmath>

using namespace vorngui;

namespace {

// Each test gets its own fixture, whose constructor sets the parameters and renders the page once
// at the scale under test. The tests then read pixels from `image` and ask the page only where its
// controls lie. Positions and areas are given in unscaled canvas units and the helpers apply the
// scale, while the counts are in image pixels, so a minimum has to hold at the smallest scale too.
class ShowcaseRender : public GuiTest,
                       public ::testing::WithParamInterface<float>
{
protected:
    ShowcaseRender()
        : backdrop (std::make_unique<showcase::ControlsPage> (processor))
    {
        // The initialiser list has already built the page, so these values reach controls that
        // exist. Values and look must both be in place before the render, because the image is not
        // taken again.
        showcase::setShowcaseValues (processor);
        backdrop.setLookAndFeel (&look);
        image = showcase::render (backdrop, GetParam());
    }
    // JUCE wants a look-and-feel detached before it is destroyed; here both the backdrop and the
    // look are still alive.
    ~ShowcaseRender() override { backdrop.setLookAndFeel (nullptr); }

    // The cast is unchecked: it holds because the constructor gives the backdrop a ControlsPage.
    showcase::ControlsPage& page() { return static_cast<showcase::ControlsPage&> (backdrop.content()); }
    float scale() const { return GetParam(); }

    juce::Colour at (float x, float y) const { return pixelAt (image, x, y, GetParam()); }
    int count (juce::Rectangle<int> area, juce::Colour c, int tolerance = 12) const
    {
        return countNear (image, area, c, GetParam(), tolerance);
    }
    // Pixels of a feature a pixel or two wide (arcs, rings, ticks, dots): at
    // 60 % they are antialiased into their background, so they are counted
    // with a wider tolerance.
    int thin (juce::Rectangle<int> area, juce::Colour c) const
    {
        return countNear (image, area, c, GetParam(), scale() < 1.0f ? 70 : 30);
    }
    // Pixels brighter than `level` in every channel: light text and metal caps.
    int bright (juce::Rectangle<int> area, int level = 170) const
    {
        // Rounded outwards, so edge pixels that are only partly covered count too. The heading
        // area { 16, 0, 120, 18 } at 0.6 becomes x 9 to 82 and y 0 to 11, or 803 pixels against
        // 2160 at full size.
        const auto r = area.toFloat().transformedBy (juce::AffineTransform::scale (scale())).getSmallestIntegerContainer();
        int n = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // One low channel is enough to rule a pixel out, which keeps saturated accent
                // colours from passing as white text.
                n += c.getRed() > level && c.getGreen() > level && c.getBlue() > level;
            }
        return n;
    }
    // The area of a component of the page, in canvas coordinates.
    static juce::Rectangle<int> area (const juce::Component* c) { return c->getBounds(); }
    // The round part of a knob (its value box below taken off).
    static juce::Rectangle<int> dial (const juce::Slider* s) { return s->getBounds().withTrimmedBottom (21); }
    // The brightness at the centre of a knob's cap.
    int capCentre (const juce::Slider* s) const
    {
        // The centre of the dial, not of the whole slider, whose middle lies lower because of the
        // value box.
        const auto c = at ((float) dial (s).getCentreX(), (float) dial (s).getCentreY());
        return (c.getRed() + c.getGreen() + c.getBlue()) / 3;
    }

    showcase::Backdrop backdrop;
    juce::Image image;
};

} // namespace

TEST_P (ShowcaseRender, PageFurniture)
{
    // The canvas is 1000 by 624 units. Its height rounds to 374 at 0.6 (374.4) and to 998 at 1.6
    // (998.4).
    EXPECT_EQ (image.getWidth(), (int) std::round (1000 * scale()));
    EXPECT_EQ (image.getHeight(), (int) std::round (624 * scale()));

    EXPECT_TRUE (near (at (3, 300), col::body)) << "background";
    EXPECT_TRUE (near (at (900, 80), col::header)) << "header band";
    EXPECT_TRUE (near (at (460, 335), col::card)) << "plain card";
    EXPECT_TRUE (near (at (960, 335), col::acidCard)) << "acid card";
    EXPECT_TRUE (near (at (475, 605), col::card)) << "a dimmed card keeps its fill";
    // Accent bars, 3 px high: full colour, and 35 % on the dimmed card.
    EXPECT_GT (thin ({ 36, 112, 18, 3 }, col::coral), 4) << "accent bar";
    EXPECT_GT (thin ({ 526, 112, 18, 3 }, col::gold), 4) << "gold accent bar";
    const auto faded = over (col::card, col::lavender, 0.35f);
    // The two checks belong together: the blended colour must be there, and nothing within 40 of
    // full lavender may be, so a bar drawn at full strength fails both ways.
    EXPECT_GT (countNear (image, { 36, 378, 18, 3 }, faded, scale(), 12), 4) << "dimmed accent bar";
    EXPECT_EQ (countNear (image, { 36, 378, 18, 3 }, col::lavender, scale(), 40), 0);
    if (scale() == 1.0f)
    {
        EXPECT_TRUE (near (at (612, 60), col::divider)); // one pixel wide: whole only at 100 %
    }

    EXPECT_GT (bright ({ 16, 0, 120, 18 }), 10) << "heading";
    EXPECT_GT (bright ({ 32, 120, 200, 22 }), 10) << "card title";
    EXPECT_GT (count (page().tags[0]->getBounds(), col::gold, 30), 10) << "ACID badge";
    EXPECT_GT (count (page().tags[1]->getBounds(), col::gold, 30), 10);
}

TEST_P (ShowcaseRender, Buttons)
{
    struct Case
    {
        const char* name;
        float x, y;
        juce::Colour fill;
    };
    // The points keep to the left end of a button, clear of its text: the on button spans x 126 to
    // 186 and y 42 to 72 and is sampled at (131, 57). Its fill equals the plain one, so only the
    // outline check below tells the two apart. The lit fill is gold at 0x33 / 255 = 0.2 over the
    // pill colour.
    const Case cases[] = {
        { "plain", 37, 57, col::pillFill },
        { "on", 131, 57, col::pillFill },
        { "acid off", 201, 57, col::body },
        { "acid on", 271, 57, col::gold },
        { "warn", 341, 57, col::body.interpolatedWith (col::warn, 0.52f) },
        { "lit", 417, 57, over (col::pillFill, col::gold, 0x33 / 255.0f) },
        { "note box", 486, 57, col::pillFill },
        { "small", 537, 57, col::pillFill },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (near (at (c.x, c.y), c.fill)) << c.name;
    EXPECT_GT (thin ({ 126, 42, 60, 30 }, col::coral), 8) << "the on button's outline";
    EXPECT_GT (bright ({ 32, 42, 84, 30 }), 8) << "button text";

    EXPECT_EQ (count ({ 210, 300, 22, 24 }, col::coral, 24), 0) << "toggle off: no tick";
    EXPECT_GT (thin ({ 40, 300, 22, 24 }, col::coral), 2) << "toggle on: its tick";
    EXPECT_GT (bright ({ 68, 300, 100, 24 }), 8) << "toggle text";

    auto* hovered = page().cardMenus[1].get();
    // Three pixels in from the left edge the fill shows beside the dots. The dots are tiny, so a
    // single coral pixel is enough for the next check.
    EXPECT_TRUE (near (at ((float) hovered->getX() + 3, (float) hovered->getBounds().getCentreY()), col::pillFill));
    EXPECT_GT (thin (hovered->getBounds(), col::coral), 0) << "hovered dots";
}

TEST_P (ShowcaseRender, Knobs)
{
    auto& p = page();
    EXPECT_GT (count (dial (p.levelKnob), col::coral), 15) << "value arc";
    EXPECT_GT (count (dial (p.levelKnob), col::track), 15) << "track";
    EXPECT_GT (capCentre (p.levelKnob), 150) << "silver cap";
    EXPECT_GT (thin (dial (p.pwKnob), col::teal), 8) << "voice modulation ring";
    EXPECT_GT (thin (dial (p.cutoffKnob), col::gold), 15) << "gold arc and gold ring";
    // A silver cap has nearly equal channels, so a red that exceeds blue by more than 40 marks the
    // cap as gold without fixing its exact shade.
    const auto goldCap = at ((float) dial (p.cutoffKnob).getCentreX(), (float) dial (p.cutoffKnob).getCentreY());
    EXPECT_GT ((int) goldCap.getRed() - (int) goldCap.getBlue(), 40) << "gold cap";
    // A bipolar arc grows from the centre, so at the centre it has no length. The tolerance is
    // tight so that other colours blended on the dial are not taken for coral.
    EXPECT_EQ (count (dial (p.panKnob), col::coral, 6), 0) << "bipolar at its centre: no value arc";
    EXPECT_GT (count (dial (p.envKnob), col::coral), 8) << "bipolar below 0";
    // Compared with an undimmed knob rather than a fixed level: if that cap reads 160, the faded
    // one must stay below 120.
    EXPECT_LT (capCentre (p.glideKnob), capCentre (p.detuneKnob) - 40) << "the dimmed knob is faded";

    // Value boxes, captions, subtitles and the link icon.
    const auto box = p.levelKnob->getBounds().removeFromBottom (21).reduced (4);
    // The same 21 px that dial() takes off, so the two must change together. One pixel in from the
    // left of the reduced box is background beside the text.
    EXPECT_TRUE (near (at ((float) box.getX() + 1, (float) box.getCentreY()), col::body));
    EXPECT_GT (bright (box), 8) << "value text";
    EXPECT_GT (bright (p.bank.companionsOf (p.levelKnob)[0]->getBounds()), 4) << "caption";
    EXPECT_GT (thin (p.bank.linkIcons[0]->getBounds(), col::coral), 3) << "link icon";
}

TEST_P (ShowcaseRender, ComboBoxesSlidersGraphAndTooltips)
{
    auto& p = page();
    for (auto* box : { p.typeCombo, p.waveCombo, p.destCombo })
    {
        EXPECT_TRUE (near (at ((float) box->getX() + 4, (float) box->getBounds().getCentreY()), col::body));
        // removeFromRight returns the strip it cuts off, here the 26 px at the right end. The text
        // check leaves out 30 px, so the chevron cannot add to it.
        EXPECT_GT (thin (box->getBounds().removeFromRight (26), col::coral), 3) << "chevron";
        EXPECT_GT (bright (box->getBounds().withTrimmedRight (30)), 8) << "item text";
    }

    EXPECT_GT (count (area (p.amountSlider.get()), col::coral), 10) << "bipolar fill";
    EXPECT_GT (count (area (p.amountSlider.get()), col::meter), 10) << "track";
    EXPECT_GT (count (area (p.mixSlider.get()), col::coral), 20);
    // The level is raised from 170 to 200 so that only the brightest pixels count as the thumb.
    EXPECT_GT (bright (area (p.mixSlider.get()), 200), 4) << "thumb";

    EXPECT_TRUE (near (at ((float) p.graph->getX() + 10, (float) p.graph->getY() + 8), col::body));
    EXPECT_GT (count (area (p.graph.get()), col::teal, 30), 30) << "curve";

    for (auto* tip : { p.titledTip.get(), p.plainTip.get() })
    {
        // A tooltip that came out empty or collapsed is caught here, before its outline and text
        // are counted.
        EXPECT_GT (tip->getWidth(), 60);
        EXPECT_GT (count (area (tip), col::menuAccent, 30), 20) << "outline";
        EXPECT_GT (bright (area (tip)), 8) << "text";
    }
}

// 0.6 is the one scale that uses the wide tolerance of thin(), and 1.0 the one that checks the
// divider.
INSTANTIATE_TEST_SUITE_P (Scales, ShowcaseRender, ::testing::Values (0.6f, 1.0f, 1.6f), ScaleName());
