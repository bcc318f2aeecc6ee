#pragma once

// The synthesis engine: eight voices, the distortion on their sum, the effects
// chain and master section, the averaging of the voices' effect modulation
// into one value per effect parameter, and the modulation readouts that the
// editor draws around its knobs.
//
// Who drives it:
//   - prepare (sampleRate) before rendering (allocates; never while render runs);
//   - the note handler starts, retriggers and releases voices itself for MIDI
//     notes, and calls seqNoteOn for sequencer notes and allNotesOff;
//   - render (left, right, n, params) for each piece of a block between
//     events, any length: it works in chunks of at most 256 samples;
//   - applyPump and updateReadouts once per block, after every piece of it
//     is rendered.
//
// The fields below marked "audio callback" are set by the note handler and
// the audio callback between renders.
//
// Nothing in render, seqNoteOn, allNotesOff or applyPump allocates, locks or
// touches files.

#include "engine/Readouts.h"
#include "engine/effects/FxChain.h"
#include "engine/effects/Pump.h"
#include "engine/effects/RatDistortion.h"
#include "engine/filters/FilterBatch.h"
#include "engine/voice/Voice.h"
#include "params/FxDsts.h"
#include "params/Params.h"

#include <cstdint>
#include <memory>

namespace vorn {

struct Engine
{
    static constexpr int kNumVoices = 8;
    static constexpr int kChunk = kMaxVoiceChunk; // samples per voice render call, at most
    static constexpr int kNumReadouts = vorn::kNumReadouts;
    static constexpr int kDistRing = 64;  // distortion delay rings
    static constexpr int kDistDelay = 23; // = the distortion's oversampling latency

    float sampleRate = 44100.0f;
    std::uint64_t startCounter = 0; // audio callback: +1 before every voice start, retrigger or slide
    Voice voices[kNumVoices];       // voice 0 plays the mono modes and the sequencer

    RatDistortion distortion;
    FxChain fx; // effects, EQ, compressor, split, bass mono, master

    float fxMod[kNumFxDsts] = {};        // averaged modulation of each effect row, modulation units
    float fxValue[kNumFxDsts] = {};      // modulated value of each effect row, the parameter's units
    float fxPhaserRateHz = 0.0f;         // the block's phaser rate (tempo-synced or fxValue's)
    float fxDelaySeconds = 0.0f;         // the block's delay time (tempo-synced or fxValue's)
    float compMeter[2] = { 0.0f, 0.0f }; // the block's gain reduction maximum (dB) and input level maximum

    // Distortion companions: smoothed make-up (-1 = not yet set), delay rings
    // that line the dry sum and the level follower up with the distortion's
    // latency, and the follower itself.
    float distMakeUp = -1.0f;
    float distDryLeft[kDistRing] = {};
    int distDryLeftPos = 0;
    float distDryRight[kDistRing] = {};
    int distDryRightPos = 0;
    float distEnvRing[kDistRing] = {};
    int distEnvPos = 0;
    float distFollower = 0.0f;

    // Per-chunk inputs of the voices.
    float chunkSweep[kChunk] = {};
    float chunkAccent[kChunk] = {};
    float chunkKick[kChunk] = {};
    float chunkLoudest[kChunk] = {};

    float modViewValue[kNumReadouts] = {};       // modulated value of each displayable parameter
    std::uint8_t modViewKind[kNumReadouts] = {}; // 0 none, 1 voice source, 2 sequencer-type source

    float seqMod = 0.0f; // audio callback: the sequencer's two modulation values, -1..1
    float seqStep = 0.0f;

    const float* kickCurve = nullptr; // audio callback: the block's kick curve, one value per sample
    int kickRemaining = 0;            // values left in kickCurve
    float kickHeld = 0.0f;            // the last value taken

    float accentEnv = 0.0f; // accent envelope (falls 40 dB in 0.545 s) and its smoothed copy
    float accentSweep = 0.0f;
    bool accentTrigger = false; // audio callback: restart the accent envelope at the next chunk

    Pump pump; // ducks the finished block out of the kick's way

    // The voices' chunks between their three passes, and the filter sections
    // run side by side (allocated by prepare).
    struct VoicePasses
    {
        VoiceChunk chunks[kNumVoices];
        SourceWork sources; // the source pass of all sounding voices side by side
        FilterBatch filters;
    };
    std::unique_ptr<VoicePasses> passes;

    // Off, each voice's filter section runs on its own: the same result,
    // slower (the reference the side-by-side run is tested against).
    bool batchFilters = true;

    Engine() = default;
    Engine (const Engine&) = delete;
    Engine& operator= (const Engine&) = delete;

    // Sizes the buffers for the rate, builds the shared tables on first use and
    // resets every voice, effect and the pump; keeps startCounter. Allocates.
    void prepare (float newSampleRate);

    // Releases every voice.
    void allNotesOff() noexcept;

    // One sequencer note on voice 0: accent forces the accent, slide glides
    // into a held note without restarting it. Releases voices 1 to 7.
    void seqNoteOn (int note, bool accent, bool slide, const Params& params) noexcept;

    // Writes n samples into left and right (overwriting them). With n <= 0
    // nothing is written, but fxValue is still recomputed.
    void render (float* left, float* right, int n, const Params& params) noexcept;

    // The modulation readouts (modViewValue, modViewKind) from the voices'
    // last rendered sample: once per block, after its last piece, rather
    // than after every piece between events.
    void updateReadouts (const Params& params) noexcept;

    // Ducks a whole rendered block with the pump (see Pump::apply), at the
    // modulated pump_depth of the last render.
    void applyPump (float* left, float* right, int n, double ppq, double beatsPerSample, const Params& params,
                    const int* onsets, int onsetCount, float* gainOut, const float* sidechainCurve,
                    int curveCount) noexcept;

    int activeVoiceCount() const noexcept;

private:
    void applyDistortion (float* left, float* right, int n, const Params& params) noexcept;
    void clearDistortion() noexcept;
    void updateEffectModulation (const Params& params) noexcept;
};

} // namespace vorn
