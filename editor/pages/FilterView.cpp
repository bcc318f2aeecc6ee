/*
 * Draws the voice filter's response curve from raw parameter values that are looked up once.
 * stateHash folds them into one number that moves when a setting does. paint takes a snapshot
 * through currentSettings, lets curvePoints turn it into pixel positions and strokes a line
 * through them. curvePoints is static and gets settings and size as arguments, so it needs no
 * component. The plot keeps 6 px free at either side, 8 above and 20 below, where the captions go.
 */
#include "FilterView.h"

#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"

#include <algorithm>
#include <cmath>

namespace {

double read (const std::atomic<float>* p) { return p != nullptr ? (double) p->load() : 0.0; }

// A view of 238 x 104 has a plot of 226 x 76. Views smaller than the margins give 0, not a
// negative size.
int plotWidth (int width) { return std::max (0, width - 12); }
int plotHeight (int height) { return std::max (0, std::max (0, height - 16) - 12); }

} // namespace

FilterView::FilterView (juce::AudioProcessorValueTreeState& s) : GraphView (s)
{
    type = s.getRawParameterValue ("f_type");
    cutoff = s.getRawParameterValue ("f_cutoff");
    resonance = s.getRawParameterValue ("f_res");
    mode = s.getRawParameterValue ("f_mode");
    bandPass = s.getRawParameterValue ("f_bp");
    drive = s.getRawParameterValue ("f_drive");
    slope = s.getRawParameterValue ("f_slope");
    bassComp = s.getRawParameterValue ("f_bass_comp");
}

double FilterView::stateHash()
{
    // A weighted sum in which each parameter has its own weight: the next type adds 1e9, switching
    // f_bp on adds 0.5. A new parameter that shapes the curve needs a term here as well as a field
    // in currentSettings.
    return read (type) * 1e9 + read (cutoff) * 1000.0 + read (resonance) * 100.0 + read (mode) * 1.3
        + read (bandPass) * 0.5 + read (drive) * 0.017 + read (slope) * 0.031 + read (bassComp) * 0.043;
}

vorn::FilterCurveSettings FilterView::currentSettings() const
{
    vorn::FilterCurveSettings s;
    s.type = (int) read (type);
    s.cutoff = read (cutoff);
    s.resonance = read (resonance);
    s.mode = read (mode);
    s.bandPass = (int) read (bandPass);
    // -1 marks a missing parameter, since 0 is a value the slope can really have. hasBassComp does
    // the same for the bass compensation.
    s.slope = slope != nullptr ? (int) slope->load() : -1;
    s.hasBassComp = bassComp != nullptr;
    s.bassComp = read (bassComp);
    // Read anew on each call, because the host may change the rate.
    s.sampleRate = state->processor.getSampleRate();
    return s;
}

std::vector<juce::Point<float>> FilterView::curvePoints (const vorn::FilterCurveSettings& settings, int width,
                                                         int height)
{
    std::vector<juce::Point<float>> points;
    const int n = plotWidth (width);
    // A sweep needs two ends: with no width there is no curve to compute, and
    // its one frequency would be 20 x 1000^(0/0).
    if (n < 1)
        return points;

    const double ph = plotHeight (height);
    const vorn::FilterResponse response (settings);
    points.reserve ((size_t) n + 1);
    // Runs to n inclusive, so 226 columns give 227 points, from x = 6 to x = 232.
    for (int i = 0; i <= n; ++i)
    {
        const double level = std::clamp (response.levelDb (vorn::FilterResponse::sweepFrequency (i, n)), kBottomDb, kTopDb);
        // Maps +24 dB to y = 8 and -36 dB to 8 + ph. With ph = 76, 0 dB lies at 8 + 24 * 76 / 60 =
        // 38.4. The clamp above keeps the curve inside the plot.
        points.emplace_back ((float) (i + 6), (float) (8.0 + (level - kTopDb) * ph / (kBottomDb - kTopDb)));
    }
    return points;
}

void FilterView::paint (juce::Graphics& g)
{
    const int pw = plotWidth (getWidth());
    const int ph = plotHeight (getHeight());

    g.setColour (col::body);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

    // Grid at 200 Hz and 2 kHz, and at +4 dB and -16 dB.
    g.setColour (col::grid);
    // Thirds fit both axes: 20 Hz to 20 kHz is three decades, one per third, and the 60 dB range
    // splits into steps of 20 dB.
    if (ph > 0)
        for (int k = 1; k <= 2; ++k)
            g.fillRect ((int) ((float) (k * pw) / 3.0f + 6.0f), 8, 1, ph);
    if (pw > 0)
        for (int k = 1; k <= 2; ++k)
            g.fillRect (6, (int) ((float) (k * ph) / 3.0f + 8.0f), pw, 1);

    const auto points = curvePoints (currentSettings(), getWidth(), getHeight());
    // curvePoints returns either nothing or at least two points. In a view 12 px wide or less the
    // curve is left out.
    if (points.size() >= 2)
    {
        juce::Path curve;
        curve.startNewSubPath (points.front());
        for (size_t i = 1; i < points.size(); ++i)
            curve.lineTo (points[i]);
        g.setColour (col::lavender);
        g.strokePath (curve, juce::PathStrokeType (1.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    g.setColour (col::caption);
    g.setFont (sans (9.0f, true));
    // Both captions sit below the plot, which ends 20 px above the bottom edge, and line up with
    // its left and right ends.
    g.drawText ("FILTER RESPONSE", juce::Rectangle<int> (6, getHeight() - 14, 120, 11), juce::Justification::centredLeft, true);
    g.drawText ("20 Hz - 20 kHz", juce::Rectangle<int> (getWidth() - 106, getHeight() - 14, 100, 11),
                juce::Justification::centredRight, true);
}
