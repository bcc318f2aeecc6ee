/*
 * Shows a kick pitch and a sub pitch as notes, with the distance between them in cents and a
 * verdict in the middle. The timer calls takeReadings(), which stores both pitches and asks for a
 * repaint when one has changed. paint() passes the stored pair to the static helpers, which hold
 * no state; compare() is the single source of the verdict, so the number, the words and the
 * colours agree.
 */
#include "TuningReadout.h"

#include "PumpGraph.h"
#include "editor/look/Fonts.h"
#include "editor/look/NoteLabel.h"
#include "editor/look/Palette.h"
#include "processor/EditorLink.h"

#include <cmath>

namespace {

// Half to even, as the readout rounds everywhere (the default rounding mode).
int roundEven (double v)
{
    return (int) std::nearbyint (v);
}

// The minus sign comes from the number itself, so only a plus is added. Zero reads "0 c" in the
// middle and "+0 c" in the cells, which pass plusForZero.
juce::String signedCents (int cents, bool plusForZero)
{
    return (cents > 0 || (plusForZero && cents == 0) ? "+" : "") + juce::String (cents) + " c";
}

} // namespace

TuningReadout::TuningReadout (EditorLink& p) : processor (&p)
{
    setTooltip ("Kick and sub tuning\nThe pitch your kick settles on, measured from the side chain, and the sub's. "
                "Green: within 30 cents, octaves apart count as in tune. Coral: not. Each holds its last reading.");
    timerCallback();
    startTimer (100);
}

TuningReadout::~TuningReadout() = default;

bool TuningReadout::takeReadings()
{
    const auto& published = processor->published();
    const float kick = published.kickPitch();
    // A negative displayNote() means there is no note to read, so the last sub pitch is kept.
    const float sub = published.displayNote() >= 0 ? published.displayPitchHz() : lastSub;
    // A NaN on either side compares unequal, so it counts as a change.
    const bool changed = ! (kick == lastKick) || ! (std::abs (sub - lastSub) <= kSubDriftHz);
    lastKick = kick;
    lastSub = sub;
    return changed;
}

void TuningReadout::timerCallback()
{
    if (takeReadings() && isShowing())
        repaint();
}

TuningReadout::Verdict TuningReadout::compare (float kickHz, float subHz)
{
    Verdict v;
    // Zero and NaN both fail these tests, so log2 gets positive pitches only.
    v.valid = kickHz > 0.0f && subHz > 0.0f;
    if (! v.valid)
        return v;
    // The sub is measured against the kick, so a positive result means the sub is sharp. A kick of
    // 50 Hz and a sub of 51 Hz give about 34.3 cents, out of tune; 55 and 110 Hz give 1200, which
    // folds to 0.
    const double d = foldCents (1200.0 * std::log2 ((double) subHz / (double) kickHz));
    v.cents = (float) d;
    // Judged before rounding: 30.4 cents is shown as "+30 c" but is already out of tune.
    v.inTune = std::abs (d) <= kInTuneCents;
    v.rounded = roundEven (d);
    return v;
}

double TuningReadout::foldCents (double cents)
{
    // The remainder keeps the sign of the cents.
    double d = std::fmod (cents, 1200.0);
    // Here d lies between -1200 and 1200, so one octave step is enough. 1900 leaves 700 and
    // becomes -500, and -700 becomes 500. Exactly 600 becomes -600 while -600 stays, which gives
    // each distance one form.
    if (d >= 600.0)
        d -= 1200.0;
    if (d < -600.0)
        d += 1200.0;
    return d;
}

juce::String TuningReadout::middleText (float kickHz, float subHz)
{
    const auto v = compare (kickHz, subHz);
    return v.valid ? signedCents (v.rounded, false) : juce::String ("--");
}

juce::String TuningReadout::statusText (float kickHz, float subHz)
{
    const auto v = compare (kickHz, subHz);
    if (v.valid)
        return v.inTune ? "IN TUNE" : "OUT OF TUNE";
    // A missing kick is reported first, even when the sub is missing too.
    return kickHz > 0.0f ? "PLAY A NOTE" : "NO KICK YET";
}

juce::String TuningReadout::cellNote (float hz)
{
    if (! (hz > 0.0f))
        return "--";
    const double m = 12.0 * std::log2 ((double) hz / 440.0) + 69.0;
    return noteLabel (roundEven (m));
}

juce::String TuningReadout::cellDetail (float hz)
{
    if (! (hz > 0.0f))
        return {};
    const double m = 12.0 * std::log2 ((double) hz / 440.0) + 69.0;
    const int n = roundEven (m);
    // The offset is taken from the nearest note, so it stays within 50 cents either way. 56 Hz is
    // about 33.31 on the note scale, so n is 33 and the text reads "56.0 Hz  +31 c".
    return juce::String (hz, 1) + " Hz  " + signedCents (roundEven ((m - n) * 100.0), true);
}

void TuningReadout::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float cw = 0.36f * w;

    const auto v = compare (lastKick, lastSub);
    const auto verdictColour = v.inTune ? col::green : col::coral;
    const auto cellColour = v.valid ? verdictColour : col::text;

    cell (g, { 0.0f, 0.0f, juce::jmax (0.0f, cw), h }, "KICK", lastKick, cellColour);
    cell (g, { w - cw, 0.0f, juce::jmax (0.0f, w - (w - cw)), h }, "SUB", lastSub, cellColour);

    const float wm = juce::jmax (0.0f, juce::jmax (0.0f, w - cw) - cw);
    g.setColour (v.valid ? verdictColour : col::caption);
    g.setFont (sans (22.0f, true));
    g.drawText (middleText (lastKick, lastSub), juce::Rectangle<float> (cw, 0.0f, wm, 46.0f),
                juce::Justification::centred, false);
    g.setFont (sans (10.0f, true));
    g.drawText (statusText (lastKick, lastSub), juce::Rectangle<float> (cw, 46.0f, wm, 16.0f),
                juce::Justification::centred, false);
}

void TuningReadout::cell (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& label, float hz,
                          juce::Colour colour)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth();
    g.setColour (col::caption);
    g.setFont (sans (10.5f, true));
    g.drawText (label, juce::Rectangle<float> (x, y, w, 14.0f), juce::Justification::centred, false);

    const juce::Rectangle<float> noteArea (x, y + 14.0f, w, 32.0f);
    g.setFont (sans (22.0f, true));
    // Returns with the caption colour still set, so the dashes stay grey whatever verdict colour
    // was passed in, and no detail line is drawn.
    if (! (hz > 0.0f))
    {
        g.drawText ("--", noteArea, juce::Justification::centred, false);
        return;
    }
    g.setColour (colour);
    g.drawText (cellNote (hz), noteArea, juce::Justification::centred, false);

    g.setColour (col::text);
    g.setFont (sans (11.0f));
    g.drawText (cellDetail (hz), juce::Rectangle<float> (x, y + 46.0f, w, 16.0f), juce::Justification::centred, false);
}
