/*
 * Works out for one audio block whether the sequencer's timeline moves, at which beat the block
 * begins and what the clocks must hold afterwards. TriggerKeys begins with the keys held before
 * the block and takes the block's messages in order; decideTransport then reads its start, key and
 * stop. The clocks are not changed in place: the updated copy goes back in the decision, and the
 * caller has to pass it to the next call.
 */
#include "Transport.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

constexpr int kFirstPlayingKey = kSeqSlotsPerBank; // the notes below cue patterns
constexpr int kUntransposedKey = 60;

bool isNoteOn (const std::uint8_t* d, int size) noexcept { return size >= 3 && (d[0] & 0xf0) == 0x90 && d[2] > 0; }

bool isNoteOff (const std::uint8_t* d, int size) noexcept
{
    return size >= 3 && ((d[0] & 0xf0) == 0x80 || ((d[0] & 0xf0) == 0x90 && d[2] == 0));
}

} // namespace

TriggerKeys::TriggerKeys (const TransportClock& clock, const TransportInputs& in) noexcept
    : count (std::clamp (in.heldKeyCount, 0, NoteHandler::kHeldKeys)), numSamples (in.numSamples)
{
    if (count > 0)
        std::copy (in.heldKeys, in.heldKeys + count, stack);
    // Keys that were already down while nothing played have no starting sample in this block;
    // decideTransport then starts the pattern at sample 0 with the newest of them.
    canStart = ! clock.triggerPlaying && count == 0;
    key = count > 0 ? stack[count - 1] : -1;
}

void TriggerKeys::message (const std::uint8_t* data, int size, int sample) noexcept
{
    if (data == nullptr)
        return;
    const bool on = isNoteOn (data, size), off = isNoteOff (data, size);
    if (! (on || off) || data[1] < kFirstPlayingKey)
        return;
    // numSamples itself is allowed: a start there puts beat 0 on the first sample of the next
    // block.
    const int pos = std::clamp (sample, 0, numSamples);
    const int note = data[1];
    if (on)
    {
        pushOnStack (stack, count, NoteHandler::kHeldKeys, note);
        if (canStart && start < 0)
        {
            start = pos;
            key = note;
        }
    }
    else
    {
        removeFromStack (stack, count, note);
        // Key-ups that come before the starting key are passed over, since there is nothing to
        // stop yet.
        if (count == 0 && stop < 0 && (start >= 0 || ! canStart))
            stop = pos;
    }
}

TransportDecision decideTransport (const TransportClock& clock, const TransportInputs& in, const TriggerKeys& keys) noexcept
{
    TransportDecision d;
    d.clock = clock;
    d.loop = in.host.loop;
    TransportClock& next = d.clock;
    const double blockBeats = in.numSamples * in.beatsPerSample;
    const HostPosition& host = in.host;

    if (host.hasPosition && host.playing)
    {
        d.running = true;
        d.ppq = host.ppq;
        d.endPreview = true;
        next.previewPpq = 0.0;
    }
    else if (host.hasPosition && in.seqOn && in.previewPlaying)
    {
        // The preview plays from beat 0 each time it starts.
        d.running = true;
        d.ppq = next.previewPpq;
        d.loop = {};
        next.previewPpq += blockBeats;
    }
    else if (host.hasPosition)
    {
        d.ppq = host.ppq;
        next.previewPpq = 0.0;
    }
    else if (in.keys != KeyMode::trigger)
    {
        // No position: the sequencer runs on its own clock from beat 0 whenever it is switched on.
        d.loop = {};
        d.ppq = next.freeRunPpq;
        if (in.seqOn)
        {
            d.running = true;
            next.freeRunPpq += blockBeats;
        }
        else
            next.freeRunPpq = 0.0;
    }

    // The newest held key transposes.
    d.transpose = in.heldKeyCount > 0 ? in.heldKeys[in.heldKeyCount - 1] - kUntransposedKey : 0;

    if (in.seqOn && in.keys == KeyMode::trigger && ! d.running && ! host.playing)
    {
        if (keys.startable() && keys.startSample() < 0)
        {
            next.triggerPlaying = false;
        }
        else
        {
            if (next.triggerPlaying)
                d.ppq = next.triggerPpq;
            else
            {
                // Beat 0 falls on the sample of the starting key.
                const int s = std::max (0, keys.startSample());
                // With a start at sample 100, 0.0001 beats per sample and 512 samples, the block
                // begins at beat -0.01 and the next one at 0.0412.
                next.triggerPpq = -s * in.beatsPerSample;
                // heldKeys predates the block and lacks a key that starts within it, so the
                // transposition is taken again from the walk; key 72 gives 12.
                d.transpose = keys.startKey() - kUntransposedKey;
                d.ppq = next.triggerPpq;
            }
            d.loop = {};
            next.triggerPpq = d.ppq + blockBeats;
            d.running = true;
            d.stopSample = keys.stopSample();
            next.triggerPlaying = d.stopSample < 0;
        }
    }
    else
    {
        // Keys still held when the host or the preview lets go start the pattern again from beat
        // 0.
        next.triggerPlaying = false;
    }

    // The pump follows the timeline while it moves; otherwise its own clock runs on.
    d.pumpPpq = d.running ? d.ppq : next.pumpClockPpq;
    // Following the timeline here lets the pump carry on from the same beat once it stops.
    next.pumpClockPpq = d.pumpPpq + blockBeats;
    return d;
}

} // namespace vorn
