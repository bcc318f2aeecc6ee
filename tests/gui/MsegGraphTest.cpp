// The multi-stage envelope editor: its layout from the parameters, the grid,
// and every mouse edit checked for the parameters it writes, the values (from
// the layout formulas) and the host gestures around them.
//
// The graph is 440 x 254, so its plot is 400 x 200 at (20, 22): level v sits
// at y = 222 - 200 v and a fraction f of the length at x = 20 + 400 f.

#include "GuiHarness.h"

#include "editor/look/Palette.h"
#include "editor/pages/MsegGraph.h"

#include <cmath>

using namespace vorngui;

namespace {

constexpr float kLeft = 20.0f, kBottom = 222.0f, kWidth = 400.0f, kHeight = 200.0f;

float xAt (float fraction) { return kLeft + kWidth * fraction; }
float yAt (float level) { return kBottom - kHeight * level; }

class MsegGraphTest : public GuiTest
{
protected:
    MsegGraph graph { processor.parameterState(), 1 };

    MsegGraphTest()
    {
        graph.stopTimer();
        graph.setSize (440, 254);
        // Four equal stages from 0 up to 1, then down: nodes at x 120, 220, 320, 420.
        set ("m1_stages", 4);
        set ("m1_start", 0.0f);
        const float levels[] = { 1.0f, 0.5f, 0.5f, 0.0f };
        for (int i = 1; i <= 16; ++i)
        {
            set (id ("l", i), i <= 4 ? levels[i - 1] : 0.0f);
            set (id ("t", i), 0.5f);
            set (id ("c", i), 0.0f);
        }
        set ("m1_grid", 0);
        set ("m1_sync", 0);
        set ("m1_free", 0);
        set ("m1_loop", 0);
        set ("m1_sus", 0);
    }

    static juce::String id (const char* kind, int i) { return "m1_" + juce::String (kind) + juce::String (i); }
    void set (const juce::String& pid, float plain) { GuiTest::set (pid.toRawUTF8(), plain); }
    float value (const juce::String& pid) { return GuiTest::value (pid.toRawUTF8()); }

    // A whole drag: down at `from`, one move to `to` (ctrl held during the
    // move when asked), up.
    void drag (juce::Point<float> from, juce::Point<float> to, bool ctrlDuringDrag = false)
    {
        graph.mouseDown (mouseEvent (graph, from, leftButton));
        graph.mouseDrag (mouseEvent (graph, to, ctrlDuringDrag ? ctrlLeft : leftButton));
        graph.mouseUp (mouseEvent (graph, to, {}));
    }

    // The ids that changed, each checked to lie inside one begun and ended gesture.
    juce::StringArray changedInsideGestures (const GestureLog& log)
    {
        juce::StringArray changed, open;
        for (const auto& e : log.events)
        {
            if (e.kind == GestureLog::begin)
                open.add (e.id);
            else if (e.kind == GestureLog::end)
            {
                EXPECT_TRUE (open.contains (e.id)) << "ended without a begin: " << e.id;
                open.removeString (e.id);
            }
            else
            {
                EXPECT_TRUE (open.contains (e.id)) << "changed outside a gesture: " << e.id;
                changed.addIfNotAlreadyThere (e.id);
            }
        }
        EXPECT_TRUE (open.isEmpty()) << "left open: " << open.joinIntoString (", ");
        for (const auto& e : log.events)
            if (e.kind == GestureLog::begin)
                EXPECT_EQ (log.count (GestureLog::begin, e.id), 1) << "more than one gesture on " << e.id;
        changed.sort (false);
        return changed;
    }
};

} // namespace

TEST_F (MsegGraphTest, NodesSitAtTheSummedTimesAndLevels)
{
    const float times[] = { 1.0f, 0.5f, 0.25f, 0.25f };
    for (int i = 1; i <= 4; ++i)
        set (id ("t", i), times[i - 1]);
    set ("m1_start", 0.25f);

    const auto area = graph.plotArea();
    EXPECT_EQ (area, juce::Rectangle<float> (20.0f, 22.0f, 400.0f, 200.0f));
    const auto nodes = graph.nodes (area);
    ASSERT_EQ (nodes.size(), 4u);
    const float fractions[] = { 0.5f, 0.75f, 0.875f, 1.0f };
    const float levels[] = { 1.0f, 0.5f, 0.5f, 0.0f };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR (nodes[i].x, xAt (fractions[i]), 1e-3f) << "node " << i + 1;
        EXPECT_NEAR (nodes[i].y, yAt (levels[i]), 1e-3f) << "node " << i + 1;
    }
    EXPECT_EQ (graph.startNode (area), juce::Point<float> (20.0f, yAt (0.25f)));

    set ("m1_stages", 1);
    const auto one = graph.nodes (area);
    ASSERT_EQ (one.size(), 1u) << "one stage: the only node is at the right edge";
    EXPECT_FLOAT_EQ (one[0].x, xAt (1.0f));

    graph.setSize (30, 40);
    EXPECT_EQ (graph.plotArea(), juce::Rectangle<float> (20.0f, 22.0f, 0.0f, 0.0f)) << "a tiny graph has an empty plot";
}

namespace {

struct GridCase
{
    const char* name;
    int grid, sync;
    size_t lines, majors;
    float first;
};

class MsegGrid : public MsegGraphTest,
                 public ::testing::WithParamInterface<GridCase>
{};

} // namespace

TEST_P (MsegGrid, LinesFollowTheDivisionAndTheSyncedLength)
{
    const auto& c = GetParam();
    set ("m1_grid", (float) c.grid);
    set ("m1_sync", (float) c.sync);
    const auto lines = graph.gridLines();
    ASSERT_EQ (lines.size(), c.lines);
    size_t majors = 0;
    for (const auto& l : lines)
    {
        majors += l.major;
        EXPECT_GT (l.pos, 0.0f);
        EXPECT_LT (l.pos, 1.0f);
    }
    EXPECT_EQ (majors, c.majors);
    if (! lines.empty())
        EXPECT_NEAR (lines.front().pos, c.first, 1e-6f);
}

// Grid index: 0 Off, 2 "1/4", 3 "1/8", 4 "1/16", 5 "1/4T", 8 "1/4 dotted", 10 "1/16 dotted".
// Sync index: 0 Off (one bar of 4 beats), 1 "16 bars", 5 "1 bar", 7 "1/4", 15 "1/4.".
INSTANTIATE_TEST_SUITE_P (Cases, MsegGrid, ::testing::Values (GridCase { "OffDrawsNoGrid", 0, 5, 0, 0, 0.0f }, GridCase { "QuartersOfAnUnsyncedBar", 2, 0, 3, 3, 0.25f }, GridCase { "SixteenthsOfABar", 4, 5, 15, 3, 1.0f / 16.0f }, GridCase { "QuarterTripletsMeetABeatOnce", 5, 0, 5, 1, 1.0f / 6.0f }, GridCase { "DottedQuartersOfABar", 8, 5, 2, 1, 0.375f }, GridCase { "EighthsOfAQuarter", 3, 7, 1, 0, 0.5f }, GridCase { "DottedSixteenthsOfADottedQuarter", 10, 15, 3, 0, 0.25f }, GridCase { "SixteenthsOfSixteenBars", 4, 1, 255, 63, 1.0f / 256.0f }),
                          [] (const auto& c) { return std::string (c.param.name); });

TEST_F (MsegGraphTest, DraggingTheStartNodeWritesOnlyTheStartLevel)
{
    GestureLog log (processor);
    drag ({ 20.0f, yAt (0.0f) }, { 200.0f, yAt (0.6f) });
    EXPECT_EQ (changedInsideGestures (log), juce::StringArray ({ "m1_start" }));
    EXPECT_NEAR (value ("m1_start"), 0.6f, 1e-4f);

    // Off the top: clamped to full level.
    drag ({ 20.0f, yAt (0.6f) }, { 20.0f, -50.0f });
    EXPECT_FLOAT_EQ (value ("m1_start"), 1.0f);
}

TEST_F (MsegGraphTest, DraggingANodeMovesItsLevelAndItsTimeBetweenItsNeighbours)
{
    GestureLog log (processor);
    // Node 2 (x 220, level 0.5) to fraction 0.575 and level 0.6: between
    // neighbours at 0.25 and 0.75 of a total time of 2.
    drag ({ 220.0f, yAt (0.5f) }, { xAt (0.575f), yAt (0.6f) });

    EXPECT_EQ (changedInsideGestures (log), juce::StringArray ({ "m1_l2", "m1_t2", "m1_t3" }));
    EXPECT_NEAR (value ("m1_l2"), 0.6f, 1e-4f);
    EXPECT_NEAR (value ("m1_t2"), (0.575f - 0.25f) * 2.0f, 1e-4f);
    EXPECT_NEAR (value ("m1_t3"), (0.75f - 0.575f) * 2.0f, 1e-4f);
    EXPECT_FLOAT_EQ (value ("m1_t1") + value ("m1_t4"), 1.0f) << "the other stages keep their times";
    EXPECT_EQ (graph.openGestures(), 0);
    EXPECT_EQ (graph.getDragMode(), 0);
}

TEST_F (MsegGraphTest, ANodeStopsTwoPercentFromItsNeighbours)
{
    drag ({ 220.0f, yAt (0.5f) }, { 0.0f, yAt (0.5f) });
    EXPECT_NEAR (value ("m1_t2"), 0.02f * 2.0f, 1e-4f) << "2 % of the width after node 1";
    EXPECT_NEAR (value ("m1_t3"), 1.0f - 0.04f, 1e-4f);
}

TEST_F (MsegGraphTest, TheLastNodeOnlyChangesLevel)
{
    GestureLog log (processor);
    drag ({ 420.0f, yAt (0.0f) }, { 250.0f, yAt (0.8f) });
    EXPECT_EQ (changedInsideGestures (log), juce::StringArray ({ "m1_l4" }));
    EXPECT_NEAR (value ("m1_l4"), 0.8f, 1e-4f);

    set ("m1_stages", 1);
    GestureLog single (processor);
    drag ({ 420.0f, yAt (1.0f) }, { 100.0f, yAt (0.3f) });
    EXPECT_EQ (changedInsideGestures (single), juce::StringArray ({ "m1_l1" }));
}

TEST_F (MsegGraphTest, NeighboursTooCloseKeepTheTimes)
{
    // Node 1 between the start and node 2 with under 4 % of the width between them.
    set ("m1_stages", 3);
    set ("m1_t1", 0.02f);
    set ("m1_t2", 0.02f);
    set ("m1_t3", 1.0f);
    GestureLog log (processor);
    drag ({ xAt (0.02f / 1.04f), yAt (1.0f) }, { 300.0f, yAt (0.25f) });
    EXPECT_EQ (changedInsideGestures (log), juce::StringArray ({ "m1_l1" }));
    EXPECT_NEAR (value ("m1_t1"), 0.02f, 1e-6f);
}

TEST_F (MsegGraphTest, APairOutOfRangeRescalesEveryStage)
{
    set ("m1_stages", 3);
    for (int i = 1; i <= 3; ++i)
        set (id ("t", i), 1.0f);
    // Node 1 from a third to 0.6 of the length: stage 1 would need 1.8.
    GestureLog log (processor);
    drag ({ xAt (1.0f / 3.0f), yAt (1.0f) }, { xAt (0.6f), yAt (1.0f) });

    const float a = 0.6f * 3.0f, b = (2.0f / 3.0f - 0.6f) * 3.0f;
    EXPECT_NEAR (value ("m1_t1"), 1.0f, 1e-4f) << "the longest stage becomes 1";
    EXPECT_NEAR (value ("m1_t2"), b / a, 1e-4f);
    EXPECT_NEAR (value ("m1_t3"), 1.0f / a, 1e-4f);
    EXPECT_TRUE (changedInsideGestures (log).contains ("m1_t3"));
}

namespace {

struct SnapCase
{
    const char* name;
    int grid; // 0 Off, 2 "1/4"
    int freeMask;
    bool ctrl; // pressed after the drag began
    float level, fraction;
};

class MsegSnap : public MsegGraphTest,
                 public ::testing::WithParamInterface<SnapCase>
{};

} // namespace

TEST_P (MsegSnap, GridSnapsUnlessOffFreeOrCtrl)
{
    const auto& c = GetParam();
    set ("m1_grid", (float) c.grid);
    set ("m1_free", (float) c.freeMask);
    drag ({ 220.0f, yAt (0.5f) }, { xAt (0.575f), yAt (0.6f) }, c.ctrl);
    EXPECT_NEAR (value ("m1_l2"), c.level, 1e-4f);
    // Node 2 now sits at t1 + t2 over the unchanged total of 2.
    EXPECT_NEAR ((value ("m1_t1") + value ("m1_t2")) / 2.0f, c.fraction, 1e-4f);
}

// Bit 1 is node 2's; bit 0 (node 1) and bit 16 (start node) leave node 2 snapping.
INSTANTIATE_TEST_SUITE_P (Cases, MsegSnap, ::testing::Values (SnapCase { "GridSnapsToQuarterLevelAndNearestLine", 2, 0, false, 0.5f, 0.5f }, SnapCase { "OtherNodesFreeStillSnaps", 2, 1 | (1 << 16), false, 0.5f, 0.5f }, SnapCase { "FreeNodeMovesFreely", 2, 2, false, 0.6f, 0.575f }, SnapCase { "CtrlDuringTheDragMovesFreely", 2, 0, true, 0.6f, 0.575f }, SnapCase { "GridOffNeverSnaps", 0, 0, false, 0.6f, 0.575f }),
                          [] (const auto& c) { return std::string (c.param.name); });

TEST_F (MsegGraphTest, SnappedLevelsRoundHalvesUp)
{
    set ("m1_grid", 2);
    // 0.625 is half-way between 50 % and 75 %.
    drag ({ 20.0f, yAt (0.0f) }, { 20.0f, yAt (0.625f) });
    EXPECT_FLOAT_EQ (value ("m1_start"), 0.75f);
    drag ({ 20.0f, yAt (0.75f) }, { 20.0f, yAt (0.1f) });
    EXPECT_FLOAT_EQ (value ("m1_start"), 0.0f);
}

TEST_F (MsegGraphTest, DraggingADiamondDownRaisesTheStageMiddle)
{
    // Stage 1 rises (0 -> 1), stage 4 falls (0.5 -> 0): down 40 px bends both by
    // half a unit, each so that its middle moves up on screen.
    const struct
    {
        int stage;
        float expected;
    } cases[] = { { 1, -0.5f }, { 4, 0.5f } };
    for (const auto& c : cases)
    {
        const auto area = graph.plotArea();
        const auto before = graph.diamond (c.stage, graph.nodes (area), graph.startNode (area));
        EXPECT_NEAR (before.y, c.stage == 1 ? yAt (0.5f) : yAt (0.25f), 1e-3f) << "a straight stage's middle";

        GestureLog log (processor);
        drag (before, before.translated (0.0f, 40.0f));
        EXPECT_EQ (changedInsideGestures (log), juce::StringArray ({ id ("c", c.stage) }));
        EXPECT_NEAR (value (id ("c", c.stage)), c.expected, 1e-4f);

        const auto after = graph.diamond (c.stage, graph.nodes (area), graph.startNode (area));
        EXPECT_LT (after.y, before.y - 10.0f) << "stage " << c.stage;
        // The drawn curve at its middle: p^(2^(3 cv)) of the way from start to end.
        const float p0 = c.stage == 1 ? 0.0f : 0.5f, p1 = c.stage == 1 ? 1.0f : 0.0f;
        EXPECT_NEAR (after.y, yAt (p0 + (p1 - p0) * std::pow (0.5f, std::exp2 (3.0f * c.expected))), 1e-3f);
    }

    // 80 px of travel is a whole unit; the parameter clamps at its limit.
    const auto area = graph.plotArea();
    const auto first = graph.diamond (1, graph.nodes (area), graph.startNode (area));
    drag (first, first.translated (0.0f, 400.0f));
    EXPECT_FLOAT_EQ (value ("m1_c1"), -1.0f);
}

TEST_F (MsegGraphTest, PopupClicksNeverStartADrag)
{
    set ("m1_grid", 2);
    // Away from every node, with the right button and with Ctrl; on a node the
    // menu opens, which needs a display (see the Desktop tests).
    for (auto mods : { rightButton, ctrlLeft })
    {
        GestureLog log (processor);
        graph.mouseDown (mouseEvent (graph, { 300.0f, 30.0f }, mods));
        graph.mouseDrag (mouseEvent (graph, { 310.0f, 60.0f }, mods));
        graph.mouseUp (mouseEvent (graph, { 310.0f, 60.0f }, {}));
        EXPECT_TRUE (log.events.empty());
        EXPECT_EQ (graph.getDragMode(), 0);
    }
}

TEST_F (MsegGraphTest, NodeMenuResultSetsTheFreeBitInOneGesture)
{
    const struct
    {
        const char* name;
        int index, result, maskBefore, maskAfter;
    } cases[] = {
        { "free node 2", 1, 1, 0, 2 },
        { "free the start node", MsegGraph::kStartNode, 1, 2, 2 | (1 << 16) },
        { "snap node 2 again", 1, 2, 2 | (1 << 16), 1 << 16 },
        { "dismissed", 3, 0, 1 << 16, 1 << 16 },
    };
    for (const auto& c : cases)
    {
        set ("m1_free", (float) c.maskBefore);
        GestureLog log (processor);
        graph.applyNodeMenuResult (c.index, c.result);
        EXPECT_EQ ((int) value ("m1_free"), c.maskAfter) << c.name;
        if (c.result == 0)
        {
            EXPECT_TRUE (log.events.empty()) << c.name;
            continue;
        }
        EXPECT_EQ (changedInsideGestures (log), juce::StringArray ({ "m1_free" })) << c.name;
        EXPECT_EQ (log.count (GestureLog::end, "m1_free"), 1) << c.name << ": the mask's gesture is ended";
        EXPECT_EQ (graph.openGestures(), 0);
    }
}

TEST_F (MsegGraphTest, AMouseDownEndsGesturesLeftOpen)
{
    GestureLog log (processor);
    // Node 2 grabbed; its mouse-up never comes (a menu took the mouse).
    graph.mouseDown (mouseEvent (graph, { 220.0f, yAt (0.5f) }, leftButton));
    EXPECT_EQ (graph.openGestures(), 5) << "level 2 and times 1 to 4";
    graph.mouseDown (mouseEvent (graph, { 20.0f, yAt (0.0f) }, leftButton));
    EXPECT_EQ (graph.openGestures(), 1);
    for (const char* pid : { "m1_l2", "m1_t1", "m1_t2", "m1_t3", "m1_t4" })
        EXPECT_EQ (log.count (GestureLog::end, pid), 1) << pid;
    EXPECT_EQ (log.count (GestureLog::end, "m1_start"), 0);
    graph.mouseUp (mouseEvent (graph, { 20.0f, yAt (0.0f) }, {}));
    EXPECT_EQ (log.count (GestureLog::end, "m1_start"), 1);
}

TEST_F (MsegGraphTest, ClosingMidDragEndsItsGestures)
{
    GestureLog log (processor);
    {
        MsegGraph other (processor.parameterState(), 2);
        other.setSize (440, 254);
        other.mouseDown (mouseEvent (other, { 20.0f, kBottom - 200.0f * value ("m2_start") }, leftButton));
        EXPECT_EQ (other.openGestures(), 1);
    }
    EXPECT_EQ (log.count (GestureLog::begin, "m2_start"), 1);
    EXPECT_EQ (log.count (GestureLog::end, "m2_start"), 1);
}

namespace {

// Pixels with coral's warm cast: the thin dashed line is antialiased into the
// body colour, so it is told by its hue rather than matched exactly.
int reddish (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            n += c.getRed() > 60 && c.getRed() > c.getGreen() + 20 && c.getRed() > c.getBlue() + 20;
        }
    return n;
}

} // namespace

TEST_F (MsegGraphTest, SustainMarkerOrLoopLabel)
{
    // Coral in a thin column at node 2 (x 220), above its node and the
    // diamonds, where only the sustain line can put it; coral in the LOOP
    // label's corner.
    const juce::Rectangle<int> column (219, 40, 3, 60), loopLabel (360, 22, 58, 12);
    const struct
    {
        const char* name;
        int sus, loop;
        bool line, label;
    } cases[] = {
        { "sustain at stage 2", 2, 0, true, false },
        { "no sustain", 0, 0, false, false },
        { "sustain past the stage count", 5, 0, false, false },
        { "loop replaces the sustain", 2, 1, false, true },
    };
    for (const auto& c : cases)
    {
        set ("m1_sus", (float) c.sus);
        set ("m1_loop", (float) c.loop);
        const auto image = snapshot (graph);
        EXPECT_EQ (reddish (image, column) > 10, c.line) << c.name;
        EXPECT_EQ (reddish (image, loopLabel) > 10, c.label) << c.name;
    }
}

// The word beside the sustain line: right of it, or left of it when the plot
// ends too soon on the right (sustain on the last stage), whole either way.
TEST_F (MsegGraphTest, SustainWordIsWholeAlsoOnTheLastStage)
{
    set ("m1_sus", 2.0f); // the line at x 220
    const int besideStage2 = reddish (snapshot (graph), { 225, 22, 70, 12 });
    EXPECT_GT (besideStage2, 40) << "SUSTAIN right of the line";

    set ("m1_sus", 4.0f); // the line at the plot's right edge, x 420
    const auto image = snapshot (graph);
    EXPECT_NEAR (reddish (image, { 345, 22, 70, 12 }), besideStage2, besideStage2 / 10) << "the whole word, left of the line";
    EXPECT_EQ (reddish (image, { 422, 22, 18, 12 }), 0) << "nothing runs off past the line";
}

TEST_F (MsegGraphTest, FreeAndSnappingNodesAreDrawnApart)
{
    // Node 4 sits at (420, 222): a free node has a body-coloured ring inside
    // its lavender ring, a snapping one a light metal face.
    set ("m1_free", 8);
    auto image = snapshot (graph);
    EXPECT_TRUE (near (pixelAt (image, 416.5f, 222.5f), col::body, 40)) << "free: hollow";
    set ("m1_free", 0);
    image = snapshot (graph);
    EXPECT_GT (pixelAt (image, 416.5f, 220.5f).getBrightness(), 0.6f) << "snapping: metal face";
}

// --- On a display: the node menu and the repaint timer -------------------------

namespace {

class DesktopMsegGraph : public MsegGraphTest
{
protected:
    void SetUp() override { VORN_NEEDS_DISPLAY(); }
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pump (50);
    }
};

// Counts the graph's repaint requests.
struct RepaintCounter : juce::CachedComponentImage
{
    int requests = 0;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++requests;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++requests;
        return true;
    }
    void releaseResources() override {}
};

} // namespace

TEST_F (DesktopMsegGraph, RightClickOnANodeOpensItsMenu)
{
    OnDesktop shown (graph);
    set ("m1_free", 2);
    graph.mouseDown (mouseEvent (graph, { 220.0f, yAt (0.5f) }, rightButton));
    ASSERT_TRUE (pumpUntil ([] { return shownMenuItems().size() > 0; }));
    const auto items = shownMenuItems();
    EXPECT_TRUE (items.contains ("Free (ignore grid)")) << items.joinIntoString ("|").toStdString();
    EXPECT_TRUE (items.contains ("Snap to grid"));
    EXPECT_EQ (graph.getDragMode(), 0);
}

TEST_F (DesktopMsegGraph, RightClickAwayFromNodesOpensNothing)
{
    OnDesktop shown (graph);
    graph.mouseDown (mouseEvent (graph, { 300.0f, 30.0f }, rightButton));
    pump (100);
    EXPECT_TRUE (shownMenuItems().isEmpty());
}

TEST_F (DesktopMsegGraph, TimerRepaintsOnlyWhileShowing)
{
    auto* counter = new RepaintCounter();
    graph.setCachedComponentImage (counter);
    graph.setVisible (true); // visible, but on no desktop
    const int idle = counter->requests;
    graph.timerCallback();
    EXPECT_EQ (counter->requests, idle) << "not showing: no repaint";

    OnDesktop shown (graph);
    const int before = counter->requests;
    graph.timerCallback();
    EXPECT_GT (counter->requests, before) << "showing: every tick repaints";
    graph.setCachedComponentImage (nullptr);
}
