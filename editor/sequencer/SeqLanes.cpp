/*
 * Draws the step sequencer's notes and lets the user edit a modulation value for each step.
 * SeqView reads the parameters into a snapshot, flow() works out which steps sound and which run
 * into the next, and paint() draws bars and slides from both. SeqModLane turns mouse positions
 * into parameter writes, each inside a host gesture that stays open until the mouse is released.
 * Both boil what they show down to one number in stateHash(), so a change can be noticed without
 * painting.
 */
#include "SeqLanes.h"

#include "editor/look/Palette.h"
#include "sequencer/Scales.h"

#include <cmath>

// Steps 0 to 4 start at 0, 58, 117, 176 and 234. Painting and hit testing in the mod lane both use
// these positions, so they must agree.
int seqStepLeft (int step)
{
    // lrint rounds ties to even in the default rounding mode.
    return (int) std::lrint (58.5 * step);
}

namespace {

constexpr juce::uint64 kHashStart = 1469598103934665603ull;
constexpr juce::uint64 kHashPrime = 1099511628211ull;

// Each value is folded in before the multiplication, so the order of the calls matters as well as
// the values. The arithmetic is unsigned and may wrap.
void mix (juce::uint64& h, int v)
{
    h = (h ^ (juce::uint64) (juce::int64) (v + 7)) * kHashPrime;
}

// A parameter that doesn't exist reads as 0; a fraction is cut off, not rounded.
int rawInt (juce::AudioProcessorValueTreeState& s, const juce::String& id)
{
    auto* v = s.getRawParameterValue (id);
    return v != nullptr ? (int) v->load() : 0;
}

double rawValue (juce::AudioProcessorValueTreeState& s, const juce::String& id)
{
    auto* v = s.getRawParameterValue (id);
    return v != nullptr ? (double) v->load() : 0.0;
}

// Keeps the length within 1 to 16: 0 gives 1 and 20 gives 16. flow() divides by it and indexes the
// sixteen steps with it, so neither 0 nor 17 may get through.
int lengthOf (int seqLen) { return seqLen < 2 ? 1 : juce::jmin (seqLen, 16); }

} // namespace

// --- SeqView -----------------------------------------------------------------

SeqView::SeqView (juce::AudioProcessorValueTreeState& s, StepSource current, StepSource selected)
    : GraphView (s), currentStep (std::move (current)), selectedStep (std::move (selected))
{
}

// Fills in only the fields this view uses; the rest of Params keeps its defaults. Parameter ids
// count from 1 and the array from 0, so "s1_note" lands in steps[0].
vorn::Params SeqView::pattern() const
{
    vorn::Params p;
    auto& s = *state;
    p.seq_len = rawInt (s, "seq_len");
    for (int n = 1; n <= 16; ++n)
    {
        auto& step = p.steps[n - 1];
        const juce::String prefix = "s" + juce::String (n) + "_";
        step.note = rawInt (s, prefix + "note");
        step.oct = rawInt (s, prefix + "oct");
        step.gate = rawInt (s, prefix + "gate");
        step.acc = rawInt (s, prefix + "acc");
        step.slide = rawInt (s, prefix + "slide");
    }
    p.seq_root = rawInt (s, "seq_root");
    p.seq_scale = rawInt (s, "seq_scale");
    return p;
}

double SeqView::stateHash()
{
    const auto p = pattern();
    juce::uint64 h = kHashStart;
    mix (h, p.seq_len);
    // A missing source counts as -1, the same value paint() uses for it, and no column matches
    // that.
    mix (h, currentStep ? currentStep() : -1);
    mix (h, selectedStep ? selectedStep() : -1);
    mix (h, p.seq_root);
    mix (h, p.seq_scale);
    for (const auto& step : p.steps)
    {
        mix (h, step.note);
        mix (h, step.oct);
        mix (h, step.gate);
        mix (h, step.acc);
        mix (h, step.slide);
    }
    // Dropping 11 of the 64 bits leaves 53, which a double holds exactly, so two different results
    // can't round to the same number.
    return (double) (h >> 11);
}

// Whether a tie sounds depends on the step before it, and step 0 follows the last step. The first
// pass finds out what the last step carries over, and the second overwrites the results with that
// known. With four steps, a tie on step 0 and a note on step 3, step 0 is silent in pass one and
// sounds in pass two. A pattern of ties alone stays silent.
SeqView::Flow SeqView::flow (const vorn::Params& p)
{
    Flow f;
    const int n = lengthOf (p.seq_len);
    f.length = n;
    bool c = false;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < n; ++i)
        {
            const int next = (i + 1) % n;
            const int gate = p.steps[i].gate, nextGate = p.steps[next].gate;
            const bool sounding = gate == vorn::kGateNote || (gate == vorn::kGateTie && c);
            // A sounding step runs on into a tie, or into a new note if its slide is set. Any
            // other gate on the next step ends it.
            c = sounding && (nextGate == vorn::kGateTie || (p.steps[i].slide != 0 && nextGate == vorn::kGateNote));
            f.sounding[i] = sounding;
            f.connected[i] = c;
        }
    return f;
}

// Maps pitch 24 to the bottom and 60 to the top, with margins of 10 pixels. At a height of 120,
// pitch 24 gives 110, 42 gives 60 and 60 gives 10. Pitches outside that range aren't clamped.
float SeqView::pitchY (float p, float h)
{
    const float u = juce::jmax (h - 20.0f, 0.0f);
    return (p - 24.0f) * u / -36.0f + u + 10.0f;
}

void SeqView::paint (juce::Graphics& g)
{
    const float w = (float) juce::jmax (getWidth(), 0), h = (float) getHeight();
    const float u = juce::jmax (h - 20.0f, 0.0f), base = u + 10.0f;

    g.setColour (col::body);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);

    g.setColour (col::grid);
    if (u > 0.0f)
        for (int k = 1; k <= 3; ++k)
            g.fillRect ((float) (int) (w * 0.25f * (float) k), 10.0f, 1.0f, u);
    if (w > 0.0f)
    {
        g.fillRect (0.0f, (float) (int) (u / 3.0f + 10.0f), w, 1.0f);
        g.fillRect (0.0f, (float) (int) (2.0f * u / 3.0f + 10.0f), w, 1.0f);
    }

    const auto P = pattern();
    const auto f = flow (P);
    const int n = f.length;
    // The width is split into sixteen columns whatever the length; those past the end are darkened
    // last.
    const float s = w / 16.0f;
    const int cur = currentStep ? currentStep() : -1;
    const int sel = selectedStep ? selectedStep() : -1;

    for (int k = 0; k < 16; ++k)
    {
        const float x = (float) k * s;
        if (k == cur)
        {
            g.setColour (col::coral.withAlpha ((juce::uint8) 0x33));
            g.fillRect (x + 1.0f, 2.0f, juce::jmax (s - 2.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f));
            g.setColour (col::coral);
            g.fillRoundedRectangle (x + 4.0f, h - 5.0f, s - 8.0f, 3.0f, 1.5f);
        }
        if (k == sel)
        {
            g.setColour (col::coral.withAlpha ((juce::uint8) 0x80));
            g.drawRect (juce::Rectangle<float> (x + 1.0f, 2.0f, juce::jmax (s - 2.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f)), 1.0f);
        }
        // Only a step that starts a note gets the triangle; a tie shows a held accent through its
        // bar's colour.
        if (k < n && P.steps[k].acc != 0 && P.steps[k].gate == vorn::kGateNote)
        {
            juce::Path tri;
            tri.addTriangle (x + s / 2.0f - 4.0f, 2.0f, x + s / 2.0f + 4.0f, 2.0f, x + s / 2.0f, 7.5f);
            g.setColour (col::gold);
            g.fillPath (tri);
        }
    }

    auto snapped = [&] (const vorn::SeqStep& st) {
        return vorn::snapToScale (st.note + 12 * st.oct + 24, P.seq_root, P.seq_scale);
    };

    struct Slide
    {
        juce::Point<float> from, to;
    };
    // Collected here and drawn after the loop, otherwise the next step's bar would cover the end
    // of the slide.
    std::vector<Slide> slides;
    // The first pass draws nothing. It only finds the pitch and accent held at the end of the
    // pattern, so that a tie on step 0 is drawn at the pitch carried round from the last note.
    int held = 36;
    bool heldAccent = false;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < n; ++i)
        {
            const auto& st = P.steps[i];
            if (st.gate == vorn::kGateNote)
            {
                held = snapped (st);
                heldAccent = st.acc != 0;
            }
            if (pass == 0)
                continue;

            const float x = (float) i * s;
            if (! f.sounding[i])
            {
                g.setColour (col::caption);
                g.fillEllipse (x + s / 2.0f - 2.0f, base - 2.0f, 4.0f, 4.0f);
                continue;
            }

            auto colour = heldAccent ? col::gold : col::lavender;
            if (i == cur)
                colour = colour.brighter (0.35f);
            // Joined bars overlap the column edge by a pixel on either side and look like one; a
            // free end stops 5 pixels short. In a column 60 wide, a lone note runs from 5 to 55.
            const float left = x + (st.gate == vorn::kGateTie ? -1.0f : 5.0f);
            const float right = f.connected[i] ? x + s + 1.0f : x + s - 5.0f;
            const float y = pitchY ((float) held, h);
            g.setColour (colour);
            g.fillRoundedRectangle (left, y - 3.5f, right - left, 7.0f, 3.0f);
            if (i == cur)
            {
                g.setColour (col::text);
                g.drawRoundedRectangle (left, y - 4.5f, right - left, 9.0f, 3.5f, 1.0f);
            }
            // The last step may slide into the first, but no line is drawn for it, as it would
            // have to run back across the whole view.
            if (st.slide != 0 && f.connected[i] && i + 1 < n && P.steps[i + 1].gate == vorn::kGateNote)
                slides.push_back ({ { x + 0.55f * s, y }, { x + s + 7.0f, pitchY ((float) snapped (P.steps[i + 1]), h) } });
        }

    g.setColour (col::gold);
    for (const auto& sl : slides)
    {
        g.drawLine ({ sl.from, sl.to }, 2.5f);
        g.fillEllipse (sl.to.x - 3.0f, sl.to.y - 3.0f, 6.0f, 6.0f);
    }

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    g.fillRect ((float) n * s, 0.0f, w - (float) n * s, h);
}

// --- SeqModLane --------------------------------------------------------------

SeqModLane::SeqModLane (juce::AudioProcessorValueTreeState& s) : GraphView (s)
{
    setTooltip ("Mod lane: drag up or down to set each step's value (-100 to +100). Route it with Seq Mod on the Matrix page");
}

SeqModLane::~SeqModLane()
{
    // A lane destroyed mid-drag must not leave the host waiting for gesture ends.
    endGestures();
}

juce::String SeqModLane::id (int step)
{
    return "s" + juce::String (step + 1) + "_mod";
}

// Columns are 58.5 wide from a rounded left edge, so neighbours can overlap slightly and the lower
// step wins: 58.2 belongs to step 0 although step 1 starts at 58. Returns -1 outside the columns,
// which callers must check for.
int SeqModLane::stepAt (float x)
{
    for (int i = 0; i < 16; ++i)
    {
        const float r = (float) seqStepLeft (i);
        if (r <= x && x < r + 58.5f)
            return i;
    }
    return -1;
}

// Uses the same reach as paint(), so the bar ends at the pointer. At a height of 44 the reach is
// 20: y = 12 gives 50, y = 2 gives 100, and y = 0 would give 110 but is clamped. Values from -3 to
// 3 snap to 0, which makes the centre easy to hit.
int SeqModLane::valueAt (float y, float h)
{
    const float half = h / 2.0f;
    const int v = juce::jlimit (-100, 100, juce::roundToInt ((half - y) / (half - 2.0f) * 100.0f));
    return std::abs (v) <= 3 ? 0 : v;
}

// One drag can cross several steps, each with its own parameter. A gesture is opened at the first
// write to a parameter and remembered, so it isn't begun again on later moves.
void SeqModLane::write (int step, int value)
{
    auto* p = state->getParameter (id (step));
    if (p == nullptr)
        return;
    if (std::find (gestures.begin(), gestures.end(), p) == gestures.end())
    {
        p->beginChangeGesture();
        gestures.push_back (p);
    }
    // The host works with values from 0 to 1, so the step value is converted first.
    p->setValueNotifyingHost (p->convertTo0to1 ((float) value));
}

void SeqModLane::touch (const juce::MouseEvent& e)
{
    const int i = stepAt (e.position.x);
    if (i < 0)
        return;
    write (i, valueAt (e.position.y, (float) getHeight()));
    // Reports a step when the pointer enters it, not on every move within it. mouseDown resets
    // lastStep to -1, so a new press reports even the same step again.
    if (i != lastStep && onStep)
        onStep (i);
    lastStep = i;
}

void SeqModLane::mouseDown (const juce::MouseEvent& e)
{
    lastStep = -1;
    touch (e);
}

void SeqModLane::mouseDrag (const juce::MouseEvent& e) { touch (e); }

// Clearing the list makes a second call harmless, such as the destructor's after a normal release.
void SeqModLane::endGestures()
{
    for (auto* p : gestures)
        p->endChangeGesture();
    gestures.clear();
}

void SeqModLane::mouseUp (const juce::MouseEvent&) { endGestures(); }

// JUCE calls this after the second click's mouseUp, when the gestures are already closed. The
// write opens a new one, so mouseUp is called again to end it.
void SeqModLane::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int i = stepAt (e.position.x);
    if (i >= 0)
        write (i, 0);
    mouseUp (e);
}

double SeqModLane::stateHash()
{
    double h = rawValue (*state, "seq_len");
    // Scaling the sum before each addition makes the position count: the same value moved to
    // another step gives a different result.
    for (int n = 1; n <= 16; ++n)
        h = 1.37 * h + rawValue (*state, "s" + juce::String (n) + "_mod") + 101.0;
    return h;
}

void SeqModLane::paint (juce::Graphics& g)
{
    const float h = (float) getHeight(), half = h / 2.0f, reach = half - 2.0f;
    // The centre line sits on a whole pixel to stay sharp, while the bars are measured from the
    // exact middle.
    const float mid = (float) juce::roundToInt (half);
    const int len = lengthOf (rawInt (*state, "seq_len"));

    for (int i = 0; i < 16; ++i)
    {
        const float x = (float) seqStepLeft (i) + 4.0f;
        // Steps past the length are only dimmed; they can still be edited.
        const float f = i < len ? 1.0f : 0.35f;

        g.setColour (col::body.withMultipliedAlpha (f));
        g.fillRoundedRectangle (x, 0.0f, 50.0f, h, 4.0f);
        g.setColour (col::grid.withMultipliedAlpha (f));
        g.fillRect (x + 3.0f, mid, 44.0f, 1.0f);

        const float v = (float) rawValue (*state, id (i)) / 100.0f;
        if (v != 0.0f)
        {
            const float b = std::abs (v) * reach;
            g.setColour (col::coral.withMultipliedAlpha (f));
            // Positive values grow up from the middle and negative ones down. With a reach of 20,
            // a value of 1 would be 0.2 pixels high, so the minimum of 1.5 keeps it visible.
            g.fillRoundedRectangle (x + 6.0f, v > 0.0f ? half - b : half, 38.0f, juce::jmax (b, 1.5f), 1.5f);
        }
    }
}
