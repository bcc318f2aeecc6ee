/*
 * Renders JUCE widgets with a PlumoLook and compares pixels at computed points with palette
 * colours; fonts, text layouts, tooltip bounds and colour ids are asked of the look directly. The
 * widgets borrow the fixture's look by pointer, so they are detached from it before they go:
 * Swatch and Knob do that in their destructors, while withLook leaves it to the test. Drawing
 * modes travel as named properties on the widget and must be set before the snapshot is taken. The
 * sample points follow the look's geometry, so a changed layout can need new points here even if
 * the colours stay the same.
 */
#include "GuiHarness.h"

#include "editor/look/Fonts.h"
#include "editor/look/HelpTexts.h"
#include "editor/look/Palette.h"

#include <cmath>

using namespace vorngui;

namespace {

class LookTest : public ::testing::Test
{
protected:
    // Declared in the fixture, so it outlives the widgets that a test body creates on its stack
    // and that point to it.
    PlumoLook look;

    // Only attaches the look. The caller has to call setLookAndFeel (nullptr) when it is done with
    // the widget, as nothing here undoes it.
    template <typename C>
    C& withLook (C& c)
    {
        c.setLookAndFeel (&look);
        return c;
    }

    ~LookTest() override = default;
};

// A text button without text, so every sampled pixel is fill or outline.
struct Swatch
{
    juce::TextButton button;
    explicit Swatch (PlumoLook& look, int w = 100, int h = 30)
    {
        button.setLookAndFeel (&look);
        button.setSize (w, h);
    }
    // The body runs before the button member is destroyed, so the button no longer refers to the
    // look when it goes.
    ~Swatch() { button.setLookAndFeel (nullptr); }

    // Takes a new picture on each call, so properties set since the last call count. At half
    // height a pill reaches its full width, so x = 10 lies inside the fill even with fully round
    // ends: (10, 15) on the default 100 x 30 button.
    juce::Colour fill() { return snapshot (button).getPixelAt (10, button.getHeight() / 2); }
};

// A rotary knob with nothing else: its arcs are measured from the centre.
struct Knob
{
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    // The range has to come before the value, because a JUCE slider clamps setValue to its current
    // range: -1 would become 0 under the default 0..10. The size is square, which the arc geometry
    // below relies on.
    Knob (PlumoLook& look, double min, double max, double value, int size = 200)
    {
        slider.setLookAndFeel (&look);
        slider.setRange (min, max);
        slider.setValue (value, juce::dontSendNotification);
        slider.setSize (size, size);
    }
    ~Knob() { slider.setLookAndFeel (nullptr); }

    // The point at `proportion` of the travel, `radius` from the centre.
    juce::Point<float> at (float proportion, float radius) const
    {
        // JUCE measures rotary angles clockwise from the top, hence sine for x and minus cosine
        // for y. With the default travel of 1.2 pi to 2.8 pi, proportion 0.5 gives 2 pi, straight
        // above the centre: (100, 100 - radius) on a 200 px knob.
        const auto p = slider.getRotaryParameters();
        const float a = p.startAngleRadians + proportion * (p.endAngleRadians - p.startAngleRadians);
        const float c = (float) slider.getWidth() / 2.0f;
        return { c + radius * std::sin (a), c - radius * std::cos (a) };
    }

    // Radii of the value arc and of the modulation ring, as the look lays them out.
    float arcRadius() const
    {
        // For 200 px: d = 198, ring = 8.91 and inner = 180.18. The arc is 13.51 wide, so its
        // middle lies at 90.09 - 6.76 = 83.33. The minimums of 2 and 3 px only count on small
        // knobs. These figures repeat the look's layout and must change with it.
        const float d = (float) slider.getWidth() - 2.0f, ring = std::max (0.045f * d, 2.0f), inner = d - 2 * ring;
        return inner / 2.0f - std::max (0.075f * inner, 3.0f) / 2.0f;
    }
    float ringRadius() const
    {
        // Same d, ring and inner as in arcRadius, but outside the inner circle: 90.09 + 0.6 * 8.91
        // = 95.44 on a 200 px knob, so a sample here does not touch the value arc.
        const float d = (float) slider.getWidth() - 2.0f, ring = std::max (0.045f * d, 2.0f), inner = d - 2 * ring;
        return inner / 2.0f + 0.6f * ring;
    }

    juce::Colour colourAt (float proportion, float radius)
    {
        const auto p = at (proportion, radius);
        return snapshot (slider).getPixelAt ((int) p.x, (int) p.y);
    }
};

} // namespace

// Ranks the properties: acid beats warn, and warn beats lit. Only acid depends on the toggle state
// in these rows, going from body to gold; a plain button keeps its fill when switched on.
TEST_F (LookTest, ButtonStylesAndWhichWins)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, juce::var>> properties;
        bool on;
        juce::Colour fill;
    };
    // Stored in the property as an int, since juce::var has no constructor for unsigned values.
    // The cast keeps the bit pattern, alpha included, though the number turns negative. The tint
    // is expected at 0x33 / 255 = 0.2 strength.
    const juce::Colour lit (0xff40a0e0);
    const Case cases[] = {
        { "plain", {}, false, col::pillFill },
        { "plain on", {}, true, col::pillFill },
        { "acid off", { { "acid", true } }, false, col::body },
        { "acid on", { { "acid", true } }, true, col::gold },
        { "acid wins over warn", { { "acid", true }, { "warn", true } }, true, col::gold },
        { "warn", { { "warn", true } }, false, col::body.interpolatedWith (col::warn, 0.52f) },
        { "warn wins over lit", { { "warn", true }, { "lit", (int) lit.getARGB() } }, false, col::body.interpolatedWith (col::warn, 0.52f) },
        { "lit tints", { { "lit", (int) lit.getARGB() } }, false, over (col::pillFill, lit, 0x33 / 255.0f) },
    };
    for (const auto& c : cases)
    {
        // A new button for each row, so no property of an earlier row can decide the colour of a
        // later one.
        Swatch s (look);
        s.button.setToggleState (c.on, juce::dontSendNotification);
        for (const auto& [name, value] : c.properties)
            s.button.getProperties().set (name, value);
        EXPECT_TRUE (near (s.fill(), c.fill)) << c.name;
    }

    // Taking "lit" away returns the button to its plain fill.
    Swatch s (look);
    s.button.getProperties().set ("lit", (int) lit.getARGB());
    s.button.getProperties().remove ("lit");
    EXPECT_TRUE (near (s.fill(), col::pillFill));
}

TEST_F (LookTest, ButtonCornerIsHalfItsHeightUnlessRadiusIsSet)
{
    Swatch pill (look);
    // At 30 px high the corner radius is 15. The middle of pixel (3, 3) is 11.5 px from the
    // corner's centre on both axes, about 16.3 px away, and so outside the curve.
    EXPECT_EQ (snapshot (pill.button).getPixelAt (3, 3).getAlpha(), 0) << "a full pill leaves its corners empty";

    Swatch box (look);
    // With radius 9 the corner's centre is at (9, 9), and the middle of pixel (4, 4) is about 6.4
    // px from it, well within the fill.
    box.button.getProperties().set ("radius", 9.0);
    EXPECT_TRUE (near (snapshot (box.button).getPixelAt (4, 4), col::pillFill)) << "a 9 px corner reaches (4, 4)";
}

TEST_F (LookTest, TextButtonFontFollowsHeight)
{
    juce::TextButton b;
    // The font depends on the height passed in, not on the button, which has no size here. 26 is
    // the first height with the larger font.
    EXPECT_FLOAT_EQ (look.getTextButtonFont (b, 26).getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (look.getTextButtonFont (b, 25).getHeight(), 12.0f);
    EXPECT_TRUE (look.getTextButtonFont (b, 30).isBold());
}

TEST_F (LookTest, BipolarKnobFillsFromItsZero)
{
    // Halfway between the start of travel and the middle, where 0 sits on a -1..1 knob.
    Knob atZero (look, -1.0, 1.0, 0.0);
    // The sample at 0.25 would be coral if the arc started at the end of travel instead of at 0,
    // which is at 0.5 on this range.
    EXPECT_TRUE (near (atZero.colourAt (0.25f, atZero.arcRadius()), col::track)) << "no value arc at 0";

    Knob atMin (look, -1.0, 1.0, -1.0);
    EXPECT_TRUE (near (atMin.colourAt (0.25f, atMin.arcRadius()), col::coral)) << "the arc runs from 0 back to the start";
    // The other half must stay empty: at -1 the arc covers 0 to 0.5 of the travel, and 0.75 is
    // beyond it.
    EXPECT_TRUE (near (atMin.colourAt (0.75f, atMin.arcRadius()), col::track));

    Knob unipolar (look, 0.0, 1.0, 0.5);
    EXPECT_TRUE (near (unipolar.colourAt (0.25f, unipolar.arcRadius()), col::coral)) << "0..1 fills from the start";

    Knob gold (look, 0.0, 1.0, 0.5);
    // The property swaps the colour only; the arc still covers 0 to 0.5, so the same sample point
    // serves.
    gold.slider.getProperties().set ("gold", true);
    EXPECT_TRUE (near (gold.colourAt (0.25f, gold.arcRadius()), col::gold));
}

TEST_F (LookTest, ModulationRingFollowsModArcAndClampsModPos)
{
    struct Case
    {
        int modArc;
        double modPos;
        juce::Colour expected;
        // The row without a ring is judged by alpha, as nothing is painted at that radius; its
        // colour is not read.
        bool drawn;
    };
    const Case cases[] = {
        { 1, 1.4, col::teal, true }, // clamped to the end of travel
        { 7, 1.0, col::teal, true }, // any voice-source value is teal
        { 2, 1.0, col::gold, true },
        { 0, 1.0, {}, false },
    };
    for (const auto& c : cases)
    {
        Knob k (look, 0.0, 1.0, 0.5);
        k.slider.getProperties().set ("modArc", c.modArc);
        k.slider.getProperties().set ("modPos", c.modPos);
        // The sample at 0.9 lies between the knob's value, 0.5, and modPos, which is 1.0 in these
        // rows once 1.4 has been clamped.
        const auto colour = k.colourAt (0.9f, k.ringRadius());
        if (c.drawn)
            EXPECT_TRUE (near (colour, c.expected)) << "modArc " << c.modArc;
        else
            EXPECT_EQ (colour.getAlpha(), 0) << "modArc 0 draws no ring";
    }
}

TEST_F (LookTest, KnobCapsAreCachedPerSizeAndMetal)
{
    // The argument is a radius. The three results fit six cap pixels for each pixel of radius,
    // held between 16 and 320: 2 gives 12, raised to 16; 10 gives 60; 53.4 gives 320.4, held at
    // 320.
    EXPECT_EQ (PlumoLook::capPixels (2.0f), 16) << "tiny knobs use the smallest cap";
    EXPECT_EQ (PlumoLook::capPixels (10.0f), 60);
    EXPECT_EQ (PlumoLook::capPixels (53.4f), 320) << "above 106.7 px of diameter the cap stays at 320";

    // Counted from here rather than from zero, so caps that are already in the cache do not
    // matter.
    const auto before = look.knobCapCount();
    // Read again after further knobCap calls, so a reference into the cache has to stay valid
    // while entries are added.
    const auto& silver = look.knobCap (60, false);
    const auto& gold = look.knobCap (60, true);
    EXPECT_EQ (look.knobCapCount(), before + 2) << "gold and silver of one size are two entries";
    look.knobCap (60, false);
    EXPECT_EQ (look.knobCapCount(), before + 2) << "a cap is rendered once";
    EXPECT_EQ (silver.getWidth(), 60);

    // A cap is round (corners clear), lit, and gold is warmer than silver.
    EXPECT_EQ (silver.getPixelAt (0, 0).getAlpha(), 0);
    const auto s = silver.getPixelAt (30, 30), g = gold.getPixelAt (30, 30);
    EXPECT_EQ (s.getAlpha(), 255);
    EXPECT_GT (s.getBlue(), 100);
    EXPECT_GT ((int) g.getRed() - (int) g.getBlue(), 60);
    // Silver may differ by at most 12 between red and blue, which makes it close to neutral grey,
    // while gold needs a red lead of more than 60.
    EXPECT_LE (std::abs ((int) s.getRed() - (int) s.getBlue()), 12);
}

TEST_F (LookTest, LinearSliderFillsFromItsOriginWithATickThere)
{
    struct Case
    {
        double min, value;
        // The sample point as a proportion of the track. At -0.5 on -1..1 the thumb is at 0.25 and
        // the fill runs from there to 0.5, so 0.375 is its middle. At +0.5 the fill covers 0.5 to
        // 0.75 and leaves 0.25 bare.
        float fillAt;
        bool coral;
    };
    const Case cases[] = {
        { 0.0, 0.5, 0.25f, true },    // 0..1 fills from the left end
        { -1.0, -0.5, 0.375f, true }, // bipolar fills from 0 down to the thumb
        { -1.0, 0.5, 0.25f, false },  // ... and leaves the other side empty
    };
    for (const auto& c : cases)
    {
        juce::Slider s (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        withLook (s);
        s.setRange (c.min, 1.0);
        s.setValue (c.value, juce::dontSendNotification);
        s.setSize (240, 24);
        // The track can be narrower than the 240 px widget, so positions are measured on the
        // look's own slider bounds.
        const auto track = look.getSliderLayout (s).sliderBounds;
        const auto image = snapshot (s);
        const float cy = (float) track.getCentreY();
        const auto fill = image.getPixelAt ((int) ((float) track.getX() + c.fillAt * (float) track.getWidth()), (int) cy);
        EXPECT_TRUE (near (fill, c.coral ? col::coral : col::meter)) << c.min << " " << c.value;

        // The zero tick stands above the track at the origin, and only there.
        const float origin = (float) track.getX() + (c.min < 0.0 ? 0.5f : 0.0f) * (float) track.getWidth();
        // This point keeps clear of the thumb as well as of the origin: 0.05 against thumbs at
        // 0.25 and 0.75, and 0.8 against a thumb at 0.5. Paint found here could therefore not be
        // blamed on the thumb.
        const float other = (float) track.getX() + (c.min < 0.0 ? 0.05f : 0.8f) * (float) track.getWidth();
        EXPECT_GT (image.getPixelAt ((int) origin, (int) cy - 5).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt ((int) other, (int) cy - 5).getAlpha(), 0);
        s.setLookAndFeel (nullptr);
    }
}

TEST_F (LookTest, ComboBoxOutlineAndFonts)
{
    for (const bool accent : { false, true })
    {
        juce::ComboBox box;
        withLook (box);
        // Also set when false, so the look has to read the value; the mere presence of the
        // property must not turn the accent on.
        box.getProperties().set ("accent", accent);
        box.setSize (160, 28);
        const auto image = snapshot (box);
        // (80, 0) is the middle of the top edge, where only the outline is drawn; (4, 14) is just
        // inside the left edge.
        EXPECT_TRUE (near (image.getPixelAt (80, 0), accent ? col::menuAccent : col::menuEdge));
        EXPECT_TRUE (near (image.getPixelAt (4, 14), col::body));
        box.setLookAndFeel (nullptr);
    }

    juce::ComboBox tall, low;
    tall.setSize (100, 26);
    low.setSize (100, 25);
    // The font is asked of the look directly, so these boxes need no look of their own, only a
    // height. The larger font starts at 26 px.
    EXPECT_FLOAT_EQ (look.getComboBoxFont (tall).getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (look.getComboBoxFont (low).getHeight(), 12.5f);
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 13.0f);
}

TEST_F (LookTest, ToggleTickOnlyWhenOn)
{
    for (const bool on : { false, true })
    {
        juce::ToggleButton t;
        withLook (t);
        t.setSize (120, 24);
        t.setToggleState (on, juce::dontSendNotification);
        // Counts only in the left 22 px, where the tick is drawn. The tick's edges are blended, so
        // a lower bound serves instead of an exact number.
        const int coral = countNear (snapshot (t), { 0, 0, 22, 24 }, col::coral, 1.0f, 24);
        if (on)
            EXPECT_GT (coral, 6);
        else
            EXPECT_EQ (coral, 0);
        t.setLookAndFeel (nullptr);
    }
}

TEST_F (LookTest, ValueBoxIsBoldAndCentred)
{
    juce::Slider s (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    // Must come before the search for the label: a JUCE slider builds its text box through its
    // look and replaces it when the look changes.
    withLook (s);
    s.setSize (64, 74);
    juce::Label* box = nullptr;
    for (auto* child : s.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            box = l;
    ASSERT_NE (box, nullptr);
    EXPECT_FLOAT_EQ (box->getFont().getHeight(), 13.5f);
    EXPECT_TRUE (box->getFont().isBold());
    EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (box->findColour (juce::Label::backgroundColourId), col::body);
    EXPECT_EQ (box->findColour (juce::Label::outlineColourId), col::outline);
    // This rebuilds the text box as well, so the pointer in box must not be used after it.
    s.setLookAndFeel (nullptr);
}

TEST_F (LookTest, TooltipLayoutTitleAndBody)
{
    // Collects the runs that carry glyphs, in reading order. The pointers lead into the layout
    // passed in, so the callers keep that layout in a named variable for as long as they use the
    // runs.
    auto runsOf = [] (const juce::TextLayout& layout) {
        std::vector<const juce::TextLayout::Run*> runs;
        for (int i = 0; i < layout.getNumLines(); ++i)
            for (auto* run : layout.getLine (i).runs)
                if (run->glyphs.size() > 0)
                    runs.push_back (run);
        return runs;
    };

    const auto plainLayout = look.tooltipLayout ("Copy, paste or reset");
    const auto plain = runsOf (plainLayout);
    ASSERT_FALSE (plain.empty());
    for (auto* run : plain)
    {
        EXPECT_FALSE (run->font.isBold());
        EXPECT_FLOAT_EQ (run->font.getHeight(), 12.0f);
        EXPECT_EQ (run->colour, col::text);
    }

    const auto titledLayout = look.tooltipLayout ("Cutoff\nThe filter's cutoff frequency.");
    const auto titled = runsOf (titledLayout);
    // At least two runs, so that front and back are not the same one: the title comes first and
    // the description last.
    ASSERT_GE (titled.size(), 2u);
    EXPECT_TRUE (titled.front()->font.isBold());
    EXPECT_FLOAT_EQ (titled.front()->font.getHeight(), 12.5f);
    EXPECT_EQ (titled.front()->colour, col::text);
    EXPECT_EQ (titled.back()->colour, col::desc);

    const auto titleOnly = look.tooltipLayout ("Only a title\n");
    for (auto* run : runsOf (titleOnly))
        EXPECT_TRUE (run->font.isBold()) << "a text that ends after its first newline is all title";

    EXPECT_LE (look.tooltipLayout (helpFor ("pump_src")).getWidth(), 260.0f) << "wrapped at 260 px";
}

TEST_F (LookTest, TooltipFacesTheMiddleAndStaysInside)
{
    const juce::Rectangle<int> panel (0, 0, 1000, 790);
    const juce::String tip = "Cutoff\nThe filter's cutoff frequency.";
    const auto layout = look.tooltipLayout (tip);
    // The text's size rounded up to whole pixels, plus 22 px across and 16 px down for the margins
    // of both sides together.
    const int w = (int) std::ceil (layout.getWidth()) + 22, h = (int) std::ceil (layout.getHeight()) + 16;

    const auto topLeft = look.getTooltipBounds (tip, { 100, 100 }, panel);
    EXPECT_EQ (topLeft, juce::Rectangle<int> (118, 118, w, h)) << "below right of the mouse";

    // (900, 700) is right of and below the panel's middle at (500, 395), so the tip opens up and
    // to the left: its right edge is at 888 and its bottom at 692. The mouse at (100, 100) is the
    // opposite case, with an offset of 18 px.
    const auto bottomRight = look.getTooltipBounds (tip, { 900, 700 }, panel);
    EXPECT_EQ (bottomRight.getRight(), 900 - 12) << "left of the mouse";
    EXPECT_EQ (bottomRight.getBottom(), 700 - 8) << "above the mouse";

    // Opening right of the mouse would start at 10 + 18 = 28, but a tip as wide as the 120 px
    // panel fits only at x = 0.
    const auto narrow = look.getTooltipBounds (tip, { 10, 10 }, { 0, 0, 120, 400 });
    EXPECT_EQ (narrow.getX(), 0);
    EXPECT_EQ (narrow.getWidth(), 120) << "a tip wider than the panel is shrunk to it";
}

TEST_F (LookTest, ColourIdsOfTheEditor)
{
    // The cast picks the overload that takes 0..255; a plain int would be ambiguous between that
    // one and the float version. 0x66 is 40 % opacity.
    EXPECT_EQ (look.findColour (juce::Slider::textBoxHighlightColourId), col::coral.withAlpha ((juce::uint8) 0x66));
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId), col::coral);
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedTextColourId), col::body);
    EXPECT_EQ (look.findColour (juce::TextButton::textColourOnId), col::coral);
    EXPECT_EQ (look.findColour (juce::TextEditor::focusedOutlineColourId), col::coral);
}
