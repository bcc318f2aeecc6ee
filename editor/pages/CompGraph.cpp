#include "CompGraph.h"

#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"
#include "engine/effects/FxChain.h"
#include "processor/EditorLink.h"

#include <cmath>

namespace {

// A small text on a patch of the graph's background: the lines that run
// under it (the curve, the threshold's dashes, the square's edge) stop at its
// edge instead of crossing its letters. `x` is its left edge, or its right
// edge when `fromRight`.
void drawTag (juce::Graphics& g, const juce::String& text, const juce::Font& font, float x, float y, float height,
              bool fromRight, juce::Colour colour)
{
    const float w = std::ceil (textWidth (font, text));
    const juce::Rectangle<float> box (fromRight ? x - w : x, y, w, height);
    g.setColour (col::body);
    g.fillRect (box.expanded (2.0f, 0.0f));
    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, box, juce::Justification::centredLeft, false);
}

} // namespace

// --- ReductionMeter ----------------------------------------------------------

void ReductionMeter::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float track = std::max (0.0f, h - 14.0f), trackWidth = std::max (0.0f, w - 6.0f);
    g.setColour (col::meter);
    g.fillRoundedRectangle (3.0f, 0.0f, trackWidth, track, 4.0f);

    // The bar hangs from the top; any reduction shows at least 3 px.
    const float f = juce::jlimit (0.0f, 1.0f, reduction / 24.0f);
    if (f > 0.0f)
    {
        g.setColour (col::coral);
        g.fillRoundedRectangle (3.0f, 0.0f, trackWidth, std::max (3.0f, f * track), 4.0f);
    }
    g.setColour (col::caption);
    g.setFont (sans (9.5f, true));
    g.drawText ("GR", juce::Rectangle<float> (0.0f, track, w, h - track), juce::Justification::centredBottom, false);
}

// --- CompGraph ---------------------------------------------------------------

CompGraph::CompGraph (EditorLink& p, ReductionMeter* m)
    : processor (p),
      meter (m),
      compOn (p.parameterState().getRawParameterValue ("comp_on")),
      compThresh (p.parameterState().getRawParameterValue ("comp_thresh")),
      compRatio (p.parameterState().getRawParameterValue ("comp_ratio")),
      compMakeup (p.parameterState().getRawParameterValue ("comp_makeup")),
      compMix (p.parameterState().getRawParameterValue ("comp_mix"))
{
    startTimer (33);
}

CompGraph::~CompGraph() = default;

float CompGraph::outputDb (float in, float threshold, float ratio, float makeup, float mix)
{
    const float reduction = vorn::compressorReduction (in - threshold, ratio);
    const float gain = std::pow (10.0f, (makeup - reduction) / 20.0f);
    // The make-up and the reduction mix in with the dry signal in gain, as
    // the compressor itself mixes them.
    const float mixed = (gain - 1.0f) * mix + 1.0f;
    return 20.0f * std::log10 (std::max (mixed, 0.000001f)) + in;
}

float CompGraph::outputDb (float in) const
{
    return outputDb (in, compThresh->load(), compRatio->load(), compMakeup->load(), compMix->load());
}

float CompGraph::squareSide() const { return std::max (0.0f, (float) getHeight() - 10.0f); }

float CompGraph::xOf (float in) const
{
    return 5.0f + (juce::jlimit (-48.0f, 0.0f, in) + 48.0f) / 48.0f * squareSide();
}

float CompGraph::yOf (float out) const
{
    const float S = squareSide();
    return S + 5.0f - (juce::jlimit (-48.0f, 0.0f, out) + 48.0f) / 48.0f * S;
}

bool CompGraph::tick()
{
    const auto& published = processor.published();

    // A peak holds, then falls by 1 dB a tick.
    grHold = std::max (grHold - 1.0f, published.compMeters[0].take());
    if (meter != nullptr
        && (std::abs (grHold - meter->reduction) > 0.05f || (grHold <= 0.0f && meter->reduction > 0.0f)))
    {
        meter->reduction = std::max (grHold, 0.0f);
        meter->repaint();
    }
    grHistory[grIndex] = grHold;
    grIndex = (grIndex + 1) % kHistory;

    const float x = published.compMeters[1].take();
    inHoldDb = std::max (inHoldDb - 1.0f, x > 0.000001f ? 20.0f * std::log10 (x) : -100.0f);

    // Attack and release do not change the drawing.
    const double hash = compOn->load() * 7.0 + compThresh->load() * 1.1 + compRatio->load() * 1.37
        + compMakeup->load() * 1.71 + compMix->load() * 2.3;
    // A quiet, unchanged compressor costs nothing.
    const bool quiet = grHold <= 0.0f && grShown <= 0.0f && inHoldDb <= -60.0f && hash == lastHash;
    grShown = grHold;
    lastHash = hash;
    return ! quiet;
}

void CompGraph::timerCallback()
{
    if (tick() && isShowing())
        repaint();
}

void CompGraph::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float S = squareSide(), B = S + 5.0f;
    const float x0 = S + 13.0f, R = std::max (0.0f, w - S - 18.0f), G = std::max (0.0f, S - 11.0f);
    const float a = on() ? 1.0f : 0.35f;
    const float threshold = compThresh->load();

    g.setColour (col::body);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

    g.setColour (col::grid);
    if (S > 0.0f)
        for (float level : { -36.0f, -24.0f, -12.0f })
        {
            g.fillRect ((float) (int) xOf (level), 5.0f, 1.0f, S);
            g.fillRect (5.0f, (float) (int) yOf (level), S, 1.0f);
        }
    g.drawRect (juce::Rectangle<float> (5.0f, 5.0f, S, S), 1.0f);
    g.drawRect (juce::Rectangle<float> (x0, 5.0f, R, G), 1.0f);

    g.setColour (col::caption.withAlpha (0.5f));
    g.drawLine (5.0f, B, B, 5.0f, 1.0f);

    const float xt = xOf (threshold);
    g.setColour (col::coral.withAlpha (0.7f * a));
    const float dashes[] = { 3.0f, 3.0f };
    g.drawDashedLine (juce::Line<float> (xt, 5.0f, xt, B), dashes, 2, 1.0f);

    // Below the knee thin, the knee and the compression thick; the two join.
    juce::Path lower, upper;
    bool lowerStarted = false, upperStarted = false;
    juce::Point<float> lastLower;
    const int columns = (int) S;
    for (int i = 0; i <= columns; ++i)
    {
        const float in = S > 0.0f ? (float) i * 48.0f / S - 48.0f : -48.0f;
        const juce::Point<float> p ((float) i + 5.0f, yOf (outputDb (in)));
        if (in < threshold - 3.0f)
        {
            if (lowerStarted)
                lower.lineTo (p);
            else
                lower.startNewSubPath (p);
            lowerStarted = true;
            lastLower = p;
        }
        else
        {
            if (! upperStarted)
            {
                upper.startNewSubPath (lowerStarted ? lastLower : p);
                upperStarted = true;
                if (lowerStarted)
                    upper.lineTo (p);
            }
            else
                upper.lineTo (p);
        }
    }
    g.setColour (col::teal.withAlpha (0.6f * a));
    g.strokePath (lower, juce::PathStrokeType (1.6f));
    g.setColour (col::teal.withAlpha (a));
    g.strokePath (upper, juce::PathStrokeType (2.4f));

    // The threshold's value beside its line, inside the square: on the left
    // of the line when the right has no room (a threshold near 0 dB).
    const auto thresholdText = juce::String ((int) std::nearbyint (threshold));
    const bool fitsRight = xt + 3.0f + textWidth (sans (9.0f, true), thresholdText) + 2.0f <= 5.0f + S - 2.0f;
    drawTag (g, thresholdText, sans (9.0f, true), fitsRight ? xt + 3.0f : xt - 3.0f, 6.0f, 10.0f, ! fitsRight,
             col::coral.withAlpha (0.7f * a));

    if (on() && inHoldDb > -48.0f)
    {
        g.setColour (col::coral);
        g.fillEllipse (xOf (inHoldDb) - 4.0f, yOf (outputDb (inHoldDb)) - 4.0f, 8.0f, 8.0f);
    }

    if (S > 20.0f)
        drawTag (g, "IN > OUT", sans (8.5f, true), S + 2.0f, S - 6.0f, 9.0f, true, col::caption);

    // No reduction on the top edge, 24 dB or more at the bottom, newest on the right.
    juce::Path history;
    history.startNewSubPath (x0, 5.0f);
    for (int i = 0; i < kHistory; ++i)
        history.lineTo (x0 + (float) i * R / (float) (kHistory - 1),
                        5.0f + juce::jlimit (0.0f, 1.0f, historyAt (i) / 24.0f) * G);
    history.lineTo (x0 + R, 5.0f);
    history.closeSubPath();
    g.setColour (col::coral.withAlpha (0.35f * a));
    g.fillPath (history);
    g.setColour (col::coral.withAlpha (a));
    g.strokePath (history, juce::PathStrokeType (1.2f));

    g.setColour (col::caption);
    g.setFont (sans (8.5f, true));
    g.drawText ("GR  0-24 dB", juce::Rectangle<int> ((int) x0, (int) h - 15, (int) R, 10),
                juce::Justification::centredLeft, true);
}
