#pragma once

// Indices of the modulation matrix's sources and destinations, the voice's
// random generator, and the sources that are plain copies of note or block
// values. Source and destination numbers are indices into
// vornparams::srcNames and vornparams::dstNames; index 0 is "Off" in both.

#include "engine/dsp/IsaNamespace.h"
#include "params/FxDsts.h"
#include "params/Params.h"

#include <algorithm>
#include <cstdint>

namespace vorn {

// ---------------------------------------------------------------------------
// Sources: what each delivers
// ---------------------------------------------------------------------------
constexpr int kNumModSources = 25;

constexpr int kSrcOff = 0;
constexpr int kSrcLfo1 = 1;        // 1..4: LFO output -1..1 (0..1 unipolar) x depth x fade; only while used
constexpr int kSrcMseg1 = 5;       // 5..8: multi-stage envelope 0..1, -1..1 bipolar; only while used
constexpr int kSrcAmpEnv = 9;      // amplitude envelope 0..1
constexpr int kSrcFilterEnv = 10;  // filter envelope 0..1
constexpr int kSrcEnv1 = 11;       // envelope 1, 0..1; advances only while used
constexpr int kSrcEnv2 = 12;       // envelope 2, 0..1; advances only while used
constexpr int kSrcVelocity = 13;   // 0..1, crossfaded over 3 ms on retrigger (the voice writes it)
constexpr int kSrcKey = 14;        // keySource (note), set at start and on a mono/legato note change
constexpr int kSrcModWheel = 15;   // Params::mod_wheel, copied once per render call
constexpr int kSrcPitchBend = 16;  // Params::pitch_bend -1..1, once per render call
constexpr int kSrcRandom = 17;     // per-note value in [-1, 1) drawn at start
constexpr int kSrcAftertouch = 18; // Params::pressure, once per render call
constexpr int kSrcCc74 = 19;       // Params::cc74, once per render call
constexpr int kSrcAccent = 20;     // the engine's accent envelope for accented notes, else 0; per sample
constexpr int kSrcSlide = 21;      // 1 while the pitch glides, else 0; per sample
constexpr int kSrcSeqMod = 22;     // the chunk's sequencer modulation value -1..1, once per render call
constexpr int kSrcSeqStep = 23;    // the chunk's sequencer step value -1..1, once per render call
constexpr int kSrcKick = 24;       // the engine's kick curve, 0 without one; per sample

// ---------------------------------------------------------------------------
// Destinations
// ---------------------------------------------------------------------------
constexpr int kNumModDsts = 81; // sums m[0..80], m[0] always 0

constexpr int kDstPitch = 1;      // +24 m semitones on every oscillator and the sub
constexpr int kDstOscPitch1 = 2;  // 2..9: oscillator frequency x 2^(2 m)
constexpr int kDstOscLevel1 = 10; // 10..17: level + m, clamped 0..1
constexpr int kDstSubLevel = 18;
constexpr int kDstCutoff = 19; // +6 m octaves
constexpr int kDstResonance = 20;
constexpr int kDstDrive = 21;
constexpr int kDstAmp = 22;        // output x clamp (1 + m, 0, 2)
constexpr int kDstPulseWidth = 23; // width + 0.45 m, clamped 0.05..0.95
constexpr int kDstSpread = 24;
constexpr int kDstLfoRate1 = 25;   // 25..28: LFO rate x 2^(4 m)
constexpr int kDstLfoDepth1 = 29;  // 29..32: LFO depth + m, clamped 0..1
constexpr int kDstMsegSpeed1 = 33; // 33..36: stage durations / 2^(3 m)
constexpr int kDstOscPan1 = 37;    // 37..44: pan + m (with spread), clamped -1..1
constexpr int kLastModDst = 80;    // 45..80 are the effect parameters of fxDsts()
static_assert (kFirstFxDst == kDstOscPan1 + kNumOscs && kLastModDst == kFirstFxDst + kNumFxDsts - 1
                   && kNumModDsts == kLastModDst + 1,
               "the effect rows are the matrix's last destinations");

// The first pass of each sample sums the destinations from here on, so that the
// LFO rates and depths and the envelope speeds see their modulation before
// those modulators step.
constexpr int kFirstPassDst = kDstLfoRate1;

// ---------------------------------------------------------------------------
// The voice's random generator: a 32-bit linear congruential step; every draw
// yields a value in [-1, 1). Use 0.5 r + 0.5 where [0, 1) is needed.
// ---------------------------------------------------------------------------
// (In the instruction set's namespace: the voices' oscillator pass that
// draws noise is also compiled for AVX2, see IsaNamespace.h.)
inline namespace VORN_ISA_NAMESPACE {
inline float voiceRandom (std::uint32_t& rng) noexcept
{
    rng = 1664525u * rng + 1013904223u; // wraps modulo 2^32 by definition
    return float (rng >> 8) * (1.0f / 8388608.0f) - 1.0f;
}
} // namespace VORN_ISA_NAMESPACE

// Source 14: the note's distance from middle C, three octaves to full scale.
inline float keySource (int note) noexcept
{
    return std::clamp (float (note - 60) / 36.0f, -1.0f, 1.0f);
}

// The sources that are copied once per render call: the performance
// controllers from the record's runtime tail and the chunk's sequencer values.
inline void setBlockSources (float (&src)[kNumModSources], const Params& p, float seqMod, float seqStep) noexcept
{
    src[kSrcModWheel] = p.mod_wheel;
    src[kSrcPitchBend] = p.pitch_bend;
    src[kSrcAftertouch] = p.pressure;
    src[kSrcCc74] = p.cc74;
    src[kSrcSeqMod] = seqMod;
    src[kSrcSeqStep] = seqStep;
}

} // namespace vorn
