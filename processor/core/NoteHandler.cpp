/*
 * Turns raw MIDI bytes and the sequencer's notes into starts, pitch moves and releases of the
 * engine's voices. A message enters through handle, where pattern cues and the held-key modes take
 * it first; what remains goes to keyDown, keyUp, sustain or a runtime field of the patch. keyDown
 * records the note each key sounds after scale snapping, so keyUp lets go of that same note even
 * if the scale changed in between. Mono keys and the sequencer share voice 0, lastPitch and
 * sinceRelease, and the release window is right only if the caller reports rendered samples
 * through advance.
 */
#include "NoteHandler.h"

#include "AudioThread.h"
#include "engine/modulation/ModSources.h"
#include "sequencer/Scales.h"
#include "sequencer/SeqRecords.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vorn {

namespace {

constexpr int kLastCueNote = kSeqSlotsPerBank - 1; // the lowest notes cue the patterns of the bank shown
constexpr float kRecentRelease = 0.005f;           // a key this soon after the mono voice's release slides

} // namespace

KeyMode keyModeFrom (int seqKeys) noexcept
{
    // Clamping before the cast keeps the result one of the three modes: -1 reads as trigger, 7 as
    // play.
    return static_cast<KeyMode> (std::clamp (seqKeys, 0, 2));
}

NoteHandler::NoteHandler (Engine& e, Params& livePatch) noexcept : engine (e), params (livePatch)
{
    forgetKeys();
}

void NoteHandler::forgetKeys() noexcept
{
    std::fill (std::begin (keyNote), std::end (keyNote), std::int8_t (-1));
    std::fill (std::begin (noteHolds), std::end (noteHolds), std::uint8_t (0));
}

void NoteHandler::followModes (bool newSeqOn, KeyMode newKeyMode) noexcept
{
    // Unchanged modes must leave here, or a call per block would end the held notes each time.
    if (newSeqOn == seqOn && newKeyMode == keyMode)
        return;
    allNotesOff();
    keyCount = 0;
    seqOn = newSeqOn;
    keyMode = newKeyMode;
}

void NoteHandler::allNotesOff() noexcept
{
    engine.allNotesOff();
    noteCount = 0;
    forgetKeys();
}

void NoteHandler::advance (int samples) noexcept
{
    // Comparing with the room left, instead of adding first, keeps the sum from overflowing: at
    // the cap the room is 0, so the count stays there.
    if (samples > 0)
        sinceRelease = samples >= kReleaseCountCap - sinceRelease ? kReleaseCountCap : sinceRelease + samples;
}

void NoteHandler::releaseMonoVoice() noexcept
{
    engine.voices[0].release();
    sinceRelease = 0;
}

int NoteHandler::handle (const std::uint8_t* raw, int size) noexcept
{
    if (raw == nullptr || size < 1)
        return -1;
    const int status = raw[0] & 0xf0;
    // A missing data byte reads as 0, so a note-on of only two bytes has velocity 0 and counts as
    // a note-off.
    const int data1 = size > 1 ? (raw[1] & 0x7f) : 0;
    const int data2 = size > 2 ? (raw[2] & 0x7f) : 0;
    const bool noteOn = status == 0x90 && data2 > 0;
    const bool noteOff = status == 0x80 || (status == 0x90 && data2 == 0);

    // Pattern cues, in every key mode while the sequencer is on.
    if (seqOn && noteOn && data1 <= kLastCueNote)
        return data1;

    // Trigger and Transpose: keys only go onto the held-key stack.
    if (seqOn && keyMode != KeyMode::play && (noteOn || noteOff))
    {
        if (noteOn)
            pushOnStack (keys, keyCount, kHeldKeys, data1);
        else
            removeFromStack (keys, keyCount, data1);
        return -1;
    }

    if (noteOn)
        keyDown (data1, data2);
    else if (noteOff)
        keyUp (data1);
    else if (status == 0xb0)
    {
        switch (data1)
        {
            case 64: sustain (data2); break;
            case 120:
            case 123: allNotesOff(); break;
            case 1: params.mod_wheel = (float) data2 / 127.0f; break;
            case 74: params.cc74 = (float) data2 / 127.0f; break;
            default: break;
        }
    }
    else if (status == 0xe0)
    {
        // The low seven bits come first: 0 and 64 give 8192, the centre, which maps to 0; the
        // largest value, 16383, stays just below 1.
        const int value = data1 + 128 * data2;
        params.pitch_bend = std::clamp ((float) (value - 8192) / 8192.0f, -1.0f, 1.0f);
    }
    else if (status == 0xd0)
    {
        params.pressure = (float) data1 / 127.0f;
    }
    return -1;
}

void NoteHandler::keyDown (int key, int velocityByte) noexcept
{
    key = std::min (key, 127);

    // A second note-on for a key that is down: forget the old note, keep its voice.
    if (keyNote[key] >= 0)
    {
        // The key's earlier hold is taken back before the new one is counted, otherwise one key
        // would hold a note twice and its single note-off could not end it.
        const int old = keyNote[key];
        keyNote[key] = -1;
        if (noteHolds[old] > 0)
            --noteHolds[old];
    }

    int s = params.key_scale != 0 ? snapToScale (key, params.key_root, params.key_scale) : key;
    s = std::clamp (s, 0, 127);
    keyNote[key] = (std::int8_t) s;
    // Snapping can bring two keys to one note: the second raises the count to 2 and starts
    // nothing, and keyUp releases the note only when both are up.
    if (noteHolds[s]++ > 0)
        return; // the note already sounds

    const float velocity = (float) velocityByte / 127.0f;
    // These copies are what keyUp and sustain go by, so a patch edit while a key is down does not
    // change how that note ends.
    voiceMode = static_cast<VoiceMode> (std::clamp (params.voice_mode, 0, 2));
    slideOnly = params.glide_slide != 0;
    glideTime = params.glide;
    slideTime = params.slide_time;

    if (params.voice_mode > 0)
        monoStart (s, velocity);
    else
        polyStart (s, velocity);
}

void NoteHandler::startVoice (Voice& v, int note, float velocity) noexcept
{
    ++engine.startCounter;
    v.start (note, velocity, engine.startCounter, params, engine.sampleRate);
    if (v.accented)
        engine.accentTrigger = true;
}

void NoteHandler::polyStart (int note, float velocity) noexcept
{
    // A poly note empties the mono stack, so a later mono key cannot fall back to a note from
    // before the switch.
    noteCount = 0;

    Voice* chosen = nullptr;
    for (auto& v : engine.voices)
        if (! v.active)
        {
            chosen = &v;
            break;
        }
    if (chosen == nullptr)
    {
        // All busy: the voice started first (ties to the lower index).
        chosen = &engine.voices[0];
        for (auto& v : engine.voices)
            if (v.startStamp < chosen->startStamp)
                chosen = &v;
    }
    startVoice (*chosen, note, velocity);
}

void NoteHandler::monoStart (int note, float velocity) noexcept
{
    auto& v = engine.voices[0];
    pushOnStack (notes, noteCount, kHeldKeys, note);
    // The new note is already on the stack, so only a count above 1 stands for an earlier one.
    const bool held = noteCount > 1 || pedalDown;

    float prev;
    bool legatoHeld = false, recent = false;
    if (! v.active)
    {
        // lastPitch is -1 until a first note has played, which makes the voice jump below.
        prev = lastPitch;
        startVoice (v, note, velocity);
    }
    else
    {
        const bool gateWasOn = v.gate;
        legatoHeld = held && gateWasOn;
        // The window is about 240 samples at 48 kHz, counted from releaseMonoVoice.
        recent = ! gateWasOn && sinceRelease < (int) (engine.sampleRate * kRecentRelease);
        // lastPitch already holds the target of a running glide, so the voice's own pitch is the
        // one to move on from.
        prev = v.glidePitch;

        ++engine.startCounter;
        v.note = note;
        v.startStamp = engine.startCounter;
        v.gate = true;
        v.src[kSrcKey] = keySource ((float) note);

        if (voiceMode == VoiceMode::legato && legatoHeld)
        {
            // Legato: the envelopes run on; the accent follows the velocity, without a sweep.
            v.accented = (int) std::lround (velocity * 127.0f) >= std::clamp (params.acc_vel, 1, 127);
        }
        else
        {
            v.retrigger (velocity, params, engine.sampleRate);
            if (v.accented)
                engine.accentTrigger = true;
        }
    }

    // Glide or slide from the previous pitch; without one (or without a
    // previous note) the voice jumps.
    float time = -1.0f;
    if (prev >= 0.0f)
    {
        // A slide wins over a glide. Detached keys with slideOnly set match neither, so time stays
        // -1 and the voice jumps.
        if (legatoHeld || recent)
            time = slideTime;
        else if (! slideOnly)
            time = glideTime;
    }

    if (time >= 0.0f)
    {
        v.glidePitch = prev;
        v.glideCoef = glideCoefFor (time, engine.sampleRate);
        if (v.glideCoef < 1.0f)
        {
            lastPitch = (float) note;
            return;
        }
    }
    v.glidePitch = (float) note;
    v.frequency = noteHz ((float) note);
    lastPitch = (float) note;
}

void NoteHandler::keyUp (int key) noexcept
{
    key = std::min (key, 127);
    const int m = keyNote[key];
    // The key sounds nothing here, for example because it cued a pattern or allNotesOff has
    // cleared it.
    if (m < 0)
        return;
    keyNote[key] = -1;
    if (noteHolds[m] == 0)
        return;
    if (--noteHolds[m] > 0)
        return; // another key sounds the same note

    if (voiceMode == VoiceMode::poly)
    {
        for (auto& v : engine.voices)
            if (v.active && v.gate && v.note == m)
                v.release();
        return;
    }

    // Voices above 0 may still hold notes begun in poly mode, before a mono note changed
    // voiceMode.
    for (int k = 1; k < Engine::kNumVoices; ++k)
    {
        auto& v = engine.voices[k];
        if (v.active && v.gate && v.note == m)
            v.release();
    }
    removeFromStack (notes, noteCount, m);

    auto& v = engine.voices[0];
    // Voice 0 has moved on to another note: with 60 then 64 held, lifting 60 only takes it off the
    // stack.
    if (! (v.active && v.gate && v.note == m))
        return;

    if (noteCount > 0)
    {
        // Back to the newest held key, sliding, with the envelopes running on.
        const int n = notes[noteCount - 1];
        ++engine.startCounter;
        v.note = n;
        v.startStamp = engine.startCounter;
        v.gate = true;
        v.src[kSrcKey] = keySource ((float) n);
        // glidePitch is left alone, so the slide back starts at the pitch reached so far.
        v.glideCoef = glideCoefFor (slideTime, engine.sampleRate);
        if (v.glideCoef >= 1.0f)
        {
            v.glidePitch = (float) n;
            v.frequency = noteHz ((float) n);
        }
        lastPitch = (float) n;
    }
    else if (! pedalDown)
    {
        releaseMonoVoice();
    }
}

void NoteHandler::sustain (int value) noexcept
{
    pedalDown = value >= 64;
    auto& v = engine.voices[0];
    // With a key still down noteCount is above 0, and the note waits for its keyUp.
    if (value < 64 && voiceMode != VoiceMode::poly && noteCount == 0 && v.active && v.gate)
        releaseMonoVoice();
}

void NoteHandler::sequencerNoteOn (int note, bool accent, bool slide) noexcept
{
    engine.seqNoteOn (note, accent, slide, params);
    // A mono key that finds voice 0 idle can then glide from the pattern's last note.
    lastPitch = (float) note;
}

void NoteHandler::sequencerNoteOff() noexcept
{
    // Whatever note voice 0 plays: the sequencer owns it while it runs.
    auto& v = engine.voices[0];
    if (v.active && v.gate)
        releaseMonoVoice();
}

} // namespace vorn
