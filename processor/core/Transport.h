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
