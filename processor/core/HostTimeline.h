#pragma once

// Where the host's timeline stands in each block, from what the host reports
// of it. Hosts report in different ways: a VST3 host hands over the running
// beat with every block; an LV2 host sends a time:Position at a start, a
// stop, a locate and a tempo or meter change, at the sample of the block
// where it holds, and nothing in the blocks between, or one every block, or
// one whenever a whole beat begins; some give the bar and the beat within it
// but no running beat, some the running beat rounded to their ticks, some
// only the whole beat within the bar and the beats before it. HostTimeline
// turns any of these into the block's timeline: where it stands at the
// block's first sample, and where a report within the block places it from
// its own sample on. No allocation, no lock: the audio thread calls it once
// per block.

#include "Transport.h"
#include "sequencer/Sequencer.h"

#include <cstdint>

namespace vorn {

// One report of the host's transport.
struct HostReport
{
    int sample = 0;       // the sample of the block from which it holds
    double bpm = 0.0;     // 0: no tempo from the host
    bool playing = false; // whether the host said it plays
    HostLoop loop;        // active while the host plays a loop

    // The position, in whichever forms the host gave it: the beat (quarter
    // notes since the song's start); the bar (since the start, from 0) with
    // the beat within it (in the meter's unit) and the meter; the frame
    // (samples since the start, the host's own count).
    bool hasBeat = false;
    double beat = 0.0;
    bool hasBar = false;
    std::int64_t bar = 0;
    bool hasBarBeat = false;
    double barBeat = 0.0;
    double beatsPerBar = 0.0; // 0: no meter given
    int beatUnit = 0;
    bool hasFrame = false;
    std::int64_t frame = 0;
    double speed = 1.0; // timeline samples per sample while it plays
};

// The reports a host sent with the block being run, in sample order.
struct HostReportFeed
{
    static constexpr int kCapacity = 16;
    HostReport reports[kCapacity];
    int count = 0;

    // Keeps the first reports and the last: the last word of a block counts.
    void add (const HostReport& report) noexcept
    {
        if (count < kCapacity)
            reports[count++] = report;
        else
            reports[kCapacity - 1] = report;
    }
};

// The timeline from one sample of the block on.
struct TimelineSegment
{
    int sample = 0;        // the first sample it holds for
    HostPosition position; // no position: the host never said where it stands
    double bpm = 0.0;      // the host's tempo, within the playable range; 0: none from the host
    double speed = 1.0;    // how fast the host plays its timeline (varispeed) while it plays

    // Beats per minute the timeline moves at while the host plays.
    double rate() const noexcept { return bpm * speed; }
};

// The sequencer's anchors for a block whose timeline is `segments`: every
// segment after the first at which the host says where it stands, once the
// host plays in it or an earlier one (a host that starts within the block
// takes over from the clock the block began on at that sample; one that
// stops within it stops the sequence there). `fallbackBpm` moves a segment
// that carries no tempo. Returns their number (at most `capacity`).
int sequencerAnchors (const TimelineSegment* segments, int count, double fallbackBpm, SeqAnchor* out,
                      int capacity) noexcept;

class HostTimeline
{
public:
    static constexpr int kMaxSegments = 16;

    // The block's timeline from its reports (in sample order; none when the
    // host said nothing this block). Writes at least one segment, the first
    // at sample 0, at most `capacity`; returns their number. Reports at the
    // same sample, or beyond what `out` holds, leave the last one's word.
    //
    // The last report is carried by the samples since (at the host's tempo
    // and speed) while it said the host plays (a stopped host stays where it
    // stopped); a host that never reported stays without a position. Tempo,
    // speed and position are taken only within what can be played: the
    // tempo within kMinPlayableBpm .. kMaxPlayableBpm, the speed at most to
    // the fastest tempo (a host playing backwards stands), positions within
    // kMaxPlayableBeats; what lies beyond says nothing.
    //
    // A report that continues what is carried (the host played on: its frame
    // moved on by the samples played) keeps the carried beat while its own
    // beat agrees within the host's rounding (a host's beat ahead of it, by
    // no more than the sequencer catches up with, moves it on); the host's
    // tempo holds from it on. A tempo change a host reports only after it
    // happened (in its next cycle, or when the next whole beat begins) is
    // taken from the last whole beat the host's previous cycle crossed, when
    // the report agrees. A report that does not continue (a start, a locate,
    // a loop) places the timeline where it says; where it tells only the
    // whole beat, or a rounded one, the place within comes from the frame at
    // the report's tempo, counted from the nearest place known to run at it
    // (where the host stood, where its tempo last changed as it played, the
    // song's start), when that agrees with the report.
    //
    // The fields are read by what they say together, not by which host sent
    // them: a running beat (which in the first bar is the beat within it, is
    // never below as many beats as the bars before hold, and comes with a
    // beat within the bar that lies in the bar); a whole beat within the bar
    // counted from 1 with the whole beats before the bar (none before the
    // first bar); the bar and the beat within it; only the frame. Fields that
    // read both ways are read the way that agrees with what is carried, or
    // with where the frame puts it; fields that contradict each other are
    // read by those that remain, and a report that continues what is carried
    // and says nothing that agrees leaves it where it is.
    //
    // A report of bar and beat gives the running beat only by counting its
    // bars at its own meter, right while the meter never changed before it.
    // When the meter changes while the host plays on, the running beat goes on
    // from where it was, and the bars from there are counted from it: so is
    // any later report from those bars, at that meter, a locate among them
    // included. Bars no played meter change reached are counted at their own
    // meter from the start: on the grid, though where the pattern stands there
    // differs from a count of the song's real bars, which such a host never
    // tells.
    int next (const HostReport* reports, int count, int numSamples, double sampleRate, TimelineSegment* out,
              int capacity) noexcept;

    // Forget everything (a new sample rate, a reset).
    void reset() noexcept;

private:
    struct Carried
    {
        HostPosition position;
        double bpm = 0.0;
        bool hasFrame = false;
        double frame = 0.0;
        double speed = 1.0;

        double rate() const noexcept { return bpm * speed; }
    };

    // What one report says of the running beat, in quarter notes.
    struct Reading
    {
        enum class Kind
        {
            none,      // nothing that places it
            beat,      // the running beat (perhaps rounded to the host's ticks)
            wholeBeat, // only the whole beat: the place is in [beat, beat + beatLength)
            bars,      // the bar and the beat within it
            frame,     // only the frame
        };
        Kind kind = Kind::none;
        double beat = 0.0;
        double beatLength = 1.0; // quarter notes per beat of the report's meter
        // A running beat whose fields also read as a whole beat: that beat.
        bool alsoWholeBeat = false;
        double wholeBeat = 0.0;
    };

    // A place the timeline was known at: from `frame` on (the host's own
    // count of samples) it runs at `bpm` from `beat`.
    struct TempoPoint
    {
        double frame = 0.0;
        double beat = 0.0;
        double bpm = 0.0;
    };
    static constexpr int kMaxTempoPoints = 16;

    // Where bars are counted from after a meter change the host played
    // through: from `bar` on, at this meter, bar b starts at beat
    // `beat` + (b - bar) x the bar's length.
    struct BarAnchor
    {
        std::int64_t bar = 0;
        double beatsPerBar = 0.0;
        int beatUnit = 0;
        double beat = 0.0;
    };
    static constexpr int kMaxAnchors = 16;

    // The carried timeline moved on by `samples`.
    void advance (int samples, double sampleRate) noexcept;
    // The timeline a report sets, at its sample of the block.
    void take (const HostReport& report, int sample, double sampleRate) noexcept;
    Reading read (const HostReport& report, bool hasMeter) const noexcept;
    // Where a report that continues the carried timeline puts it, and where
    // one that does not.
    double follow (const Reading& reading, const Carried& next, int sample, double sampleRate) noexcept;
    double place (const Reading& reading, const Carried& next, double sampleRate) const noexcept;
    // Where the frame puts a report that does not continue, when a place
    // known to run at its tempo agrees with it.
    bool placed (const Reading& reading, const Carried& next, double sampleRate, double& beat) const noexcept;
    bool prefersWholeBeat (const Reading& reading, const Carried& next, bool carries, double sampleRate) const noexcept;
    // The carried beat with a tempo change moved back to the last whole beat
    // crossed in the host's previous cycle (`lookback` samples); false when
    // none was crossed.
    bool fromLastWholeBeat (double beatLength, double newRate, double lookback, double sampleRate,
                            double& beat) const noexcept;
    void learnTempo (const TempoPoint& point) noexcept;
    // The running beat of a bar-and-beat report; `playedThrough`: the
    // report continues what was carried while the host played, so a change
    // of meter is learnt instead of believed.
    bool beatOfBar (const HostReport& report, bool playedThrough, double& beat) noexcept;
    void learn (const BarAnchor& anchor) noexcept;

    Carried now;
    bool known = false;
    int lastBlockSamples = 0; // the previous block's length: the host's previous cycle
    // How far a host's running beat was seen from the carried one while it
    // played on at one tempo (its rounding), in beats.
    double hostRounding = 0.0;
    TempoPoint tempoPoints[kMaxTempoPoints];
    int tempoPointCount = 0;
    int nextTempoPoint = 0;
    double lastBeatsPerBar = 0.0; // the meter of the last report that gave one
    int lastBeatUnit = 0;
    BarAnchor anchors[kMaxAnchors];
    int anchorCount = 0;
};

} // namespace vorn
