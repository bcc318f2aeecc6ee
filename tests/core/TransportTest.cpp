/*
 * Feeds hand-made host states, clocks and MIDI to the function that decides where the timeline
 * stands for one block, and checks the start position, transposition, loop and stop sample it
 * returns. The decision also carries the clocks for the next block, so a test can pass them back
 * in to follow a pattern across a block boundary. The last tests take the stop sample further: it
 * cuts a block's note and modulation events without overrunning their fixed capacity.
 */
#include "processor/core/BlockRenderer.h"
#include "processor/core/Transport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using vorn::KeyMode;
using vorn::TransportClock;
using vorn::TransportDecision;
using vorn::TransportInputs;

namespace {

constexpr int kBlock = 512;
// 120 BPM at 48 kHz is 2 beats in 48000 samples, or 1/24000 beat per sample; a block of 512 is
// then about 0.0213 beats.
constexpr double kBeatsPerSample = 120.0 / (60.0 * 48000.0);
constexpr double kBlockBeats = kBlock * kBeatsPerSample;

// A MIDI event as the decision reads it (the fields of juce::MidiMessageMetadata).
struct Event
{
    std::uint8_t data[3];
    int numBytes;
    int samplePosition;
};

struct Midi
{
    std::vector<Event> events;

    // Returning a reference allows chains such as `Midi().on (40, 10).off (40, 90)`. The temporary
    // lives to the end of the full expression, so pass or copy the chain there; a reference kept
    // longer would dangle.
    Midi& on (int note, int sample) { return add (0x90, note, 100, sample); }
    Midi& off (int note, int sample) { return add (0x80, note, 0, sample); }
    Midi& add (int status, int note, int velocity, int sample)
    {
        // The casts are required: braces reject narrowing an int to a byte.
        events.push_back ({ { std::uint8_t (status), std::uint8_t (note), std::uint8_t (velocity) }, 3, sample });
        return *this;
    }
    auto begin() const { return events.begin(); }
    auto end() const { return events.end(); }
};

// The host's 17.0 differs from each clock in someClocks(), so an expected position shows which
// source was chosen. Held keys and the loop keep their defaults until a test sets them.
TransportInputs inputs (bool hasPosition, bool playing, bool seqOn, KeyMode keys, bool preview = false)
{
    TransportInputs in;
    in.host.hasPosition = hasPosition;
    in.host.playing = playing;
    in.host.ppq = hasPosition ? 17.0 : 0.0;
    in.seqOn = seqOn;
    in.keys = keys;
    in.previewPlaying = preview;
    in.numSamples = kBlock;
    in.beatsPerSample = kBeatsPerSample;
    return in;
}

// Distinct values, so that a mix-up between clocks changes the result.
TransportClock someClocks()
{
    TransportClock c;
    c.freeRunPpq = 3.0;
    c.previewPpq = 1.0;
    c.pumpClockPpq = 7.0;
    return c;
}

} // namespace

TEST (Transport, WhereTheTimelineStandsInEachSituation)
{
    // `ppq` is the position at the block's start; the `next` values are clocks handed to the
    // following block. A clock that drives the timeline gains one block, while an idle one stays
    // or returns to 0. The two can differ: with the free clock reset, the block still reports 3.0
    // and only the next starts from 0.
    const struct Case
    {
        const char* why;
        TransportInputs in;
        bool running;
        double ppq;
        bool endPreview;
        double nextPreview, nextFreeRun;
    } cases[] = {
        { "the host plays: its position; the preview ends", inputs (true, true, false, KeyMode::play, true), true, 17.0,
          true, 0.0, 3.0 },
        { "host stopped, preview on: the preview's own position runs on",
          inputs (true, false, true, KeyMode::transpose, true), true, 1.0, false, 1.0 + kBlockBeats, 3.0 },
        { "host stopped, preview on but the sequencer off: stands at the host's position",
          inputs (true, false, false, KeyMode::transpose, true), false, 17.0, false, 0.0, 3.0 },
        { "host stopped: stands at the host's position, the preview back to 0",
          inputs (true, false, true, KeyMode::play), false, 17.0, false, 0.0, 3.0 },
        { "no position, Transpose, sequencer on: the free clock runs",
          inputs (false, false, true, KeyMode::transpose), true, 3.0, false, 1.0, 3.0 + kBlockBeats },
        { "no position, Play, sequencer off: the free clock back to 0", inputs (false, false, false, KeyMode::play),
          false, 3.0, false, 1.0, 0.0 },
        { "no position, Trigger without keys: stands at 0", inputs (false, false, true, KeyMode::trigger), false, 0.0,
          false, 1.0, 3.0 },
        { "a host that plays without a position counts as stopped", inputs (false, true, true, KeyMode::play), true,
          3.0, false, 1.0, 3.0 + kBlockBeats },
    };
    for (const auto& c : cases)
    {
        const auto d = vorn::decideTransport (someClocks(), c.in, Midi());
        EXPECT_EQ (d.running, c.running) << c.why;
        EXPECT_DOUBLE_EQ (d.ppq, c.ppq) << c.why;
        EXPECT_EQ (d.endPreview, c.endPreview) << c.why;
        EXPECT_DOUBLE_EQ (d.clock.previewPpq, c.nextPreview) << c.why;
        EXPECT_DOUBLE_EQ (d.clock.freeRunPpq, c.nextFreeRun) << c.why;
        // -1 means that no stop falls in this block; 0 would be a real sample.
        EXPECT_EQ (d.stopSample, -1) << c.why;
        // The pump follows the timeline while it moves, its own clock otherwise.
        const double pump = c.running ? c.ppq : 7.0;
        EXPECT_DOUBLE_EQ (d.pumpPpq, pump) << c.why;
        // The pump's clock is stored even while it follows the timeline, so it carries on from
        // there once the timeline stops: 17.0 in the first case leaves about 17.0213.
        EXPECT_DOUBLE_EQ (d.clock.pumpClockPpq, pump + kBlockBeats) << c.why;
    }
}

// The same active loop goes into three running timelines; under the preview or the free clock, the
// host's loop must not wrap a position that isn't the host's.
TEST (Transport, OnlyTheHostPlayingKeepsItsLoop)
{
    auto playing = inputs (true, true, true, KeyMode::play);
    playing.host.loop = { true, 0.0, 4.0 };
    EXPECT_TRUE (vorn::decideTransport ({}, playing, Midi()).loop.active);

    auto preview = inputs (true, false, true, KeyMode::play, true);
    preview.host.loop = { true, 0.0, 4.0 };
    EXPECT_FALSE (vorn::decideTransport ({}, preview, Midi()).loop.active);

    auto free = inputs (false, false, true, KeyMode::transpose);
    free.host.loop = { true, 0.0, 4.0 };
    EXPECT_FALSE (vorn::decideTransport ({}, free, Midi()).loop.active);
}

TEST (Transport, TheNewestHeldKeyTransposes)
{
    // Oldest first: the last entry counts, relative to note 60, so 62 gives 2. The input holds
    // only a pointer, so the array must outlive the call.
    const int held[] = { 55, 67, 62 };
    auto in = inputs (true, true, true, KeyMode::transpose);
    in.heldKeys = held;
    in.heldKeyCount = 3;
    EXPECT_EQ (vorn::decideTransport ({}, in, Midi()).transpose, 2);
    in.heldKeyCount = 0;
    EXPECT_EQ (vorn::decideTransport ({}, in, Midi()).transpose, 0);
}

// ---- The Trigger key mode --------------------------------------------------------

TEST (Transport, ATriggerKeyStartsThePatternOnItsOwnSample)
{
    const auto in = inputs (true, false, true, KeyMode::trigger);
    const auto d = vorn::decideTransport ({}, in, Midi().on (3, 10).on (62, 100).on (64, 200));
    EXPECT_TRUE (d.running);
    // The block starts before the pattern does: -100/24000 is about -0.0042 beats, and the
    // remaining 412 samples bring the clock to about 0.0172.
    EXPECT_DOUBLE_EQ (d.ppq, -100 * kBeatsPerSample) << "beat 0 on sample 100";
    EXPECT_EQ (d.transpose, 2) << "by the starting key, not a cue (3) nor a later key";
    EXPECT_FALSE (d.loop.active);
    EXPECT_TRUE (d.clock.triggerPlaying);
    EXPECT_DOUBLE_EQ (d.clock.triggerPpq, d.ppq + kBlockBeats);
    EXPECT_EQ (d.stopSample, -1);

    // The next block runs on from there.
    const auto next = vorn::decideTransport (d.clock, in, Midi());
    // No key is listed as held and no MIDI arrives, so the returned clock alone keeps the pattern
    // going.
    EXPECT_TRUE (next.running);
    EXPECT_DOUBLE_EQ (next.ppq, d.clock.triggerPpq);
}

TEST (Transport, TheLastKeyUpStopsTheTriggeredPatternAtItsSample)
{
    const int held[] = { 60, 62 };
    TransportClock clock;
    clock.triggerPlaying = true;
    clock.triggerPpq = 2.5;
    auto in = inputs (true, false, true, KeyMode::trigger);
    in.heldKeys = held;
    in.heldKeyCount = 2;

    // Releasing 60 still leaves 62 down, so the stop waits for sample 300. The key at 400 comes
    // after it and does not restart the pattern in this block.
    const auto d = vorn::decideTransport (clock, in, Midi().off (60, 100).off (62, 300).on (64, 400));
    EXPECT_TRUE (d.running) << "it still plays up to the stop";
    EXPECT_DOUBLE_EQ (d.ppq, 2.5);
    EXPECT_EQ (d.stopSample, 300);
    EXPECT_FALSE (d.clock.triggerPlaying);
    EXPECT_EQ (d.transpose, 2) << "the held keys transpose until they are up";
}

TEST (Transport, TriggerStartsAndStops)
{
    const int held[] = { 65 };
    const struct Case
    {
        const char* why;
        bool heldBefore, playingBefore, hostPlaying;
        // A key pressed and released inside one block yields both a start and a stop, so `running`
        // is true while `playingAfter` is false.
        Midi midi;
        bool running;
        int stop;
        bool playingAfter;
    } cases[] = {
        { "no key: idle", false, false, false, Midi(), false, -1, false },
        { "pressed and released within the block", false, false, false, Midi().on (40, 10).off (40, 90), true, 90,
          false },
        { "cue notes start nothing", false, false, false, Midi().on (5, 10), false, -1, false },
        { "a key held since before starts it at sample 0", true, false, false, Midi(), true, -1, true },
        { "the host plays: keys only transpose", false, false, true, Midi().on (40, 10), true, -1, false },
    };
    for (const auto& c : cases)
    {
        TransportClock clock;
        clock.triggerPlaying = c.playingBefore;
        auto in = inputs (true, c.hostPlaying, true, KeyMode::trigger);
        in.heldKeys = held;
        // The count alone decides whether 65 is held; the pointer is set in each case.
        in.heldKeyCount = c.heldBefore ? 1 : 0;
        const auto d = vorn::decideTransport (clock, in, c.midi);
        EXPECT_EQ (d.running, c.running) << c.why;
        EXPECT_EQ (d.stopSample, c.stop) << c.why;
        EXPECT_EQ (d.clock.triggerPlaying, c.playingAfter) << c.why;
        if (c.heldBefore)
        {
            EXPECT_DOUBLE_EQ (d.ppq, 0.0) << c.why;
            // 65 lies 5 semitones above note 60.
            EXPECT_EQ (d.transpose, 5) << c.why;
        }
    }
}

TEST (Transport, MidiPositionsOutsideTheBlockAreClamped)
{
    // -50 becomes sample 0, and 99999 becomes 512, one past the last sample, so the whole block
    // still plays.
    const auto d = vorn::decideTransport ({}, inputs (true, false, true, KeyMode::trigger),
                                          Midi().on (40, -50).off (40, 99999));
    EXPECT_DOUBLE_EQ (d.ppq, 0.0);
    EXPECT_EQ (d.stopSample, kBlock);
}

// ---- The block's events with the Trigger mode's stop -------------------------------

TEST (Transport, AStopCutsTheBlocksEventsAtItsSample)
{
    // Two notes lie before the stop and two on it: the first pair stays and one note-off replaces
    // the second, giving 3. The modulation value at 250 likewise gives way to 0.
    const vorn::SeqEvent notes[] = { { 0, false, 0, false, false }, { 0, true, 36, true, false }, { 250, false, 0, false, false }, { 250, true, 38, false, false } };
    const vorn::SeqModEvent mods[] = { { 0, 0.5f, 0.0f }, { 250, -0.25f, 0.5f } };
    vorn::BlockEvents out;
    vorn::takeBlockEvents (out, notes, 4, mods, 2, 250);
    ASSERT_EQ (out.noteCount, 3);
    EXPECT_TRUE (out.notes[1].on);
    EXPECT_EQ (out.notes[2].sample, 250);
    EXPECT_FALSE (out.notes[2].on) << "the events at the stop give way to a note-off";
    ASSERT_EQ (out.modCount, 2);
    EXPECT_EQ (out.mods[1].sample, 250);
    EXPECT_EQ (out.mods[1].value, 0.0f) << "the lane back to 0";

    // `out` still holds the previous result; a count of 4 shows that each call starts afresh.
    vorn::takeBlockEvents (out, notes, 4, mods, 2, -1);
    EXPECT_EQ (out.noteCount, 4) << "without a stop, everything";
    EXPECT_EQ (out.modCount, 2);
}

TEST (Transport, AStopKeepsTheEventsWithinTheirLimit)
{
    vorn::SeqEvent notes[vorn::kSeqMaxEvents];
    vorn::SeqModEvent mods[vorn::kSeqMaxEvents];
    for (int i = 0; i < vorn::kSeqMaxEvents; ++i)
    {
        // All samples lie before the stop at 500, so only the capacity can push an event out. The
        // last note entry, a note-on, makes room for the note-off, without which a note could
        // hang.
        notes[i] = { i, i % 2 == 1, 40, false, false };
        mods[i] = { i, 0.1f, 0.0f };
    }
    vorn::BlockEvents out;
    vorn::takeBlockEvents (out, notes, vorn::kSeqMaxEvents, mods, vorn::kSeqMaxEvents, 500);
    EXPECT_EQ (out.noteCount, vorn::kSeqMaxEvents) << "63 kept and the note-off";
    EXPECT_EQ (out.notes[vorn::kSeqMaxEvents - 1].sample, 500);
    EXPECT_FALSE (out.notes[vorn::kSeqMaxEvents - 1].on);
    EXPECT_EQ (out.modCount, vorn::kSeqMaxEvents) << "a full lane gets no stop value";
}
