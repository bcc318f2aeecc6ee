// The Voice page: its layout, the fading rules of its timer, and every
// control bound to its own parameter.

#include "GuiHarness.h"
#include "PageControls.h"

#include "editor/look/Badges.h"
#include "editor/look/Palette.h"
#include "editor/pages/VoicePage.h"
#include "support/CaseName.h"

using namespace vorngui;

namespace {

// Builds the page on demand, so that a test can first set the parameters the page starts from. The
// page's own timer is stopped, and a test that wants a tick calls timerCallback() itself, which
// keeps the moment of each update fixed.
class VoicePageTest : public GuiTest
{
protected:
    std::unique_ptr<VoicePage> page;

    // The reference is good until the next make() or the end of the test, as the fixture owns the
    // page.
    VoicePage& make()
    {
        page = std::make_unique<VoicePage> (processor);
        page->setLookAndFeel (&look);
        page->stopTimer(); // ticked by hand
        return *page;
    }
    ~VoicePageTest() override
    {
        // A test that ends before it calls make() leaves no page to detach.
        if (page != nullptr)
            page->setLookAndFeel (nullptr);
    }
};

// --- fading by voice mode and sequencer ---------------------------------------

struct VoiceCase
{
    const char* name;
    // Raw parameter values: mode 0 is poly, 1 mono and 2 legato; the other two are switches, 0 or
    // 1.
    float mode, slideOnly, seq;
    bool glide, slide, slideOnlyToggle; // applies: enabled at full strength
};

class VoiceRules : public VoicePageTest,
                   public ::testing::WithParamInterface<VoiceCase>
{};

TEST_P (VoiceRules, GlideSlideAndSlideOnlyApplyOnlyWhereTheyAct)
{
    const auto& c = GetParam();
    // Set before the page is built and checked without a tick, so the constructor itself has to
    // apply the rules.
    set ("voice_mode", c.mode);
    set ("glide_slide", c.slideOnly);
    set ("seq_on", c.seq);
    auto& p = make();

    const auto expectApplies = [] (juce::Component* control, bool applies, const char* what) {
        EXPECT_EQ (control->isEnabled(), applies) << what;
        // JUCE stores alpha in 8 bits, so 0.35 reads back as 89 / 255 = 0.349; the tolerance
        // allows for that.
        EXPECT_NEAR (control->getAlpha(), applies ? 1.0f : 0.35f, 0.005f) << what;
    };
    expectApplies (p.glideKnob, c.glide, "Glide");
    expectApplies (p.slideKnob, c.slide, "Slide");
    expectApplies (p.slideOnlyToggle, c.slideOnlyToggle, "Slide only");
    // Knob labels fade with their knob.
    for (auto* label : p.bank.companionsOf (p.glideKnob))
        EXPECT_NEAR (label->getAlpha(), c.glide ? 1.0f : 0.35f, 0.005f);
}

// Glide applies outside poly while slide only is off. Slide applies outside poly, and in poly only
// with the sequencer on. The slide only toggle applies outside poly. So mode 1 with slide only set
// gives false, true, true.
const VoiceCase voiceCases[] = {
    { "poly, sequencer off", 0, 0, 0, false, false, false },
    { "poly, sequencer on", 0, 0, 1, false, true, false },
    { "mono", 1, 0, 0, true, true, true },
    { "mono with slide only", 1, 1, 0, false, true, true },
    { "legato with slide only and sequencer", 2, 1, 1, false, true, true },
    { "poly keeps slide only faded even when set", 0, 1, 0, false, false, false },
};

INSTANTIATE_TEST_SUITE_P (Cases, VoiceRules, ::testing::ValuesIn (voiceCases),
                          [] (const auto& i) { return vorntest::caseName (i.param.name); });

// --- fading and swapping by pump settings --------------------------------------

struct PumpCase
{
    const char* name;
    // `source` is 0 for internal, 1 for a kick hit and 2 for the side-chain; `on` and `bass` are
    // switches.
    float on, bass, source;
    bool sidechainKnobs;                             // the side-chain Attack and Release show
    bool timing, threshold, below, bassToggle, rate; // at full strength
};

class PumpRules : public VoicePageTest,
                  public ::testing::WithParamInterface<PumpCase>
{};

TEST_P (PumpRules, KnobsSwapInPlaceAndFadeWithoutBeingDisabled)
{
    const auto& c = GetParam();
    set ("pump_on", c.on);
    set ("pump_bass", c.bass);
    set ("pump_src", c.source);
    auto& p = make();

    // Exactly one knob of each pair shows, and both have the same bounds, so a swap moves nothing
    // on the page.
    EXPECT_EQ (p.attackKnob->isVisible(), ! c.sidechainKnobs);
    EXPECT_EQ (p.releaseKnob->isVisible(), ! c.sidechainKnobs);
    EXPECT_EQ (p.scAttackKnob->isVisible(), c.sidechainKnobs);
    EXPECT_EQ (p.scReleaseKnob->isVisible(), c.sidechainKnobs);
    EXPECT_EQ (p.attackKnob->getBounds(), p.scAttackKnob->getBounds());
    EXPECT_EQ (p.releaseKnob->getBounds(), p.scReleaseKnob->getBounds());
    // The labels must go with their knob, or the captions of both knobs would show at the same
    // place.
    for (auto* label : p.bank.companionsOf (p.scAttackKnob))
        EXPECT_EQ (label->isVisible(), c.sidechainKnobs);

    const auto alpha = [] (bool full) { return full ? 1.0f : 0.35f; };
    // The hidden knobs of each pair are checked too: they carry the same fade, so a swap never
    // brings up a knob at the wrong strength.
    for (auto* knob : { p.amountKnob, p.attackKnob, p.scAttackKnob, p.releaseKnob, p.scReleaseKnob, p.curveKnob })
        EXPECT_NEAR (knob->getAlpha(), alpha (c.timing), 0.005f);
    EXPECT_NEAR (p.thresholdKnob->getAlpha(), alpha (c.threshold), 0.005f);
    EXPECT_NEAR (p.belowKnob->getAlpha(), alpha (c.below), 0.005f);
    EXPECT_NEAR (p.bassOnlyToggle->getAlpha(), alpha (c.bassToggle), 0.005f);
    EXPECT_NEAR (p.rateBox->getAlpha(), alpha (c.rate), 0.005f);

    // Unlike the voice controls, these stay enabled in every case, so a faded one can still be set
    // while the pump is off.
    for (auto* control : std::initializer_list<juce::Component*> { p.amountKnob, p.thresholdKnob, p.belowKnob,
                                                                   p.bassOnlyToggle, p.rateBox, p.curveKnob })
        EXPECT_TRUE (control->isEnabled());
}

// The swap follows the source alone, even with the pump off. With the pump on, timing and the bass
// toggle are at full strength, the threshold needs source 2, the rate any other source, and
// `below` needs bass only. So 1, 1, 2 lights everything but the rate.
const PumpCase pumpCases[] = {
    { "off", 0, 0, 0, false, false, false, false, false, false },
    { "off with sidechain and bass", 0, 1, 2, true, false, false, false, false, false },
    { "internal", 1, 0, 0, false, true, false, false, true, true },
    { "kick hit with bass only", 1, 1, 1, false, true, false, true, true, true },
    { "sidechain", 1, 0, 2, true, true, true, false, true, false },
    { "sidechain with bass only", 1, 1, 2, true, true, true, true, true, false },
};

INSTANTIATE_TEST_SUITE_P (Cases, PumpRules, ::testing::ValuesIn (pumpCases),
                          [] (const auto& i) { return vorntest::caseName (i.param.name); });

TEST_F (VoicePageTest, ChangesFromTheHostShowOnTheNextTickAndNoOtherTickTouchesTheControls)
{
    set ("glide_slide", 0.0f);
    auto& p = make();
    // The mode has not been set, so this relies on poly being the default. It is an ASSERT because
    // the later check proves a change only if Glide starts out disabled.
    ASSERT_FALSE (p.glideKnob->isEnabled()); // poly

    // A preset or the host changes the mode while the page is hidden.
    p.setVisible (false);
    set ("voice_mode", 1.0f);
    set ("pump_on", 1.0f);
    set ("pump_src", 2.0f);
    // One tick must pick up all three changes although the page is hidden. isVisible() below reads
    // the knob's own flag, so the hidden parent does not affect it.
    p.timerCallback();
    EXPECT_TRUE (p.glideKnob->isEnabled());
    EXPECT_TRUE (p.scAttackKnob->isVisible());

    // Unchanged switches: the tick leaves a control a user faded alone.
    p.amountKnob->setAlpha (0.5f);
    // A tick that applied the rules again would put the alpha back to 1, as the pump is on.
    p.timerCallback();
    EXPECT_NEAR (p.amountKnob->getAlpha(), 0.5f, 0.005f);
}

TEST_F (VoicePageTest, CardsGraphsAndTheLinkedSlideKnob)
{
    auto& p = make();
    // An ASSERT, since the lines below index into the cards.
    ASSERT_EQ (p.cards.size(), 5u);
    EXPECT_EQ (p.cards[2].title, "Duck & Pump");
    EXPECT_EQ (p.cards[2].bounds, juce::Rectangle<int> (16, 200, 964, 186));
    EXPECT_TRUE (p.menuAreas.empty()); // no card here has a menu
    for (const auto& card : p.cards)
        EXPECT_EQ (card.accentColour, col::teal);

    // The graph ends at x 968 and y 374, which is 12 px inside the right and bottom edges of the
    // Duck & Pump card (980 and 386).
    EXPECT_EQ (p.pumpGraph.getBounds(), juce::Rectangle<int> (692, 236, 276, 138));
    EXPECT_EQ (p.tuning.getBounds(), juce::Rectangle<int> (520, 450, 444, 66));
    EXPECT_TRUE (p.pumpGraph.isVisible());
    EXPECT_TRUE (p.tuning.isVisible());

    ASSERT_EQ (p.bank.linkIcons.size(), 1u);
    EXPECT_TRUE (p.bank.linkIcons[0]->getTooltip().contains ("Accent & Slide"));
    // The icon sits just right of the Slide knob's caption.
    const auto caption = p.bank.companionsOf (p.slideKnob).front()->getBounds();
    EXPECT_EQ (p.bank.linkIcons[0]->getY(), caption.getY() + 1);
    EXPECT_GT (p.bank.linkIcons[0]->getX(), caption.getCentreX());
}

TEST_F (VoicePageTest, EveryControlEditsItsOwnParameterInOneGesture)
{
    set ("voice_mode", 1.0f); // mono without slide only: every control enabled
    set ("glide_slide", 0.0f);
    auto& p = make();
    // Both knobs of each swapped pair are listed, although one of them is hidden: a binding must
    // hold whether or not its control shows.
    expectControlsBound (processor, p.bank,
                         { "glide", "slide_time", "uni_voices", "uni_detune", "uni_width", "pump_depth", "pump_attack",
                           "pump_sc_attack", "pump_release", "pump_sc_release", "pump_thresh", "pump_curve",
                           "pump_xover" },
                         { "voice_mode", "pump_src", "pump_rate", "key_root", "key_scale" },
                         { "glide_slide", "pump_on", "pump_bass", "sub_root" });
}

TEST_F (VoicePageTest, SnapshotShowsTheCardsOnTheBackground)
{
    auto& p = make();
    for (float scale : { 0.6f, 1.0f, 1.6f })
    {
        const auto image = snapshot (p, scale);
        EXPECT_EQ (image.getWidth(), juce::roundToInt (VoicePage::kWidth * scale));
        // A card's fill between its controls, and the accent bar of the first card.
        EXPECT_TRUE (near (pixelAt (image, 470, 40, scale), col::card)) << scale;
        // At 0.6 the bar's area runs from y 22.8 to 24.6 and covers only one whole pixel row, so
        // no more than a match is asked for.
        EXPECT_GT (countNear (image, { 32, 38, 26, 3 }, col::teal, scale), 0) << scale;
        // The pump graph's and the readout's own backgrounds.
        EXPECT_TRUE (near (pixelAt (image, 700, 380, scale), col::card)) << scale;
        // The point above, at y 380, lies under the graph but still on its card. This one is 3 px
        // inside the graph's left edge, about half way down.
        EXPECT_TRUE (near (pixelAt (image, 692 + 3, 236 + 70, scale), col::body)) << scale;
    }
    saveShot (snapshot (p), "voice-page-100");
}

} // namespace
