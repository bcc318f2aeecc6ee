#include "HostTimeline.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// A report whose frame lies this close to the carried one continues it: the
// host went on playing (a tempo or meter report), it did not jump.
constexpr double kFrameSlack = 2.0;

bool validMeter (double beatsPerBar, int beatUnit) noexcept
{
    return std::isfinite (beatsPerBar) && beatsPerBar > 0.0 && beatUnit > 0;
}

} // namespace

void HostTimeline::reset() noexcept
{
    // The bars learnt stay: they are the song's, whatever the sample rate.
    known = false;
    now = {};
}

void HostTimeline::advance (int samples, double sampleRate) noexcept
{
    if (! known || samples <= 0 || ! now.position.playing)
        return;
    // The host's tempo when it gave one; without, the position cannot move.
    if (now.bpm > 0.0 && sampleRate > 0.0)
        now.position.ppq += (double) samples * now.bpm / (60.0 * sampleRate);
    if (now.hasFrame)
        now.frame += (double) samples * now.speed;
}

void HostTimeline::learn (const BarAnchor& anchor) noexcept
{
    for (int i = 0; i < anchorCount; ++i)
        if (anchors[i].bar == anchor.bar)
        {
            anchors[i] = anchor;
            return;
        }
    if (anchorCount < kMaxAnchors)
        anchors[anchorCount++] = anchor;
}

bool HostTimeline::beatOfBar (const HostReport& r, bool playedThrough, double& beat) noexcept
{
    const double barLength = r.beatsPerBar * 4.0 / r.beatUnit; // in quarter notes
    const double into = r.barBeat * 4.0 / r.beatUnit;

    const bool meterChanged = validMeter (lastBeatsPerBar, lastBeatUnit)
        && (lastBeatsPerBar != r.beatsPerBar || lastBeatUnit != r.beatUnit);
    if (playedThrough && meterChanged)
    {
        // The bars before were counted at another meter: the running beat
        // goes on, and this bar starts where it says.
        beat = now.position.ppq;
        learn ({ r.bar, r.beatsPerBar, r.beatUnit, beat - into });
        return true;
    }

    // Counted from the last learnt bar at or before this one, at its meter;
    // without one, from the start.
    const BarAnchor* from = nullptr;
    for (int i = 0; i < anchorCount; ++i)
        if (anchors[i].bar <= r.bar && (from == nullptr || anchors[i].bar > from->bar))
            from = &anchors[i];
    if (from != nullptr && from->beatsPerBar == r.beatsPerBar && from->beatUnit == r.beatUnit)
        beat = from->beat + (double) (r.bar - from->bar) * barLength + into;
    else
        beat = (double) r.bar * barLength + into;
    return true;
}

void HostTimeline::take (const HostReport& r, double sampleRate) noexcept
{
    Carried next;
    next.bpm = std::isfinite (r.bpm) && r.bpm > 0.0 ? r.bpm : 0.0;
    next.speed = std::isfinite (r.speed) ? r.speed : 1.0;
    next.hasFrame = r.hasFrame;
    next.frame = (double) r.frame;
    next.position.playing = r.playing;
    next.position.loop = r.loop;

    const bool playedThrough = known && now.position.playing && r.playing && now.hasFrame && r.hasFrame
        && std::abs ((double) r.frame - now.frame) <= kFrameSlack;
    const bool hasMeter = validMeter (r.beatsPerBar, r.beatUnit);

    double beat = 0.0;
    bool placed = false;
    if (r.hasBeat)
    {
        beat = r.beat;
        placed = true;
    }
    else if (r.hasBar && r.hasBarBeat && hasMeter)
    {
        placed = beatOfBar (r, playedThrough, beat);
    }
    else if (r.hasFrame && next.bpm > 0.0 && sampleRate > 0.0)
    {
        // Only the frame: the beat it reaches at this tempo, exact while the
        // tempo never changed; a bar the host names places it in that bar.
        beat = (double) r.frame * next.bpm / (60.0 * sampleRate);
        if (r.hasBar && hasMeter)
        {
            const double barLength = r.beatsPerBar * 4.0 / r.beatUnit;
            const double barStart = (double) r.bar * barLength;
            double within = std::fmod (beat - barStart, barLength);
            if (within < 0.0)
                within += barLength;
            beat = barStart + within;
        }
        placed = true;
    }

    if (placed && std::isfinite (beat))
    {
        next.position.hasPosition = true;
        next.position.ppq = beat;
        known = true;
    }
    else if (known)
    {
        // Nothing that places it: where it was, as the host now says it plays.
        next.position.hasPosition = true;
        next.position.ppq = now.position.ppq;
    }
    now = next;

    if (hasMeter)
    {
        lastBeatsPerBar = r.beatsPerBar;
        lastBeatUnit = r.beatUnit;
    }
}

int HostTimeline::next (const HostReport* reports, int count, int numSamples, double sampleRate,
                        TimelineSegment* out, int capacity) noexcept
{
    if (out == nullptr || capacity <= 0)
        return 0;
    if (! known)
        now.bpm = 0.0; // a tempo given without a position holds for its own block only

    int written = 0;
    const auto emit = [&] (int sample) {
        TimelineSegment s;
        s.sample = sample;
        s.bpm = now.bpm;
        if (known)
            s.position = now.position;
        if (written > 0 && (out[written - 1].sample == sample || written == capacity))
            out[written - 1] = s;
        else
            out[written++] = s;
        // The first segment always starts the block.
        out[0].sample = 0;
    };

    emit (0);
    int at = 0;
    const int last = std::max (0, numSamples - 1);
    for (int i = 0; reports != nullptr && i < count; ++i)
    {
        const int s = std::clamp (reports[i].sample, at, std::max (at, last));
        advance (s - at, sampleRate);
        at = s;
        take (reports[i], sampleRate);
        emit (s);
    }
    advance (numSamples - at, sampleRate);
    return written;
}

} // namespace vorn
