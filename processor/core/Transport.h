#pragma once

// Whether the sequencer's timeline moves in a block and where it stands: the
// host playing, the sequencer page's preview while the host is stopped, the
// free-running clock of a host without a position, and the Trigger key mode,
// where held keys start the pattern at their own sample and the last key up
// stops it. A pure function of the block's inputs and the clocks carried from
// the block before; the audio thread calls it once per block.

#include "AudioThread.h"
#include "NoteHandler.h"
#include "sequencer/SeqRecords.h"

#include <cstdint>

namespace vorn {

// What the host said about its transport at the start of the block.
struct HostPosition
{
    bool hasPosition = false; // the host gave a position in quarter notes
    bool playing = false;     // ... and reported playing
    double ppq = 0.0;         // that position, 0 without one
    HostLoop loop;            // active while the host plays a loop
};

// What the host reported for a block: its position with the transport
// state, and its tempo, each when it gave them.
struct HostReport
{
    HostPosition position;
    double bpm = 0.0; // 0: no tempo from the host

    // What a host may give instead of a beat position. Ardour's LV2 host
    // sends the bar, the beat within it, the frame and the tempo but no
    // running beat, and JUCE's LV2 wrapper passes on only the bar and the
    // frame of those.
    bool playing = false; // whether the host said it plays
    bool hasFrame = false;
    std::int64_t frame = 0; // samples since the timeline's start
    bool hasBar = false;
    std::int64_t bar = 0;   // bars since the start, from 0
    int meterNumerator = 0; // 0: no time signature
    int meterDenominator = 0;
};

// A report without a beat position, given one when it can be worked out:
// the start of the bar the host names (at its time signature) plus the
// place within the bar from the frame at the tempo, or without a bar the
// frame at the tempo alone. Exact while the tempo and the meter hold from
// the start of the song, which is all such a report can tell. A report with
// a beat position, or without the tempo and the frame, is returned as it is.
HostReport withBeatPosition (HostReport report, double sampleRate) noexcept;

// Some hosts report their position only when it jumps: LV2 hosts send a
// time:Position at a start, a stop, a locate or a tempo change, and nothing
// in the blocks between, which would leave the sequencer without the host's
// clock for most of a song. The last report is carried forward by each
// block's length while it said the host plays (a stopped host stays where it
// stopped), until the next one arrives. A host that never reported stays
// without a position, and a host that reports every block is taken as it is.
class HostReportCarry
{
public:
    // This block's report: the host's own when it gave a position, else the
    // last one moved on by the blocks since.
    HostReport next (const HostReport& fromHost, int numSamples, double sampleRate) noexcept;

    // Forget the last report (a new sample rate, a reset).
    void reset() noexcept { known = false; }

private:
    HostReport last;
    bool known = false;
};

// The audio thread's own clocks, carried from block to block.
struct TransportClock
{
    double freeRunPpq = 0.0;   // while the host gives no position
    double previewPpq = 0.0;   // the preview, while the host is stopped
    double triggerPpq = 0.0;   // the Trigger mode: beat 0 on the starting key's sample
    double pumpClockPpq = 0.0; // the pump's own beat clock while the timeline stands
    bool triggerPlaying = false;
};

struct TransportInputs
{
    HostPosition host;
    bool seqOn = false;
    KeyMode keys = KeyMode::trigger;
    bool previewPlaying = false; // the editor's preview switch
    int numSamples = 0;
    double beatsPerSample = 0.0;   // tempo / (60 x sample rate)
    const int* heldKeys = nullptr; // Trigger and Transpose keys held before the block, oldest first
    int heldKeyCount = 0;
};

struct TransportDecision
{
    TransportClock clock;    // the clocks for the next block
    bool running = false;    // the timeline moves in this block (the host may play with the sequencer off)
    double ppq = 0.0;        // the block's first sample, in beats, for the sequencer
    double pumpPpq = 0.0;    // ... and for the pump, which runs on its own clock while nothing moves
    HostLoop loop;           // the loop the sequencer follows (inactive unless the host plays one)
    int transpose = 0;       // semitones handed to the sequencer
    int stopSample = -1;     // the Trigger mode stops the pattern at this sample; -1: no stop
    bool endPreview = false; // the host plays: the preview is over
};

// The Trigger mode's walk over the block's keys (notes 8 and up): the sample
// where a key starts the pattern, and where the last key up stops it.
class TriggerKeys
{
public:
    TriggerKeys (const TransportClock& clock, const TransportInputs& in) noexcept;

    // One MIDI message of the block, in buffer order.
    void message (const std::uint8_t* data, int size, int sample) noexcept;

    bool startable() const noexcept { return canStart; }
    int startSample() const noexcept { return start; }
    int startKey() const noexcept { return key; }
    int stopSample() const noexcept { return stop; }

private:
    int stack[NoteHandler::kHeldKeys] = {};
    int count = 0;
    int numSamples = 0;
    bool canStart = false;
    int start = -1, key = -1, stop = -1;
};

TransportDecision decideTransport (const TransportClock& clock, const TransportInputs& in,
                                   const TriggerKeys& keys) noexcept;

// The same over the block's MIDI: any range of events with `data`,
// `numBytes` and `samplePosition` (a juce::MidiBuffer, or a test's list).
template <typename Midi>
TransportDecision decideTransport (const TransportClock& clock, const TransportInputs& in, const Midi& midi) noexcept
{
    TriggerKeys keys (clock, in);
    for (const auto& event : midi)
        keys.message (event.data, event.numBytes, event.samplePosition);
    return decideTransport (clock, in, keys);
}

} // namespace vorn
