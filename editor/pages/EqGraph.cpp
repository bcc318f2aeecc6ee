/*
 * Draws the combined response of the three EQ bands and lets the mouse edit them through one dot
 * per band. The parameters are the only store of the settings: painting and picking read their
 * current values, and edits are written back through setValue inside a change gesture. A drag runs
 * from mouseDown through mouseDrag to mouseUp, which share the active band and the open-drag flag
 * so that each gesture begun is also ended. Picking and painting place the dots with the same
 * function, so what is seen is what is hit.
 */
#include "EqGraph.h"

#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"

#include <cmath>
#include <complex>

const EqGraph::Band EqGraph::kBands[3] = {
    { "eq_lo_freq", "eq_lo_gain" },
    { "eq_mid_freq", "eq_mid_gain" },
    { "eq_hi_freq", "eq_hi_gain" },
};

// The order has to match the Id enumerators: the constructor fills both tables by position, while
// the editing code indexes them by name, as in params[midQ].
const char* const EqGraph::kIds[numIds] = {
    "eq_on",
    "eq_lo_freq",
    "eq_lo_gain",
    "eq_mid_freq",
    "eq_mid_gain",
    "eq_mid_q",
    "eq_hi_freq",
    "eq_hi_gain",
    "eq_mix",
};

EqGraph::EqGraph (juce::AudioProcessorValueTreeState& s) : GraphView (s)
{
    for (int i = 0; i < numIds; ++i)
    {
        values[i] = s.getRawParameterValue (kIds[i]);
        params[i] = s.getParameter (kIds[i]);
        // An unknown id gives null from both lookups; a debug build stops here rather than at the
        // first read or edit.
        jassert (values[i] != nullptr && params[i] != nullptr);
    }
}

// The weights differ so that opposite changes do not cancel: low gain up 1 dB and mid gain down 1
// dB still shifts the sum by 1.274 - 1.548 = -0.274. Every parameter that alters the drawing
// belongs in it.
double EqGraph::stateHash()
{
    return raw (on) * 7.0 + raw (loFreq) * 1.137 + raw (loGain) * 1.274 + raw (midFreq) * 1.411
        + raw (midGain) * 1.548 + raw (midQ) * 1.685 + raw (hiFreq) * 1.822 + raw (hiGain) * 1.959
        + raw (mix) * 2.096;
}

// Filled by position, so the order here has to follow the fields of Settings.
EqGraph::Settings EqGraph::settings() const
{
    return { raw (loFreq), raw (loGain), raw (midFreq), raw (midGain), raw (midQ), raw (hiFreq), raw (hiGain), raw (mix) };
}

// The bands are in series, so their complex responses multiply. A band at 0 dB has equal numerator
// and denominator and drops out as 1. Both frequencies in each ratio must be in Hz, and the band's
// must not be zero.
double EqGraph::responseDb (const Settings& e, double f)
{
    using C = std::complex<double>;
    // Each band's analogue prototype at s = j f / f0; the shelves have a
    // slope of 1 (Q = 1/sqrt 2).
    const auto at = [f] (double f0) { return C (0.0, f / f0); };

    // Dividing by 40 gives the square root of the linear gain, because the shelf reaches aLo twice
    // over: far below its frequency the ratio tends to aLo * aLo. For +12 dB that is 1.995
    // squared, about 3.98, which is 12 dB again.
    const double aLo = std::pow (10.0, e.loGain / 40.0);
    const C sl = at (e.loFreq);
    const double kLo = std::sqrt (2.0 * aLo);
    const C lo = aLo * (sl * sl + kLo * sl + aLo) / (aLo * sl * sl + kLo * sl + 1.0);

    const double aMid = std::pow (10.0, e.midGain / 40.0);
    // The floor keeps the divisions by q finite. At the centre frequency q cancels out and the
    // peak is aMid squared, whatever the width.
    const double q = std::max (0.1, (double) e.midQ);
    const C sm = at (e.midFreq);
    const C mid = (sm * sm + (aMid / q) * sm + 1.0) / (sm * sm + sm / (aMid * q) + 1.0);

    // The low shelf mirrored: the ratio tends to aHi squared far above the frequency and to 1 far
    // below it.
    const double aHi = std::pow (10.0, e.hiGain / 40.0);
    const C sh = at (e.hiFreq);
    const double kHi = std::sqrt (2.0 * aHi);
    const C hi = aHi * (aHi * sh * sh + kHi * sh + 1.0) / (sh * sh + kHi * sh + aHi);

    // Dry and wet are mixed as complex gains, so phase counts, and not in dB: a +12 dB plateau at
    // half mix gives 2.98 * 0.5 + 1 = 2.49, about 7.9 dB rather than 6.
    const double w = std::abs ((lo * mid * hi - 1.0) * (double) e.mix + 1.0);
    return 20.0 * std::log10 (std::max (w, 1e-9));
}

// --- geometry ----------------------------------------------------------------

float EqGraph::plotWidth() const { return std::max (0.0f, (float) getWidth() - 12.0f); }

// Takes off the margins and then 10 px for the captions underneath: a height of 52 leaves 30.
float EqGraph::plotHeight() const
{
    return std::max (0.0f, std::max (0.0f, (float) getHeight() - 12.0f) - 10.0f);
}

// Three decades across: 200 Hz lands at one third of the width. Unlike yOf this does not clamp,
// and hz must be above zero.
float EqGraph::xOf (float hz) const
{
    return 6.0f + std::log (hz / 20.0f) / std::log (1000.0f) * plotWidth();
}

// Overlapping bands can add up to more than 18 dB; the clamp then runs the curve along the plot's
// edge.
float EqGraph::yOf (float dB) const
{
    return 6.0f + (18.0f - juce::jlimit (-18.0f, 18.0f, dB)) / 36.0f * plotHeight();
}

// The height is the band's own gain, not the total response, so a dot can lie off the curve where
// bands overlap or the mix is below full.
juce::Point<float> EqGraph::dotAt (int band) const
{
    return { xOf (raw (kBandIds[band][0])), yOf (raw (kBandIds[band][1])) };
}

int EqGraph::pick (juce::Point<float> position) const
{
    const juce::Point<float> dots[3] = { dotAt (0), dotAt (1), dotAt (2) };
    return pick (dots, position);
}

// The search starts with the pick radius as the distance to beat, so a dot exactly that far away
// is missed. Returns -1 when none is near enough.
int EqGraph::pick (const juce::Point<float> (&dots)[3], juce::Point<float> position)
{
    int best = -1;
    float bestDistance = kPickRadius;
    for (int b = 0; b < 3; ++b)
    {
        // Strictly nearer: on a tie the lower band keeps the pick.
        const float d = position.getDistanceFrom (dots[b]);
        if (d < bestDistance)
        {
            best = b;
            bestDistance = d;
        }
    }
    return best;
}

// --- editing -----------------------------------------------------------------

void EqGraph::setValue (Id id, float value)
{
    // The parameter's own conversion clamps into its range.
    params[id]->setValueNotifyingHost (params[id]->convertTo0to1 (value));
}

void EqGraph::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (pick (e.position) >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

void EqGraph::mouseDown (const juce::MouseEvent& e)
{
    activeBand = pick (e.position);
    // The second press of a double-click opens no drag: the double-click
    // that follows resets the gain in a gesture of its own, so the host never
    // sees two gestures on that gain open at once.
    dragOpen = activeBand >= 0 && e.getNumberOfClicks() < 2;
    if (! dragOpen)
        return;
    // One drag moves both parameters, so both gestures open here, and mouseUp closes the same pair
    // through activeBand.
    const auto [freqId, gainId] = kBandIds[activeBand];
    params[freqId]->beginChangeGesture();
    params[gainId]->beginChangeGesture();
    dragLast = e.position;
    dragLogFreq = std::log10 (raw (freqId));
    dragGain = raw (gainId);
}

void EqGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragOpen)
        return;
    // The factor scales each movement rather than the distance from the press, so pressing or
    // releasing the key in mid-drag does not make the dot jump.
    const float fine = e.mods.isShiftDown() || e.mods.isCommandDown() ? 0.2f : 1.0f;
    const float width = plotWidth();
    const float dx = width > 0.0f ? (e.position.x - dragLast.x) / width : 0.0f;
    const float dy = e.position.y - dragLast.y;
    dragLast = e.position;
    // One plot width is three decades; 0.75 dB per pixel, up is louder. The
    // running values are not clamped: past a range's end the dot comes back
    // only once the mouse has come back as far.
    dragLogFreq += fine * 3.0f * dx;
    // Screen y grows downwards, hence the minus: 10 px up adds 7.5 dB, or 1.5 dB in fine mode.
    dragGain += fine * -0.75f * dy;

    const auto [freqId, gainId] = kBandIds[activeBand];
    setValue (freqId, std::pow (10.0f, dragLogFreq));
    // Only the written value snaps to 0 dB. The running gain keeps its small steps, so a slow drag
    // still gets through the snap zone.
    setValue (gainId, std::abs (dragGain) < 0.25f ? 0.0f : juce::jlimit (-18.0f, 18.0f, dragGain));
    repaint();
}

void EqGraph::mouseUp (const juce::MouseEvent&)
{
    if (dragOpen)
    {
        const auto [freqId, gainId] = kBandIds[activeBand];
        params[freqId]->endChangeGesture();
        params[gainId]->endChangeGesture();
    }
    // Remembered before the reset because a press that opened no drag still highlighted its dot,
    // and that has to be repainted away.
    const bool wasActive = activeBand >= 0;
    dragOpen = false;
    activeBand = -1;
    if (wasActive)
        repaint();
}

void EqGraph::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int band = pick (e.position);
    if (band < 0)
        return;
    const Id gainId = kBandIds[band][1];
    params[gainId]->beginChangeGesture();
    setValue (gainId, 0.0f);
    params[gainId]->endChangeGesture();
    repaint();
}

void EqGraph::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (pick (e.position) != 1)
        return;
    const float dy = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    params[midQ]->beginChangeGesture();
    // Scaling instead of adding makes equal scrolls equal ratios: a delta of 0.5 doubles Q and
    // -0.5 halves it.
    setValue (midQ, raw (midQ) * std::pow (2.0f, 2.0f * dy));
    params[midQ]->endChangeGesture();
    repaint();
}

// --- paint -------------------------------------------------------------------

void EqGraph::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float P = plotWidth(), V = plotHeight();

    g.setColour (col::body);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

    g.setColour (col::grid);
    if (V > 0.0f)
    {
        g.fillRect ((float) (int) (P / 3.0f + 6.0f), 6.0f, 1.0f, V);        // 200 Hz
        g.fillRect ((float) (int) (2.0f * P / 3.0f + 6.0f), 6.0f, 1.0f, V); // 2 kHz
    }
    if (P > 0.0f)
        g.fillRect (6.0f, (float) (int) (V * 0.5f + 6.0f), P, 1.0f);

    const float a = raw (on) > 0.5f ? 1.0f : 0.35f;

    const auto eq = settings();
    juce::Path curve;
    const int columns = (int) P;
    // One point per pixel column, both ends included. The frequency is the inverse of xOf: halfway
    // across is 20 * sqrt (1000), about 632 Hz.
    for (int i = 0; i <= columns; ++i)
    {
        const double f = 20.0 * std::pow (1000.0, P > 0.0f ? (double) i / (double) P : 0.0);
        const juce::Point<float> p ((float) i + 6.0f, yOf ((float) responseDb (eq, f)));
        if (i == 0)
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
    }
    g.setColour (col::teal.withAlpha (a));
    g.strokePath (curve, juce::PathStrokeType (1.8f));

    // Drawn after the curve so the dots stay on top of it. The larger, outlined dot marks a press,
    // not a hover, since only mouseDown sets the active band.
    for (int band = 0; band < 3; ++band)
    {
        const auto p = dotAt (band);
        const float r = band == activeBand ? 5.0f : 4.0f;
        g.setColour (col::coral.withAlpha (a));
        g.fillEllipse (p.x - r, p.y - r, 2.0f * r, 2.0f * r);
        if (band == activeBand)
        {
            g.setColour (col::text);
            g.drawEllipse (p.x - r, p.y - r, 2.0f * r, 2.0f * r, 1.0f);
        }
    }

    g.setColour (col::caption);
    g.setFont (sans (9.0f, true));
    g.drawText ("EQ RESPONSE  +/-18 dB", juce::Rectangle<float> (6.0f, h - 12.0f, 160.0f, 10.0f),
                juce::Justification::centredLeft, true);
    g.drawText ("20 Hz - 20 kHz", juce::Rectangle<float> (w - 106.0f, h - 12.0f, 100.0f, 10.0f),
                juce::Justification::centredRight, true);
}
