/*
 * Draws two cycles of the chosen waveform, with a bar for each unison copy behind it and a text
 * tag in the corner. The parameter ids given to the constructor decide which oscillator is shown
 * and whether it has a pulse width. unisonCopies() is the shared rule for the bars, the tag and
 * stateHash(), so the three agree on when unison counts. stateHash() boils the drawn settings down
 * to one number that moves when they do.
 */
#include "WaveView.h"

#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"

#include <cmath>

WaveView::WaveView (juce::AudioProcessorValueTreeState& s, const juce::String& waveId_, const juce::String& pwId_,
                    const juce::String& levelId_)
    : GraphView (s), waveId (waveId_), pwId (pwId_), levelId (levelId_)
{
    wave = s.getRawParameterValue (waveId);
    // An empty pwId marks an oscillator without a pulse width; labelText() and stateHash() make
    // the same test before they use it.
    if (pwId.isNotEmpty())
        pulseWidth = s.getRawParameterValue (pwId);
    level = s.getRawParameterValue (levelId);
    uniVoices = s.getRawParameterValue ("uni_voices");
    uniDetune = s.getRawParameterValue ("uni_detune");
}

// The parameter id decides: level ids that begin with "o" belong to the oscillators, and any other
// gets one copy.
int WaveView::unisonCopies() const
{
    // Unison spreads the oscillators only; the sub is always one voice.
    if (! levelId.startsWith ("o"))
        return 1;
    const int n = (int) read (uniVoices);
    return n < 2 ? 1 : n;
}

juce::String WaveView::labelText() const
{
    static const char* const names[] = { "SINE", "SAW", "SQUARE", "TRIANGLE", "NOISE" };
    const int s = shape();
    // The clamp keeps the index inside the five names. A square at a quarter width with three
    // copies reads "SQUARE  25%  x3", and OFF takes the place of the copy count.
    juce::String text = names[juce::jlimit (0, 4, s)];
    if (s == 2 && pwId.isNotEmpty())
        text << "  " << juce::roundToInt (pw() * 100.0f) << "%";
    const int copies = unisonCopies();
    if (off())
        text << "  OFF";
    else if (copies >= 2)
        text << "  x" << copies;
    return text;
}

double WaveView::stateHash()
{
    const int copies = unisonCopies();
    float hash = (float) copies * 0.031f + read (wave) * 1000.0f;
    if (pwId.isNotEmpty())
        hash += 10.0f * read (pulseWidth);
    if (off())
        hash += 0.5f;
    // Detune and level shape only the unison bars, so with a single copy they are left out and
    // turning them causes no change here.
    if (copies >= 2)
        hash += read (uniDetune) * 0.0007f + read (level) * 0.003f;
    return (double) hash;
}

void WaveView::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const float w = juce::jmax (W - 8.0f, 0.0f);
    const float h = juce::jmax (H - 12.0f, 0.0f);
    const float midY = h / 2.0f + 6.0f;

    g.setColour (col::body);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

    g.setColour (col::grid);
    if (h > 0.0f)
        for (int k = 1; k <= 3; ++k)
            g.fillRect (juce::Rectangle<float> (std::floor (w * (float) k / 4.0f + 4.0f), 6.0f, 1.0f, h));
    if (w > 0.0f)
        g.fillRect (juce::Rectangle<float> (4.0f, std::floor (midY), w, 1.0f));

    const int s = shape();
    const float width = pw();
    const int copies = unisonCopies();
    const bool silent = off();

    if (level != nullptr && copies >= 2 && ! silent)
    {
        g.setColour (col::lavender.withAlpha ((juce::uint8) 0x80));
        const float bh = juce::jlimit (0.0f, 1.0f, level->load()) * 0.95f * h;
        const float spread = read (uniDetune) / 50.0f;
        for (int i = 0; i < copies; ++i)
        {
            // Copies are spread evenly from -1 to 1 around the middle: three of them sit at -1, 0
            // and 1. At a detune of 50 the outer ones are 0.46 of the width from the centre. The
            // last 2 pixels centre the 4-pixel bar, and copies is at least 2 here, so the division
            // is never by zero.
            const float x = (w / 2.0f + 4.0f) + (((float) i / (float) (copies - 1)) * 2.0f - 1.0f) * spread * w * 0.46f - 2.0f;
            g.fillRoundedRectangle (x, 6.0f + h - bh, 4.0f, bh, 2.0f);
        }
    }

    const int n = (int) std::floor (w);
    // One point is drawn per pixel, and t divides by n, so a view too narrow for a pixel draws no
    // curve.
    if (n > 0)
    {
        // The noise trace is drawn from a fixed seed so it stands still.
        juce::Random random (97);
        juce::Path curve;
        for (int i = 0; i <= n; ++i)
        {
            // t runs from 0 to 2 and p is its fraction, giving two cycles. At the last point t is
            // 2 and p falls back to 0, so the trace ends on its starting value.
            const float t = 2.0f * (float) i / (float) n;
            const float p = t - std::floor (t);
            float v;
            switch (s)
            {
                case 0: v = std::sin (juce::MathConstants<float>::twoPi * p); break;
                case 1: v = 1.0f - 2.0f * p; break;
                case 2: v = p < width ? 1.0f : -1.0f; break;
                // Rises from -1 at p = 0 to 1 at p = 0.5 and falls back.
                case 3: v = 1.0f - 4.0f * std::abs (p - 0.5f); break;
                default: v = 2.0f * random.nextFloat() - 1.0f; break;
            }
            const juce::Point<float> point (4.0f + (float) i, midY - v * h * 0.42f);
            if (i == 0)
                curve.startNewSubPath (point);
            else
                curve.lineTo (point);
        }
        g.setColour (col::lavender.withAlpha ((juce::uint8) (silent ? 0x4C : 0xFF)));
        g.strokePath (curve, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // The tag sits on a patch of the background: the saw's last fall and its
    // jump back up (and the square's edges) run through the bottom-right
    // corner and would cross its letters.
    const auto font = sans (9.0f, true);
    const auto text = labelText();
    const juce::Rectangle<float> area (6.0f, H - 14.0f, juce::jmax (0.0f, W - 12.0f), 11.0f);
    // The patch is as wide as the text but no wider than the area, and it is anchored on the right
    // like the text itself.
    const float textW = juce::jmin (area.getWidth(), textWidth (font, text));
    g.setColour (col::body);
    g.fillRoundedRectangle (area.withLeft (area.getRight() - textW).expanded (3.0f, 1.0f), 3.0f);
    g.setColour (col::caption);
    g.setFont (font);
    g.drawText (text, area, juce::Justification::centredRight, true);
}
