/*
 * Draws one multi-stage envelope and turns mouse drags into parameter writes. Painting and hit
 * testing both take their geometry from plotArea, startNode, nodes and diamond, so a handle is
 * grabbed where it is drawn. A mouse-down picks dragMode and dragIndex and opens gestures for the
 * parameters the drag may change; mouseDrag writes them, through dragStage when a stage node
 * moves; the mouse-up closes them. gestureParams holds the open gestures between those calls. A
 * drag does not repaint by itself: the timer shows its result, while a node menu choice repaints
 * at once.
 */
#include "MsegGraph.h"

#include "editor/look/Fonts.h"
#include "editor/look/Mouse.h"
#include "editor/look/Palette.h"
#include "engine/dsp/DspCommon.h"

#include <algorithm>
#include <cmath>

namespace {

// Pixels. plotArea, dragStage and paint also hold sizes that depend on these (40, 54 and 20), so
// they must change together.
constexpr float kLeft = 20.0f, kTop = 22.0f;
// Radii in pixels, larger than the drawn shapes (a node disc has radius 6.5, a diamond reaches 5)
// to make them easier to grab.
constexpr float kHitNode = 12.0f, kHitDiamond = 11.0f;
constexpr float kMinGap = 0.02f; // of the width, between a dragged node and its neighbours
constexpr float kMinTime = 0.02f, kMaxTime = 1.0f;
constexpr int kCurveSegments = 28;

// The floor keeps the sum of times above zero, since nodes and dragStage divide by it. Both must
// use it, or a drag would work from other positions than the drawn ones.
float laidOutTime (float rawTime) { return std::max (0.001f, rawTime); }

} // namespace

MsegGraph::MsegGraph (juce::AudioProcessorValueTreeState& s, int n) : state (s), mseg (n)
{
    const auto prefix = "m" + juce::String (n) + "_";
    // An unknown id gives a null pointer, which load() later reads as 0.
    auto value = [&] (const juce::String& name) { return state.getRawParameterValue (prefix + name); };
    values.stages = value ("stages");
    values.start = value ("start");
    values.sus = value ("sus");
    values.loop = value ("loop");
    values.sync = value ("sync");
    values.grid = value ("grid");
    values.free = value ("free");
    for (int i = 1; i <= 16; ++i)
    {
        values.level[(size_t) i - 1] = value ("l" + juce::String (i));
        values.time[(size_t) i - 1] = value ("t" + juce::String (i));
        values.curve[(size_t) i - 1] = value ("c" + juce::String (i));
    }
    startTimer (kTimerMs);
}

MsegGraph::~MsegGraph()
{
    // A graph closed in the middle of a drag leaves no gesture open in the host.
    endGestures();
}

float MsegGraph::raw (const juce::String& name) const
{
    // For envelope 2, "t3" becomes "m2_t3", while "m1_t3" is used as it stands. A short name that
    // starts with "m" and holds an underscore would be mistaken for a whole id.
    const auto id = name.startsWith ("m") && name.contains ("_") ? name : "m" + juce::String (mseg) + "_" + name;
    if (auto* v = state.getRawParameterValue (id))
        return v->load();
    return 0.0f;
}

juce::String MsegGraph::pid (const juce::String& kind, int i) const
{
    return "m" + juce::String (mseg) + "_" + kind + juce::String (i);
}

juce::RangedAudioParameter* MsegGraph::param (const juce::String& id) const
{
    // Takes short names such as "free" as well as the whole ids made by pid, by the same test as
    // raw. The result is null for an unknown id, so callers check it.
    return state.getParameter (id.startsWith ("m") && id.contains ("_") ? id : "m" + juce::String (mseg) + "_" + id);
}

int MsegGraph::stageCount() const
{
    // The clamp keeps stage loops inside the 16-entry arrays and guarantees at least one stage, so
    // nodes never returns an empty list and paint may call points.back().
    return juce::jlimit (1, 16, (int) load (values.stages));
}

int MsegGraph::freeMask() const
{
    // Bits 0 to 15 are the stage nodes and bit 16 the start node. Seventeen bits fit exactly in a
    // float, so the mask survives being stored as one.
    return (int) load (values.free);
}

juce::Rectangle<float> MsegGraph::plotArea() const
{
    // Leaves 20 pixels at each side, 22 above and 32 below for the stage numbers and the caption.
    // A 936 x 268 graph gives an 896 x 214 plot; a very small one gives zero, not a negative size.
    return { kLeft, kTop, (float) std::max (getWidth() - 40, 0), (float) std::max (getHeight() - 54, 0) };
}

juce::Point<float> MsegGraph::startNode (juce::Rectangle<float> area) const
{
    return { area.getX(), area.getBottom() - load (values.start) * area.getHeight() };
}

std::vector<juce::Point<float>> MsegGraph::nodes (juce::Rectangle<float> area) const
{
    const int n = stageCount();
    // Times are shown relative to their sum, so the envelope fills the width and its last node
    // sits at the right edge. Times 0.1 and 0.3 put the nodes at 25% and 100%.
    float total = 0.0f;
    for (int i = 1; i <= n; ++i)
        total += laidOutTime (time (i));

    std::vector<juce::Point<float>> points;
    points.reserve ((size_t) n);
    float sum = 0.0f;
    for (int i = 1; i <= n; ++i)
    {
        sum += laidOutTime (time (i));
        points.push_back ({ area.getX() + area.getWidth() * sum / total,
                            area.getBottom() - level (i) * area.getHeight() });
    }
    return points;
}

float MsegGraph::curveAt (float p, float cv)
{
    if (std::abs (cv) < 0.001f)
        return p;
    // The exponent runs from 1/8 at cv = -1 to 8 at cv = 1, so halfway through a stage the shape
    // is at about 0.92 or 0.004. The ends 0 and 1 stay put for any cv, which keeps neighbouring
    // stages joined.
    return std::pow (p, std::exp2 (3.0f * cv));
}

juce::Point<float> MsegGraph::diamond (int k, const std::vector<juce::Point<float>>& points,
                                       juce::Point<float> start) const
{
    // Stage k runs from the previous node to its own; stage 1 has no previous node in the list and
    // begins at the start node.
    const auto p = k == 1 ? start : points[(size_t) k - 2];
    const auto q = points[(size_t) k - 1];
    return { (p.x + q.x) * 0.5f, p.y + (q.y - p.y) * curveAt (0.5f, curve (k)) };
}

std::vector<MsegGraph::GridLine> MsegGraph::gridLines() const
{
    std::vector<GridLine> lines;
    const int g = std::min ((int) load (values.grid), vorn::kNumGridChoices - 1);
    // Choice 0 has a step of zero, which would keep the loop below from ever reaching its end.
    if (g < 1)
        return lines;

    const int s = (int) load (values.sync);
    // Without tempo sync the grid divides the envelope as if it were 4 beats long.
    const double length = s < 1 ? 4.0 : (double) vorn::kSyncBeats[std::min (s, vorn::kNumSyncChoices - 1)];
    const double step = (double) vorn::kGridBeats[g];
    for (int k = 1;; ++k)
    {
        // Multiplying from k avoids the rounding error that repeated adding would build up. The
        // margin below drops a line on the right edge: 4 beats in steps of 1 give lines at 0.25,
        // 0.5 and 0.75, and k = 4 stops.
        const double b = k * step;
        if (b >= length - 0.0001)
            break;
        // The tolerance lets thirds count as whole beats: three steps of 1/3 come out only very
        // close to 1.
        lines.push_back ({ (float) (b / length), std::abs (b - std::round (b)) <= 0.0001 });
    }
    return lines;
}

// --- Parameter writes --------------------------------------------------------

void MsegGraph::write (const juce::String& id, float value)
{
    if (auto* p = param (id))
    {
        const auto& range = p->getNormalisableRange();
        // Takes a plain value, while the host expects 0 to 1. Snapping comes first because it also
        // brings the value into range, which the curve drag relies on.
        p->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
    }
}

void MsegGraph::beginGesture (const juce::String& id)
{
    if (auto* p = param (id))
    {
        p->beginChangeGesture();
        // Remembered so that endGestures closes exactly the gestures that were opened.
        gestureParams.push_back (p);
    }
}

void MsegGraph::endGestures()
{
    // With nothing open this does nothing, so the destructor, a mouse-down and a mouse-up can each
    // call it without checking.
    for (auto* p : gestureParams)
        p->endChangeGesture();
    gestureParams.clear();
}

// --- Node menu ---------------------------------------------------------------

void MsegGraph::showNodeMenu (int index)
{
    // The index doubles as the bit number: 0-based for stage nodes, kStartNode for the start node.
    const bool isFree = ((freeMask() >> index) & 1) != 0;
    juce::PopupMenu menu;
    menu.addSectionHeader (index == kStartNode ? juce::String ("Start node") : "Node " + juce::String (index + 1));
    menu.addItem (1, "Free (ignore grid)", true, isFree);
    menu.addItem (2, "Snap to grid", true, ! isFree);

    // The menu answers later, when the graph may already be deleted; the weak reference is then
    // null and the answer is dropped.
    juce::WeakReference<MsegGraph> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                        [self, index] (int result) {
                            if (auto* graph = self.get())
                                graph->applyNodeMenuResult (index, result);
                        });
}

void MsegGraph::applyNodeMenuResult (int index, int result)
{
    if (result != 1 && result != 2)
        return;
    // For node 3 (index 2) the bit is 4: freeing it turns mask 1 into 5, and snapping it again
    // gives 1.
    const int bit = 1 << juce::jlimit (0, kStartNode, index);
    const int mask = freeMask();
    const int updated = result == 1 ? (mask | bit) : (mask & ~bit);

    // The mask's own gesture goes on the list, so it is ended with the rest.
    beginGesture ("free");
    write ("free", (float) updated);
    endGestures();
    repaint();
}

// --- Mouse -------------------------------------------------------------------

void MsegGraph::mouseDown (const juce::MouseEvent& e)
{
    const auto area = plotArea();
    const auto points = nodes (area);
    const auto start = startNode (area);
    const auto pos = e.position;
    const int n = (int) points.size();

    // A mouse-down without its mouse-up (a menu that took the mouse, a lost
    // grab) must not leave the host with gestures that never end.
    endGestures();
    dragMode = 0;

    if (isPopupClick (e.mods))
    {
        if (pos.getDistanceFrom (start) < kHitNode)
        {
            showNodeMenu (kStartNode);
            return;
        }
        for (int k = 1; k <= n; ++k)
            if (pos.getDistanceFrom (points[(size_t) k - 1]) < kHitNode)
            {
                showNodeMenu (k - 1);
                return;
            }
        // A popup click never starts a drag, even when it misses the nodes.
        return;
    }

    // Nodes are tested before diamonds, so on a short stage where they overlap the node wins.
    // Among overlapping stage nodes the lowest number wins.
    if (pos.getDistanceFrom (start) < kHitNode)
    {
        dragMode = 1;
        beginGesture ("start");
        return;
    }
    for (int k = 1; k <= n; ++k)
        if (pos.getDistanceFrom (points[(size_t) k - 1]) < kHitNode)
        {
            dragMode = 2;
            dragIndex = k - 1;
            beginGesture (pid ("l", k));
            // Moving one node may rescale the whole envelope in dragStage, so each active stage's
            // time needs an open gesture, not just the two beside the node.
            for (int i = 1; i <= n; ++i)
                beginGesture (pid ("t", i));
            return;
        }
    for (int k = 1; k <= n; ++k)
    {
        if (pos.getDistanceFrom (diamond (k, points, start)) < kHitDiamond)
        {
            const auto p = k == 1 ? start : points[(size_t) k - 2];
            const auto q = points[(size_t) k - 1];
            dragMode = 3;
            dragIndex = k - 1;
            // The position and curve at the press are kept, so the bend follows the whole distance
            // dragged and rounding in the parameter does not add up from event to event.
            downY = pos.y;
            curveAtDown = curve (k);
            curveSign = q.y >= p.y ? 1.0f : -1.0f;
            beginGesture (pid ("c", k));
            return;
        }
    }
}

bool MsegGraph::snapping (int bit, const juce::ModifierKeys& mods) const
{
    // Ctrl held during a drag moves freely (at the mouse-down it opens the node menu instead).
    if (mods.isCommandDown() || mods.isCtrlDown())
        return false;
    // Snapping needs a grid and a cleared free bit. The result covers levels too, so with Grid off
    // they move smoothly.
    return ! gridLines().empty() && ((freeMask() >> bit) & 1) == 0;
}

void MsegGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMode == 0)
        return;

    const auto area = plotArea();
    const int k = dragIndex + 1;

    if (dragMode == 3)
    {
        write (pid ("c", k), curveAtDown + curveSign * (e.position.y - downY) / 80.0f);
        return;
    }

    const bool snap = snapping (dragMode == 1 ? kStartNode : k - 1, e.mods);
    float v = area.getHeight() > 0.0f ? (area.getBottom() - e.position.y) / area.getHeight() : 0.0f;
    v = juce::jlimit (0.0f, 1.0f, v);
    if (snap)
        v = std::floor (v * 4.0f + 0.5f) / 4.0f;

    if (dragMode == 1)
    {
        write ("start", v);
        return;
    }

    write (pid ("l", k), v);
    dragStage (k, e.position, snap);
}

void MsegGraph::dragStage (int k, juce::Point<float> pointer, bool snap)
{
    const int n = stageCount();
    if (k >= n)
        return; // the last node stays at the right edge

    std::vector<float> t ((size_t) n + 1, 0.0f); // 1-based
    float total = 0.0f;
    for (int i = 1; i <= n; ++i)
        total += (t[(size_t) i] = laidOutTime (time (i)));
    // s[i] is the end of stage i as a fraction of the width, with s[0] = 0 as the left edge, so
    // stage 1 needs no special case.
    std::vector<float> s ((size_t) n + 1, 0.0f);
    for (int i = 1; i <= n; ++i)
        s[(size_t) i] = s[(size_t) i - 1] + t[(size_t) i] / total;

    const float width = (float) std::max (getWidth() - 40, 0);
    const float f = width > 0.0f ? (pointer.x - kLeft) / width : 0.0f;
    const float lo = s[(size_t) k - 1] + kMinGap;
    const float hi = s[(size_t) k + 1] - kMinGap;
    // The two stages together are too narrow to keep both gaps, so the times stay as they are.
    if (lo > hi)
        return;

    float pos = f < lo ? lo : std::min (hi, f);
    if (snap)
    {
        // Finds the grid line nearest the pointer among those between the neighbours. If none lies
        // there, best stays negative and the node keeps its unsnapped position.
        float best = -1.0f, bestDistance = 0.0f;
        for (const auto& line : gridLines())
        {
            if (line.pos < lo || line.pos > hi)
                continue;
            const float d = std::abs (line.pos - f);
            if (best < 0.0f || d < bestDistance)
            {
                best = line.pos;
                bestDistance = d;
            }
        }
        if (best >= 0.0f)
            pos = best;
    }

    // The pair shares its old combined time, so the other nodes do not move. With a total of 1 and
    // neighbours at 0.2 and 0.6, a node at 0.3 gets a = 0.1 and b = 0.3.
    const float a = (pos - s[(size_t) k - 1]) * total;
    const float b = (s[(size_t) k + 1] - pos) * total;
    if (a >= kMinTime && a <= kMaxTime && b >= kMinTime && b <= kMaxTime)
    {
        write (pid ("t", k), a);
        write (pid ("t", k + 1), b);
        return;
    }

    // The pair leaves the time range: scale the whole envelope so its longest
    // stage is 1 and every proportion stays.
    t[(size_t) k] = a;
    t[(size_t) k + 1] = b;
    const float largest = *std::max_element (t.begin() + 1, t.end());
    for (int i = 1; i <= n; ++i)
        write (pid ("t", i), std::max (kMinTime, t[(size_t) i] / largest));
}

void MsegGraph::mouseUp (const juce::MouseEvent&)
{
    endGestures();
    dragMode = 0;
}

void MsegGraph::timerCallback()
{
    // Edits made elsewhere (knobs, card paste, presets, automation) show within a tick.
    if (isShowing())
        repaint();
}

// --- Painting ----------------------------------------------------------------

void MsegGraph::drawNode (juce::Graphics& g, juce::Point<float> centre, bool free) const
{
    const auto disc = juce::Rectangle<float> (13.0f, 13.0f).withCentre (centre);
    if (free)
    {
        g.setColour (col::body);
        g.fillEllipse (disc);
        g.setColour (col::lavender);
        g.drawEllipse (disc, 2.0f);
        g.fillEllipse (juce::Rectangle<float> (3.0f, 3.0f).withCentre (centre));
        return;
    }
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe4e6e9), disc.getTopLeft(),
                                             juce::Colour (0xff8e9399), disc.getBottomRight(), false));
    g.fillEllipse (disc);
    g.setColour (col::coral);
    g.drawEllipse (disc, 2.0f);
}

void MsegGraph::paint (juce::Graphics& g)
{
    const auto area = plotArea();
    const float aw = area.getWidth(), ah = area.getHeight();
    const float bottom = area.getBottom();

    g.setColour (col::body);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);

    g.setColour (col::grid);
    // Five lines at 0, 25, 50, 75 and 100%, the levels a snapping node takes.
    if (aw > 0.0f)
        for (int k = 0; k <= 4; ++k)
            g.fillRect (juce::Rectangle<int> (20, (int) (kTop + k * ah / 4.0f), (int) aw, 1));

    if (ah > 0.0f)
    {
        const auto lines = gridLines();
        if (lines.empty())
        {
            for (int k = 1; k <= 7; ++k)
                g.fillRect (juce::Rectangle<int> ((int) (kLeft + k * aw / 8.0f), (int) kTop, 1, (int) ah));
        }
        else if (lines.front().pos * aw >= 3.0f)
        {
            for (const auto& line : lines)
            {
                g.setColour (line.major ? col::track : col::grid);
                g.fillRect (juce::Rectangle<int> ((int) (kLeft + line.pos * aw), (int) kTop, 1, (int) ah));
            }
        }
    }

    const auto points = nodes (area);
    const auto start = startNode (area);
    const int n = (int) points.size();
    const int mask = freeMask();

    juce::Path outline, fill;
    outline.startNewSubPath (start);
    // The fill follows the outline but starts and ends on the bottom edge, so it closes under the
    // curve.
    fill.startNewSubPath (kLeft, bottom);
    fill.lineTo (start);
    for (int k = 1; k <= n; ++k)
    {
        const auto p = k == 1 ? start : points[(size_t) k - 2];
        const auto q = points[(size_t) k - 1];
        const float cv = curve (k);
        for (int j = 1; j <= kCurveSegments; ++j)
        {
            // The last step has t = 1 and lands on the node, so the next stage starts without a
            // break.
            const float t = (float) j / (float) kCurveSegments;
            const juce::Point<float> pt { p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * curveAt (t, cv) };
            outline.lineTo (pt);
            fill.lineTo (pt);
        }
    }
    fill.lineTo (points.back().x, bottom);
    fill.closeSubPath();
    g.setColour (col::lavender.withAlpha ((juce::uint8) 0x1f));
    g.fillPath (fill);
    g.setColour (col::lavender);
    g.strokePath (outline, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    const auto labelFont = sans (10.0f, true);
    g.setFont (labelFont);
    g.setColour (col::coral);
    const bool loop = load (values.loop) > 0.5f;
    const int sus = (int) load (values.sus);
    if (loop)
    {
        g.drawText ("LOOP", juce::Rectangle<int> ((int) (kLeft + aw) - 60, (int) kTop, 58, 12),
                    juce::Justification::centredRight, false);
    }
    else if (sus >= 1 && sus <= n)
    {
        const float x = points[(size_t) sus - 1].x;
        const float dashes[] = { 4.0f, 4.0f };
        g.drawDashedLine ({ x, kTop, x, bottom }, dashes, 2, 1.0f);
        // Right of the line, or left of it where the plot ends first (a
        // sustain on the last stages), so the word is never cut.
        const bool right = x + 5.0f + textWidth (labelFont, "SUSTAIN") <= kLeft + aw;
        g.drawText ("SUSTAIN",
                    right ? juce::Rectangle<int> ((int) x + 5, (int) kTop, 70, 12)
                          : juce::Rectangle<int> ((int) x - 75, (int) kTop, 70, 12),
                    right ? juce::Justification::centredLeft : juce::Justification::centredRight, false);
    }

    drawNode (g, start, ((mask >> kStartNode) & 1) != 0);

    for (int k = 1; k <= n; ++k)
    {
        const auto p = k == 1 ? start : points[(size_t) k - 2];
        const auto q = points[(size_t) k - 1];
        const auto d = diamond (k, points, start);
        juce::Path shape;
        shape.startNewSubPath (d.x, d.y - 5.0f);
        shape.lineTo (d.x + 5.0f, d.y);
        shape.lineTo (d.x, d.y + 5.0f);
        shape.lineTo (d.x - 5.0f, d.y);
        shape.closeSubPath();
        g.setColour (col::coral);
        g.fillPath (shape);

        drawNode (g, q, ((mask >> (k - 1)) & 1) != 0);

        const int mx = (int) (p.x + q.x) / 2;
        g.setColour (col::caption);
        g.setFont (sans (10.0f));
        g.drawText (juce::String (k), juce::Rectangle<int> (mx - 8, (int) (kTop + ah) + 4, 16, 12),
                    juce::Justification::centred, false);
    }

    g.setColour (col::caption);
    g.setFont (sans (10.0f, true));
    g.drawText ("MSEG " + juce::String (mseg) + " RESPONSE", juce::Rectangle<int> (18, getHeight() - 18, 200, 12),
                juce::Justification::centredLeft, false);
}
