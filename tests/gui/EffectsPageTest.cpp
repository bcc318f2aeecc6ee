// The Effects page: its cards and menus, the fading rules of its timer, and
// every control bound to its own parameter.

#include "GuiHarness.h"
#include "PageControls.h"

#include "editor/look/HelpTexts.h"
#include "editor/look/Palette.h"
#include "editor/pages/EffectsPage.h"
#include "support/CaseName.h"

using namespace vorngui;

namespace {

// Each test writes parameters first, builds the page with make(), and then reads alphas, bounds,
// tooltips or bindings straight from its members. A freshly built page must already show the
// current parameters, since several tests check fades without a tick. Its timer is stopped, so a
// parameter set after make() shows in the fades only once the test calls timerCallback() itself.
// The parameterised low cut cases reuse the same fixture and helpers.
class EffectsPageTest : public GuiTest
{
protected:
    std::unique_ptr<EffectsPage> page;

    // The returned reference lasts until the next make() call, which replaces the page.
    EffectsPage& make()
    {
        page = std::make_unique<EffectsPage> (processor);
        page->setLookAndFeel (&look);
        // With the timer stopped, no tick can slip in between a set() and the check that follows
        // it.
        page->stopTimer();
        return *page;
    }
    // The body runs before the page member is destroyed, so the page lets go of the look while
    // both still exist. The pointer is null if make() was not called.
    ~EffectsPageTest() override
    {
        if (page != nullptr)
            page->setLookAndFeel (nullptr);
    }

    // Writes all six switches each time, so no default decides a result. The arguments stand in
    // the same order as the flags of LowCutCase.
    void switches (bool chorus, bool phaser, bool delay, bool reverb, bool eq, bool comp)
    {
        set ("chorus_on", chorus);
        set ("ph_on", phaser);
        set ("dly_on", delay);
        set ("rev_on", reverb);
        set ("eq_on", eq);
        set ("comp_on", comp);
    }
};

// The framework keeps a component's alpha in 8 bits.
bool full (const juce::Component* c) { return c->getAlpha() == 1.0f; }
// 0.35 of 255 is 89.25, kept as 89, which reads back as 0.349. An exact compare would fail, so the
// tolerance is a little over one step of 1/255.
bool faded (const juce::Component* c) { return std::abs (c->getAlpha() - 0.35f) < 0.005f; }

// Takes a range of component pointers and stops at the first that is not faded. An empty range
// gives true.
template <typename Range>
bool allFaded (const Range& controls)
{
    for (auto* c : controls)
        if (! faded (c))
            return false;
    return true;
}

// Not the opposite of allFaded: a group with some controls full and some faded gives false in
// both.
template <typename Range>
bool allFull (const Range& controls)
{
    for (auto* c : controls)
        if (! full (c))
            return false;
    return true;
}

TEST_F (EffectsPageTest, AllOffFadesEverythingButTheOnSwitches)
{
    // Set before the page exists, so the fades checked below come from building it, without a
    // tick.
    switches (false, false, false, false, false, false);
    auto& p = make();
    EXPECT_TRUE (allFaded (p.chorusKnobs));
    EXPECT_TRUE (allFaded (p.chorusModes));
    EXPECT_TRUE (allFaded (p.phaserKnobs));
    EXPECT_TRUE (allFaded (p.phaserBoxes));
    EXPECT_TRUE (allFaded (p.delayKnobs));
    EXPECT_TRUE (allFaded (p.delayBoxes));
    EXPECT_TRUE (faded (p.delaySync));
    EXPECT_TRUE (allFaded (p.reverbKnobs));
    EXPECT_TRUE (faded (p.reverbType));
    EXPECT_TRUE (allFaded (p.eqKnobs));
    EXPECT_TRUE (allFaded (p.compKnobs));
    EXPECT_TRUE (faded (&p.meter));
    EXPECT_TRUE (faded (p.lowCut));
    // The toggles are told apart by their tooltip, which is the help text of their parameter.
    for (const char* onSwitch : { "chorus_on", "ph_on", "dly_on", "rev_on", "eq_on", "comp_on" })
        for (auto& t : p.bank.toggles)
            if (t->getTooltip() == helpFor (onSwitch))
                EXPECT_TRUE (full (t.get())) << onSwitch;
    // Faded, never disabled.
    for (auto& s : p.bank.sliders)
        EXPECT_TRUE (s->isEnabled());
    // A knob's labels fade with it.
    for (auto* label : p.bank.companionsOf (p.eqKnobs[0]))
        EXPECT_TRUE (faded (label));
}

TEST_F (EffectsPageTest, SyncAndTypeDecideTimeRateDivisionAndWarp)
{
    // With every effect on, the sync and type choices alone decide what is faded.
    switches (true, true, true, true, true, true);
    set ("dly_sync", 0.0f);
    set ("ph_sync", 0.0f);
    set ("rev_type", 1.0f);
    auto& p = make();
    EXPECT_TRUE (full (p.delayTime));
    EXPECT_TRUE (faded (p.delayBoxes[1])); // the division box
    EXPECT_TRUE (full (p.delayBoxes[0]));
    EXPECT_TRUE (full (p.phaserRate));
    EXPECT_TRUE (faded (p.reverbWarp)); // only the fourth type uses Warp
    EXPECT_TRUE (allFull (p.eqKnobs));
    EXPECT_TRUE (full (&p.meter));

    set ("dly_sync", 1.0f);
    set ("ph_sync", 3.0f);
    set ("rev_type", 3.0f);
    // The three choices changed after the page was built, so the fades follow only with this tick.
    p.timerCallback();
    EXPECT_TRUE (faded (p.delayTime));
    EXPECT_TRUE (full (p.delayBoxes[1]));
    EXPECT_TRUE (faded (p.phaserRate));
    // Sync takes over the rate alone; the next phaser knob stays full.
    EXPECT_TRUE (full (p.phaserKnobs[1]));
    EXPECT_TRUE (full (p.reverbWarp));

    // Between two synced divisions nothing changes, so the tick touches nothing.
    const int before = p.effectState;
    // An alpha of 0.5 is neither full nor faded. If the tick applied the fades again it would go
    // back to 0.35, so finding it still at 0.5 proves the tick left the knob alone.
    p.phaserRate->setAlpha (0.5f);
    set ("ph_sync", 5.0f);
    p.timerCallback();
    EXPECT_EQ (p.effectState, before);
    EXPECT_NEAR (p.phaserRate->getAlpha(), 0.5f, 0.005f);

    // An effect that is off fades its sync-dependent controls too.
    set ("dly_on", 0.0f);
    // dly_sync is still 1, which kept the division box full until now; the effect's own switch
    // outranks it.
    p.timerCallback();
    EXPECT_TRUE (faded (p.delayBoxes[1]));
    EXPECT_TRUE (allFaded (p.delayKnobs));
}

// The fields are filled by position, so their order must match the rows of lowCutCases. The name
// becomes part of the test's name.
struct LowCutCase
{
    const char* name;
    bool chorus, phaser, delay, reverb, eq, comp;
    bool applies;
};

class LowCutRule : public EffectsPageTest,
                   public ::testing::WithParamInterface<LowCutCase>
{};

TEST_P (LowCutRule, BelowAppliesOnlyToTheEffectsItFeeds)
{
    const auto& c = GetParam();
    switches (c.chorus, c.phaser, c.delay, c.reverb, c.eq, c.comp);
    auto& p = make();
    // Compares both ways: the knob must be full where the rule applies and anything but full where
    // it does not.
    EXPECT_EQ (full (p.lowCut), c.applies);
}

// Each of the first four effects is enough by itself to bring the knob up. The EQ and the
// compressor are not, even together.
const LowCutCase lowCutCases[] = {
    { "only chorus", true, false, false, false, false, false, true },
    { "only phaser", false, true, false, false, false, false, true },
    { "only delay", false, false, true, false, false, false, true },
    { "only reverb", false, false, false, true, false, false, true },
    { "only EQ", false, false, false, false, true, false, false },
    { "only compressor", false, false, false, false, false, true, false },
    { "EQ and compressor", false, false, false, false, true, true, false },
};

// GoogleTest does not accept spaces in a test name, so the case names go through caseName first.
INSTANTIATE_TEST_SUITE_P (Cases, LowCutRule, ::testing::ValuesIn (lowCutCases),
                          [] (const auto& i) { return vorntest::caseName (i.param.name); });

TEST_F (EffectsPageTest, CardsMenusAndGraphs)
{
    auto& p = make();
    // Stops the test here on a wrong count, before cards[2] is read. There is one card more than
    // there are menus: the low cut card has no entry in the menu list below.
    ASSERT_EQ (p.cards.size(), 7u);
    EXPECT_EQ (p.cards[2].title, "FX low cut");
    // Each pair is a menu's kind and the prefix its parameter ids share, as "ph_" in ph_rate and
    // ph_mix.
    const std::pair<const char*, const char*> menus[] = { { "chorus", "chorus_" }, { "phaser", "ph_" }, { "delay", "dly_" }, { "reverb", "rev_" }, { "eq", "eq_" }, { "compressor", "comp_" } };
    ASSERT_EQ (p.cardMenus.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ (p.cardMenus[i]->getKind(), menus[i].first);
        EXPECT_EQ (p.cardMenus[i]->getPrefix(), menus[i].second);
        EXPECT_TRUE (p.cardMenus[i]->getSiblings().empty());
    }
    EXPECT_EQ (p.eqGraph.getBounds(), juce::Rectangle<int> (32, 478, 492, 52));
    EXPECT_EQ (p.compGraph.getBounds(), juce::Rectangle<int> (690, 442, 186, 88));
    EXPECT_EQ (p.meter.getBounds(), juce::Rectangle<int> (940, 478, 26, 140));
    EXPECT_TRUE (p.eqGraph.getTooltip().startsWith ("EQ response\n"));
    EXPECT_TRUE (p.compGraph.getTooltip().startsWith ("Compressor\n"));
    EXPECT_TRUE (p.meter.getTooltip().startsWith ("Gain reduction\n"));
    EXPECT_EQ (p.dividers.size(), 6u);

    // The stages and division boxes have no caption: no label above them.
    for (auto* box : { p.phaserBoxes[0], p.delayBoxes[1] })
        for (auto& label : p.bank.labels)
            EXPECT_FALSE (label->getBounds().intersects (box->getBounds().translated (0, -16).withHeight (13)))
                << label->getText();
}

// The ids come in three groups by kind of control: knobs, choice boxes and toggles. The low cut
// stands between the phaser and the delay, as its card does.
TEST_F (EffectsPageTest, EveryControlEditsItsOwnParameterInOneGesture)
{
    auto& p = make();
    expectControlsBound (processor, p.bank,
                         { "chorus_mix", "chorus_width", "ph_rate", "ph_depth", "ph_fb", "ph_stereo", "ph_mix",
                           "fx_lowcut", "dly_time", "dly_fb", "dly_locut", "dly_hicut", "dly_duck", "dly_mix",
                           "rev_warp", "rev_size", "rev_decay", "rev_pre", "rev_damp", "rev_locut", "rev_mix",
                           "eq_lo_freq", "eq_lo_gain", "eq_mid_freq", "eq_mid_gain", "eq_mid_q", "eq_hi_freq",
                           "eq_hi_gain", "eq_mix", "comp_thresh", "comp_ratio", "comp_attack", "comp_release",
                           "comp_makeup", "comp_mix" },
                         { "ph_stages", "ph_sync", "dly_mode", "dly_div", "rev_type" },
                         { "chorus_on", "chorus_1", "chorus_2", "ph_on", "dly_on", "dly_sync", "rev_on", "eq_on",
                           "comp_on" });
}

TEST_F (EffectsPageTest, SnapshotShowsCardsAndGraphs)
{
    set ("eq_on", 1.0f);
    // A boosted mid band bends the curve away from the flat line.
    set ("eq_mid_gain", 6.0f);
    set ("comp_on", 1.0f);
    auto& p = make();
    for (float scale : { 0.6f, 1.0f, 1.6f })
    {
        // The points and rectangles below are in unscaled page coordinates, the same for every
        // scale; the scale is handed to the helpers along with them.
        const auto image = snapshot (p, scale);
        EXPECT_EQ (image.getHeight(), juce::roundToInt (EffectsPage::kHeight * scale));
        EXPECT_TRUE (near (pixelAt (image, 306, 90, scale), juce::Colours::transparentBlack, 0)) << scale; // between cards
        EXPECT_TRUE (near (pixelAt (image, 860, 140, scale), col::card)) << scale;
        EXPECT_GT (countNear (image, { 32, 478, 492, 40 }, col::teal, scale, 10), 20) << scale; // the EQ curve
        // x 953 is the middle of the meter, 940 + 26 / 2, and y 560 lies inside its span of 478 to
        // 618.
        EXPECT_TRUE (near (pixelAt (image, 953, 560, scale), col::meter, 3)) << scale;          // the meter's trough
    }
    saveShot (snapshot (p), "effects-page-100");
}

} // namespace
