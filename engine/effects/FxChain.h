#pragma once

// The effects chain and master section that follow the voices and the
// distortion. The engine owns one FxChain, prepares it with itself and calls
// process once per render call, after the voices and the distortion:
//
//   per chunk of at most 256 samples:
//     FX low-cut split -> chorus -> phaser -> delay -> reverb (on the part above
//     the split) -> recombination with the lows -> three-band EQ -> compressor
//   over the whole block:
//     bass mono -> master saturation tanh (2 x master x)
//
// Every effect fades on and off with a 20 ms time constant and does no work
// once off and faded (the chorus keeps writing its history). Continuous
// settings come as the 36 modulated effect values (rows of vorn::fxDsts, in
// the units of their parameters); switches and choices come from the patch.
//
// No allocation, lock or file access in process; prepare allocates.
//
// The effects' per-sample code is compiled twice: for every x86-64 processor
// (the baseline, SSE2) and, in the translation units named *Avx2.cpp, for
// processors with AVX2. The AVX2 instances run the same operations on the
// same lanes, in the same order and with no fused multiply-add (those units
// are compiled with -ffp-contract=off, and their state-variable steps take
// the unfused form), so both give the same samples bit for bit; the AVX2 one
// is faster for its three-operand instructions and, where lanes of four
// pair up, its eight-float registers. Each effect's kernels are member
// templates on the path's tag (IsaNamespace.h), and the effect picks one per
// call from the path it was given (onPath).

#include "engine/dsp/DspCommon.h"
#include "engine/dsp/InstructionSet.h"
#include "engine/dsp/Lanes.h"
#include "engine/dsp/Svf.h"
#include "engine/effects/Chorus.h"
#include "engine/effects/Delay.h"
#include "engine/effects/Phaser.h"
#include "engine/effects/Reverb.h"
#include "params/Params.h"

namespace vorn {

// Length in beats of each delay division choice, "1/16T" to "1/2.", in the
// order of vornparams::delayDivNames.
constexpr int kNumDelayDivs = 12;
constexpr float kDelayBeats[kNumDelayDivs] = {
    1.0f / 6.0f, 0.25f, 0.375f, 1.0f / 3.0f, 0.5f, 0.75f, 2.0f / 3.0f, 1.0f, 1.5f, 4.0f / 3.0f, 2.0f, 3.0f
};

// The block's delay time in seconds: tempo-synced when dly_sync is on (the
// modulation of row 6, fxMod6, scales it by two octaves per unit, capped at
// 4 s), else the modulated free time fxValue6.
inline float delayTimeSeconds (const Params& params, float fxValue6, float fxMod6) noexcept
{
    if (params.dly_sync != 0)
        return std::min (4.0f, secondsPerBeat (params.tempo) * kDelayBeats[std::clamp (params.dly_div, 0, kNumDelayDivs - 1)] * std::exp2 (2.0f * fxMod6));
    return fxValue6;
}

// The block's phaser rate in Hz: tempo-synced when ph_sync > 0 (modulation of
// row 2, fxMod2, in four octaves per unit, not clamped), else fxValue2.
inline float phaserRateHz (const Params& params, float fxValue2, float fxMod2) noexcept
{
    if (params.ph_sync > 0)
        return std::exp2 (4.0f * fxMod2) / (secondsPerBeat (params.tempo) * kSyncBeats[std::min (params.ph_sync, kNumSyncChoices - 1)]);
    return fxValue2;
}

// The compressor's gain reduction in dB for a level `overDb` above its
// threshold: none up to 3 dB below it, a 6 dB soft knee, then (1 - 1/ratio)
// dB per dB over. The editor's compressor graph draws this same curve (one
// float); the compressor works it out four samples at a time (F4).
inline namespace VORN_ISA_NAMESPACE {
template <typename T>
VORN_LANE_INLINE T compressorReduction (T overDb, T ratio) noexcept
{
    const T one = splat<T> (1.0f);
    const T slope = 1.0f - 1.0f / select (one < ratio, ratio, one);
    const T knee = slope * (overDb + 3.0f) * (overDb + 3.0f) / 12.0f;
    return select (overDb <= -3.0f, T {}, select (overDb >= 3.0f, slope * overDb, knee));
}
} // namespace VORN_ISA_NAMESPACE

struct FxChain
{
    static constexpr int kChunk = 256;

    struct EqBand
    {
        SvfCoefs c; // a1, a2, a3 (k unused by the mix output)
        float m0 = 1.0f, m1 = 0.0f, m2 = 0.0f;
        SvfState left, right;

        void setPassThrough() noexcept
        {
            *this = EqBand();
            c.a1 = c.a2 = c.a3 = 0.0f;
        }
        float run (SvfState& s, float x) noexcept
        {
            svfStep (c, s, x);
            return m0 * x + m1 * s.bp + m2 * s.lp;
        }
    };

    Chorus chorus;
    Phaser phaser;
    Delay delay;
    Reverb reverb;

    // EQ: low shelf, bell, high shelf.
    EqBand eqBands[3];
    float eqLoFreq = 100.0f, eqLoGain = 0.0f, eqMidFreq = 1000.0f, eqMidGain = 0.0f, eqMidQ = 0.7f,
          eqHiFreq = 6000.0f, eqHiGain = 0.0f, eqMix = 1.0f; // smoothed
    bool eqInitialised = false;
    SampleCounter eqCounter = 0; // 16-sample coefficient grid, wraps
    float eqFade = 0.0f;

    // Compressor.
    float compEnv = 0.0f;                                                         // gain reduction, dB
    float compThresh = 0.0f, compRatio = 1.0f, compMakeup = 0.0f, compMix = 0.0f; // smoothed
    float compGrMax = 0.0f, compLevelMax = 0.0f;                                  // of the chunk
    bool compInitialised = false;
    float compFade = 0.0f;

    // FX low-cut split (4th-order Linkwitz-Riley).
    SvfState splitLowLeft[2], splitLowRight[2], splitHighLeft[2], splitHighRight[2];
    float splitFreq = 5.0f;                                 // crossover in use, Hz (5 = parked below hearing)
    float splitStuckTarget = -1.0f, splitStuckFreq = -1.0f; // a glide step that moved nothing: its target and value
    float splitFade = 0.0f;
    SvfCoefs splitCoefs;          // for splitCoefsFreq
    float splitCoefsFreq = -1.0f; // -1: none yet

    float dryLeft[kChunk] = {}, dryRight[kChunk] = {};
    float lowsLeft[kChunk] = {}, lowsRight[kChunk] = {};
    float fadeBuf[kChunk] = {};

    // The block's compressor gain-reduction maximum (dB) and input-level
    // maximum (linear, as the master stage sees it). Unchanged by an empty block.
    float compMeter[2] = { 0.0f, 0.0f };

    // Bass mono: two sections of a 4th-order Butterworth.
    SvfCoefs monoA, monoB;
    SvfState monoMidA, monoMidB;     // mid all-passes
    SvfState monoSide1A, monoSide1B; // first side high-pass pair
    SvfState monoSide2A, monoSide2B; // second side high-pass pair

    float sampleRate = 44100.0f;
    InstructionSet path = instructionSet(); // the instances every stage runs (onPath)

    // Sizes the delay and reverb buffers for the rate and resets every stage,
    // to run on `wanted` (granted where the processor has it). Allocates:
    // never call while process may run.
    void prepare (float rate, InstructionSet wanted = instructionSet());

    // Processes n samples of the block in place. params supplies the switches,
    // choices, master and bass mono; fxValue the 36 modulated effect values;
    // phaserRateHz and delaySeconds the block's (possibly tempo-synced) phaser
    // rate and delay time (see phaserRateHz() and delayTimeSeconds()).
    void process (float* left, float* right, int n, const Params& params, const float* fxValue,
                  float phaserRateHz, float delaySeconds) noexcept;

    // process on one instruction set's instance (FxChainKernel.h).
    template <typename Isa>
    void processOn (float* left, float* right, int n, const Params& params, const float* fxValue,
                    float phaserRateHz, float delaySeconds) noexcept;

private:
    template <typename Isa>
    void processChunk (float* left, float* right, int n, bool fxActive, const Params& params,
                       const float* fx, float phaserRateHz, float delaySeconds) noexcept;
    template <typename Isa>
    void split (float* left, float* right, int n, bool fxActive, const float* fx) noexcept;
    template <typename Isa>
    void eq (float* left, float* right, int n, int on, const float* fx) noexcept;
    template <typename Isa>
    void compressor (float* left, float* right, int n, int on, float master, const float* fx) noexcept;
    template <typename Isa>
    void bassMono (float* left, float* right, int n, const Params& params) noexcept;
    void resetBassMono() noexcept;
};

// Each path's instance is made in its own file (FxChain.cpp, FxChainAvx2.cpp).
extern template void FxChain::processOn<baseline::Isa> (float*, float*, int, const Params&, const float*, float, float) noexcept;
extern template void FxChain::processOn<avx2::Isa> (float*, float*, int, const Params&, const float*, float, float) noexcept;

} // namespace vorn
