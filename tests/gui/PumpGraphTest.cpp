// The Duck & Pump graph: its beat curve against the pump stage's own output,
// the side-chain curve, the two-second history and the status line, all from
// published values the test sets as the audio thread would.

#include "GuiHarness.h"
#include "PageControls.h"

#include "editor/look/NoteLabel.h"
#include "editor/look/Palette.h"
#include "editor/pages/PumpGraph.h"
#include "engine/effects/Pump.h"
#include "support/CaseName.h"
#include "support/ProcessorInternals.h"

#include <cmath>
#include <vector>

using namespace vorngui;

namespace {

TEST (NoteLabel, NamesNotesWithMiddleCAsC3)
{
    const std::pair<int, const char*> cases[] = { { 0, "C-2" }, { 12, "C-1" }, { 59, "B2" }, { 60, "C3" }, { 61, "C#3" }, { 127, "G8" }, { -1, "B-3" }, { -12, "C-3" } };
    for (const auto& [note, name] : cases)
        EXPECT_EQ (noteLabel (note), name) << note;
}

class PumpGraphTest : public GuiTest
{
protected:
    vorn::PublishedValues& published = vorntest::internals (processor).published();
    PumpGraph graph { processor };

    PumpGraphTest()
    {
        graph.stopTimer(); // ticked by hand
        graph.setBounds (0, 0, 276, 138);
        graph.setLookAndFeel (&look);
    }
    ~PumpGraphTest() override { graph.setLookAndFeel (nullptr); }

    // The gain a curve point stands for, read back off the dB scale.
    float gainAt (juce::Point<float> p) const
    {
        const auto geo = graph.geometry();
        return std::pow (10.0f, (-30.0f + (geo.bottom - p.y) / geo.height * 30.0f) / 20.0f);
    }
};

TEST_F (PumpGraphTest, GeometryOfTheSharedGainScale)
{
    const auto geo = graph.geometry();
    EXPECT_FLOAT_EQ (geo.height, 108.0f);
    EXPECT_FLOAT_EQ (geo.bottom, 130.0f);
    EXPECT_FLOAT_EQ (geo.square, 108.0f);
    EXPECT_FLOAT_EQ (geo.rightX, 120.0f);
    EXPECT_FLOAT_EQ (geo.rightWidth, 150.0f);
    EXPECT_FLOAT_EQ (geo.gainYOf (1.0f), 22.0f);  // no ducking: the top edge
    EXPECT_FLOAT_EQ (geo.gainYOf (0.0f), 130.0f); // a full duck: the bottom edge
    EXPECT_FLOAT_EQ (geo.gainY (-15.0f), 76.0f);
    EXPECT_FLOAT_EQ (geo.gainY (-60.0f), 130.0f);

    graph.setSize (8, 20); // too small for a plot: nothing negative
    const auto tiny = graph.geometry();
    EXPECT_EQ (tiny.height, 0.0f);
    EXPECT_EQ (tiny.square, 0.0f);
    EXPECT_GE (tiny.rightWidth, 0.0f);
}

TEST_F (PumpGraphTest, BeatCurveIsWhatThePumpStageDoesOverOneCycle)
{
    struct Case
    {
        float release, curve;
    };
    for (const Case c : { Case { 0.5f, 0.0f }, Case { 0.7f, 0.6f }, Case { 0.3f, -0.8f }, Case { 1.0f, 1.0f } })
    {
        set ("pump_on", 1.0f);
        set ("pump_src", 0.0f);
        set ("pump_rate", 0.0f); // one beat a cycle
        set ("pump_depth", 0.8f);
        set ("pump_release", c.release);
        set ("pump_curve", c.curve);

        // The stage itself, two cycles at 120 BPM; the second is measured.
        vorn::Params params;
        params.pump_on = 1;
        params.pump_src = 0;
        params.pump_rate = 0;
        params.pump_depth = 0.8f;
        params.pump_release = c.release;
        params.pump_curve = c.curve;
        params.pump_attack = 0.001f;
        params.pump_bass = 0;
        constexpr float rate = 48000.0f;
        constexpr int cycle = 24000;
        std::vector<float> left (2 * cycle, 1.0f), right (2 * cycle, 1.0f), gain (2 * cycle);
        vorn::Pump pump;
        pump.reset();
        pump.apply (left.data(), right.data(), 2 * cycle, 0.0, 1.0 / cycle, params, rate, nullptr, 0, gain.data(),
                    nullptr, 0);

        const auto points = graph.curvePoints();
        ASSERT_EQ ((int) points.size(), PumpGraph::kCurvePoints);
        // From the second point on, against the stage 1 ms later: its
        // smoothing (a 1 ms attack) trails a moving target by that much.
        constexpr int lag = 48;
        for (int i = 1; i < PumpGraph::kCurvePoints; ++i)
        {
            const float stage = gain[(size_t) std::min (2 * cycle - 1, cycle + i * (cycle - 1) / 64 + lag)];
            EXPECT_NEAR (gainAt (points[(size_t) i]), stage, 0.01f)
                << "release " << c.release << " curve " << c.curve << " point " << i;
            EXPECT_NEAR (points[(size_t) i].x, 6.0f + 108.0f * (float) i / 64.0f, 1e-4f);
        }
        EXPECT_NEAR (gainAt (points[0]), 0.2f, 1e-4f); // the cycle starts fully ducked
    }
}

TEST_F (PumpGraphTest, ShortReleaseRecoversWithinTheFirstTwentiethOfTheCycle)
{
    set ("pump_on", 1.0f);
    set ("pump_src", 1.0f);
    set ("pump_depth", 1.0f);
    set ("pump_release", 0.05f);
    const auto points = graph.curvePoints();
    EXPECT_FLOAT_EQ (points[0].y, 130.0f);     // gain 0: the bottom edge
    for (size_t i = 4; i < points.size(); ++i) // t >= 1/16
        EXPECT_FLOAT_EQ (points[i].y, 22.0f) << i;
}

TEST_F (PumpGraphTest, SidechainCurveDucksFullyTwelveDecibelsAboveTheThreshold)
{
    set ("pump_on", 1.0f);
    set ("pump_src", 2.0f);
    set ("pump_depth", 0.6f);
    set ("pump_thresh", -30.0f);
    set ("pump_curve", 0.0f);
    auto points = graph.curvePoints();
    // Level -60 + 60 i / 64 dB across the square.
    EXPECT_NEAR (gainAt (points[0]), 1.0f, 1e-4f);
    EXPECT_NEAR (gainAt (points[32]), 1.0f, 1e-4f);                       // -30 dB: at the threshold
    EXPECT_NEAR (gainAt (points[40]), 1.0f - 0.6f * 7.5f / 12.0f, 1e-4f); // linear in between
    EXPECT_NEAR (gainAt (points[48]), 0.4f, 1e-4f);                       // 15 dB over: by Amount
    EXPECT_NEAR (gainAt (points[64]), 0.4f, 1e-4f);
    EXPECT_NEAR (points[32].x, 6.0f + 54.0f, 1e-4f);

    // A positive curve ducks harder early, a negative one later; both reach
    // the full duck at the same level.
    set ("pump_curve", 0.5f);
    const float early = gainAt (graph.curvePoints()[40]);
    set ("pump_curve", -0.5f);
    const float late = gainAt (graph.curvePoints()[40]);
    EXPECT_LT (early, gainAt (points[40]));
    EXPECT_GT (late, gainAt (points[40]));
    EXPECT_NEAR (gainAt (graph.curvePoints()[48]), 0.4f, 1e-4f);

    // Silence never ducks, whatever the threshold.
    EXPECT_EQ (PumpGraph::sidechainShape (-130.0f, -60.0f, 0.0f), 0.0f);
}

TEST_F (PumpGraphTest, TheKickDotFollowsTheHeldSideChainLevel)
{
    set ("pump_on", 1.0f);
    set ("pump_src", 2.0f);
    set ("pump_depth", 1.0f);
    set ("pump_thresh", -24.0f);

    published.duckMeters[1].raise (0.5f); // about -6 dB: 18 dB over
    graph.tickAt (1000);
    EXPECT_FLOAT_EQ (graph.heldSideLevel(), 0.5f);
    auto dot = graph.dotPoint();
    EXPECT_NEAR (dot.x, 6.0f + (20.0f * std::log10 (0.5f) + 60.0f) / 60.0f * 108.0f, 1e-3f);
    EXPECT_FLOAT_EQ (dot.y, 130.0f); // a full duck

    // The held level falls by a fifth a tick, then snaps to 0.
    graph.tickAt (1033);
    EXPECT_FLOAT_EQ (graph.heldSideLevel(), 0.4f);
    for (int i = 0; i < 60; ++i)
        graph.tickAt (1066 + 33 * (juce::uint32) i);
    EXPECT_EQ (graph.heldSideLevel(), 0.0f);
    dot = graph.dotPoint();
    EXPECT_FLOAT_EQ (dot.x, 6.0f);  // below -60 dB: the left edge
    EXPECT_FLOAT_EQ (dot.y, 22.0f); // no duck
}

TEST_F (PumpGraphTest, HistoryIsCopiedOnlyWhenNewColumnsArriveOldestFirst)
{
    EXPECT_FLOAT_EQ (graph.scopeGainAt (0), 1.0f); // before any column: no ducking shown
    graph.tickAt (500);
    EXPECT_FALSE (graph.tickAt (533)); // nothing moved

    auto& scope = published.pumpScope;
    scope.pushColumn (0.5f, 0.2f);
    scope.pushColumn (0.25f, 0.9f);
    scope.pushColumn (1.0f, 0.0f);
    EXPECT_TRUE (graph.tickAt (566));
    EXPECT_EQ (graph.copiedIndex(), 3);
    // Slot (index + i) % 256 runs oldest to newest: the three are the newest.
    const int idx = graph.copiedIndex();
    EXPECT_FLOAT_EQ (graph.scopeGainAt ((idx + 253) % 256), 0.5f);
    EXPECT_FLOAT_EQ (graph.scopeGainAt ((idx + 254) % 256), 0.25f);
    EXPECT_FLOAT_EQ (graph.scopeGainAt ((idx + 255) % 256), 1.0f);
    EXPECT_FLOAT_EQ (graph.scopeSideAt ((idx + 254) % 256), 0.9f);
    EXPECT_FALSE (graph.tickAt (599));

    // Around the ring's end.
    for (int i = 0; i < 256; ++i)
        scope.pushColumn (0.1f, 0.0f);
    scope.pushColumn (0.75f, 0.5f);
    EXPECT_TRUE (graph.tickAt (632));
    EXPECT_EQ (graph.copiedIndex(), 4);
    EXPECT_FLOAT_EQ (graph.scopeGainAt ((graph.copiedIndex() + 255) % 256), 0.75f);

    // A pump setting moving is a change too.
    EXPECT_FALSE (graph.tickAt (665));
    set ("pump_depth", 0.3f);
    EXPECT_TRUE (graph.tickAt (698));
}

struct StatusCase
{
    const char* name;
    float on, source;
    bool sidechain;
    float hit;          // side-chain peak at the first tick
    float level;        // follower level at the first tick
    juce::uint32 later; // ms from the first tick to the status
    const char* text;
    juce::Colour colour;
};

class PumpStatus : public PumpGraphTest,
                   public ::testing::WithParamInterface<StatusCase>
{};

TEST_P (PumpStatus, SaysWhatTheStageIsDoing)
{
    const auto& c = GetParam();
    set ("pump_on", c.on);
    set ("pump_src", c.source);
    set ("pump_thresh", -20.0f); // 0.1 linear
    published.sidechainActive.store (c.sidechain);
    published.duckMeters[0].raise (c.hit);
    published.duckMeters[1].raise (c.level);
    const juce::uint32 start = 100000;
    graph.tickAt (start);
    const auto status = graph.statusAt (start + c.later);
    EXPECT_EQ (status.text, c.text);
    EXPECT_EQ (status.colour, c.colour);
}

const StatusCase statusCases[] = {
    { "off", 0, 1, true, 0.5f, 0.5f, 0, "OFF", col::caption },
    { "internal", 1, 0, false, 0, 0, 0, "DUCKING ON THE BEAT", col::caption },
    { "kick hit without side chain", 1, 1, false, 0.5f, 0.5f, 0, "NO SIDE CHAIN HERE", col::coral },
    { "kick hit with a kick", 1, 1, true, 0.5f, 0.0f, 0, "DUCKING ON YOUR KICK", col::green },
    { "kick hit ignores the threshold", 1, 1, true, 0.5f, 0.01f, 2000, "DUCKING ON YOUR KICK", col::green },
    { "kick hit 2.5 s after the last kick", 1, 1, true, 0.5f, 0.5f, 2500, "ROUTE YOUR KICK TO THE SIDE CHAIN",
      col::coral },
    { "a peak too small to be a kick", 1, 1, true, 0.002f, 0.5f, 0, "ROUTE YOUR KICK TO THE SIDE CHAIN", col::coral },
    { "sidechain over the threshold", 1, 2, true, 0.5f, 0.5f, 0, "DUCKING ON YOUR KICK", col::green },
    { "sidechain under the threshold", 1, 2, true, 0.5f, 0.05f, 0, "KICK UNDER THRESHOLD", col::coral },
};

INSTANTIATE_TEST_SUITE_P (Cases, PumpStatus, ::testing::ValuesIn (statusCases),
                          [] (const auto& i) { return vorntest::caseName (i.param.name); });

TEST_F (PumpGraphTest, OffFadesTheCurveAndDropsTheDot)
{
    set ("pump_src", 1.0f);
    set ("pump_depth", 0.9f);
    const juce::Rectangle<int> left { 6, 22, 108, 108 };

    set ("pump_on", 1.0f);
    auto image = snapshot (graph);
    EXPECT_GT (countNear (image, left, col::teal, 1.0f, 8), 20); // the dot and the curve at full strength
    saveShot (image, "pump-kick-hit");

    set ("pump_on", 0.0f);
    image = snapshot (graph);
    EXPECT_EQ (countNear (image, left, col::teal, 1.0f, 8), 0);
}

TEST_F (PumpGraphTest, SnapshotOfADuckingKick)
{
    set ("pump_on", 1.0f);
    set ("pump_src", 2.0f);
    set ("pump_depth", 0.8f);
    set ("pump_thresh", -30.0f);
    set ("pump_curve", 0.3f);
    published.sidechainActive.store (true);
    // Two seconds of kicks on the beat at 120 BPM: a kick every 64 columns.
    // (255 columns: a whole turn of the ring would leave its index where it was.)
    for (int i = 0; i < 255; ++i)
    {
        const int sinceKick = i % 64;
        const float peak = sinceKick < 12 ? 0.9f * std::exp (-0.25f * (float) sinceKick) : 0.0f;
        const float gain = sinceKick < 2 ? 0.2f : 1.0f - 0.8f * std::exp (-0.12f * (float) (sinceKick - 2));
        published.pumpScope.pushColumn (gain, peak);
    }
    published.duckMeters[0].raise (0.9f);
    published.duckMeters[1].raise (0.3f);
    graph.tickAt (juce::Time::getMillisecondCounter());
    const auto image = snapshot (graph);
    // Shaded kicks in the right panel.
    EXPECT_GT (countNear (image, { 120, 22, 150, 108 }, over (col::body, col::teal, 0x38 / 255.0f), 1.0f, 6), 50);
    saveShot (image, "pump-sidechain");
    saveShot (snapshot (graph, 2.0f), "pump-sidechain-200");
}

} // namespace
