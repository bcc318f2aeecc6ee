#pragma once

// Where the host's timeline stands in each block, from what the host reports
// of it. Hosts report in different ways: a VST3 host hands over the running
// beat with every block; an LV2 host sends a time:Position at a start, a
// stop, a locate and a tempo or meter change, at the sample of the block
// where it holds, and nothing in the blocks between; Ardour's gives the bar
// and the beat within it but no running beat. HostTimeline turns any of
// these into the block's timeline: where it stands at the block's first
// sample, and where a report within the block places it from its own sample
// on. No allocation, no lock: the audio thread calls it once per block.

#include "Transport.h"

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
    double bpm = 0.0;      // 0: no tempo from the host
};

class HostTimeline
{
public:
    static constexpr int kMaxSegments = 16;

    // The block's timeline from its reports (in sample order; none when the
    // host said nothing this block). Writes at least one segment, the first
    // at sample 0, at most `capacity`; returns their number. Reports at the
    // same sample, or beyond what `out` holds, leave the last one's word.
    //
    // The last report is carried by the samples since while it said the host
    // plays (a stopped host stays where it stopped); a host that never
    // reported stays without a position.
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
    };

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
    // The timeline a report sets, at its sample.
    void take (const HostReport& report, double sampleRate) noexcept;
    // The running beat of a bar-and-beat report; `playedThrough`: the
    // report continues what was carried while the host played, so a change
    // of meter is learnt instead of believed.
    bool beatOfBar (const HostReport& report, bool playedThrough, double& beat) noexcept;
    void learn (const BarAnchor& anchor) noexcept;

    Carried now;
    bool known = false;
    double lastBeatsPerBar = 0.0; // the meter of the last report that gave one
    int lastBeatUnit = 0;
    BarAnchor anchors[kMaxAnchors];
    int anchorCount = 0;
};

} // namespace vorn
