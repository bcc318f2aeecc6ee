#include "processor/core/HostTimeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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
