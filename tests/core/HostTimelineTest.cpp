#include "processor/core/HostTimeline.h"

#include "sequencer/SeqText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 1024;

vorn::HostReport beatReport (double ppq, bool playing, double bpm = 120.0)
{
    vorn::HostReport r;
    r.playing = playing;
    r.hasBeat = true;
    r.beat = ppq;
    r.bpm = bpm;
    return r;
}

// One block's timeline.
struct Block
{
    std::vector<vorn::TimelineSegment> segments;

    const vorn::TimelineSegment& first() const { return segments.front(); }
};

Block run (vorn::HostTimeline& t, const std::vector<vorn::HostReport>& reports, int n = kBlock)
{
    Block b;
    b.segments.resize (vorn::HostTimeline::kMaxSegments);
    const int count = t.next (reports.data(), (int) reports.size(), n, kRate, b.segments.data(),
                              (int) b.segments.size());
    b.segments.resize ((size_t) count);
    return b;
}

// A song as Ardour's LV2 host describes it: a tempo from a quarter note on,
// a meter from a bar on (one change of each at most), and the time:Position
// it sends at a start, at a locate and at each change, at the change's
// sample of the block: frame, speed, bar, beat in the bar (in the meter's
// unit), meter and tempo; never the running beat.
struct Song
{
    double bpm = 120.0, bpm2 = 120.0;
    double tempoChangeAt = 1.0e9; // in quarter notes
    int num = 4, den = 4, num2 = 4, den2 = 4;
    std::int64_t meterChangeBar = 1000000000;

    double barLength (int n, int d) const { return n * 4.0 / d; }
    double meterChangeAt() const
    {
        return meterChangeBar >= 1000000000 ? 1.0e9 : (double) meterChangeBar * barLength (num, den);
    }

    double samplesPerQuarter (double b) const { return kRate * 60.0 / b; }
    double sampleOf (double q) const
    {
        if (q <= tempoChangeAt)
            return q * samplesPerQuarter (bpm);
        return tempoChangeAt * samplesPerQuarter (bpm) + (q - tempoChangeAt) * samplesPerQuarter (bpm2);
    }
    double quarterAt (double sample) const
    {
        const double change = tempoChangeAt * samplesPerQuarter (bpm);
        if (sample <= change)
            return sample / samplesPerQuarter (bpm);
        return tempoChangeAt + (sample - change) / samplesPerQuarter (bpm2);
    }

    vorn::HostReport reportAt (std::int64_t frame, int offset, bool playing) const
    {
        const double q = quarterAt ((double) frame);
        vorn::HostReport r;
        r.sample = offset;
        r.playing = playing;
        r.hasFrame = true;
        r.frame = frame;
        r.bpm = q < tempoChangeAt - 1e-9 ? bpm : bpm2;
        const bool second = q >= meterChangeAt() - 1e-9;
        const int n = second ? num2 : num, d = second ? den2 : den;
        const double from = second ? meterChangeAt() : 0.0;
        const std::int64_t firstBar = second ? meterChangeBar : 0;
        const double bars = (q - from) / barLength (n, d);
        std::int64_t bar = (std::int64_t) std::floor (bars + 1e-9);
        r.hasBar = true;
        r.bar = firstBar + bar;
        r.hasBarBeat = true;
        r.barBeat = (q - from - (double) bar * barLength (n, d)) * d / 4.0;
        r.beatsPerBar = n;
        r.beatUnit = d;
        return r;
    }

    // Plays `blocks` blocks from `frame` after a locate there.
    std::vector<Block> play (vorn::HostTimeline& t, std::int64_t frame, int blocks) const
    {
        std::vector<Block> out;
        for (int b = 0; b < blocks; ++b, frame += kBlock)
        {
            std::vector<vorn::HostReport> reports;
            if (b == 0)
                reports.push_back (reportAt (frame, 0, true));
            for (double change : { sampleOf (tempoChangeAt), sampleOf (meterChangeAt()) })
            {
                const auto at = (std::int64_t) std::ceil (change - 1e-6);
                if (at >= frame && at < frame + kBlock)
                    reports.push_back (reportAt (at, (int) (at - frame), true));
            }
            out.push_back (run (t, reports));
        }
        return out;
    }
};

// Every segment of every block against the song's own beat at its sample.
void expectOnTheSong (const Song& song, const std::vector<Block>& blocks, std::int64_t frame, const std::string& what)
{
    for (size_t b = 0; b < blocks.size(); ++b)
        for (const auto& s : blocks[b].segments)
        {
            const double sample = (double) frame + (double) (b * kBlock) + s.sample;
            ASSERT_TRUE (s.position.hasPosition) << what;
            ASSERT_NEAR (s.position.ppq, song.quarterAt (sample), 1e-6) << what << ", block " << b << " at " << s.sample;
            ASSERT_NEAR (s.bpm, song.quarterAt (sample) < song.tempoChangeAt - 1e-9 ? song.bpm : song.bpm2, 1e-9)
                << what;
        }
}

} // namespace

TEST (HostTimeline, TheLastReportIsCarriedWhileTheHostPlays)
{
    const double blockBeats = 512 * 120.0 / (60.0 * kRate);
    vorn::HostTimeline t;

    // Never told: no position, block after block.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (run (t, {}, 512).first().position.hasPosition);

    // Told once that it plays from beat 8: the position moves on by each block.
    EXPECT_DOUBLE_EQ (run (t, { beatReport (8.0, true) }, 512).first().position.ppq, 8.0);
    for (int i = 1; i <= 100; ++i)
    {
        const auto b = run (t, {}, 512);
        ASSERT_EQ (b.segments.size(), 1u);
        ASSERT_TRUE (b.first().position.hasPosition);
        EXPECT_TRUE (b.first().position.playing);
        EXPECT_NEAR (b.first().position.ppq, 8.0 + i * blockBeats, 1e-9);
        EXPECT_DOUBLE_EQ (b.first().bpm, 120.0);
    }

    // A report replaces what was carried (a locate), and the carry goes on from it.
    EXPECT_DOUBLE_EQ (run (t, { beatReport (2.0, true) }, 256).first().position.ppq, 2.0);
    EXPECT_NEAR (run (t, {}, 512).first().position.ppq, 2.0 + 256 * 120.0 / (60.0 * kRate), 1e-9);

    // Stopped: it stays where it stopped.
    run (t, { beatReport (12.0, false) }, 512);
    for (int i = 0; i < 10; ++i)
    {
        const auto b = run (t, {}, 512);
        EXPECT_FALSE (b.first().position.playing);
        EXPECT_DOUBLE_EQ (b.first().position.ppq, 12.0);
    }

    // Forgotten on a reset.
    t.reset();
    EXPECT_FALSE (run (t, {}, 512).first().position.hasPosition);
}

TEST (HostTimeline, AHostThatReportsEveryBlockIsTakenAsItIs)
{
    vorn::HostTimeline t;
    // Reports that do not follow the blocks (a loop jumping back) are not smoothed.
    for (double ppq : { 0.0, 0.1, 0.2, 3.9, 0.0, 0.1 })
    {
        const auto b = run (t, { beatReport (ppq, true) }, 512);
        ASSERT_EQ (b.segments.size(), 1u);
        EXPECT_DOUBLE_EQ (b.first().position.ppq, ppq);
    }
    // A tempo without a position holds for its own block.
    vorn::HostTimeline fresh;
    vorn::HostReport tempoOnly;
    tempoOnly.bpm = 99.0;
    EXPECT_DOUBLE_EQ (run (fresh, { tempoOnly }).first().bpm, 99.0);
    EXPECT_FALSE (run (fresh, { tempoOnly }).first().position.hasPosition);
    EXPECT_DOUBLE_EQ (run (fresh, {}).first().bpm, 0.0);
}

TEST (HostTimeline, OneReportGivesTheRunningBeat)
{
    struct Case
    {
        const char* what;
        vorn::HostReport report;
        bool hasPosition;
        double ppq;
    };
    const auto bars = [] (std::int64_t bar, double barBeat, int num = 4, int den = 4) {
        vorn::HostReport r;
        r.playing = true;
        r.bpm = 120.0;
        r.hasBar = r.hasBarBeat = true;
        r.bar = bar;
        r.barBeat = barBeat;
        r.beatsPerBar = num;
        r.beatUnit = den;
        r.hasFrame = true;
        r.frame = 123456; // a frame that says nothing of the bar: the bar wins
        return r;
    };
    const auto frameOnly = [] (double beats) {
        vorn::HostReport r;
        r.playing = true;
        r.bpm = 120.0;
        r.hasFrame = true;
        r.frame = (std::int64_t) (beats * kRate / 2.0);
        return r;
    };
    vorn::HostReport noTempo = frameOnly (4.0);
    noTempo.bpm = 0.0;
    vorn::HostReport noMeter = bars (2, 1.5);
    noMeter.beatsPerBar = 0.0;
    noMeter.hasFrame = false;
    vorn::HostReport both = bars (2, 1.5);
    both.hasBeat = true;
    both.beat = 17.25;
    const Case cases[] = {
        { "the start", bars (0, 0.0), true, 0.0 },
        { "a beat and a half into bar 3", bars (2, 1.5), true, 9.5 },
        { "3/4: bar 3 starts at beat 6", bars (2, 0.25, 3, 4), true, 6.25 },
        { "6/8: bars of three quarters, beats of eighths", bars (1, 1.0, 6, 8), true, 3.5 },
        { "7/8", bars (2, 3.0, 7, 8), true, 8.5 },
        { "the host's own beat wins", both, true, 17.25 },
        { "only a frame: its beat at the tempo", frameOnly (5.5), true, 5.5 },
        { "a bar without a meter: the frame", noMeter, false, 0.0 },
        { "a frame without a tempo: nothing", noTempo, false, 0.0 },
        { "nothing reported", vorn::HostReport {}, false, 0.0 },
    };
    for (const auto& c : cases)
    {
        vorn::HostTimeline t;
        const auto b = run (t, { c.report });
        EXPECT_EQ (b.first().position.hasPosition, c.hasPosition) << c.what;
        if (c.hasPosition)
            EXPECT_NEAR (b.first().position.ppq, c.ppq, 1e-9) << c.what;
    }
}

TEST (HostTimeline, AReportWithinTheBlockHoldsFromItsSample)
{
    vorn::HostTimeline t;
    run (t, { beatReport (0.0, true) });
    auto mid = beatReport (8.0, true, 140.0);
    mid.sample = 300;
    const auto b = run (t, { mid });
    ASSERT_EQ (b.segments.size(), 2u);
    EXPECT_EQ (b.segments[0].sample, 0);
    EXPECT_NEAR (b.segments[0].position.ppq, kBlock * 2.0 / kRate, 1e-12);
    EXPECT_DOUBLE_EQ (b.segments[0].bpm, 120.0);
    EXPECT_EQ (b.segments[1].sample, 300);
    EXPECT_DOUBLE_EQ (b.segments[1].position.ppq, 8.0);
    EXPECT_DOUBLE_EQ (b.segments[1].bpm, 140.0);
    // The next block goes on from the report, at its tempo.
    EXPECT_NEAR (run (t, {}).first().position.ppq, 8.0 + (kBlock - 300) * 140.0 / (60.0 * kRate), 1e-12);

    // Two reports at one sample: the last one's word.
    auto again = beatReport (4.0, true);
    again.sample = 10;
    auto last = beatReport (5.0, true);
    last.sample = 10;
    const auto c = run (t, { again, last });
    ASSERT_EQ (c.segments.size(), 2u);
    EXPECT_DOUBLE_EQ (c.segments[1].position.ppq, 5.0);
}

// Ardour's songs through tempo and meter changes: played from the start, a
// start after the change, a change within a block and one on a block's edge.
TEST (HostTimeline, BarsAndBeatsFollowTheSongThroughTempoChanges)
{
    struct Case
    {
        const char* what;
        double bpm2, changeAt;
        double startQuarter;
    };
    const Case cases[] = {
        { "120 to 140 at bar 5", 140.0, 16.0, 0.0 },
        { "120 to 100 at bar 5", 100.0, 16.0, 0.0 },
        { "120 to 140 at bar 3, within a block", 140.0, 8.0, 0.0 },
        { "a start after the change", 140.0, 16.0, 25.5 },
        { "a start just before the change", 140.0, 16.0, 15.75 },
    };
    for (const auto& c : cases)
    {
        Song song;
        song.bpm2 = c.bpm2;
        song.tempoChangeAt = c.changeAt;
        vorn::HostTimeline t;
        const auto frame = (std::int64_t) std::llround (song.sampleOf (c.startQuarter));
        expectOnTheSong (song, song.play (t, frame, 600), frame, c.what);
    }
}

TEST (HostTimeline, AMeterChangePlayedThroughKeepsTheRunningBeat)
{
    Song song;
    song.num2 = 3;
    song.meterChangeBar = 2; // 4/4 for two bars, then 3/4
    vorn::HostTimeline t;
    expectOnTheSong (song, song.play (t, 0, 600), 0, "played from the start");

    // Bars after the change, counted from it: a locate among them is right too.
    for (double q : { 14.5, 30.0, 8.0 })
    {
        const auto frame = (std::int64_t) std::llround (song.sampleOf (q));
        expectOnTheSong (song, song.play (t, frame, 100), frame, "a locate after it was played");
    }
    // And so are bars before it.
    expectOnTheSong (song, song.play (t, 24000, 50), 24000, "a locate before it");

    // Tempo and meter at once.
    Song both;
    both.bpm2 = 140.0;
    both.tempoChangeAt = 16.0;
    both.num2 = 3;
    both.meterChangeBar = 4;
    vorn::HostTimeline u;
    expectOnTheSong (both, both.play (u, 0, 900), 0, "tempo and meter at bar 5");
}

// A start after a meter change no one played through: such a host never says
// how many beats the bars before it held. The beat is then counted from bars
// of today's meter: on the grid of 16ths, running on without a jump.
TEST (HostTimeline, AStartAfterAnUnplayedMeterChangeStaysOnTheGrid)
{
    Song song;
    song.num2 = 3;
    song.meterChangeBar = 2;
    vorn::HostTimeline t;
    const double start = 13.5; // bar 4, beat 2.5 in 3/4
    const auto frame = (std::int64_t) std::llround (song.sampleOf (start));
    const auto blocks = song.play (t, frame, 300);
    const double offset = blocks[0].first().position.ppq - start;
    EXPECT_NEAR (std::remainder (offset, 0.25), 0.0, 1e-9) << "on the grid";
    EXPECT_NEAR (offset, -2.0, 1e-9) << "two bars of 3/4 where 4/4 stood";
    for (size_t b = 0; b < blocks.size(); ++b)
        ASSERT_NEAR (blocks[b].first().position.ppq, song.quarterAt ((double) frame + (double) b * kBlock) + offset, 1e-6)
            << "block " << b;
}

namespace {

// How a host fills its time:Position, one report at the start of a cycle.
enum class Shape
{
    wholeBeat,   // sent when a whole field changes (about once a beat): the bar from 0, the whole
                 // beat within it from 1, the whole beats before the bar; the frame through a float
    roundedBeat, // sent every cycle: the running beat rounded down to 1/384 beat, the bar from 0
                 // and the beat within it from that
    exactBeat,   // sent every cycle: the exact running beat and the frame (as a play head gives them)
};

const char* nameOf (Shape s)
{
    return s == Shape::wholeBeat ? "whole beats" : s == Shape::roundedBeat ? "rounded beats"
                                                                           : "exact beats";
}

vorn::HostReport hostReport (const Song& song, Shape shape, std::int64_t frame, bool playing)
{
    const double q = song.quarterAt ((double) frame);
    vorn::HostReport r;
    r.playing = playing;
    r.bpm = (float) (q < song.tempoChangeAt - 1e-9 ? song.bpm : song.bpm2);
    r.hasFrame = true;
    r.frame = frame;
    r.beatsPerBar = 4.0;
    r.beatUnit = 4;
    r.hasBeat = r.hasBar = true;
    switch (shape)
    {
        case Shape::wholeBeat:
        {
            const auto beats = (std::int64_t) std::floor (q + 1e-9);
            r.bar = beats / 4;
            r.beat = (double) (beats - 4 * r.bar + 1);
            r.hasBarBeat = true;
            r.barBeat = (double) (4 * r.bar);
            r.frame = (std::int64_t) (float) frame;
            break;
        }
        case Shape::roundedBeat:
            r.beat = std::floor (q * 384.0 + 1e-9) / 384.0;
            r.bar = (std::int64_t) std::floor (r.beat / 4.0);
            r.hasBarBeat = true;
            r.barBeat = (float) (r.beat - 4.0 * (double) r.bar);
            break;
        case Shape::exactBeat:
            r.beat = q;
            r.hasBar = false;
            break;
    }
    return r;
}

// The sequencer behind the timeline, fed as the audio callback feeds it.
struct Player
{
    vorn::Params params;
    vorn::SeqPattern bank[vorn::kSeqBankPatterns];
    vorn::SeqSong song;
    vorn::Sequencer seq;
    std::vector<std::int64_t> ons, offs;
    std::vector<int> notes;
    std::vector<bool> slides;

    Player()
    {
        params.seq_on = 1;
        params.seq_rate = 1;
        params.seq_gate = 0.8f;
        // Each step its own pitch, with a tie, slides and rests.
        bank[0] = vorn::seqPattern ("C C# D~ D# E = F _ G G#~ A A# B C+ _ D+");
        song.patterns = bank;
        song.count = vorn::kSeqBankPatterns;
    }

    void play (bool playing, double ppq, double bpm, const vorn::SeqAnchor* anchors, int count, std::int64_t at,
               int n = kBlock)
    {
        vorn::SeqEvent out[vorn::kSeqMaxEvents];
        const int events = seq.process (params, song, playing, ppq, bpm, n, (float) kRate, 0, out, {}, anchors, count);
        for (int i = 0; i < events; ++i)
        {
            (out[i].on ? ons : offs).push_back (at + out[i].sample);
            if (out[i].on)
            {
                notes.push_back (out[i].note);
                slides.push_back (out[i].slide);
            }
        }
    }

    // One block of the host's timeline, as the audio callback hands it over.
    void play (const Block& b, std::int64_t at)
    {
        vorn::SeqAnchor anchors[vorn::HostTimeline::kMaxSegments];
        const int count = vorn::sequencerAnchors (b.segments.data(), (int) b.segments.size(), 120.0, anchors,
                                                  vorn::HostTimeline::kMaxSegments);
        const auto& first = b.first();
        const bool plays = first.position.hasPosition && first.position.playing;
        play (plays, first.position.ppq, plays ? first.rate() : 120.0, anchors, count, at);
    }
};

// A host playing `song` from `from` for `cycles` cycles, reporting in its
// shape, stopping and locating to `relocate` after `stopAfter` cycles when
// asked; the sequencer behind the timeline.
Player playAsHost (const Song& song, Shape shape, std::int64_t from, int cycles, int stopAfter = -1,
                   std::int64_t relocate = 0)
{
    vorn::HostTimeline t;
    Player p;
    std::int64_t frame = from, at = 0;
    bool sent = false;
    vorn::HostReport last;
    const auto changed = [&] (const vorn::HostReport& r) {
        return ! sent || r.playing != last.playing || r.bar != last.bar || r.beat != last.beat || r.bpm != last.bpm;
    };
    // Stopped at the start, then rolling.
    run (t, { hostReport (song, shape, frame, false) });
    for (int c = 0; c < cycles; ++c, at += kBlock)
    {
        bool playing = true;
        if (c == stopAfter)
        {
            playing = false;
            frame = relocate;
        }
        const auto r = hostReport (song, shape, frame, playing);
        std::vector<vorn::HostReport> reports;
        if (shape != Shape::wholeBeat || changed (r))
        {
            reports.push_back (r);
            last = r;
            sent = true;
        }
        p.play (run (t, reports), at);
        if (playing)
            frame += kBlock;
    }
    return p;
}

// The same song from an exact timeline: each cycle at its exact beat, a tempo
// change within a cycle at its sample.
Player playExactly (const Song& song, std::int64_t from, int cycles, int stopAfter = -1, std::int64_t relocate = 0)
{
    Player p;
    std::int64_t frame = from, at = 0;
    const auto change = (std::int64_t) std::ceil (song.sampleOf (song.tempoChangeAt) - 1e-6);
    for (int c = 0; c < cycles; ++c, at += kBlock)
    {
        if (c == stopAfter)
        {
            p.play (false, 0.0, 120.0, nullptr, 0, at);
            frame = relocate;
            continue;
        }
        const auto bpmAt = [&] (double s) { return song.quarterAt (s) < song.tempoChangeAt - 1e-9 ? song.bpm : song.bpm2; };
        vorn::SeqAnchor a { (int) (change - frame), song.quarterAt ((double) change), song.bpm2 };
        const bool within = change > frame && change < frame + kBlock;
        p.play (true, song.quarterAt ((double) frame), bpmAt ((double) frame), within ? &a : nullptr, within ? 1 : 0, at);
        frame += kBlock;
    }
    return p;
}

void expectSamePlaying (const Player& host, const Player& exact, const std::string& what)
{
    ASSERT_EQ (host.ons.size(), exact.ons.size()) << what << ": notes played";
    ASSERT_EQ (host.offs.size(), exact.offs.size()) << what << ": notes ended (a cut gate adds one)";
    for (size_t i = 0; i < exact.ons.size(); ++i)
    {
        EXPECT_NEAR ((double) host.ons[i], (double) exact.ons[i], 1.0) << what << ", note " << i;
        EXPECT_EQ (host.notes[i], exact.notes[i]) << what << ", note " << i << ": the step";
        EXPECT_EQ (host.slides[i], exact.slides[i]) << what << ", note " << i << ": the slide";
    }
    for (size_t i = 0; i < exact.offs.size(); ++i)
        EXPECT_NEAR ((double) host.offs[i], (double) exact.offs[i], 1.0) << what << ", note-off " << i;
}

} // namespace

// Hosts that tell only the whole beat, or the running beat rounded to their
// ticks, or report every cycle: the steps, their gates and slides are those
// of the exact timeline within a sample, through a tempo change the host
// tells of only after it happened, after a start past a change never played
// through, and after a stop and a locate.
TEST (HostTimeline, HostsOfEveryShapePlayTheSongsSteps)
{
    Song constant;
    Song tempo; // 120, 140 from bar 3
    tempo.bpm2 = 140.0;
    tempo.tempoChangeAt = 8.0;
    const auto bar5 = (std::int64_t) std::ceil (tempo.sampleOf (16.0));
    struct Case
    {
        const char* what;
        const Song& song;
        std::int64_t from;
        int stopAfter;
        std::int64_t relocate;
    };
    const Case cases[] = {
        { "120 BPM from the start", constant, 0, -1, 0 },
        { "a tempo change at bar 3", tempo, 0, -1, 0 },
        { "from bar 5, past a tempo change not played through", tempo, bar5, -1, 0 },
        { "stopped after the change and located back to bar 2", tempo, 0, 300, (std::int64_t) tempo.sampleOf (4.0) },
        { "stopped and located to bar 5", tempo, 0, 150, bar5 },
        { "stopped and located to a place between 16ths", constant, 0, 150, 123457 },
    };
    for (const auto shape : { Shape::wholeBeat, Shape::roundedBeat, Shape::exactBeat })
        for (const auto& c : cases)
        {
            const Player exact = playExactly (c.song, c.from, 500, c.stopAfter, c.relocate);
            ASSERT_GT (exact.ons.size(), 60u);
            expectSamePlaying (playAsHost (c.song, shape, c.from, 500, c.stopAfter, c.relocate), exact,
                               std::string (nameOf (shape)) + ", " + c.what);
        }
}

// A host that rounds its running beat to its ticks, started where its
// rounding falls a tick short of the place: the first step may come up to a
// tick late; the sequence then catches up (the next step a few samples late,
// the rest on the grid), no note cut or played twice.
TEST (HostTimeline, ARoundedStartCatchesUpWithoutCuttingANote)
{
    Song tempo;
    tempo.bpm2 = 140.0;
    tempo.tempoChangeAt = 8.0;
    const auto from = (std::int64_t) std::floor (tempo.sampleOf (16.0)); // just before bar 5: a tick short
    const Player exact = playExactly (tempo, from, 400);
    const Player host = playAsHost (tempo, Shape::roundedBeat, from, 400);
    ASSERT_EQ (host.ons.size(), exact.ons.size());
    ASSERT_EQ (host.offs.size(), exact.offs.size());
    const double tick = kRate * 60.0 / 140.0 / 384.0;
    EXPECT_LE (host.ons[0] - exact.ons[0], tick + 1.0);
    EXPECT_GE (host.ons[0], exact.ons[0]);
    for (size_t i = 1; i < exact.ons.size(); ++i)
    {
        EXPECT_GE (host.ons[i], exact.ons[i] - 1) << "note " << i;
        EXPECT_LE (host.ons[i], exact.ons[i] + (i < 2 ? 8 : 1)) << "note " << i;
    }
    EXPECT_EQ (host.notes, exact.notes);
}

// Fields that contradict each other say nothing that moves the sequence:
// played on, it stays where the carried beat is; at a start, what the fields
// that remain say places it.
TEST (HostTimeline, ContradictoryFieldsKeepTheGrid)
{
    struct Case
    {
        const char* what;
        double beat;
        std::int64_t bar;
        double barBeat;
    };
    // At beat 9.5 (bar 3, a beat and a half in) at 120 BPM.
    const Case cases[] = {
        { "a running beat below the bars before it", 1.5, 2, 1.5 },
        { "a beat within the bar outside it", 9.5, 2, 7.25 },
        { "neither agrees with the bar", 0.5, 2, 5.0 },
        { "a bar no host plays", 9.5, 1000000000000000000LL, 1.5 },
    };
    const auto frame = (std::int64_t) (9.5 * kRate / 2.0);
    for (const auto& c : cases)
    {
        vorn::HostReport r;
        r.playing = true;
        r.bpm = 120.0;
        r.hasFrame = true;
        r.hasBeat = r.hasBar = r.hasBarBeat = true;
        r.beat = c.beat;
        r.bar = c.bar;
        r.barBeat = c.barBeat;
        r.beatsPerBar = 4.0;
        r.beatUnit = 4;

        // Played on for three blocks.
        vorn::HostTimeline t;
        vorn::HostReport start = beatReport (9.5 - 3.0 * kBlock * 2.0 / kRate, true);
        start.hasFrame = true;
        start.frame = frame - 3 * kBlock;
        run (t, { start });
        run (t, {});
        run (t, {});
        r.frame = frame;
        const auto b = run (t, { r });
        EXPECT_NEAR (b.first().position.ppq, 9.5, 1e-9) << c.what << ", played on";

        // At a start.
        vorn::HostTimeline fresh;
        EXPECT_NEAR (run (fresh, { r }).first().position.ppq, 9.5, 1e-9) << c.what << ", at a start";
    }
}

// Reports no host could play: the tempo and speed are taken at the limits of
// what can be played, positions beyond them are not taken, and the next good
// report puts the timeline back where it says.
TEST (HostTimeline, ReportsBeyondWhatCanBePlayedAreLimited)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        double bpm, speed, beat;
        bool playing;
        double rate; // expected beats per minute the timeline moves at
        bool placed;
    };
    const Case cases[] = {
        { "a tempo of 1e12 BPM", 1e12, 1.0, 4.0, true, vorn::kMaxPlayableBpm, true },
        { "a tempo of 1e300 BPM", 1e300, 1.0, 4.0, true, vorn::kMaxPlayableBpm, true },
        { "a tempo of 1e-9 BPM", 1e-9, 1.0, 4.0, true, vorn::kMinPlayableBpm, true },
        { "an infinite tempo", inf, 1.0, 4.0, true, 0.0, true },
        { "a speed of 1e9", 120.0, 1e9, 4.0, true, vorn::kMaxPlayableBpm, true },
        { "playing backwards", 120.0, -1.0, 4.0, false, 120.0, true },
        { "a beat of 1e300", 120.0, 1.0, 1e300, true, 120.0, false },
        { "a beat of -1e12", 120.0, 1.0, -1e12, true, 120.0, false },
    };
    for (const auto& c : cases)
    {
        vorn::HostTimeline t;
        run (t, { beatReport (2.0, true) }); // a place to keep
        vorn::HostReport r = beatReport (c.beat, true, c.bpm);
        r.speed = c.speed;
        const auto b = run (t, { r });
        EXPECT_EQ (b.first().position.playing, c.playing) << c.what;
        if (c.playing)
            EXPECT_NEAR (b.first().rate(), c.rate, 1e-9) << c.what;
        EXPECT_LE (b.first().rate(), vorn::kMaxPlayableBpm + 1e-9) << c.what;
        if (c.placed)
            EXPECT_DOUBLE_EQ (b.first().position.ppq, c.beat) << c.what;
        else
            EXPECT_NEAR (b.first().position.ppq, 2.0 + kBlock * 2.0 / kRate, 1e-9) << c.what << ": kept";
        // Back where a good report says, at once.
        EXPECT_DOUBLE_EQ (run (t, { beatReport (12.0, true) }).first().position.ppq, 12.0) << c.what;
    }

    // A bar or a frame that puts the beat beyond what can be played.
    vorn::HostTimeline t;
    vorn::HostReport bars;
    bars.playing = true;
    bars.bpm = 120.0;
    bars.hasBar = bars.hasBarBeat = true;
    bars.bar = 4000000000000000000LL;
    bars.beatsPerBar = 4.0;
    bars.beatUnit = 4;
    EXPECT_FALSE (run (t, { bars }).first().position.hasPosition);
    vorn::HostReport frames;
    frames.playing = true;
    frames.bpm = 120.0;
    frames.hasFrame = true;
    frames.frame = 9000000000000000000LL;
    EXPECT_FALSE (run (t, { frames }).first().position.hasPosition);
}

// Varispeed: the carried beat moves at the host's tempo times its speed.
TEST (HostTimeline, TheCarriedBeatMovesAtTheHostsSpeed)
{
    vorn::HostTimeline t;
    vorn::HostReport r = beatReport (4.0, true);
    r.hasFrame = true;
    r.frame = 96000;
    r.speed = 2.0;
    const auto first = run (t, { r });
    EXPECT_DOUBLE_EQ (first.first().rate(), 240.0);
    EXPECT_NEAR (run (t, {}).first().position.ppq, 4.0 + 2.0 * kBlock * 2.0 / kRate, 1e-9);

    // A report that continues the frame moved on at that speed is no jump.
    vorn::HostReport on = beatReport (4.0 + 4.0 * kBlock * 2.0 / kRate, true);
    on.hasFrame = true;
    on.frame = 96000 + 4 * kBlock;
    on.speed = 2.0;
    EXPECT_NEAR (run (t, { on }).first().position.ppq, on.beat, 1e-9);
}

// The host starts or stops within a block: the sequencer's anchors start or
// stop the sequence there; on a clock of its own before the host started,
// the block hands over at the start's sample.
TEST (HostTimeline, AStartOrStopWithinABlockBecomesTheSequencersAnchor)
{
    vorn::HostTimeline t;
    run (t, { beatReport (0.0, false) });
    auto start = beatReport (0.0, true);
    start.sample = 256;
    const auto b = run (t, { start }, 512);
    vorn::SeqAnchor anchors[4];
    ASSERT_EQ (vorn::sequencerAnchors (b.segments.data(), (int) b.segments.size(), 120.0, anchors, 4), 1);
    EXPECT_EQ (anchors[0].sample, 256);
    EXPECT_TRUE (anchors[0].playing);
    EXPECT_DOUBLE_EQ (anchors[0].ppq, 0.0);

    auto stop = beatReport (1.0, false);
    stop.sample = 300;
    const auto c = run (t, { stop }, 512);
    ASSERT_EQ (vorn::sequencerAnchors (c.segments.data(), (int) c.segments.size(), 120.0, anchors, 4), 1);
    EXPECT_EQ (anchors[0].sample, 300);
    EXPECT_FALSE (anchors[0].playing);

    // Stopped at the block's start and stopped again within it: nothing to hand over.
    auto still = beatReport (3.0, false);
    still.sample = 100;
    const auto d = run (t, { still }, 512);
    EXPECT_EQ (vorn::sequencerAnchors (d.segments.data(), (int) d.segments.size(), 120.0, anchors, 4), 0);
}

// A host that tells only the whole beat, started between beats past a tempo
// change never played through: where in the beat it stands cannot be known.
// The steps start from the beat's start; from the next beat on every step is
// the right one, never early and at most a cycle late, and within 2 ms after
// twelve beats.
TEST (HostTimeline, AWholeBeatStartBetweenBeatsComesOntoTheGrid)
{
    Song tempo;
    tempo.bpm2 = 140.0;
    tempo.tempoChangeAt = 8.0;
    const double beat = kRate * 60.0 / 140.0;
    for (double start : { 17.37, 18.61, 20.05 })
    {
        const auto from = (std::int64_t) std::llround (tempo.sampleOf (start));
        const Player exact = playExactly (tempo, from, 600);
        const Player host = playAsHost (tempo, Shape::wholeBeat, from, 600);
        size_t checked = 0;
        for (size_t i = 0; i < host.ons.size(); ++i)
        {
            const double at = (double) host.ons[i];
            if (at < beat)
                continue;
            // The exact note nearest before it.
            size_t j = 0;
            while (j + 1 < exact.ons.size() && (double) exact.ons[j + 1] <= at)
                ++j;
            const double late = at - (double) exact.ons[j];
            EXPECT_EQ (host.notes[i], exact.notes[j]) << "from " << start << ", note " << i;
            EXPECT_GE (late, -1.0) << "from " << start << ", note " << i;
            EXPECT_LE (late, at < 12.0 * beat ? (double) kBlock : 0.002 * kRate) << "from " << start << ", note " << i;
            ++checked;
        }
        EXPECT_GT (checked, 80u);
    }
}

// Reports of any fields at all, extremes among them, at any samples: every
// segment stays within what can be played, and the sequencer behind it keeps
// its limits (under the sanitizers: no overflow anywhere).
TEST (HostTimeline, AnyReportsKeepTheTimelinePlayable)
{
    std::uint32_t x = 88172645u;
    const auto next = [&x] (int n) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return (int) (x % (std::uint32_t) n);
    };
    const double values[] = { 0.0, -1.0, 0.5, 1.0, 3.75, 4.0, 17.0, 120.0, 1e9, 1e12, 1e300, -1e300,
                              std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                              std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() };
    const std::int64_t wholes[] = { 0, 1, 4, 1000, -3, 4000000000000000000LL, std::numeric_limits<std::int64_t>::min() };
    const auto value = [&] { return values[next ((int) std::size (values))]; };
    const auto whole = [&] { return wholes[next ((int) std::size (wholes))]; };

    vorn::HostTimeline t;
    Player p;
    std::int64_t at = 0;
    for (int block = 0; block < 3000; ++block, at += kBlock)
    {
        std::vector<vorn::HostReport> reports;
        for (int i = next (4); i > 0; --i)
        {
            vorn::HostReport r;
            r.sample = next (3 * kBlock) - kBlock;
            r.bpm = next (3) == 0 ? value() : 60.0 + next (200);
            r.playing = next (5) != 0;
            r.speed = next (4) == 0 ? value() : 1.0;
            r.hasBeat = next (2) == 0;
            r.beat = next (3) == 0 ? value() : (double) next (64) / 4.0;
            r.hasBar = next (2) == 0;
            r.bar = next (3) == 0 ? whole() : next (16);
            r.hasBarBeat = next (2) == 0;
            r.barBeat = next (3) == 0 ? value() : (double) next (8) / 2.0;
            r.beatsPerBar = next (3) == 0 ? value() : 4.0;
            r.beatUnit = next (4) == 0 ? next (300) - 20 : 4;
            r.hasFrame = next (3) != 0;
            r.frame = next (3) == 0 ? whole() : at + next (2048);
            reports.push_back (r);
        }
        std::sort (reports.begin(), reports.end(), [] (const auto& a, const auto& b) { return a.sample < b.sample; });
        const auto b = run (t, reports);
        for (const auto& s : b.segments)
        {
            ASSERT_TRUE (s.bpm == 0.0 || (s.bpm >= vorn::kMinPlayableBpm && s.bpm <= vorn::kMaxPlayableBpm)) << s.bpm;
            ASSERT_TRUE (std::isfinite (s.speed) && s.speed > 0.0);
            ASSERT_LE (s.rate(), vorn::kMaxPlayableBpm + 1e-9);
            if (s.position.hasPosition)
                ASSERT_TRUE (std::isfinite (s.position.ppq) && std::abs (s.position.ppq) < vorn::kMaxPlayableBeats)
                    << s.position.ppq;
        }
        p.play (b, at);
        ASSERT_LE (p.seq.modCount, vorn::kSeqMaxEvents);
    }
}
