// The Oscillators page and its waveform previews: which cards and controls
// fade, what the previews draw and say, and that the page's controls move
// only their own parameter, inside one host gesture.

#include "GuiHarness.h"

#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"
#include "editor/pages/OscPage.h"
#include "editor/pages/WaveView.h"

using namespace vorngui;

// Component alphas are kept in 8 bits.
constexpr float kAlphaStep = 1.0f / 255.0f;

namespace {

// A click as the button takes it: delivered through the message loop.
void click (juce::Button& b)
{
    b.triggerClick();
    pump (30);
}

class OscPageTest : public GuiTest
{
protected:
    std::unique_ptr<OscPage> page;

    OscPageTest()
    {
        // Every oscillator audible, every slot empty: each test sets what it looks at.
        for (int n = 1; n <= 8; ++n)
        {
            set (("o" + juce::String (n) + "_level").toRawUTF8(), 0.5f);
            set (("o" + juce::String (n) + "_wave").toRawUTF8(), 1.0f);
        }
        for (int j = 1; j <= 16; ++j)
        {
            set (("x" + juce::String (j) + "_src").toRawUTF8(), 0.0f);
            set (("x" + juce::String (j) + "_dst").toRawUTF8(), 0.0f);
            set (("x" + juce::String (j) + "_amt").toRawUTF8(), 0.0f);
        }
        page = std::make_unique<OscPage> (state());
        page->setLookAndFeel (&look);
        page->setSize (1000, 624);
        page->setVisible (true);
    }
    ~OscPageTest() override { page->setLookAndFeel (nullptr); }

    void tick() { page->timerCallback(); }

    OscPage::OscCard& osc (int n) { return page->oscs[(size_t) n - 1]; }
    bool cardDimmed (int n) { return page->cards[(size_t) osc (n).card].dimmed; }
    juce::Slider* levelKnob (int n)
    {
        for (auto& s : page->bank.sliders)
            if (s->getProperties()["modParam"].toString() == "o" + juce::String (n) + "_level")
                return s.get();
        return nullptr;
    }
    float captionAlpha (juce::Slider* knob) { return page->bank.companionsOf (knob).front()->getAlpha(); }
};

void drag (juce::Component& c, juce::Point<float> from, juce::Point<float> to)
{
    c.mouseDown (mouseEvent (c, from, leftButton));
    c.mouseDrag (mouseEvent (c, to, leftButton));
    c.mouseUp (mouseEvent (c, to, {}));
}

} // namespace

TEST_F (OscPageTest, SilentOscillatorFadesUnlessTheMatrixFeedsItsLevel)
{
    // Oscillator 3's level is destination 12.
    struct Case
    {
        const char* name;
        float src, dst, amt;
        bool dimmed;
    };
    const Case cases[] = {
        { "no routing", 0, 0, 0, true },
        { "routed, negative amount", 1, 12, -0.5f, false },
        { "routed from Off", 0, 12, 0.5f, true },
        { "routed at amount 0", 3, 12, 0.0f, true },
        { "routed to another level", 1, 13, 0.5f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        set ("o3_level", 0.0f);
        set ("x7_src", c.src);
        set ("x7_dst", c.dst);
        set ("x7_amt", c.amt);
        tick();

        auto& o = osc (3);
        const float faded = c.dimmed ? ControlBank::kDimAlpha : 1.0f;
        EXPECT_EQ (cardDimmed (3), c.dimmed);
        EXPECT_NEAR (o.wave->getAlpha(), faded, kAlphaStep);
        EXPECT_NEAR (o.view->getAlpha(), faded, kAlphaStep);
        for (auto* k : { o.semi, o.fine, o.pan, o.pw })
        {
            EXPECT_NEAR (k->getAlpha(), c.dimmed ? ControlBank::kDimAlpha : (k == o.pw ? ControlBank::kDimAlpha : 1.0f), kAlphaStep);
            EXPECT_FLOAT_EQ (captionAlpha (k), k->getAlpha());
            EXPECT_TRUE (k->isEnabled());
        }
        EXPECT_NEAR (levelKnob (3)->getAlpha(), 1.0f, kAlphaStep) << "Level stays bright so it can be turned up";
        EXPECT_FALSE (cardDimmed (2)) << "the neighbours are untouched";
    }
}

TEST_F (OscPageTest, PulseWidthAppliesOnlyToAnAudibleSquare)
{
    // Wave indices: 0 Sine, 1 Saw, 2 Square, 3 Triangle, 4 Noise.
    for (const float wave : { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 2.0f, 1.0f })
    {
        set ("o1_wave", wave);
        tick();
        const bool applies = wave == 2.0f;
        EXPECT_NEAR (osc (1).pw->getAlpha(), applies ? 1.0f : ControlBank::kDimAlpha, kAlphaStep) << "wave " << wave;
        EXPECT_FLOAT_EQ (captionAlpha (osc (1).pw), osc (1).pw->getAlpha());
    }
    set ("o1_level", 0.0f);
    tick();
    EXPECT_NEAR (osc (1).pw->getAlpha(), ControlBank::kDimAlpha, kAlphaStep) << "a silent square's width does nothing";
}

TEST_F (OscPageTest, TimerTouchesNothingUntilAnOscillatorsStateChanges)
{
    set ("o5_level", 0.0f);
    tick();
    ASSERT_TRUE (cardDimmed (5));
    // Someone brightens the knob by hand: an unchanged state leaves it so.
    osc (5).semi->setAlpha (1.0f);
    set ("o5_semi", 7.0f);
    set ("o5_pan", -0.5f);
    tick();
    EXPECT_NEAR (osc (5).semi->getAlpha(), 1.0f, kAlphaStep);
    set ("o5_level", 0.3f);
    tick();
    EXPECT_FALSE (cardDimmed (5));
}

TEST_F (OscPageTest, KnobsComboAndToggleMoveOnlyTheirParameterInOneGesture)
{
    GestureLog log (processor);
    drag (*osc (3).semi, { 27.0f, 30.0f }, { 27.0f, 0.0f });
    ASSERT_FALSE (log.events.empty());
    for (const auto& e : log.events)
        EXPECT_EQ (e.id, "o3_semi");
    EXPECT_EQ (log.count (GestureLog::begin, "o3_semi"), 1);
    EXPECT_EQ (log.count (GestureLog::end, "o3_semi"), 1);
    EXPECT_GT (value ("o3_semi"), 0.0f);

    log.events.clear();
    osc (6).wave->setSelectedId (3); // as a pick from its list, told through the message loop
    pump (30);
    EXPECT_EQ ((int) value ("o6_wave"), 2);
    EXPECT_EQ (log.count (GestureLog::begin, "o6_wave"), 1);
    EXPECT_EQ (log.count (GestureLog::end, "o6_wave"), 1);
    EXPECT_FALSE (log.touched ("o5_"));

    log.events.clear();
    auto& mono = *page->bank.toggles.front();
    const bool before = value ("bass_mono") > 0.5f;
    click (mono);
    EXPECT_NE (value ("bass_mono") > 0.5f, before);
    for (const auto& e : log.events)
        EXPECT_EQ (e.id, "bass_mono");
    EXPECT_EQ (log.count (GestureLog::begin, "bass_mono"), 1);
}

TEST_F (OscPageTest, SubPreviewHasNoPulseWidthAndNoCopies)
{
    auto* sub = dynamic_cast<WaveView*> (page->views.back().get());
    ASSERT_NE (sub, nullptr);
    EXPECT_EQ (sub->levelId, "sub_level");
    set ("sub_wave", 2.0f);
    set ("sub_level", 1.0f);
    set ("uni_voices", 5.0f);
    EXPECT_EQ (sub->unisonCopies(), 1);
    EXPECT_EQ (sub->labelText(), "SQUARE");
    EXPECT_EQ (osc (1).view->unisonCopies(), 5);
}

// ---- The preview on its own ------------------------------------------------

namespace {

class WaveViewTest : public GuiTest
{
protected:
    WaveView view { state(), "o1_wave", "o1_pw", "o1_level" };

    WaveViewTest()
    {
        view.setSize (162, 54);
        set ("o1_level", 1.0f);
        set ("uni_voices", 1.0f);
        set ("uni_detune", 0.0f);
    }

    // Curve pixels: full lavender in the plot area's columns [x0, x1), rows [y0, y1).
    int lavender (const juce::Image& image, int x0, int x1, int y0, int y1)
    {
        return countNear (image, { x0, y0, x1 - x0, y1 - y0 }, col::lavender, 1.0f, 40);
    }
};

} // namespace

TEST_F (WaveViewTest, LabelSaysShapeWidthCopiesOrOff)
{
    struct Case
    {
        float wave, pw, level, voices;
        const char* label;
    };
    const Case cases[] = {
        { 2, 0.25f, 1, 1, "SQUARE  25%" },
        { 2, 0.9f, 1, 4, "SQUARE  90%  x4" },
        { 1, 0.25f, 1, 4, "SAW  x4" },
        { 0, 0.5f, 0, 4, "SINE  OFF" }, // silent: no copy count even with unison
        { 4, 0.5f, 1, 0, "NOISE" },
        { 3, 0.5f, 1, 2, "TRIANGLE  x2" },
    };
    for (const auto& c : cases)
    {
        set ("o1_wave", c.wave);
        set ("o1_pw", c.pw);
        set ("o1_level", c.level);
        set ("uni_voices", c.voices);
        EXPECT_EQ (view.labelText(), c.label);
    }
}

TEST_F (WaveViewTest, SquareIsHighForItsPulseWidth)
{
    set ("o1_wave", 2.0f);
    set ("o1_pw", 0.25f);
    const auto image = snapshot (view);
    // w = 154, h = 42, midY = 27: high at y 27 - 17.6, low at y 27 + 17.6.
    // One cycle is 77 px: high for its first ~19, low for the rest.
    const int highRow = 9, lowRow = 45;
    EXPECT_GT (lavender (image, 6, 20, highRow - 1, highRow + 2), 10);
    EXPECT_EQ (lavender (image, 30, 75, highRow - 1, highRow + 2), 0);
    EXPECT_GT (lavender (image, 30, 75, lowRow - 2, lowRow + 1), 40);
    EXPECT_GT (lavender (image, 83, 97, highRow - 1, highRow + 2), 10) << "the second cycle";
}

TEST_F (WaveViewTest, UnisonBarsStandAtTheCentreWithoutDetune)
{
    set ("o1_wave", 0.0f);
    set ("uni_voices", 4.0f);
    set ("uni_detune", 0.0f);
    const auto image = snapshot (view);
    // Four bars of 0.95 h at x = 81 - 2 … 81 + 2, from y 48 up to ~8: the
    // translucent lavender stands out from the body far off the curve.
    const auto bar = image.getPixelAt (80, 46);
    const auto beside = image.getPixelAt (40, 46);
    EXPECT_GT (bar.getRed(), beside.getRed() + 30) << "a bar at the centre";
    EXPECT_TRUE (near (image.getPixelAt (20, 44), col::body, 6)) << "no bar away from the centre";

    set ("o1_level", 0.0f);
    const auto silent = snapshot (view);
    EXPECT_TRUE (near (silent.getPixelAt (80, 46), col::body, 6)) << "no bars when silent";
}

TEST_F (WaveViewTest, HashMovesWithWhatIsDrawnOnly)
{
    set ("o1_wave", 1.0f);
    const double h0 = view.stateHash();
    set ("o1_semi", 12.0f);
    set ("o1_pan", 0.7f);
    EXPECT_EQ (view.stateHash(), h0) << "pitch and pan do not show";
    set ("o1_pw", 0.3f);
    EXPECT_NE (view.stateHash(), h0) << "the width moves the hash even on a saw";
    const double h1 = view.stateHash();
    set ("uni_detune", 30.0f);
    EXPECT_EQ (view.stateHash(), h1) << "detune shows only with copies";
    set ("uni_voices", 3.0f);
    const double h2 = view.stateHash();
    EXPECT_NE (h2, h1);
    set ("uni_detune", 10.0f);
    EXPECT_NE (view.stateHash(), h2);
    set ("o1_level", 0.0f);
    EXPECT_NE (view.stateHash(), h2);
}

// The tag in the bottom-right corner stays readable: no curve runs through its
// letters, whatever the shape (the saw's last fall and its jump back up, the
// square's edges), at the oscillators' and the sub's size and at 100 and 160 %.
TEST_F (WaveViewTest, TheCurveNeverCrossesItsTag)
{
    const struct
    {
        float wave, pw;
    } shapes[] = { { 0, 0.5f }, { 1, 0.5f }, { 2, 0.5f }, { 2, 0.05f }, { 2, 0.95f }, { 3, 0.5f }, { 4, 0.5f } };
    for (int height : { 54, 52 })
        for (float scale : { 1.0f, 1.6f })
            for (const auto& shape : shapes)
            {
                set ("o1_wave", shape.wave);
                set ("o1_pw", shape.pw);
                view.setSize (162, height);
                const auto text = view.labelText();
                SCOPED_TRACE (text + " in 162 x " + juce::String (height) + " at " + juce::String (scale));
                const auto image = snapshot (view, scale);
                const int w = (int) std::ceil (textWidth (sans (9.0f, true), text));
                const juce::Rectangle<int> tag (162 - 6 - w, height - 14, w, 11);
                EXPECT_EQ (countNear (image, tag, col::lavender, scale, 40), 0) << "curve pixels in the tag";
            }
}

TEST_F (WaveViewTest, NarrowViewDrawsNoCurve)
{
    set ("o1_wave", 2.0f);
    view.setSize (8, 54);
    const auto image = snapshot (view);
    EXPECT_EQ (lavender (image, 0, 8, 0, 54), 0);
}

// ---- Snapshots at the editor's reference scales ------------------------------

namespace {

class OscPageRender : public OscPageTest,
                      public ::testing::WithParamInterface<float>
{
};

} // namespace

TEST_P (OscPageRender, SilentCardFadesItsAccentAndTitleOnly)
{
    set ("o5_level", 0.0f);
    tick();
    const float scale = GetParam();
    const auto image = snapshot (*page, scale);
    EXPECT_EQ (image.getWidth(), (int) std::lround (1000 * scale));

    // Accent bars: (x + 16, y + 12, 26, 3). Osc 1 at (16, 26), Osc 5 at (16, 270).
    const auto bright = pixelAt (image, 16 + 29, 26 + 13.5f, scale);
    const auto faded = pixelAt (image, 16 + 29, 270 + 13.5f, scale);
    // At 60 % the 3 px bar is under two pixels high and partly antialiased.
    const int tolerance = scale < 1.0f ? 16 : 8;
    EXPECT_TRUE (near (bright, col::lavender, tolerance));
    EXPECT_TRUE (near (faded, over (col::card, col::lavender, 0.35f), tolerance));
    EXPECT_FALSE (near (faded, bright, 60));
    // The card's fill stays as it is.
    EXPECT_TRUE (near (pixelAt (image, 16 + 8, 270 + 100, scale), col::card, 3));
}

INSTANTIATE_TEST_SUITE_P (Scales, OscPageRender, ::testing::Values (0.6f, 1.0f, 1.6f), ScaleName());
