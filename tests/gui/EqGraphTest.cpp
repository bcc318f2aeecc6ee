// The EQ graph: its response against the EQ the effects chain runs, and every
// mouse edit as host gestures on exactly the band's parameters.

#include "GuiHarness.h"
#include "PageControls.h"

#include "editor/look/Palette.h"
#include "editor/pages/EqGraph.h"
#include "support/FxKit.h"
#include "support/Signal.h"

#include <cmath>

using namespace vorngui;

namespace {

// The chain's gain in dB at one frequency with only the EQ on, small signal.
double chainEqDb (const EqGraph::Settings& e, double frequency)
{
    using namespace vorntest;
    // Declared first so that it covers both the preparation and the run of the chain.
    ScopedFlushDenormals flush;
    constexpr double rate = 48000.0;
    vorn::Params p = quietPatch();
    p.eq_on = 1;
    p.eq_lo_freq = e.loFreq;
    p.eq_lo_gain = e.loGain;
    p.eq_mid_freq = e.midFreq;
    p.eq_mid_gain = e.midGain;
    p.eq_mid_q = e.midQ;
    p.eq_hi_freq = e.hiFreq;
    p.eq_hi_gain = e.hiGain;
    p.eq_mix = e.mix;
    vorn::FxChain chain;
    chain.prepare ((float) rate);
    // 0.6 s at 48 kHz is 28800 samples, of which the second half is measured.
    const size_t n = size_t (rate * 0.6);
    Stereo s (n);
    s.left = s.right = sine (n, frequency, rate, 0.005);
    // A copy, because runChain writes its output over the input in s.
    const auto in = s.left;
    runChain (chain, s, p);
    // Skips the first 0.3 s, where the filters are still settling. The remaining 0.3 s holds whole
    // cycles of every frequency the test uses, for example 12 at 40 Hz, so the RMS is not skewed
    // by a cut cycle.
    const size_t from = size_t (rate * 0.3);
    // Dividing by the input's RMS over the same stretch cancels the level of the sine and leaves
    // the gain alone.
    return toDb (rms (s.left, from) / rms (in, from));
}

// Compares the drawn formula with a sine measured through the real chain. The rows go from the low
// shelf alone, to all three bands at once, to cuts with the mix at 0.6, where dry and filtered
// signal add up.
TEST (EqResponse, DrawsWhatTheEqDoes)
{
    const EqGraph::Settings settings[] = {
        { 100.0f, 9.0f, 1000.0f, 0.0f, 0.7f, 6000.0f, 0.0f, 1.0f },
        { 120.0f, -6.0f, 800.0f, 8.0f, 2.5f, 5000.0f, 5.0f, 1.0f },
        { 200.0f, 12.0f, 2000.0f, -10.0f, 0.5f, 8000.0f, -8.0f, 0.6f },
    };
    for (const auto& e : settings)
        for (double f : { 40.0, 120.0, 800.0, 2000.0, 5000.0 })
            EXPECT_NEAR (EqGraph::responseDb (e, f), chainEqDb (e, f), 0.6)
                << f << " Hz, low " << e.loGain << ", mid " << e.midGain << ", high " << e.hiGain << ", mix " << e.mix;
}

TEST (EqResponse, FlatWhenNothingIsBoostedOrNothingIsMixedIn)
{
    // Every gain is 0 dB, so the frequencies, the high Q and the partial mix must make no
    // difference.
    EqGraph::Settings flat { 300.0f, 0.0f, 3000.0f, 0.0f, 5.0f, 2000.0f, 0.0f, 0.4f };
    // The reverse case: large gains in all three bands, with a mix of 0 that must hide them.
    EqGraph::Settings dry { 80.0f, 12.0f, 600.0f, -18.0f, 0.3f, 9000.0f, 18.0f, 0.0f };
    for (double f : { 20.0, 100.0, 1000.0, 10000.0, 20000.0 })
    {
        EXPECT_NEAR (EqGraph::responseDb (flat, f), 0.0, 1e-9) << f;
        EXPECT_NEAR (EqGraph::responseDb (dry, f), 0.0, 1e-9) << f;
    }
    // The bell's full gain at its centre, the shelves' half gain at theirs.
    EXPECT_NEAR (EqGraph::responseDb ({ 20.0f, 0.0f, 1000.0f, 12.0f, 1.0f, 16000.0f, 0.0f, 1.0f }, 1000.0), 12.0, 0.01);
    EXPECT_NEAR (EqGraph::responseDb ({ 100.0f, 10.0f, 1000.0f, 0.0f, 1.0f, 16000.0f, 0.0f, 1.0f }, 100.0), 5.0, 0.05);
}

// Mouse handlers are called directly on the graph, so events arrive in exactly the order a test
// writes them. Dots follow the parameters without a tick: a test may call set() and read dotAt()
// straight after.
class EqGraphTest : public GuiTest
{
protected:
    EqGraph graph { processor.parameterState() };

    EqGraphTest()
    {
        graph.stopTimer();
        // The same size the Effects page gives its graph, so the pixel distances in the tests hold
        // there too.
        graph.setBounds (0, 0, 492, 52);
        graph.setLookAndFeel (&look);
        set ("eq_on", 1.0f);
        set ("eq_lo_freq", 100.0f);
        set ("eq_mid_freq", 1000.0f);
        set ("eq_hi_freq", 6000.0f);
        // With all gains at 0 the dots share the middle line, at x of about 118, 278 and 402. That
        // is far more than the picking radius apart, so a press on one cannot reach another.
        set ("eq_lo_gain", 0.0f);
        set ("eq_mid_gain", 0.0f);
        set ("eq_hi_gain", 0.0f);
        set ("eq_mid_q", 1.0f);
        set ("eq_mix", 1.0f);
    }
    // The body runs before the graph member is destroyed, so the graph gives up the look first.
    ~EqGraphTest() override { graph.setLookAndFeel (nullptr); }

    void down (juce::Point<float> p, int clicks = 1, juce::ModifierKeys mods = leftButton)
    {
        graph.mouseDown (mouseEvent (graph, p, mods, clicks));
    }
    void drag (juce::Point<float> p, juce::ModifierKeys mods = leftButton)
    {
        graph.mouseDrag (mouseEvent (graph, p, mods));
    }
    void up (juce::Point<float> p, int clicks = 1) { graph.mouseUp (mouseEvent (graph, p, leftButton, clicks)); }
    void doubleClick (juce::Point<float> p) { graph.mouseDoubleClick (mouseEvent (graph, p, leftButton, 2)); }
};

TEST_F (EqGraphTest, DotsSitOnTheScale)
{
    // 480 x 30 plot at (6, 6): 20 Hz .. 20 kHz across, +18 .. -18 dB down.
    EXPECT_NEAR (graph.dotAt (1).x, 6.0f + 480.0f * std::log (50.0f) / std::log (1000.0f), 1e-3f); // 1 kHz
    // 2 kHz is two of the three decades from 20 Hz to 20 kHz, hence two thirds of the width: x
    // 326.
    EXPECT_NEAR (graph.xOf (2000.0f), 6.0f + 480.0f * 2.0f / 3.0f, 1e-3f);
    EXPECT_NEAR (graph.dotAt (1).y, 21.0f, 1e-4f); // 0 dB: the middle
    set ("eq_hi_gain", 18.0f);
    EXPECT_NEAR (graph.dotAt (2).y, 6.0f, 1e-4f); // the top edge
    EXPECT_NEAR (graph.yOf (30.0f), 6.0f, 1e-4f); // a sum above +18 too
    EXPECT_NEAR (graph.yOf (-18.0f), 36.0f, 1e-4f);
}

TEST_F (EqGraphTest, PicksTheNearestDotWithinTenPixelsAndTheLowerOnATie)
{
    const auto mid = graph.dotAt (1);
    EXPECT_EQ (graph.pick (mid.translated (9.0f, 0.0f)), 1);
    // Only half a pixel past the radius, so a larger radius would show here.
    EXPECT_EQ (graph.pick (mid.translated (0.0f, 10.5f)), -1);
    EXPECT_EQ (graph.pick ({ 3.0f, 3.0f }), -1);

    // At equal distances the lower band wins.
    const juce::Point<float> dots[3] = { { 100.0f, 20.0f }, { 112.0f, 20.0f }, { 106.0f, 28.0f } };
    // 6 px from each of the first two dots and 8 px from the third: a tie between bands 0 and 1.
    EXPECT_EQ (EqGraph::pick (dots, { 106.0f, 20.0f }), 0);
    // 3.5 px from the third dot and about 7.5 px from the others, so the highest band can still
    // win by distance.
    EXPECT_EQ (EqGraph::pick (dots, { 106.0f, 24.5f }), 2);
    // 3 px from the second dot against 9 and about 8.5 px, so the lower band wins ties only.
    EXPECT_EQ (EqGraph::pick (dots, { 109.0f, 20.0f }), 1);
    EXPECT_EQ (EqGraph::pick (dots, { 130.0f, 20.0f }), -1);
}

// Across, the dot keeps to the mouse: 80 of 480 px is half of a decade, 100 Hz to about 316 Hz. Up
// and down a drag counts 0.75 dB per pixel while the plot shows 1.2 dB per pixel, so 10 px of
// mouse gives 7.5 dB and moves the dot only 6.25 px.
TEST_F (EqGraphTest, DraggingADotMovesItsBandInOneGestureEach)
{
    const auto start = graph.dotAt (0);
    GestureLog log (processor);
    down (start);
    EXPECT_EQ (graph.getActiveBand(), 0);
    drag (start.translated (80.0f, 0.0f));   // half a decade right
    drag (start.translated (80.0f, -10.0f)); // 7.5 dB up
    up (start.translated (80.0f, -10.0f));
    EXPECT_EQ (graph.getActiveBand(), -1);

    EXPECT_NEAR (value ("eq_lo_freq"), 100.0f * std::pow (10.0f, 0.5f), 0.5f);
    EXPECT_NEAR (value ("eq_lo_gain"), 7.5f, 1e-3f);
    for (const char* id : { "eq_lo_freq", "eq_lo_gain" })
    {
        EXPECT_EQ (log.count (GestureLog::begin, id), 1) << id;
        EXPECT_EQ (log.count (GestureLog::end, id), 1) << id;
    }
    // Neither the other bands nor the Q or the mix may send anything to the host.
    for (const auto& e : log.events)
        EXPECT_TRUE (e.id == "eq_lo_freq" || e.id == "eq_lo_gain") << e.id;
    EXPECT_EQ (log.events.front().kind, GestureLog::begin);
    EXPECT_EQ (log.events.back().kind, GestureLog::end);
}

TEST_F (EqGraphTest, FineDragsSnapsAndRangeEnds)
{
    const auto start = graph.dotAt (1);

    // Shift or Ctrl: five times finer on both axes.
    for (auto fine : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::commandModifier })
    {
        // Puts the dot back at start, which was read at 0 dB, so the second modifier begins from
        // the same place.
        set ("eq_mid_gain", 0.0f);
        down (start);
        drag (start.translated (0.0f, -10.0f), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | fine));
        // The release is reported at the starting point, yet the gain must stay where the last
        // drag left it.
        up (start);
        EXPECT_NEAR (value ("eq_mid_gain"), 1.5f, 1e-3f);
    }

    // Within 0.25 dB of 0 the gain snaps to exactly 0.
    set ("eq_mid_gain", 0.0f);
    down (graph.dotAt (1));
    // 0.3 px at 0.75 dB per pixel is 0.225 dB, just inside the snap.
    drag (graph.dotAt (1).translated (0.0f, -0.3f)); // +0.225 dB
    EXPECT_EQ (value ("eq_mid_gain"), 0.0f);
    up (graph.dotAt (1));

    // Past +18 dB the value stops, and the running gain keeps counting: the
    // dot comes down only once the mouse is back below the end.
    const auto p = graph.dotAt (1);
    down (p);
    drag (p.translated (0.0f, -40.0f)); // +30 dB asked
    EXPECT_EQ (value ("eq_mid_gain"), 18.0f);
    // Each offset counts from the press, not from the stopped value. Had the drag gone on from 18
    // dB, coming back 10 px would give 10.5 dB here.
    drag (p.translated (0.0f, -30.0f)); // +22.5 dB asked
    EXPECT_EQ (value ("eq_mid_gain"), 18.0f);
    drag (p.translated (0.0f, -20.0f)); // +15 dB
    EXPECT_NEAR (value ("eq_mid_gain"), 15.0f, 1e-3f);
    up (p);
}

TEST_F (EqGraphTest, ADoubleClickIsOneGainGestureWhicheverOrderTheEventsCome)
{
    // The framework's order here: down, up, down, up, double-click; some
    // deliver the double-click before the last up. Either way the gain gets
    // one gesture for the reset, never two open at once, and the frequency
    // does not move.
    const std::vector<std::string> orders[] = { { "down", "up", "down2", "up2", "double" },
                                                { "down", "up", "down2", "double", "up2" } };
    for (const auto& order : orders)
    {
        // A gain away from 0, so the reset has something to change.
        set ("eq_hi_gain", 9.0f);
        const float freq = value ("eq_hi_freq");
        const auto dot = graph.dotAt (2);
        // Created after set(), so that the test's own write is not in the log.
        GestureLog log (processor);
        for (const auto& step : order)
        {
            if (step == "down")
                down (dot);
            if (step == "up")
                up (dot);
            if (step == "down2")
                down (dot, 2);
            if (step == "up2")
                up (dot, 2);
            if (step == "double")
                doubleClick (dot);
        }
        EXPECT_EQ (value ("eq_hi_gain"), 0.0f);
        EXPECT_EQ (value ("eq_hi_freq"), freq);

        // open is the number of gestures open now, most the highest that number reached, and
        // withChange the number of gestures that held at least one change.
        int open = 0, most = 0, withChange = 0;
        bool changed = false;
        for (const auto& e : log.events)
        {
            if (e.id != "eq_hi_gain")
                continue;
            if (e.kind == GestureLog::begin)
            {
                most = std::max (most, ++open);
                changed = false;
            }
            if (e.kind == GestureLog::change)
            {
                EXPECT_EQ (open, 1) << "a change outside a gesture";
                changed = true;
            }
            if (e.kind == GestureLog::end)
            {
                --open;
                // Adds 1 only if a change came since the last begin. The presses may open and
                // close gestures without a change; just one gesture may carry the reset.
                withChange += changed;
            }
        }
        EXPECT_EQ (open, 0);
        EXPECT_EQ (most, 1);
        EXPECT_EQ (withChange, 1);
        EXPECT_EQ (log.count (GestureLog::change, "eq_hi_freq"), 0);
        EXPECT_EQ (graph.getActiveBand(), -1);
    }
}

TEST_F (EqGraphTest, TheWheelSetsTheMidQOnlyOverTheMidDot)
{
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.25f;
    {
        GestureLog log (processor);
        graph.mouseWheelMove (mouseEvent (graph, graph.dotAt (1), {}), wheel);
        // A wheel step multiplies the Q: 0.25 takes it from 1 to about 1.414.
        EXPECT_NEAR (value ("eq_mid_q"), std::sqrt (2.0f), 1e-3f);
        EXPECT_TRUE (editedAlone (log, "eq_mid_q"));
    }
    // The reversed flag turns the same step around and divides by the same factor, back to 1.
    wheel.isReversed = true;
    graph.mouseWheelMove (mouseEvent (graph, graph.dotAt (1), {}), wheel);
    EXPECT_NEAR (value ("eq_mid_q"), 1.0f, 1e-3f);

    // A fresh log, so the two mid band edits above do not count. The three points are the low dot,
    // the high dot and a spot away from all dots.
    GestureLog log (processor);
    graph.mouseWheelMove (mouseEvent (graph, graph.dotAt (0), {}), wheel);
    graph.mouseWheelMove (mouseEvent (graph, graph.dotAt (2), {}), wheel);
    graph.mouseWheelMove (mouseEvent (graph, { 3.0f, 40.0f }, {}), wheel);
    EXPECT_TRUE (log.events.empty());
}

TEST_F (EqGraphTest, AClickBesideTheDotsEditsNothing)
{
    GestureLog log (processor);
    // 23 px below the line of the dots, so the press takes no band, and the drag and release after
    // it have nothing to move.
    down ({ 240.0f, 44.0f });
    drag ({ 260.0f, 30.0f });
    up ({ 260.0f, 30.0f });
    doubleClick ({ 240.0f, 44.0f });
    EXPECT_TRUE (log.events.empty());
}

TEST_F (EqGraphTest, EqOffFadesCurveAndDots)
{
    // Lifts the mid dot and bends the curve, and is the starting value for the drag at the end.
    set ("eq_mid_gain", 10.0f);
    auto image = snapshot (graph);
    const juce::Rectangle<int> plot { 6, 6, 480, 30 };
    EXPECT_GT (countNear (image, plot, col::coral, 1.0f, 8), 20);
    EXPECT_GT (countNear (image, plot, col::teal, 1.0f, 8), 20);
    saveShot (snapshot (graph, 2.0f), "eq-graph-200");

    set ("eq_on", 0.0f);
    image = snapshot (graph);
    // Faded colours fall outside the tolerance of 8 that found more than 20 pixels before, so the
    // count drops to zero.
    EXPECT_EQ (countNear (image, plot, col::coral, 1.0f, 8), 0);
    EXPECT_EQ (countNear (image, plot, col::teal, 1.0f, 8), 0);

    // Editing still works.
    const auto dot = graph.dotAt (1);
    down (dot);
    // 4 px down at 0.75 dB per pixel takes 3 dB off the 10 dB set above.
    drag (dot.translated (0.0f, 4.0f));
    up (dot);
    EXPECT_NEAR (value ("eq_mid_gain"), 7.0f, 1e-3f);
}

} // namespace
