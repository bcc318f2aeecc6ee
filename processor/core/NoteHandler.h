#pragma once

// What the keys and the sequencer's notes do to the engine's voices, on the
// audio thread: pattern cues from the lowest notes, the held-key stack of the
// Trigger and Transpose modes, keys that play voices (scale snapping,
// polyphonic allocation, the mono and legato voice with glide and slide), the
// sustain pedal, all-notes-off and the controllers that feed the patch's
// runtime fields. Every MIDI channel is handled alike.
//
// The handler plays one engine and writes the runtime fields of one live
// patch; it never allocates, locks or waits.

#include "engine/Engine.h"
#include "params/Params.h"

#include <cstdint>

namespace vorn {

// The "seq_keys" choices: what keys do while the sequencer is on.
enum class KeyMode
{
    trigger = 0,   // held keys start the pattern while the host does not play, and transpose it
    transpose = 1, // held keys only transpose
    play = 2,      // keys play voices over the pattern
};

// seq_keys as the audio thread reads it: out-of-range values clamp to the nearest mode.
KeyMode keyModeFrom (int seqKeys) noexcept;

// The "voice_mode" choices.
enum class VoiceMode
{
    poly = 0,
    mono = 1,
    legato = 2,
};

class NoteHandler
{
public:
    static constexpr int kHeldKeys = 16;             // keys of the Trigger and Transpose modes, and mono notes
    static constexpr int kReleaseCountCap = 1 << 30; // samples since release saturate here

    NoteHandler (Engine& engine, Params& livePatch) noexcept;
    NoteHandler (const NoteHandler&) = delete;
    NoteHandler& operator= (const NoteHandler&) = delete;

    // Forgets which keys are down (a new sample rate or a restart); the mono
    // voice's note stack, last note and pedal stay.
    void forgetKeys() noexcept;

    // Ends every sounding note (released, not cut) and forgets every held key.
    void allNotesOff() noexcept;

    // The block's sequencer switch and key mode. A change of either ends
    // every sounding note and forgets every held key.
    void followModes (bool seqOn, KeyMode keys) noexcept;

    // One MIDI message, raw bytes. Returns the pattern slot in the bank shown
    // (0..7) that a low note cues while the sequencer is on, otherwise -1.
    int handle (const std::uint8_t* data, int size) noexcept;

    // The sequencer's notes, always on voice 0.
    void sequencerNoteOn (int note, bool accent, bool slide) noexcept;
    void sequencerNoteOff() noexcept;

    // The engine has rendered this many more samples (a key within 5 ms of
    // the mono voice's release slides into it).
    void advance (int samples) noexcept;

    // Keys held in the Trigger and Transpose modes, oldest first; the newest transposes.
    const int* heldKeys() const noexcept { return keys; }
    int heldKeyCount() const noexcept { return keyCount; }

    // The mono voice's state.
    int heldNoteCount() const noexcept { return noteCount; }
    float lastNote() const noexcept { return lastPitch; }
    int samplesSinceRelease() const noexcept { return sinceRelease; }
    bool sustainDown() const noexcept { return pedalDown; }

private:
    void keyDown (int key, int velocityByte) noexcept;
    void keyUp (int key) noexcept;
    void sustain (int value) noexcept;
    void polyStart (int note, float velocity) noexcept;
    void monoStart (int note, float velocity) noexcept;
    void startVoice (Voice& voice, int note, float velocity) noexcept;
    void releaseMonoVoice() noexcept;

    Engine& engine;
    Params& params;

    bool seqOn = false;
    KeyMode keyMode = KeyMode::trigger;

    // The keys-play path: the note each key sounds (after scale snapping),
    // -1 while up, and how many keys sound each note.
    std::int8_t keyNote[128];
    std::uint8_t noteHolds[128] = {};

    // Keys of the Trigger and Transpose modes.
    int keys[kHeldKeys] = {};
    int keyCount = 0;

    // The mono and legato voice: settings taken at the last keys-play
    // note-on, the held notes, the note it last moved to, the pedal.
    VoiceMode voiceMode = VoiceMode::poly;
    float glideTime = 0.0f;
    float slideTime = 0.0f;
    bool slideOnly = true;
    int notes[kHeldKeys] = {};
    int noteCount = 0;
    float lastPitch = -1.0f;
    bool pedalDown = false;
    int sinceRelease = kReleaseCountCap;
};

} // namespace vorn
