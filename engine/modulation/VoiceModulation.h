#pragma once

// One voice's modulation for one render call: the per-call settings of the
// LFOs and multi-stage envelopes, the active matrix slots with their used-source
// flags, and the destination sums. The voice keeps the modulators' states
// (EnvState[4], LfoState[4], MsegState[4]) and the source values src[25]
// itself; this record is a local of its render call.
//
// Per render call, in the voice's set-up order:
//   setEnvelopeRates (env, p, accented, sampleRate);
//   setBlockSources (src, p, in.seqMod, in.seqStep);
//   mod.set (p, sampleRate);            // slots, used flags, tempo, cleared sums
// Per sample:
//   src[kSrcAccent], src[kSrcKick], src[kSrcSlide] = ...;
//   mod.stepModulators (lfo, mseg, src, gate, rng);  // first pass, LFOs, MSEGs
//   if (! mod.stepEnvelopes (env, src)) -> the voice has ended
//   src[kSrcVelocity] = ...;
//   mod.secondPass (src);                // mod.sum() now drives this sample
// After the last sample: copy mod.sum() into the voice's modDst.
//
// The per-sample steps here are the one-voice (float) instances of the lane
// steps (ModMatrix::firstPassOf / secondPassOf, LfoState::stepLanes,
// EnvState::stepLanes); the engine's source pass runs the same steps for all
// its voices side by side, one lane per voice, with their states in lanes.
//
// Modulators that no active slot uses (LFOs, multi-stage envelopes, Env 1 and
// Env 2) are not stepped at all: they cost nothing and resume from where they
// were when a slot starts using them again.

#include "engine/modulation/Envelope.h"
#include "engine/modulation/Lfo.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/modulation/Mseg.h"

#include <cstdint>

namespace vorn {

struct VoiceModulation
{
    ModMatrix matrix;
    LfoSettings lfo[kNumLfos];
    MsegSettings mseg[kNumMsegs];

    void set (const Params& p, float sampleRate) noexcept
    {
        const float spb = secondsPerBeat (p.tempo);
        for (int j = 0; j < kNumLfos; ++j)
            lfo[j].set (p.lfo[j], spb, sampleRate);
        for (int j = 0; j < kNumMsegs; ++j)
            mseg[j].set (p.mseg[j], spb, sampleRate);
        matrix.set (p);
    }

    bool uses (int source) const noexcept { return matrix.isUsed (source); }

    const float (&sum() const noexcept)[kNumModDsts] { return matrix.sum; }

    // First pass, then the LFOs and multi-stage envelopes whose sources are used,
    // in order; LFO wraps draw from the voice's generator.
    void stepModulators (LfoState (&lfos)[kNumLfos], MsegState (&msegs)[kNumMsegs],
                         float (&src)[kNumModSources], bool gate, std::uint32_t& rng) noexcept
    {
        matrix.firstPass (src);
        const float* m = matrix.sum;
        for (int j = 0; j < kNumLfos; ++j)
            if (matrix.used[kSrcLfo1 + j])
                src[kSrcLfo1 + j] = lfos[j].step (lfo[j], m[kDstLfoRate1 + j], m[kDstLfoDepth1 + j], rng);
        for (int j = 0; j < kNumMsegs; ++j)
            if (matrix.used[kSrcMseg1 + j])
                src[kSrcMseg1 + j] = msegs[j].step (mseg[j], m[kDstMsegSpeed1 + j], gate);
    }

    // The amplitude and filter envelopes, and Env 1 and Env 2 while used, into
    // sources 9..12. False when the amplitude envelope is idle or has just
    // ended: the voice stops in this sample.
    bool stepEnvelopes (EnvState (&env)[kNumEnvs], float (&src)[kNumModSources]) noexcept
    {
        src[kSrcAmpEnv] = env[kEnvAmp].step();
        src[kSrcFilterEnv] = env[kEnvFilter].step();
        if (matrix.used[kSrcEnv1])
            src[kSrcEnv1] = env[kEnv1].step();
        if (matrix.used[kSrcEnv2])
            src[kSrcEnv2] = env[kEnv2].step();
        return ! env[kEnvAmp].isIdle();
    }

    void secondPass (const float (&src)[kNumModSources]) noexcept { matrix.secondPass (src); }
};

} // namespace vorn
