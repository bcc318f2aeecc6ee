// The Filter + Env page and its response curve: the controls that follow the
// filter type, the slide, the SEQ badge and the distortion; the Ladder panel;
// the curve's points against the filter's response; and that the page's
// controls move only their own parameter, inside one host gesture.

#include "GuiHarness.h"

#include "editor/look/Palette.h"
#include "editor/pages/FilterPage.h"
#include "engine/filters/FilterResponse.h"
#include "params/ChoiceLists.h"

#include <cmath>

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

class FilterPageTest : public GuiTest
{
protected:
    std::unique_ptr<FilterPage> page;

    FilterPageTest()
    {
        set ("voice_mode", 0.0f);
        set ("seq_on", 0.0f);
        set ("dist_on", 1.0f);
        set ("f_type", 1.0f);
        page = std::make_unique<FilterPage> (state());
        page->setLookAndFeel (&look);
        page->setSize (1000, 624);
        page->setVisible (true);
    }
    ~FilterPageTest() override { page->setLookAndFeel (nullptr); }

    void tick() { page->timerCallback(); }

    juce::Slider* knobFor (const juce::String& caption)
    {
        for (auto& s : page->bank.sliders)
            if (auto* label = dynamic_cast<juce::Label*> (page->bank.companionsOf (s.get()).front());
                label != nullptr && label->getText() == caption)
                return s.get();
        ADD_FAILURE() << "no knob " << caption;
        return nullptr;
    }
};

} // namespace

TEST_F (FilterPageTest, TypeChoosesItsOwnControlsAndDescription)
{
    for (int t = 0; t <= 10; ++t)
    {
        set ("f_type", (float) t);
        tick();
        SCOPED_TRACE (vornparams::filterNames()[(size_t) t]);
        EXPECT_EQ (page->description.getText(), juce::String (vornparams::filterDescriptions()[(size_t) t]));
        EXPECT_EQ (page->modeKnob->isVisible(), t == 9);
        EXPECT_EQ (page->bank.companionsOf (page->modeKnob).front()->isVisible(), t == 9);
        EXPECT_EQ (page->bpToggle->isVisible(), t == 9);
        EXPECT_EQ (page->ladderButton.isVisible(), t == 5);
    }
}

TEST_F (FilterPageTest, LadderPanelOpensWithItsButtonAndClosesWhenTheTypeLeaves)
{
    set ("f_type", 5.0f);
    tick();
    EXPECT_FALSE (page->ladderPanel.isVisible());
    click (page->ladderButton);
    EXPECT_TRUE (page->ladderButton.getToggleState());
    EXPECT_TRUE (page->ladderPanel.isVisible());
    EXPECT_EQ (page->ladderPanel.getBounds(), juce::Rectangle<int> (16, 172, 968, 166));

    set ("f_type", 6.0f);
    tick();
    EXPECT_FALSE (page->ladderPanel.isVisible());
    EXPECT_FALSE (page->ladderButton.getToggleState());

    set ("f_type", 5.0f);
    tick();
    EXPECT_TRUE (page->ladderButton.isVisible());
    EXPECT_FALSE (page->ladderButton.getToggleState()) << "back on the ladder: the button is off";
    EXPECT_FALSE (page->ladderPanel.isVisible());

    click (page->ladderButton);
    click (page->ladderButton);
    EXPECT_FALSE (page->ladderPanel.isVisible()) << "a second click closes it";
}

TEST_F (FilterPageTest, SlideWorksOnlyInMonoModesOrWithTheSequencer)
{
    struct Case
    {
        float mode, seq;
        bool on;
    };
    const Case cases[] = { { 0, 0, false }, { 1, 0, true }, { 2, 0, true }, { 0, 1, true }, { 0, 0, false } };
    auto* slide = page->slideKnob;
    for (const auto& c : cases)
    {
        set ("voice_mode", c.mode);
        set ("seq_on", c.seq);
        tick();
        EXPECT_EQ (slide->isEnabled(), c.on) << "mode " << c.mode << " seq " << c.seq;
        EXPECT_NEAR (slide->getAlpha(), c.on ? 1.0f : ControlBank::kDimAlpha, kAlphaStep);
        for (auto* label : page->bank.companionsOf (slide))
            EXPECT_NEAR (label->getAlpha(), 1.0f, kAlphaStep) << "its words stay readable";
        EXPECT_EQ (page->seqBadge->isVisible(), c.seq > 0.5f);
    }
}

TEST_F (FilterPageTest, SeqBadgeTakesTheMouseForItsTooltip)
{
    set ("seq_on", 1.0f);
    tick();
    auto* badge = page->seqBadge;
    ASSERT_TRUE (badge->isVisible());
    EXPECT_EQ (page->getComponentAt (badge->getBounds().getCentre()), badge)
        << "a label that lets the mouse through never shows its tooltip";
    EXPECT_TRUE (badge->getTooltip().startsWith ("The sequencer is on"));
    // It sits 4 px after the centred caption of Accent vel, on its line.
    auto* caption = page->bank.companionsOf (knobFor ("ACCENT VEL")).front();
    EXPECT_EQ (badge->getY(), caption->getY());
    EXPECT_GT (badge->getX(), caption->getBounds().getCentreX());
    EXPECT_LT (badge->getX(), caption->getRight());
}

TEST_F (FilterPageTest, DistortionOffFadesItsKnobsButLeavesThemUsable)
{
    set ("dist_on", 0.0f);
    tick();
    for (auto* k : { page->driveKnob, page->toneKnob, page->mixKnob })
    {
        EXPECT_NEAR (k->getAlpha(), ControlBank::kDimAlpha, kAlphaStep);
        for (auto* label : page->bank.companionsOf (k))
            EXPECT_NEAR (label->getAlpha(), ControlBank::kDimAlpha, kAlphaStep);
        EXPECT_TRUE (k->isEnabled());
    }
    set ("dist_on", 1.0f);
    tick();
    EXPECT_NEAR (page->mixKnob->getAlpha(), 1.0f, kAlphaStep);
}

TEST_F (FilterPageTest, DiodeStandsOutInTheTypeList)
{
    auto* type = page->bank.combos.front().get();
    int gold = 0;
    for (juce::PopupMenu::MenuItemIterator it (*type->getRootMenu()); it.next();)
        if (it.getItem().colour == col::gold)
        {
            ++gold;
            EXPECT_EQ (it.getItem().text, "Diode 18 (Acid)");
        }
    EXPECT_EQ (gold, 1);
}

TEST_F (FilterPageTest, KnobsAndTogglesMoveOnlyTheirParameterInOneGesture)
{
    struct Case
    {
        const char* caption;
        const char* id;
    };
    const Case knobs[] = { { "CUTOFF", "f_cutoff" }, { "ACCENT", "acc_amount" }, { "TONE", "dist_tone" } };
    for (const auto& c : knobs)
    {
        GestureLog log (processor);
        auto* knob = knobFor (c.caption);
        const float before = value (c.id);
        knob->mouseDown (mouseEvent (*knob, { 30.0f, 30.0f }, leftButton));
        knob->mouseDrag (mouseEvent (*knob, { 30.0f, 10.0f }, leftButton));
        knob->mouseDrag (mouseEvent (*knob, { 30.0f, 0.0f }, leftButton));
        knob->mouseUp (mouseEvent (*knob, { 30.0f, 0.0f }, {}));
        EXPECT_GT (value (c.id), before) << c.id;
        for (const auto& e : log.events)
            EXPECT_EQ (e.id, c.id);
        EXPECT_EQ (log.count (GestureLog::begin, c.id), 1) << c.id;
        EXPECT_EQ (log.count (GestureLog::end, c.id), 1) << c.id;
    }

    set ("f_type", 9.0f);
    tick();
    GestureLog log (processor);
    click (*page->bpToggle);
    for (const auto& e : log.events)
        EXPECT_EQ (e.id, "f_bp");
    EXPECT_EQ (log.count (GestureLog::begin, "f_bp"), 1);
    EXPECT_EQ (log.count (GestureLog::end, "f_bp"), 1);
}

// ---- The response curve -------------------------------------------------------

namespace {

vorn::FilterCurveSettings curve (int type, double cutoff, double res)
{
    vorn::FilterCurveSettings s;
    s.type = type;
    s.cutoff = cutoff;
    s.resonance = res;
    s.slope = 2;
    s.sampleRate = 48000.0;
    return s;
}

// The page's view: 238 x 104, so 226 columns and a plot 76 px high from y 8.
constexpr int kW = 238, kH = 104, kN = 226;
constexpr double kPh = 76.0;

double yOfDb (double db) { return 8.0 + (db - 24.0) * kPh / -60.0; }

} // namespace

TEST_F (GuiTest, FilterCurveNeverComputesFromZeroByZero)
{
    // Too narrow for a plot: no points at all, where a sweep of one point
    // would be taken at 20 x 1000^(0/0).
    for (const int width : { 0, 5, 12 })
        EXPECT_TRUE (FilterView::curvePoints (curve (1, 1000.0, 0.5), width, kH).empty()) << width;
    const auto two = FilterView::curvePoints (curve (1, 1000.0, 0.5), 13, kH);
    ASSERT_EQ (two.size(), 2u);
    EXPECT_FLOAT_EQ (two[0].x, 6.0f);
    EXPECT_FLOAT_EQ (two[1].x, 7.0f);

    // And every type, at every width the page can be given, stays finite and inside the plot.
    for (int type = 0; type <= 10; ++type)
        for (const int width : { 13, 14, 100, kW })
            for (const auto& p : FilterView::curvePoints (curve (type, 700.0, 0.9), width, kH))
            {
                ASSERT_TRUE (std::isfinite (p.y)) << "type " << type << " width " << width;
                EXPECT_GE (p.y, 8.0f);
                EXPECT_LE (p.y, 8.0f + (float) kPh);
            }

    // A view too narrow to plot still draws its background.
    FilterView view (state());
    view.setSize (10, kH);
    const auto image = snapshot (view);
    EXPECT_TRUE (near (image.getPixelAt (5, 50), col::body));
}

TEST_F (GuiTest, FilterCurvePointsSitAtTheirLevels)
{
    // Columns span 20 Hz to 20 kHz in log frequency; +24 dB is the top edge,
    // -36 dB the bottom.
    const double f113 = vorn::FilterResponse::sweepFrequency (113, kN); // 632 Hz, the middle column

    // LP 12 without resonance: flat at 0 dB far below its cutoff.
    const auto lp = FilterView::curvePoints (curve (0, 5000.0, 0.0), kW, kH);
    ASSERT_EQ (lp.size(), (size_t) kN + 1);
    EXPECT_NEAR (lp.front().y, yOfDb (0.0), 0.01);

    // A resonant LP 24 peaks at Q^2 (+43 dB) and is flattened on the top edge.
    const auto peak = FilterView::curvePoints (curve (1, f113, 1.0), kW, kH);
    EXPECT_FLOAT_EQ (peak[113].y, 8.0f);

    // A notch exactly on a column's frequency reaches zero there: the bottom edge.
    const auto notch = FilterView::curvePoints (curve (4, f113, 0.0), kW, kH);
    EXPECT_FLOAT_EQ (notch[113].y, 8.0f + (float) kPh);
    EXPECT_LT (notch[60].y, notch[113].y);

    // The analog models come from the engine: the curve's column is the
    // response's level at the column's frequency.
    for (int type = 6; type <= 10; ++type)
    {
        const auto s = curve (type, 1200.0, 0.4);
        const auto points = FilterView::curvePoints (s, kW, kH);
        for (const int i : { 40, 113, 180 })
        {
            const double level = std::clamp (vorn::FilterResponse (s).levelDb (vorn::FilterResponse::sweepFrequency (i, kN)), -36.0, 24.0);
            EXPECT_NEAR (points[(size_t) i].y, yOfDb (level), 1e-3) << "type " << type << " column " << i;
        }
    }
}

TEST_F (GuiTest, FilterViewReadsTheParametersAndHashesWhatItDraws)
{
    set ("f_type", 9.0f);
    set ("f_cutoff", 800.0f);
    set ("f_res", 0.25f);
    set ("f_mode", 0.5f);
    set ("f_bp", 1.0f);
    set ("f_slope", 1.0f);
    set ("f_bass_comp", 0.5f);
    FilterView view (state());
    const auto s = view.currentSettings();
    EXPECT_EQ (s.type, 9);
    EXPECT_NEAR (s.cutoff, 800.0, 0.5);
    EXPECT_NEAR (s.resonance, 0.25, 1e-6);
    EXPECT_NEAR (s.mode, 0.5, 1e-6);
    EXPECT_EQ (s.bandPass, 1);
    EXPECT_EQ (s.slope, 1);
    EXPECT_TRUE (s.hasBassComp);
    EXPECT_NEAR (s.bassComp, 0.5, 1e-6);
    EXPECT_EQ (s.sampleRate, 0.0) << "not prepared yet: the curve draws at 48 kHz";

    // Every drawn value moves the hash, and so does the drive.
    struct Move
    {
        const char* id;
        float to;
    };
    const Move moves[] = { { "f_type", 3 }, { "f_cutoff", 900 }, { "f_res", 0.3f }, { "f_mode", 0.6f }, { "f_bp", 0 }, { "f_drive", 0.4f }, { "f_slope", 2 }, { "f_bass_comp", 0.7f } };
    for (const auto& m : moves)
    {
        const double before = view.stateHash();
        set (m.id, m.to);
        EXPECT_NE (view.stateHash(), before) << m.id;
    }
    const double before = view.stateHash();
    set ("f_env", 0.9f);
    set ("f_key", 0.5f);
    EXPECT_EQ (view.stateHash(), before) << "envelope and key tracking are not drawn";
}

// ---- Snapshots at the editor's reference scales ------------------------------

namespace {

class FilterPageRender : public FilterPageTest,
                         public ::testing::WithParamInterface<float>
{
};

} // namespace

TEST_P (FilterPageRender, CurveIsDrawnInTheBandAndTheAcidCardGlows)
{
    set ("f_type", 0.0f);
    set ("f_cutoff", 2000.0f);
    set ("f_res", 0.0f);
    tick();
    const float scale = GetParam();
    const auto image = snapshot (*page, scale);

    // LP 12 at 2 kHz: flat at 0 dB on the left of the view (732, 40), at
    // y 8 + 24 x 76 / 60 = 38.4 inside it. At 60 % the 1.8 px line is about
    // one pixel, half covered: it is counted with a wider tolerance.
    const juce::Rectangle<int> flat (732 + 10, 40 + 35, 60, 7);
    EXPECT_GT (countNear (image, flat, col::lavender, scale, scale < 1.0f ? 100 : 40), 20);
    // Nothing above it there but the grid and the body.
    EXPECT_EQ (countNear (image, flat.translated (0, -20), col::lavender, scale, 40), 0);
    // The Accent & Slide card in the acid look.
    EXPECT_TRUE (near (pixelAt (image, 30, 500, scale), col::acidCard, 3));
}

INSTANTIATE_TEST_SUITE_P (Scales, FilterPageRender, ::testing::Values (0.6f, 1.0f, 1.6f), ScaleName());
