#pragma once

// The control state of the call's voices, one lane per voice, gathered from
// the voices when a call starts and scattered back when it ends.
// Part of the voices' control side by side (VoiceControl.h), compiled once
// for each vector path.

#include "engine/dsp/Lanes.h"
#include "engine/modulation/ControlLanes.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceSources.h"

#include <cstdint>

namespace vorn {
inline namespace VORN_ISA_NAMESPACE {
namespace voicecontrol {

// The control state of the call's voices, one lane per voice: gathered
// from the voices when the call starts, written back when it ends (or,
// for a voice whose amplitude envelope ends, at that sample).
template <typename V>
struct ControlState
{
    using M = LaneMask<V>;
    using D = DoubleLanes<V>;
    static constexpr int kWidth = LaneTraits<V>::kLanes;

    V note, glidePitch, frequency, glideCoef;
    V src[kNumModSources];
    V sum[kNumModDsts];
    IntLanes<V> envStage[kNumEnvs];
    V envLevel[kNumEnvs], envAttack[kNumEnvs], envDecay[kNumEnvs], envRelease[kNumEnvs],
        envSustain[kNumEnvs];
    D lfoPhase[kNumLfos];
    V lfoFrom[kNumLfos], lfoTo[kNumLfos], lfoHeld[kNumLfos], lfoFade[kNumLfos];
    V driftPitch, driftPitchTarget, driftCutoff, driftCutoffTarget, driftCounter;
    V ampLevel, fadeFromLevel, fadePos, fadeFromAccentGain, fadeFromVelocity, fadeDelay, velocity, accentGain;
    V targetAccentGain, accentDepth, subFactor;
    V envCutoffOct, accentCutoffOct, subFrequency;
    MsegLanes<V> mseg[kNumMsegs];
    M accented, live, gate;
    unsigned liveBits = 0;
    unsigned updateBits[8] = {}; // lanes whose settings grid falls on a sample, by the sample's place mod 8
    unsigned panBits[16] = {};   // lanes whose pan grid falls on a sample, by its place mod 16
    int gridStart[kWidth] = {};  // each voice's grid phase at the call's first sample
};

// Lane k of the state from voice v (and its run); a lane no voice uses
// takes voice 0's values and stays out of every result.
template <typename V>
void gatherLane (ControlState<V>& s, int k, const Voice& v, const SourceWork::Run& run, bool used) noexcept
{
    setLane (s.note, k, float (v.note));
    setLane (s.glidePitch, k, v.glidePitch);
    setLane (s.frequency, k, v.frequency);
    setLane (s.glideCoef, k, v.glideCoef);
    for (int i = 0; i < kNumModSources; ++i)
        setLane (s.src[i], k, v.src[i]);
    for (int e = 0; e < kNumEnvs; ++e)
    {
        const EnvState& env = v.env[e];
        setLane (s.envStage[e], k, env.stage);
        setLane (s.envLevel[e], k, env.level);
        setLane (s.envAttack[e], k, env.attackStep);
        setLane (s.envDecay[e], k, env.decayCoef);
        setLane (s.envRelease[e], k, env.releaseCoef);
        setLane (s.envSustain[e], k, env.sustain);
    }
    for (int j = 0; j < kNumLfos; ++j)
    {
        const LfoState& l = v.lfo[j];
        setLane (s.lfoPhase[j], k, l.phase);
        setLane (s.lfoFrom[j], k, l.randFrom);
        setLane (s.lfoTo[j], k, l.randTo);
        setLane (s.lfoHeld[j], k, l.held);
        setLane (s.lfoFade[j], k, l.fadeCount);
    }
    setLane (s.driftPitch, k, v.driftPitch);
    setLane (s.driftPitchTarget, k, v.driftPitchTarget);
    setLane (s.driftCutoff, k, v.driftCutoff);
    setLane (s.driftCutoffTarget, k, v.driftCutoffTarget);
    setLane (s.driftCounter, k, float (v.driftCounter));
    setLane (s.ampLevel, k, v.ampLevel);
    setLane (s.fadeFromLevel, k, v.fadeFromLevel);
    setLane (s.fadePos, k, v.fadePos);
    setLane (s.fadeFromAccentGain, k, v.fadeFromAccentGain);
    setLane (s.fadeFromVelocity, k, v.fadeFromVelocity);
    setLane (s.fadeDelay, k, float (v.fadeDelay));
    setLane (s.velocity, k, v.velocity);
    setLane (s.accentGain, k, v.accentGain);
    setLane (s.targetAccentGain, k, run.targetAccentGain);
    setLane (s.accentDepth, k, run.accentDepth);
    setLane (s.subFactor, k, run.t.subFactor);
    setLane (s.envCutoffOct, k, v.envCutoffOct);
    setLane (s.accentCutoffOct, k, v.accentCutoffOct);
    setLane (s.subFrequency, k, v.subFrequency);
    for (int j = 0; j < kNumMsegs; ++j)
        v.mseg[j].putInto (s.mseg[j], k);
    setLane (s.accented, k, v.accented != 0);
    setLane (s.gate, k, v.gate != 0);
    setLane (s.live, k, used);
    if (used)
        s.liveBits |= 1u << k;
    s.gridStart[k] = v.gridPhase;
}

// Lane k of the state back into voice v, after `done` samples of the call.
template <typename V>
void scatterLane (const ControlState<V>& s, int k, Voice& v, int done) noexcept
{
    v.glidePitch = getLane (s.glidePitch, k);
    v.frequency = getLane (s.frequency, k);
    for (int i = 0; i < kNumModSources; ++i)
        v.src[i] = getLane (s.src[i], k);
    for (int d = 0; d < kNumModDsts; ++d)
        v.modDst[d] = getLane (s.sum[d], k);
    for (int e = 0; e < kNumEnvs; ++e)
    {
        v.env[e].stage = getLane (s.envStage[e], k);
        v.env[e].level = getLane (s.envLevel[e], k);
    }
    for (int j = 0; j < kNumLfos; ++j)
    {
        LfoState& l = v.lfo[j];
        l.phase = getLane (s.lfoPhase[j], k);
        l.randFrom = getLane (s.lfoFrom[j], k);
        l.randTo = getLane (s.lfoTo[j], k);
        l.held = getLane (s.lfoHeld[j], k);
        l.fadeCount = getLane (s.lfoFade[j], k);
    }
    for (int j = 0; j < kNumMsegs; ++j)
        v.mseg[j].takeFrom (s.mseg[j], k);
    v.driftPitch = getLane (s.driftPitch, k);
    v.driftPitchTarget = getLane (s.driftPitchTarget, k);
    v.driftCutoff = getLane (s.driftCutoff, k);
    v.driftCutoffTarget = getLane (s.driftCutoffTarget, k);
    v.driftCounter = int (getLane (s.driftCounter, k));
    v.ampLevel = getLane (s.ampLevel, k);
    v.fadePos = getLane (s.fadePos, k);
    v.fadeDelay = int (getLane (s.fadeDelay, k));
    v.accentGain = getLane (s.accentGain, k);
    v.envCutoffOct = getLane (s.envCutoffOct, k);
    v.accentCutoffOct = getLane (s.accentCutoffOct, k);
    v.subFrequency = getLane (s.subFrequency, k);
    v.gridPhase = std::uint8_t ((s.gridStart[k] + done) & 15);
}

template <typename V>
void gatherControl (ControlState<V>& s, Voice* const* voices, SourceWork::Run* const* runs, int numVoices) noexcept
{
    for (V& d : s.sum)
        d = splat<V> (0.0f); // the matrix's sums start each call cleared
    s.liveBits = 0;
    for (int k = 0; k < ControlState<V>::kWidth; ++k)
    {
        const int from = k < numVoices ? k : 0;
        gatherLane (s, k, *voices[from], *runs[from], k < numVoices);
    }
    for (int r = 0; r < 16; ++r)
    {
        s.panBits[r] = 0;
        for (int k = 0; k < numVoices; ++k)
            if (((s.gridStart[k] + r) & 15) == 0)
                s.panBits[r] |= 1u << k;
    }
    for (int r = 0; r < 8; ++r)
    {
        s.updateBits[r] = 0;
        for (int k = 0; k < numVoices; ++k)
            if (((s.gridStart[k] + r) & 7) == 0)
                s.updateBits[r] |= 1u << k;
    }
}

} // namespace voicecontrol
} // namespace VORN_ISA_NAMESPACE
} // namespace vorn
