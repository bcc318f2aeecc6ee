/*
 * Draws the pump's duck curve beside a scrolling history of its gain and puts its current state
 * into words. The timer runs tickAt(), which copies the history, takes two meters, updates a
 * decaying level and two timestamps, and reports whether the picture has changed. paint() works
 * from that held state and the live parameters: geometry() places both panels, curvePoints() and
 * dotPoint() use the same mapping so the dot rides on the curve, and statusAt() picks the message.
 * paint() takes no meter, so extra repaints leave the held level alone.
 */
#include "PumpGraph.h"

#include "editor/look/Fonts.h"
#include "editor/look/NoteLabel.h"
#include "editor/look/Palette.h"
#include "engine/effects/Pump.h"
#include "processor/EditorLink.h"

#include <algorithm>
#include <cmath>

namespace {

float toDb (float linear)
{
    return linear <= 0.0001f ? -100.0f : 20.0f * std::log10 (linear);
}

} // namespace

PumpGraph::PumpGraph (EditorLink& p)
    : processor (p),
      published (processor.published()),
      pumpOn (p.parameterState().getRawParameterValue ("pump_on")),
      pumpSrc (p.parameterState().getRawParameterValue ("pump_src")),
      pumpDepth (p.parameterState().getRawParameterValue ("pump_depth")),
      pumpCurve (p.parameterState().getRawParameterValue ("pump_curve")),
      pumpThresh (p.parameterState().getRawParameterValue ("pump_thresh")),
      pumpRelease (p.parameterState().getRawParameterValue ("pump_release"))
{
    // The arrays have no initialiser of their own, and the first tick copies nothing while the
    // write index still equals scopeIndex, 0. Without these fills paint() could read indeterminate
    // values; with them it shows full gain and silence.
    std::fill (std::begin (scopeGain), std::end (scopeGain), 1.0f);
    std::fill (std::begin (scopeSide), std::end (scopeSide), 0.0f);
    setTooltip ("Duck & Pump\nLeft: how far it ducks for a given kick level, the dot is your kick now. Right: the "
                "last 2 seconds, newest on the right. Shaded: the kick coming into the side chain. Teal: how far "
                "the sound is turned down (top = not at all).");
    timerCallback();
    startTimer (33);
}

PumpGraph::~PumpGraph() = default;

// --- the tick ----------------------------------------------------------------

bool PumpGraph::recent (juce::uint32 since, juce::uint32 now) const noexcept
{
    // Unsigned difference: right across the counter's wrap.
    return since != 0 && now - since < kRecentMs;
}

bool PumpGraph::tickAt (juce::uint32 now)
{
    const auto& scope = published.pumpScope;
    const int index = scope.writeIndex();
    const bool newColumns = index != scopeIndex;
    if (newColumns)
    {
        // The whole ring is copied, so it does not matter how many columns arrived since the last
        // tick. scopeIndex must change together with the copy, or paint() would draw the history
        // rotated.
        for (int i = 0; i < kColumns; ++i)
        {
            scopeGain[i] = scope.gain (i);
            scopeSide[i] = scope.sideChainPeak (i);
        }
        scopeIndex = index;
    }

    // A hit is a peak above 0.003, about -50 dB, whatever the threshold. That lets statusAt() tell
    // a kick that is too quiet from no kick.
    if (published.duckMeters[0].take() > kHitLevel)
        lastHitMs = now;

    const float peak = published.duckMeters[1].take();
    // A louder peak is taken at once; otherwise the level falls by a fifth per tick, about 1.9 dB.
    // From 1.0 without input it reads 0.8, 0.64, 0.512 and is cut to zero after 52 ticks, roughly
    // 1.7 seconds.
    sideLevel = std::max (sideLevel * 0.8f, peak);
    // Without this cut the decay would creep on and keep changing the hash long after the sound
    // had gone.
    if (sideLevel < 0.00001f)
        sideLevel = 0.0f;
    // The threshold becomes a linear level, -20 dB being 0.1, and is set against the held level,
    // not the raw peak. A single peak of 0.5 therefore still counts as over for seven ticks after
    // it.
    if (sideLevel > std::pow (10.0f, pumpThresh->load() / 20.0f))
        lastOverMs = now;

    // The two recent() terms are here because they expire by time alone: the status has to change
    // after 2500 ms even if no parameter or level moves.
    const double hash = sideLevel * 19.0 + pumpOn->load() * 3.0 + pumpSrc->load() * 7.0
        + (published.sidechainActive() ? 11.0 : 0.0) + (recent (lastHitMs, now) ? 13.0 : 0.0)
        + (recent (lastOverMs, now) ? 17.0 : 0.0) + pumpDepth->load() * 23.0
        + pumpCurve->load() * 29.0 + pumpThresh->load() * 31.0 + pumpRelease->load() * 37.0
        + published.pumpPhase() * 41.0;
    const bool changed = newColumns || ! (hash == lastHash);
    lastHash = hash;
    return changed;
}

void PumpGraph::timerCallback()
{
    // tickAt() stands first so that it also runs while the graph is hidden. Swapped, the level
    // would stop decaying and the history would go stale until the page is shown.
    if (tickAt (juce::Time::getMillisecondCounter()) && isShowing())
        repaint();
}

// --- geometry and the curve --------------------------------------------------

float PumpGraph::Geometry::gainY (float dB) const
{
    const float d = juce::jlimit (-30.0f, 0.0f, dB);
    return bottom - (d + 30.0f) / 30.0f * height;
}

float PumpGraph::Geometry::gainYOf (float linearGain) const
{
    return gainY (toDb (linearGain));
}

PumpGraph::Geometry PumpGraph::geometry() const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    Geometry g;
    // The nested limits keep the height from going negative in a small component. At 276 by 138
    // the band is 108 high, from y 22 to 130; the left square is 108 wide, the gap 6, and the
    // right panel starts at 120 with a width of 150.
    g.height = std::max (0.0f, std::max (0.0f, std::max (0.0f, h - 12.0f) - 16.0f) - 2.0f);
    g.bottom = g.top + g.height;
    const float inner = std::max (0.0f, w - 12.0f);
    g.square = std::min (inner, g.height);
    const float gap = std::min (6.0f, inner - g.square);
    g.rightX = 6.0f + g.square + gap;
    g.rightWidth = inner - g.square - gap;
    return g;
}

float PumpGraph::sidechainShape (float levelDb, float thresholdDb, float curve)
{
    // A level of 0.000001 (-120 dB) or less is silence: no duck.
    if (levelDb <= -120.0f)
        return 0.0f;
    // The duck reaches its full shape 12 dB above the threshold. With a threshold of -30 dB, a
    // level of -30 gives 0, -24 gives 0.5 and -18 or more gives 1, before the curve bends it.
    const float amount = juce::jlimit (0.0f, 1.0f, (levelDb - thresholdDb) / 12.0f);
    return vorn::pumpSidechainShape (amount, curve);
}

std::vector<juce::Point<float>> PumpGraph::curvePoints() const
{
    const auto geo = geometry();
    const float depth = pumpDepth->load(), curve = pumpCurve->load();
    std::vector<juce::Point<float>> points;
    points.reserve (kCurvePoints);
    for (int i = 0; i < kCurvePoints; ++i)
    {
        const float t = (float) i / (float) (kCurvePoints - 1);
        float x, gain;
        if (source() == vorn::kPumpSidechain)
        {
            const float level = -60.0f + 60.0f * t;
            x = 6.0f + (level + 60.0f) / 60.0f * geo.square;
            gain = 1.0f - depth * sidechainShape (level, pumpThresh->load(), curve);
        }
        else
        {
            x = 6.0f + t * geo.square;
            gain = 1.0f - depth * vorn::pumpCycleDuck (t, pumpRelease->load(), curve);
        }
        points.push_back ({ x, geo.gainYOf (gain) });
    }
    return points;
}

juce::Point<float> PumpGraph::dotPoint() const
{
    const auto geo = geometry();
    const float depth = pumpDepth->load(), curve = pumpCurve->load();
    if (source() == vorn::kPumpSidechain)
    {
        const float level = sideLevel <= 0.00001f ? -100.0f : 20.0f * std::log10 (sideLevel);
        // The same -60 to 0 dB span as in curvePoints(); the two must change together or the dot
        // leaves the curve. Quieter levels park it at the left edge.
        const float x = 6.0f + (juce::jlimit (-60.0f, 0.0f, level) + 60.0f) / 60.0f * geo.square;
        const float shape = sideLevel <= 0.000001f ? 0.0f : sidechainShape (level, pumpThresh->load(), curve);
        return { x, geo.gainYOf (1.0f - depth * shape) };
    }
    const float phase = published.pumpPhase();
    return { 6.0f + phase * geo.square, geo.gainYOf (1.0f - depth * vorn::pumpCycleDuck (phase, pumpRelease->load(), curve)) };
}

PumpGraph::Status PumpGraph::statusAt (juce::uint32 now) const
{
    // The first match wins, so the order matters: the beat source is answered before the
    // side-chain tests because it needs no kick, and a missing input is named before a missing
    // hit.
    if (! on())
        return { "OFF", col::caption };
    if (source() == vorn::kPumpInternal)
        return { "DUCKING ON THE BEAT", col::caption };
    if (! published.sidechainActive())
        return { "NO SIDE CHAIN HERE", col::coral };
    if (! recent (lastHitMs, now))
        return { "ROUTE YOUR KICK TO THE SIDE CHAIN", col::coral };
    // Only the side-chain source has a threshold to miss; the remaining source needs just a recent
    // hit.
    if (source() == vorn::kPumpSidechain && ! recent (lastOverMs, now))
        return { "KICK UNDER THRESHOLD", col::coral };
    return { "DUCKING ON YOUR KICK", col::green };
}

// --- paint -------------------------------------------------------------------

void PumpGraph::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const auto geo = geometry();
    const float S = geo.square, R = geo.rightWidth, x0 = geo.rightX, B = geo.bottom, H = geo.height;
    const float a = on() ? 1.0f : 0.35f;

    g.setColour (col::body);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

    g.setColour (col::grid);
    for (float dB : { -6.0f, -12.0f, -24.0f })
    {
        const float y = (float) (int) geo.gainY (dB);
        if (S > 0.0f)
            g.fillRect (6.0f, y, S, 1.0f);
        if (R > 0.0f)
            g.fillRect (x0, y, R, 1.0f);
    }
    g.drawRect (juce::Rectangle<float> (6.0f, geo.top, S, H), 1.0f);
    g.drawRect (juce::Rectangle<float> (x0, geo.top, R, H), 1.0f);

    g.setColour (col::caption);
    g.setFont (sans (8.5f, true));
    g.drawText ("-12", juce::Rectangle<int> ((int) (x0 + 2.0f), (int) (geo.gainY (-12.0f) - 10.0f), 24, 9),
                juce::Justification::centredLeft, true);

    if (source() == vorn::kPumpSidechain)
    {
        const float thresh = juce::jlimit (-60.0f, 0.0f, pumpThresh->load());
        const float xt = 6.0f + (thresh + 60.0f) / 60.0f * S;
        g.setColour (col::caption.withAlpha (a));
        const float dashes[] = { 2.0f, 2.0f };
        g.drawDashedLine (juce::Line<float> (xt, geo.top, xt, B), dashes, 2, 1.0f);

        const float level = sideLevel <= 0.00001f ? -100.0f : 20.0f * std::log10 (sideLevel);
        const float xk = 6.0f + (juce::jlimit (-60.0f, 0.0f, level) + 60.0f) / 60.0f * S;
        g.setColour (col::teal.withAlpha (0.55f * a));
        g.fillRect (7.0f, B - 4.0f, std::max (0.0f, xk - 7.0f), 3.0f);
    }

    juce::Path curve;
    const auto points = curvePoints();
    for (size_t i = 0; i < points.size(); ++i)
    {
        if (i == 0)
            curve.startNewSubPath (points[i]);
        else
            curve.lineTo (points[i]);
    }
    g.setColour (col::teal.withAlpha (a));
    g.strokePath (curve, juce::PathStrokeType (1.5f));

    if (on())
    {
        g.setColour (col::teal);
        const auto dot = dotPoint();
        g.fillEllipse (dot.x - 3.5f, dot.y - 3.5f, 7.0f, 7.0f);
    }

    // The last two seconds, oldest on the left.
    const float q = R / 255.0f;
    // In a panel 150 pixels wide the columns are only about 0.59 apart, so a bar is kept at least
    // one pixel wide and overlaps its neighbour.
    const float barWidth = std::max (q, 1.0f);
    g.setColour (col::teal.withAlpha ((juce::uint8) 0x38));
    for (int i = 0; i < kColumns; ++i)
    {
        // scopeIndex marks the oldest column, so counting on from it and wrapping at kColumns ends
        // with the newest on the right.
        const float v = scopeSide[(scopeIndex + i) % kColumns];
        // 0.001 is -60 dB, where a bar has no height, and skipping it keeps zero out of log10. A
        // peak of 0.1 is -20 dB and fills two thirds of the band.
        if (v <= 0.001f)
            continue;
        const float height = (juce::jlimit (-60.0f, 0.0f, 20.0f * std::log10 (v)) + 60.0f) / 60.0f * H;
        g.fillRect (x0 + (float) i * q, B - height, barWidth, height);
    }

    juce::Path gainLine;
    for (int j = 0; j < kColumns; ++j)
    {
        const juce::Point<float> p (x0 + (float) j * q, geo.gainYOf (scopeGain[(scopeIndex + j) % kColumns]));
        if (j == 0)
            gainLine.startNewSubPath (p);
        else
            gainLine.lineTo (p);
    }
    g.setColour (col::teal.withAlpha (a));
    g.strokePath (gainLine, juce::PathStrokeType (1.8f));

    const auto status = statusAt (juce::Time::getMillisecondCounter());
    g.setColour (status.colour);
    g.setFont (sans (9.5f, true));
    g.drawText (status.text, juce::Rectangle<float> (6.0f, 3.0f, w - 12.0f, 13.0f), juce::Justification::centredLeft,
                true);
}
