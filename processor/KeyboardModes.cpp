#include "PluginProcessor.h"

#include "AudioThread.h"

#include "engine/ModSources.h"
#include "sequencer/Scales.h"

#include <algorithm>
#include <cmath>

// What one MIDI message does: pattern cues from the lowest notes, the held-key
// stack of the Trigger and Transpose modes, keys that play voices (scale
// snapping, polyphonic allocation, the mono and legato voice with glide and
// slide), the sustain pedal, all-notes-off and the controllers that feed the
// patch's runtime fields. Every channel is handled alike.

void VornSynthProcessor::handleMidiMessage (const juce::uint8* raw, int size, bool seqOn, int keyMode) noexcept
{
    if (raw == nullptr || size < 1)
        return;
    const int status = raw[0] & 0xf0;
    const int data1 = size > 1 ? (raw[1] & 0x7f) : 0;
    const int data2 = size > 2 ? (raw[2] & 0x7f) : 0;
    const bool noteOn = status == 0x90 && data2 > 0;
    const bool noteOff = status == 0x80 || (status == 0x90 && data2 == 0);

    // Pattern cues, in every key mode while the sequencer is on.
    if (seqOn && noteOn && data1 <= 7)
    {
        cuedPattern.exchange (viewBank.load() * 8 + data1);
        return;
    }

    // Trigger and Transpose: keys only go onto the held-key stack.
    if (seqOn && keyMode <= 1 && (noteOn || noteOff))
    {
        if (noteOn)
            vornaudio::pushOnStack (heldKeys, heldKeyCount, kHeldKeys, data1);
        else
            vornaudio::removeFromStack (heldKeys, heldKeyCount, data1);
        return;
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
            case 123:
                engine.allNotesOff();
                std::fill (std::begin (keyNote), std::end (keyNote), (juce::int8) -1);
                std::fill (std::begin (noteHolds), std::end (noteHolds), (juce::uint8) 0);
                break;
            case 1: params.mod_wheel = (float) data2 / 127.0f; break;
            case 74: params.cc74 = (float) data2 / 127.0f; break;
            default: break;
        }
    }
    else if (status == 0xe0)
    {
        const int value = data1 + 128 * data2;
        params.pitch_bend = juce::jlimit (-1.0f, 1.0f, (float) (value - 8192) / 8192.0f);
    }
    else if (status == 0xd0)
    {
        params.pressure = (float) data1 / 127.0f;
    }
}

void VornSynthProcessor::keyDown (int key, int velocityByte) noexcept
{
    key = std::min (key, 127);

    // A second note-on for a key that is down: forget the old note, keep its voice.
    if (keyNote[key] >= 0)
    {
        const int old = keyNote[key];
        keyNote[key] = -1;
        if (noteHolds[old] > 0)
            --noteHolds[old];
    }

    int s = params.key_scale != 0 ? vorn::snapToScale (key, params.key_root, params.key_scale) : key;
    s = juce::jlimit (0, 127, s);
    keyNote[key] = (juce::int8) s;
    if (noteHolds[s]++ > 0)
        return; // the note already sounds

    const float velocity = (float) velocityByte / 127.0f;
    engine.voiceMode = juce::jlimit (0, 2, params.voice_mode);
    engine.slideOnly = params.glide_slide != 0;
    engine.glideTime = params.glide;
    engine.slideTime = params.slide_time;

    if (params.voice_mode > 0)
        monoStart (s, velocity);
    else
        polyStart (s, velocity);
}

void VornSynthProcessor::startVoice (vorn::Voice& v, int note, float velocity) noexcept
{
    ++engine.startCounter;
    v.start (note, velocity, engine.startCounter, params, engine.sampleRate);
    if (v.accented)
        engine.accentTrigger = true;
}

void VornSynthProcessor::polyStart (int note, float velocity) noexcept
{
    engine.heldNoteCount = 0;

    vorn::Voice* chosen = nullptr;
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

void VornSynthProcessor::monoStart (int note, float velocity) noexcept
{
    auto& v = engine.voices[0];
    vornaudio::pushOnStack (engine.heldNotes, engine.heldNoteCount, kHeldKeys, note);
    const bool held = engine.heldNoteCount > 1 || engine.sustainDown;

    float prev;
    bool legatoHeld = false, recent = false;
    if (! v.active)
    {
        prev = engine.lastNote;
        startVoice (v, note, velocity);
    }
    else
    {
        const bool gateWasOn = v.gate;
        legatoHeld = held && gateWasOn;
        recent = ! gateWasOn && engine.samplesSinceRelease < (int) (engine.sampleRate * 0.005f);
        prev = v.glidePitch;

        ++engine.startCounter;
        v.note = note;
        v.startStamp = engine.startCounter;
        v.gate = true;
        v.src[vorn::kSrcKey] = vorn::keySource ((float) note);

        if (engine.voiceMode == 2 && legatoHeld)
        {
            // Legato: the envelopes run on; the accent follows the velocity, without a sweep.
            v.accented = (int) std::lround (velocity * 127.0f) >= juce::jlimit (1, 127, params.acc_vel);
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
        if (legatoHeld || recent)
            time = engine.slideTime;
        else if (! engine.slideOnly)
            time = engine.glideTime;
    }

    if (time >= 0.0f)
    {
        v.glidePitch = prev;
        v.glideCoef = vorn::glideCoefFor (time, engine.sampleRate);
        if (v.glideCoef < 1.0f)
        {
            engine.lastNote = (float) note;
            return;
        }
    }
    v.glidePitch = (float) note;
    v.frequency = vorn::noteHz ((float) note);
    engine.lastNote = (float) note;
}

void VornSynthProcessor::keyUp (int key) noexcept
{
    key = std::min (key, 127);
    const int m = keyNote[key];
    if (m < 0)
        return;
    keyNote[key] = -1;
    if (noteHolds[m] == 0)
        return;
    if (--noteHolds[m] > 0)
        return; // another key sounds the same note

    if (engine.voiceMode == 0)
    {
        for (auto& v : engine.voices)
            if (v.active && v.gate && v.note == m)
                v.release();
        return;
    }

    for (int k = 1; k < vorn::Engine::kNumVoices; ++k)
    {
        auto& v = engine.voices[k];
        if (v.active && v.gate && v.note == m)
            v.release();
    }
    vornaudio::removeFromStack (engine.heldNotes, engine.heldNoteCount, m);

    auto& v = engine.voices[0];
    if (! (v.active && v.gate && v.note == m))
        return;

    if (engine.heldNoteCount > 0)
    {
        // Back to the newest held key, sliding, with the envelopes running on.
        const int n = engine.heldNotes[engine.heldNoteCount - 1];
        ++engine.startCounter;
        v.note = n;
        v.startStamp = engine.startCounter;
        v.gate = true;
        v.src[vorn::kSrcKey] = vorn::keySource ((float) n);
        v.glideCoef = vorn::glideCoefFor (engine.slideTime, engine.sampleRate);
        if (v.glideCoef >= 1.0f)
        {
            v.glidePitch = (float) n;
            v.frequency = vorn::noteHz ((float) n);
        }
        engine.lastNote = (float) n;
    }
    else if (! engine.sustainDown)
    {
        v.release();
        engine.samplesSinceRelease = 0;
    }
}

void VornSynthProcessor::sustain (int value) noexcept
{
    engine.sustainDown = value >= 64;
    auto& v = engine.voices[0];
    if (value < 64 && engine.voiceMode != 0 && engine.heldNoteCount == 0 && v.active && v.gate)
    {
        v.release();
        engine.samplesSinceRelease = 0;
    }
}
