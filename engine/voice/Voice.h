#pragma once

// One of the engine's eight voices: note and glide state, eight oscillators
// with up to eight unison copies each, the sub oscillator, analog drift, the
// modulators with their matrix, the filter section and the amplitude stage.
//
// Who drives it:
//   - the processor (MIDI notes) and the engine (sequencer notes) call start()
//     for a new note, retrigger() for a mono or legato restart, release() for
//     a note-off, and write note, glidePitch, glideCoef, frequency,
//     forcedAccent, accented, startStamp and src[kSrcKey] directly for
//     legato and slide moves;
//   - the engine renders each chunk of at most 256 samples in three passes:
//     renderSources() for all active voices at once (everything before the
//     filter section, with the section's settings recorded every 8 samples;
//     their oscillators and subs side by side, one lane per voice), the
//     filter sections of all those voices side by side (FilterBatch), then
//     mixInto() for each voice in turn (amplitude stage, added into the
//     chunk's stereo buffers). render() does the three for one voice alone,
//     its filter section running on its own, with the same result.
//
// Per sample a voice runs, in this order: glide, the accent and kick
// sources, the first modulation pass with the LFOs and multi-stage envelopes,
// drift, the envelopes (the voice ends when the amplitude envelope is idle),
// the velocity source, the second modulation pass, pitch and amplitude
// modulation, the filter settings (every 8 samples), the oscillator pans
// (every 16), oscillators, sub, filter section and amplitude stage. The
// source pass takes this in stretches (SourceWork): the control part of
// every sample of a stretch, then its oscillators and sub, then its filter
// input. The parts share no state: the noise draws from a generator of its
// own, apart from the one the control's random values come from. The control
// of all the call's voices runs side by side, one lane per voice (a float
// for one voice, F4 up to four, F8 up to eight): the patch is the same for
// all, so where one voice would branch on its own state (envelope stages,
// glides, fades) each lane selects its own result; random draws come from
// each voice's own generator in the order the voice alone would make them.
// The control state is taken into lanes when a call starts and written back
// when it ends (or at the sample where a voice ends).
//
// The 8- and 16-sample grids of the filter settings and the pans are counted
// from the note's start rather than from each render call, so splitting a
// block at events (MIDI notes, sequencer steps) never moves them: the output
// does not depend on where the host or the processor cuts its blocks.
//
// Plain data with fixed-size arrays; nothing here allocates or locks.

#include "engine/dsp/AlignDelay.h"
#include "engine/dsp/DspCommon.h"
#include "engine/dsp/InstructionSet.h"
#include "engine/dsp/Waves.h"
#include "engine/filters/FilterSection.h"
#include "engine/modulation/Envelope.h"
#include "engine/modulation/Lfo.h"
#include "engine/modulation/ModSources.h"
#include "engine/modulation/Mseg.h"
#include "engine/modulation/VoiceModulation.h"
#include "params/Params.h"

#include <cstdint>

namespace vorn {

constexpr int kMaxUnison = 8;       // copies of each oscillator, the main one included
constexpr int kMaxVoiceChunk = 256; // most samples one render call takes

// Noise is white at the 48 kHz reference rate: one draw per sample there.
// At other rates each draw is scaled by sqrt (rate / 48 kHz), which keeps
// its level per hertz, and above the reference the noise goes through an
// eighth-order low-pass at the reference's Nyquist frequency (four
// state-variable sections), so that it is the reference's band at that level
// rather than a wider one. Three channels: the oscillators' noise on the
// left and on the right, and the sub's.
constexpr float kNoiseReferenceRate = 48000.0f;
constexpr int kNoiseBandSections = 4;
constexpr int kNoiseBandChannels = 3;

// What the engine hands every voice for one chunk.
struct VoiceInputs
{
    const float* accentSweep = nullptr; // smoothed accent envelope per sample (cutoff sweep of accented notes)
    const float* accentEnv = nullptr;   // accent envelope per sample (Accent source of accented notes)
    float seqMod = 0.0f;                // Seq Mod source for the chunk
    float seqStep = 0.0f;               // Seq Step source for the chunk
    float* ampEnvMax = nullptr;         // per-sample maximum of the voices' amplitude levels; raised by each voice
    const float* kick = nullptr;        // kick curve per sample (Kick source); null means no kick
};

// What renderSource() leaves for the filter and amplitude passes of a chunk.
struct VoiceChunk
{
    FilterChunk filter;           // oscillators and sub into the filter section, settings updates
    float direct[kMaxVoiceChunk]; // the sub's share that bypasses the filter, delayed as the filter path delays
    float gain[kMaxVoiceChunk];   // amplitude stage gain per sample
    PanGains subPan;
};
static_assert (kMaxVoiceChunk <= FilterChunk::kMaxSamples, "a chunk's samples must fit the filter chunk");

// What one render call computes once from the patch and a voice's note.
struct SourceTables
{
    float tune[kNumOscs]; // per-oscillator ratio: semitones, cents and the note's drift detune
    int wave[kNumOscs];
    int copies = 1; // unison copies per oscillator, 1 without unison
    float uniRatio[kMaxUnison];
    float uniLeft[kMaxUnison];
    float uniRight[kMaxUnison];
    float uniScale = 1.0f;  // 1 / sqrt (copies)
    float subFactor = 1.0f; // sub frequency / voice frequency, before pitch modulation
    int subWave = 0;
    PanGains subPan;

    void set (const Params& p, int note, const float (&oscDrift)[kNumOscs]) noexcept;
};

struct Voice;
struct SharedSetup;

// Work space of the source pass of up to eight voices side by side
// (Voice::renderSources). The pass runs in stretches of kStretch samples:
// first the voices' control (glide, modulation, envelopes, drift, pans,
// filter settings, amplitude stage) sample by sample, one lane per voice,
// leaving here what the oscillators need; then the oscillators (with their unison copies) and
// subs of all the voices, one lane per voice; then each voice's filter
// input. Arrays are [sample][...]
// [voice] so that a lane load takes the voices side by side.
struct SourceWork
{
    static constexpr int kStretch = 32;
    static constexpr int kVoices = 8;
    static constexpr int kMaxPanSets = kStretch / 16 + 1;

    // One voice's settings for the call and its place in it.
    struct Run
    {
        SourceTables t;
        float accentDepth = 0.0f;
        float targetAccentGain = 1.0f;
        bool startsMono = true;
        bool ended = false;
        int end = 0;     // samples whose control has run
        int numPans = 0; // pan sets recorded in the stretch, and the next one the sources take
        int nextPan = 0;
        float panLeft[kMaxPanSets][kNumOscs];
        float panRight[kMaxPanSets][kNumOscs];
    };
    Run runs[kVoices];
    VoiceModulation mod; // the patch's modulation settings for the call: the same for every voice

    alignas (32) float level[kStretch][kNumOscs][kVoices];     // modulated oscillator levels
    alignas (32) float incFactor[kStretch][kNumOscs][kVoices]; // oscillator pitch modulation factors
    alignas (32) float baseInc[kStretch][kVoices];             // phase step before each oscillator's tuning
    alignas (32) float subInc[kStretch][kVoices];
    alignas (32) float subLevel[kStretch][kVoices];
    alignas (32) float pwOffset[kStretch][kVoices];
    alignas (32) float gain[kStretch][kVoices];    // amplitude stage gain
    alignas (32) float sumLeft[kStretch][kVoices]; // the oscillators' sums and the sub, per sample
    alignas (32) float sumRight[kStretch][kVoices];
    alignas (32) float sub[kStretch][kVoices];
    alignas (32) float tune[kNumOscs][kVoices];
    alignas (32) float phase[kNumOscs][kMaxUnison][kVoices]; // the oscillators' (and copies') phases through the call
    alignas (32) float subPhase[kVoices];
    alignas (32) float panLeft[kNumOscs][kVoices]; // pan gains in force
    alignas (32) float panRight[kNumOscs][kVoices];
    alignas (32) float end[kVoices];                                                  // where each voice's samples in the stretch end
    alignas (32) float noiseBand[kNoiseBandChannels][kNoiseBandSections][2][kVoices]; // the noise's band limit
    std::uint8_t panEvents[kStretch];                                                 // bit k: voice k takes its next pan set at this sample

    // Five to eight voices, control and oscillators, in eight-float AVX2
    // lanes where the processor has them (InstructionSet.h), chosen when the
    // work space is made. The control is bit for bit a lone voice's on both
    // paths; the AVX2 oscillators differ from it by rounding (fused
    // multiply-adds).
    using EightVoiceRun = void (*) (Voice* const* voices, VoiceChunk* const* chunks, Run* const* runs, int numVoices,
                                    int count, int stretch, const Params& p, const VoiceInputs& in,
                                    const SharedSetup& sh, SourceWork& w) noexcept;
    static EightVoiceRun eightVoiceRunFor (InstructionSet path) noexcept;
    InstructionSet path = ::vorn::instructionSet();
    EightVoiceRun eightVoices = eightVoiceRunFor (path);

    void setInstructionSet (InstructionSet set) noexcept
    {
        path = grantedPath (set);
        eightVoices = eightVoiceRunFor (path);
    }
    InstructionSet instructionSet() const noexcept { return path; }
};

struct Voice
{
    std::uint8_t active = 0;      // sounding; cleared by render when the amplitude envelope has ended
    std::uint8_t gate = 0;        // key (or sequencer note) held
    int note = -1;                // MIDI note being played
    std::uint64_t startStamp = 0; // the engine's start counter at the start: orders voices by age
    float frequency = 440.0f;     // base frequency, Hz: 440 x 2^((glidePitch - 69) / 12)
    float velocity = 1.0f;        // target velocity 0..1
    float noteRandom = 0.0f;      // per-note random value in [-1, 1) (Random source)
    std::uint8_t accented = 0;
    int forcedAccent = -1;    // -1 decide from the velocity, 0 never, 1 always
    float glidePitch = 60.0f; // current pitch in note units, gliding toward note
    float accentGain = 1.0f;  // accent gain applied to the output
    float glideCoef = 1.0f;   // share of the remaining pitch distance covered per sample; 1 = jump

    // Phases 0..1 of each oscillator's copies: [o][0] is the main copy, [o][1..7]
    // the further unison copies.
    float oscPhase[kNumOscs][kMaxUnison] = {};
    float subPhase = 0.0f;

    EnvState env[kNumEnvs]; // amplitude, filter, Env 1, Env 2

    float ampLevel = 0.0f; // amplitude level after the start/retrigger crossfade
    float fadeFromLevel = 0.0f;
    float fadePos = 0.0f; // 0..1 while the 3 ms crossfade runs
    float fadeFromAccentGain = 0.0f;
    float fadeFromVelocity = 0.0f;
    int fadeDelay = 0;         // samples to wait before the fade-in moves: the filter path's latency
    float subFrequency = 0.0f; // sub frequency of the last rendered sample, Hz (for the display)

    LfoState lfo[kNumLfos];
    MsegState mseg[kNumMsegs];
    float src[kNumModSources] = {}; // source values, indexed like vornparams::srcNames
    float modDst[kNumModDsts] = {}; // destination sums of the last rendered sample
    float envCutoffOct = 0.0f;      // filter-envelope cutoff offset of the last sample, octaves
    float accentCutoffOct = 0.0f;   // accent-sweep cutoff offset of the last sample, octaves

    FilterSection filter; // drives, filters and the latched high-quality factor

    // The sub's share that bypasses the filter waits as long as the filter
    // path takes (its latency after the section's last update, in half
    // samples), so that it meets the filtered share in time at every rate.
    AlignDelay directDelay;
    int directHalves = 0;

    std::uint32_t rng = 22222; // the voice's random generator: every random value but the noise's comes from it
    // The noise's own generator. The noise draws once per sample, so as many
    // values per second as the rate has samples; the modulation's values
    // (LFOs, drift, the note's start) must not depend on that, and they
    // would if the two shared a generator.
    std::uint32_t noiseRng = 33333;
    float driftPitch = 0.0f, driftPitchTarget = 0.0f;   // the two smoothed random walks of the
    float driftCutoff = 0.0f, driftCutoffTarget = 0.0f; // analog drift, -1..1
    int driftCounter = 0;                               // samples since the drift targets were last drawn
    float oscDrift[kNumOscs] = {};                      // per-oscillator detune factor -1..1, drawn at start

    // The noise's band-limit states above the reference rate, per channel
    // and section (ic1, ic2); cleared at the start.
    float noiseBand[kNoiseBandChannels][kNoiseBandSections][2] = {};

    std::uint8_t gridPhase = 0;      // 0..15: place in the settings (8) and pan (16) grids since the start
    float oscPanLeft[kNumOscs] = {}; // oscillator pan gains of the current 16-sample stretch
    float oscPanRight[kNumOscs] = {};

    // While both channels have received exactly the same signal since the note
    // started (no pan, spread or unison width), their filter states are equal
    // too and the right channel is a copy of the left: the filter section runs
    // once. The first sample that differs copies the left states across and
    // both run from there, so the result is the same as running both always.
    std::uint8_t monoPath = 1;

    void start (int note, float velocity, std::uint64_t stamp, const Params& p, float sampleRate) noexcept;
    void retrigger (float velocity, const Params& p, float sampleRate) noexcept;

    // Note-off: gate off and every envelope that is not idle to its release.
    void release() noexcept;

    // Adds count samples into left and right (in pieces of kMaxVoiceChunk).
    void render (float* left, float* right, int count, const Params& p, float sampleRate,
                 const VoiceInputs& in) noexcept;

    // The first pass of a chunk of count samples (at most kMaxVoiceChunk;
    // more are not rendered):
    // glide, modulation, oscillators and sub into chunk, the sub's direct
    // share already delayed by the filter path's latency. The filter settings
    // of the 8-sample grid are recorded rather than applied, and the filter
    // section must then run the chunk (FilterSection::runChunk or a
    // FilterBatch) before mixInto(). chunk.filter.count is the number of samples
    // the voice sounds (fewer than count when it ends in the chunk).
    void renderSource (VoiceChunk& chunk, int count, const Params& p, float sampleRate,
                       const VoiceInputs& in) noexcept;

    // renderSource() for several voices at once (at most
    // SourceWork::kVoices, chunks[k] for voices[k]), their oscillators side
    // by side; the same result as one voice after the other.
    static void renderSources (Voice* const* voices, VoiceChunk* const* chunks, int numVoices, int count,
                               const Params& p, float sampleRate, const VoiceInputs& in, SourceWork& work) noexcept;

    // The last pass: adds the filtered chunk through the amplitude stage
    // into left and right.
    static void mixInto (const VoiceChunk& chunk, float* left, float* right) noexcept;

    // The accent gain of an accented note: up to +11.25 dB with the accent amount.
    static float accentGainFor (const Params& p) noexcept;

private:
    void decideAccent (const Params& p) noexcept;

    // The chunk's direct share of the sub, delayed in place by the filter
    // path's latency at each of its samples.
    void delayDirect (VoiceChunk& chunk, const Params& p) noexcept;
};

} // namespace vorn
