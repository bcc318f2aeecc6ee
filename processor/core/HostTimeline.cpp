#include "HostTimeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn {

namespace {

// A report whose frame lies this close to the carried one continues it: the
// host went on playing (a tempo or meter report, the next beat), it did not
// jump. Some hosts pass the frame through a float, which keeps 24 bits of it.
double frameSlack (double frame) noexcept
{
    return std::max (2.0, std::abs (frame) * 0x1p-23);
}

// Two places this many samples apart are the same place (the sequencer's own
// rule for what is no jump).
constexpr double kSameSamples = 2.0;

// The coarsest rounding of a running beat taken for a host's rounding and not
// for a move, in beats (the coarsest tick a host counts in).
constexpr double kMaxRounding = 1.0 / 48.0;

// Agreement of two values a host sends as floats.
constexpr double kFieldSlack = 1.0e-4;

// More beats to a bar than this is no meter.
constexpr double kMaxBeatsPerBar = 1024.0;

bool validMeter (double beatsPerBar, int beatUnit) noexcept
{
    return std::isfinite (beatsPerBar) && beatsPerBar > 0.0 && beatsPerBar <= kMaxBeatsPerBar && beatUnit > 0;
}

bool playableBeat (double beat) noexcept
{
    return std::isfinite (beat) && std::abs (beat) < kMaxPlayableBeats;
}

// The host's tempo within the playable range; 0 for none.
double playableTempo (double bpm) noexcept
{
    return std::isfinite (bpm) && bpm > 0.0 ? std::clamp (bpm, kMinPlayableBpm, kMaxPlayableBpm) : 0.0;
}

bool isWhole (double x) noexcept
{
    return std::abs (x - std::round (x)) < kFieldSlack;
}

// `samples` at `bpm`, in beats.
double beatsIn (double samples, double bpm, double sampleRate) noexcept
{
    return sampleRate > 0.0 ? samples * bpm / (60.0 * sampleRate) : 0.0;
}

} // namespace

int sequencerAnchors (const TimelineSegment* segments, int count, double fallbackBpm, SeqAnchor* out,
                      int capacity) noexcept
{
    if (segments == nullptr || out == nullptr || count <= 0)
        return 0;
    bool following = segments[0].position.hasPosition && segments[0].position.playing;
    int written = 0;
    for (int i = 1; i < count && written < capacity; ++i)
    {
        const TimelineSegment& s = segments[i];
        if (! s.position.hasPosition || (! following && ! s.position.playing))
            continue;
        following = true;
        out[written++] = { s.sample, s.position.ppq, s.rate() > 0.0 ? s.rate() : fallbackBpm, s.position.playing };
    }
    return written;
}

void HostTimeline::reset() noexcept
{
    // The bars learnt stay: they are the song's, whatever the sample rate;
    // the tempo points are counted in the host's samples, which may change.
    known = false;
    now = {};
    lastBlockSamples = 0;
    tempoPointCount = 0;
    nextTempoPoint = 0;
}

void HostTimeline::advance (int samples, double sampleRate) noexcept
{
    if (! known || samples <= 0 || ! now.position.playing)
        return;
    // The host's tempo when it gave one; without, the position cannot move.
    if (now.bpm > 0.0)
        now.position.ppq += beatsIn ((double) samples, now.rate(), sampleRate);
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

void HostTimeline::learnTempo (const TempoPoint& point) noexcept
{
    for (int i = 0; i < tempoPointCount; ++i)
        if (std::abs (tempoPoints[i].frame - point.frame) <= frameSlack (point.frame))
        {
            tempoPoints[i] = point;
            return;
        }
    // The newest are kept.
    tempoPoints[nextTempoPoint] = point;
    nextTempoPoint = (nextTempoPoint + 1) % kMaxTempoPoints;
    tempoPointCount = std::min (tempoPointCount + 1, kMaxTempoPoints);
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

HostTimeline::Reading HostTimeline::read (const HostReport& r, bool hasMeter) const noexcept
{
    Reading out;
    out.beatLength = hasMeter ? 4.0 / r.beatUnit : 1.0;
    const bool bars = r.hasBar && hasMeter && std::abs ((double) r.bar) * r.beatsPerBar < kMaxPlayableBeats;
    const bool barBeat = r.hasBarBeat && std::isfinite (r.barBeat) && std::abs (r.barBeat) < kMaxPlayableBeats;
    const bool barBeatInBar = barBeat && r.barBeat >= 0.0 && r.barBeat < r.beatsPerBar;

    // The running beat, unless the bar says otherwise: in the first bar it
    // is the beat within it; no later bar starts before as many beats as
    // the bars before hold at the smallest unit; the bar's beat lies in it.
    bool running = r.hasBeat && playableBeat (r.beat);
    if (running && bars && r.bar > 0
        && r.beat < (double) r.bar * r.beatsPerBar * std::min (1.0, out.beatLength) - kFieldSlack)
        running = false;
    if (running && bars && barBeat)
    {
        const bool firstBar = r.bar == 0
            && ! (std::abs (r.beat - r.barBeat) < kFieldSlack || std::abs (r.beat - r.barBeat * out.beatLength) < kFieldSlack);
        if (! barBeatInBar || firstBar)
            running = false;
    }

    // The whole beat within the bar counted from 1, and the whole beats
    // before the bar (none before the first bar, some before any other).
    const bool wholeBeat = r.hasBeat && bars && barBeat && isWhole (r.beat) && r.beat >= 1.0 - kFieldSlack
        && r.beat <= r.beatsPerBar + kFieldSlack && isWhole (r.barBeat) && r.barBeat >= -kFieldSlack
        && (r.bar == 0) == (r.barBeat < 0.5);

    if (running)
    {
        out.kind = Reading::Kind::beat;
        out.beat = r.beat;
        out.alsoWholeBeat = wholeBeat;
    }
    else if (wholeBeat)
        out.kind = Reading::Kind::wholeBeat;
    else if (bars && barBeatInBar)
        out.kind = Reading::Kind::bars;
    else if (r.hasFrame)
        out.kind = Reading::Kind::frame;
    if (wholeBeat)
        out.wholeBeat = (std::round (r.barBeat) + std::round (r.beat) - 1.0) * out.beatLength;
    if (out.kind == Reading::Kind::wholeBeat)
        out.beat = out.wholeBeat;
    return out;
}

bool HostTimeline::fromLastWholeBeat (double beatLength, double newRate, double lookback, double sampleRate,
                                      double& beat) const noexcept
{
    const double oldRate = now.rate();
    if (oldRate <= 0.0 || newRate <= 0.0 || beatLength <= 0.0 || sampleRate <= 0.0)
        return false;
    const double carried = now.position.ppq;
    const double crossed = std::floor (carried / beatLength + 1.0e-9) * beatLength;
    if (! (crossed > carried - beatsIn (lookback, oldRate, sampleRate)))
        return false;
    beat = crossed + (carried - crossed) * newRate / oldRate;
    return std::isfinite (beat);
}

double HostTimeline::follow (const Reading& reading, const Carried& next, int sample, double sampleRate) noexcept
{
    const double carried = now.position.ppq;
    const double oldRate = now.rate();
    const double newRate = next.rate() > 0.0 ? next.rate() : oldRate;
    const double same = beatsIn (kSameSamples, oldRate, sampleRate);
    const bool rateChanged = std::abs (newRate - oldRate) > 1.0e-9 * oldRate;

    // A host that tells of a tempo change only in its next cycle, or at the
    // next whole beat: the change is taken at the whole beat it crossed.
    double backDated = 0.0;
    const bool onBeat = rateChanged
        && fromLastWholeBeat (reading.beatLength, newRate, (double) (lastBlockSamples + sample), sampleRate, backDated);

    double beat = carried;
    switch (reading.kind)
    {
        case Reading::Kind::beat:
        {
            const double apart = std::abs (reading.beat - carried);
            if (apart <= same)
                beat = carried;
            else if (rateChanged)
                beat = onBeat && std::abs (backDated - reading.beat) <= hostRounding + same ? backDated : reading.beat;
            else if (apart <= kMaxRounding)
            {
                // Played on at one tempo: the host's beat is rounded to its
                // ticks. One ahead of the carried beat says it fell behind
                // (a start at a rounded beat): it catches up.
                hostRounding = std::max (hostRounding, apart);
                const bool ahead = reading.beat > carried && apart <= beatsIn (kSeqCatchUpSamples, oldRate, sampleRate);
                beat = ahead ? reading.beat : carried;
            }
            else
                beat = reading.beat;
            break;
        }
        case Reading::Kind::wholeBeat:
        {
            const double from = reading.beat, to = reading.beat + reading.beatLength;
            if (onBeat && backDated >= from - same && backDated < to)
                beat = backDated;
            else if (carried >= from - same && carried < to + same)
                beat = carried;
            else
                beat = std::clamp (carried, from, std::max (from, to - same));
            break;
        }
        default: // only the frame, which moved on as played
            beat = onBeat ? backDated : carried;
            break;
    }
    if (rateChanged && next.hasFrame && next.bpm > 0.0)
        learnTempo ({ next.frame, beat, next.bpm });
    return beat;
}

bool HostTimeline::prefersWholeBeat (const Reading& reading, const Carried& next, bool carries,
                                     double sampleRate) const noexcept
{
    // Fields that read both ways: the way that agrees with what is carried,
    // or with where the frame puts it; the running beat when both do.
    Reading whole = reading;
    whole.kind = Reading::Kind::wholeBeat;
    whole.beat = reading.wholeBeat;
    if (carries)
    {
        const double carried = now.position.ppq;
        const bool inBeat = carried >= whole.beat - kMaxRounding && carried < whole.beat + whole.beatLength;
        return inBeat && std::abs (reading.beat - carried) > kMaxRounding;
    }
    double at = 0.0;
    return ! placed (reading, next, sampleRate, at) && placed (whole, next, sampleRate, at);
}

double HostTimeline::place (const Reading& reading, const Carried& next, double sampleRate) const noexcept
{
    double beat = reading.beat;
    placed (reading, next, sampleRate, beat);
    return beat;
}

bool HostTimeline::placed (const Reading& reading, const Carried& next, double sampleRate, double& beat) const noexcept
{
    // Where the frame puts it, at the report's tempo, counted from the
    // nearest place known to run at that tempo (where the host stood, where
    // its tempo last changed as it played, the song's start); taken when it
    // agrees with what the report says.
    const double same = beatsIn (kSameSamples, next.rate(), sampleRate);
    const auto agrees = [&] (double b) {
        if (reading.kind == Reading::Kind::wholeBeat)
            return b >= reading.beat - same && b < reading.beat + reading.beatLength;
        return std::abs (b - reading.beat) <= hostRounding + same;
    };
    double nearest = std::numeric_limits<double>::infinity();
    const auto consider = [&] (double frame, double from, double bpm) {
        if (! next.hasFrame || next.bpm <= 0.0 || std::abs (bpm - next.bpm) > 1.0e-6 * next.bpm)
            return;
        const double distance = std::abs (next.frame - frame);
        if (distance >= nearest)
            return;
        const double b = from + beatsIn (next.frame - frame, bpm, sampleRate);
        if (playableBeat (b) && agrees (b))
        {
            beat = b;
            nearest = distance;
        }
    };
    if (known && now.hasFrame)
        consider (now.frame, now.position.ppq, now.bpm);
    for (int i = 0; i < tempoPointCount; ++i)
        consider (tempoPoints[i].frame, tempoPoints[i].beat, tempoPoints[i].bpm);
    consider (0.0, 0.0, next.bpm);
    return std::isfinite (nearest);
}

void HostTimeline::take (const HostReport& r, int sample, double sampleRate) noexcept
{
    Carried next;
    next.bpm = playableTempo (r.bpm);
    // A host that plays backwards stands: the sequence does not run back.
    const double speed = std::isfinite (r.speed) ? r.speed : 1.0;
    next.position.playing = r.playing && speed > 0.0;
    if (next.position.playing && next.bpm > 0.0)
        next.speed = std::clamp (speed, 1.0 / next.bpm, kMaxPlayableBpm / next.bpm);
    next.hasFrame = r.hasFrame;
    next.frame = (double) r.frame;
    next.position.loop = r.loop;

    const bool continues = known && now.position.playing && next.position.playing && now.hasFrame && r.hasFrame
        && std::abs (next.frame - now.frame) <= frameSlack (next.frame);
    const bool hasMeter = validMeter (r.beatsPerBar, r.beatUnit);
    Reading reading = read (r, hasMeter);
    const bool carries = continues && now.bpm > 0.0;
    if (reading.alsoWholeBeat && prefersWholeBeat (reading, next, carries, sampleRate))
    {
        reading.kind = Reading::Kind::wholeBeat;
        reading.beat = reading.wholeBeat;
    }

    double beat = 0.0;
    bool placed = false;
    switch (reading.kind)
    {
        case Reading::Kind::beat:
        case Reading::Kind::wholeBeat:
            beat = carries ? follow (reading, next, sample, sampleRate) : place (reading, next, sampleRate);
            placed = true;
            break;
        case Reading::Kind::bars:
            placed = beatOfBar (r, continues, beat);
            break;
        case Reading::Kind::frame:
            if (carries)
            {
                beat = follow (reading, next, sample, sampleRate);
                placed = true;
            }
            else if (next.bpm > 0.0 && sampleRate > 0.0)
            {
                // Only the frame: the beat it reaches at this tempo, exact
                // while the tempo never changed; a bar the host names places
                // it in that bar.
                beat = beatsIn ((double) r.frame, next.bpm, sampleRate);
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
            break;
        case Reading::Kind::none:
            break;
    }

    if (placed && playableBeat (beat))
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
        s.speed = now.speed;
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
        take (reports[i], s, sampleRate);
        emit (s);
    }
    advance (numSamples - at, sampleRate);
    lastBlockSamples = std::max (0, numSamples);
    return written;
}

} // namespace vorn
