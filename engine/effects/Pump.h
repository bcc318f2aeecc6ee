#pragma once

// "Duck & Pump": turns the finished output down out of a kick drum's way.
// The engine applies it to each rendered block, after everything else.
//
// Sources (pump_src):
//   0 "Internal"  - a duck at every cycle of the beat position it is given
//                   (the host's, or the processor's own clock while stopped);
//   1 "Kick hit"  - each detected side-chain kick (an onset) starts the same
//                   duck, lasting at most one cycle;
//   2 "Sidechain" - the duck follows a per-sample side-chain duck amount 0..1.
// The cycle is pump_rate long (kPumpBeats); the swell back to full level takes
// pump_release of it, shaped by pump_curve, with pump_attack smoothing. With
// pump_bass on only the part below pump_xover is ducked.
//
// For the editor's pump graph it reports the gain it applied at every sample
// (curveOut) and where the block ended in the cycle (phase).

#include "engine/dsp/DspCommon.h"
#include "engine/dsp/Svf.h"
#include "params/Params.h"

namespace vorn {

// pump_src's values, in the order of its choice list.
enum PumpSource : int
{
    kPumpInternal,
    kPumpKickHit,
    kPumpSidechain
};

// Cycle length in beats per pump_rate choice: "1/4", "1/8", "1/2", "1 bar".
constexpr double kPumpBeats[4] = { 1.0, 0.5, 2.0, 4.0 };
constexpr double kLongestCycle = 4.0;

// How far the beat and kick-hit modes duck at a place in the cycle: 1 at its
// start (fully ducked by the depth), swelling back to 0 over the first
// `release` share of the cycle (0.05..1) along a smoothstep that `curve`
// (-1..1) bends late (positive) or early (negative). The editor's pump graph
// draws this same shape.
inline float pumpCycleDuck (float cyclePos, float release, float curve) noexcept
{
    const float t = cyclePos / std::clamp (release, 0.05f, 1.0f);
    if (t >= 1.0f)
        return 0.0f;
    const float k = std::clamp (curve, -1.0f, 1.0f);
    float u = t;
    if (k > 0.0f)
        u = std::pow (t, 1.0f + 3.0f * k);
    else if (k < 0.0f)
        u = 1.0f - std::pow (1.0f - t, 1.0f - 3.0f * k);
    return 1.0f - u * u * (3.0f - 2.0f * u);
}

// How far the side-chain mode ducks for a duck amount 0..1 (where the kick's
// level sits between the threshold and 12 dB above it): the amount bent by
// `curve`, which leaves 0, 1 and a curve of 0 straight.
inline float pumpSidechainShape (float amount, float curve) noexcept
{
    if (! (amount > 0.0f && amount < 1.0f) || curve == 0.0f)
        return amount;
    return std::pow (amount, curve > 0.0f ? 1.0f / (1.0f + 3.0f * curve) : 1.0f - 3.0f * curve);
}

struct Pump
{
    static constexpr double kNoKickYet = 1000000000.0; // beats: far past any cycle

    float gain = 1.0f;                                           // gain applied now, 1 = no ducking
    double position = kNoKickYet;                                // beats since the last kick onset
    float held = 0.0f;                                           // last side-chain duck amount taken
    float slewed = 1.0f;                                         // rate-limited side-chain target (= gain otherwise)
    float phase = 0.0f;                                          // position in the cycle after the last block, 0..1
    SvfState lowLeft[2], lowRight[2], highLeft[2], highRight[2]; // crossover
    SvfCoefs xover;
    float xoverFreq = -1.0f; // frequency the coefficients were made for
    float bassFade = 0.0f;   // 0 full-band ducking .. 1 lows only

    // Back to rest, as a new sample rate or a restart needs: the phase and the
    // crossover coefficients keep their values.
    void reset() noexcept;
    void clearCrossover() noexcept;

    // Ducks left/right (n samples) in place.
    //   ppq            beat position of the block's first sample
    //   beatsPerSample tempo / (60 x sample rate)
    //   params         the patch
    //   depth          the ducking depth 0..1: pump_depth, modulated
    //   onsets         ascending sample offsets of detected kicks in this block
    //   curveOut       receives the gain of every sample (may be null)
    //   sidechainCurve per-sample duck amount 0..1, valid for curveCount samples;
    //                  later samples hold the last value (may be null when
    //                  curveCount is 0)
    void apply (float* left, float* right, int n, double ppq, double beatsPerSample, const Params& params,
                float depth, float sampleRate, const int* onsets, int onsetCount, float* curveOut,
                const float* sidechainCurve, int curveCount) noexcept;

    // The same at the patch's own pump_depth.
    void apply (float* left, float* right, int n, double ppq, double beatsPerSample, const Params& params,
                float sampleRate, const int* onsets, int onsetCount, float* curveOut,
                const float* sidechainCurve, int curveCount) noexcept
    {
        apply (left, right, n, ppq, beatsPerSample, params, params.pump_depth, sampleRate, onsets, onsetCount,
               curveOut, sidechainCurve, curveCount);
    }
};

} // namespace vorn
