#pragma once

// The voices' control side by side, one lane per voice, and the stretches
// that run it before the oscillator pass (Voice::renderSources): written
// once on the lane type. Voice.cpp compiles it for the baseline (one voice
// as a float, up to four in F4, up to eight in a pair of F4) and
// VoiceControlAvx2.cpp a second time for eight-float AVX2 lanes (namespace
// avx2, see IsaNamespace.h), which five to eight voices take on processors
// that have it. That unit is compiled without fused multiply-adds: every
// lane op is then the scalar IEEE op, so the control of eight voices in one
// register is bit for bit what each voice alone computes (their envelopes,
// gains and filter settings), as on the baseline.

#include "engine/dsp/IsaNamespace.h"
#include "engine/dsp/Lanes.h"
#include "engine/modulation/ControlLanes.h"
#include "engine/modulation/VoiceModulation.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceSources.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace vorn {

// The filter input of samples [begin, end) of one voice (lane k of the work
// space, whose stretch starts at sample from): the sub's share around the
// filter aside. Scalar work, compiled once for every path (Voice.cpp).
namespace baseline {
void finishStretch (Voice& v, SourceWork::Run& run, VoiceChunk& chunk, int k, int from, int begin, int end,
                    const SharedSetup& sh, const SourceWork& w) noexcept;
}


inline namespace VORN_ISA_NAMESPACE {
namespace voicecontrol {

constexpr float kGlideSnap = 0.002f;     // a glide this close to its note lands on it
constexpr float kOutputScale = 0.25f;    // headroom for eight voices
constexpr float kDriftSemitones = 0.15f; // pitch wander at full drift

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

// The multi-stage envelopes the matrix uses, one sample of every lane (a
// lane no voice uses steps a copy of another's and stays out of every
// result).
template <typename V>
[[gnu::noinline]] void stepMsegLanes (ControlState<V>& s, const VoiceModulation& mod, const int* msegs,
                                      int numMsegs) noexcept
{
    for (int u = 0; u < numMsegs; ++u)
    {
        const int l = msegs[u];
        s.src[kSrcMseg1 + l] = s.mseg[l].step (mod.mseg[l], s.sum[kDstMsegSpeed1 + l], s.gate);
    }
}

// The rare parts of the control, kept out of its per-sample loop.
template <typename V>
[[gnu::noinline]] void redrawDrift (ControlState<V>& s, LaneMask<V> redraw, Voice* const* voices) noexcept
{
    for (unsigned bits = s.liveBits; bits != 0; bits &= bits - 1)
    {
        const int k = __builtin_ctz (bits);
        if (! laneOn (redraw, k))
            continue;
        setLane (s.driftPitchTarget, k, voiceRandom (voices[k]->rng));
        setLane (s.driftCutoffTarget, k, voiceRandom (voices[k]->rng));
    }
    s.driftCounter = select (redraw, splat<V> (0.0f), s.driftCounter);
}

// The voices of lanes `ends` stop at sample i: written back, marked ended.
template <typename V>
[[gnu::noinline]] void endLanes (ControlState<V>& s, LaneMask<V> ends, Voice* const* voices, SourceWork::Run* const* runs,
                                 int i) noexcept
{
    for (unsigned bits = s.liveBits; bits != 0; bits &= bits - 1)
    {
        const int k = __builtin_ctz (bits);
        if (! laneOn (ends, k))
            continue;
        Voice& v = *voices[k];
        scatterLane (s, k, v, i);
        v.active = 0;
        runs[k]->ended = true;
        runs[k]->end = i;
        s.liveBits &= ~(1u << k);
        setLane (s.live, k, false);
    }
}

template <typename V>
[[gnu::noinline]] V fadeWeights (V fadePos, LaneMask<V> fading) noexcept
{
    V w = splat<V> (1.0f);
    for (int k = 0; k < ControlState<V>::kWidth; ++k)
        if (laneOn (fading, k))
            setLane (w, k, 0.5f - 0.5f * std::cos (kPi * getLane (fadePos, k)));
    return w;
}

// Filter and drive settings of the voices whose 8-sample grid falls on sample i.
template <typename V>
[[gnu::noinline]] void recordUpdates (const ControlState<V>& s, unsigned bits, int i, const V* m, const Params& p,
                                      const VoiceInputs& in, Voice* const* voices, VoiceChunk* const* chunks) noexcept
{
    for (; bits != 0; bits &= bits - 1)
    {
        const int k = __builtin_ctz (bits);
        FilterChunk& fc = chunks[k]->filter;
        fc.updateAt[fc.numUpdates] = std::uint8_t (i);
        FilterModulation& fm = fc.updates[fc.numUpdates++];
        fm.envCutoffOct = FilterSection::envCutoffOctaves (getLane (s.envLevel[kEnvFilter], k), p);
        fm.accentCutoffOct =
            in.accentSweep != nullptr ? FilterSection::accentCutoffOctaves (in.accentSweep[i], getLane (s.accentDepth, k)) : 0.0f;
        fm.cutoffMod = getLane (m[kDstCutoff], k);
        fm.resonanceMod = getLane (m[kDstResonance], k);
        fm.driveMod = getLane (m[kDstDrive], k);
        fm.driftCutoff = getLane (s.driftCutoff, k);
        fm.note = voices[k]->note;
    }
}

// Oscillator pans of the voices whose 16-sample grid falls on sample j of
// the stretch: odd oscillators spread left, even ones right.
template <typename V>
[[gnu::noinline]] void recordPans (unsigned bits, int j, const V* m, const Params& p, const SharedSetup& sh,
                                   Voice* const* voices, SourceWork::Run* const* runs, SourceWork& w) noexcept
{
    for (; bits != 0; bits &= bits - 1)
    {
        const int k = __builtin_ctz (bits);
        Voice& v = *voices[k];
        SourceWork::Run& run = *runs[k];
        const int set = run.numPans++;
        w.panEvents[j] = std::uint8_t (w.panEvents[j] | (1u << k));
        if (! sh.panMod)
        {
            for (int o = 0; o < kNumOscs; ++o)
            {
                v.oscPanLeft[o] = run.panLeft[set][o] = sh.fixedPanLeft[o];
                v.oscPanRight[o] = run.panRight[set][o] = sh.fixedPanRight[o];
            }
            continue;
        }
        const float spread = unitClamp (p.spread + getLane (m[kDstSpread], k));
        for (int o = 0; o < kNumOscs; ++o)
        {
            const float side = (o & 1) == 0 ? -spread : spread;
            const PanGains g = panGains (std::clamp (p.osc[o].pan + side + getLane (m[kDstOscPan1 + o], k), -1.0f, 1.0f));
            v.oscPanLeft[o] = run.panLeft[set][o] = g.left;
            v.oscPanRight[o] = run.panRight[set][o] = g.right;
        }
    }
}

// A lone voice's phase steps of stretch samples [from, to) from their pitch
// offsets (semitones) and frequencies, four samples side by side; the sub's
// frequency of the last one kept for the readouts. Returns to.
inline int lonePitch (ControlState<float>& s, const float* semis, const float* hz, int from, int to,
                      const SharedSetup& sh, SourceWork& w) noexcept
{
    const auto one = [&] (int j) {
        const float ratio = semis[j] != 0.0f ? exactExp2 (semis[j] / 12.0f) : 1.0f; // 2^0 is exactly 1
        w.baseInc[j][0] = hz[j] * ratio * sh.invRate;
        const float subHz = hz[j] * s.subFactor * ratio;
        w.subInc[j][0] = subHz * sh.invRate;
        s.subFrequency = subHz;
    };
    int j = from;
    for (; j + 4 <= to; j += 4)
    {
        const F4 x = loadLanes<F4> (semis + j), f = loadLanes<F4> (hz + j);
        const I4 moved = x != splat<F4> (0.0f);
        const F4 ratio = anyLane (moved) ? select (moved, exactExp2 (x / splat<F4> (12.0f)), splat<F4> (1.0f)) : splat<F4> (1.0f);
        const F4 base = f * ratio * splat<F4> (sh.invRate);
        const F4 subHz = f * splat<F4> (s.subFactor) * ratio;
        const F4 subInc = subHz * splat<F4> (sh.invRate);
        for (int q = 0; q < 4; ++q)
        {
            w.baseInc[j + q][0] = base[q];
            w.subInc[j + q][0] = subInc[q];
        }
        s.subFrequency = subHz[3];
    }
    for (; j < to; ++j)
        one (j);
    return to;
}

// The phase steps of stretch samples [from, to) of voices side by side, one
// lane each, from their pitch offsets and frequencies. Returns to.
template <typename V>
int lanePitch (ControlState<V>& s, const float (*semis)[LaneTraits<V>::kLanes], const float (*hz)[LaneTraits<V>::kLanes],
               int from, int to, const SharedSetup& sh, SourceWork& w) noexcept
{
    const V one = splat<V> (1.0f), invRate = splat<V> (sh.invRate);
    for (int j = from; j < to; ++j)
    {
        const V x = loadLanes<V> (semis[j]), f = loadLanes<V> (hz[j]);
        const V ratio = anyLane (x != splat<V> (0.0f)) ? exactExp2 (x / splat<V> (12.0f)) : one; // 2^0 is exactly 1
        storeLanes (w.baseInc[j], f * ratio * invRate);
        const V subHz = f * s.subFactor * ratio;
        storeLanes (w.subInc[j], subHz * invRate);
        s.subFrequency = subHz;
    }
    return to;
}

// What a voice's control makes of the sums read at every sample: the pitch
// offset in semitones, the pulse-width offset, the oscillators' levels and
// pitch factors (2^0 is exactly 1), the sub's level and the amplitude
// stage's gain. T holds one sample of voices side by side, or a lone
// voice's samples side by side (loneOutputsAt); `put (output, n, value)`
// stores each where it goes (n: the oscillator).
enum class ControlOutput
{
    semis,
    pulseWidth,
    level,
    incFactor,
    subLevel,
    gain
};

template <typename T, typename Put>
VORN_LANE_INLINE void controlOutputs (const T* m, T drift, T ampLevel, T accentGain, T velocity, const Params& p,
                                      const SharedSetup& sh, const int* levelMods, const float* levelBase,
                                      int numLevelMods, const int* pitchMods, int numPitchMods, Put&& put) noexcept
{
    const T one = splat<T> (1.0f);
    put (ControlOutput::semis, 0,
         (splat<T> (24.0f) * m[kDstPitch] + splat<T> (sh.bendSemis))
             + drift * splat<T> (p.drift) * splat<T> (kDriftSemitones));
    const T ampFactor = clampLanes (one + m[kDstAmp], 0.0f, 2.0f);
    if (sh.widthMod)
        put (ControlOutput::pulseWidth, 0, splat<T> (0.45f) * m[kDstPulseWidth]);
    for (int u = 0; u < numLevelMods; ++u)
    {
        const int n = levelMods[u];
        put (ControlOutput::level, n, minOf (one, splat<T> (levelBase[u]) + m[kDstOscLevel1 + sh.oscList[n]]));
    }
    for (int u = 0; u < numPitchMods; ++u)
    {
        const int n = pitchMods[u];
        put (ControlOutput::incFactor, n, exactExp2 (splat<T> (2.0f) * m[kDstOscPitch1 + sh.oscList[n]]));
    }
    put (ControlOutput::subLevel, 0, minOf (one, splat<T> (p.sub_level) + m[kDstSubLevel]));
    put (ControlOutput::gain, 0,
         ampFactor * ampLevel * (one - splat<T> (sh.velAmount) * (one - velocity)) * accentGain
             * splat<T> (kOutputScale));
}

// What a lone voice's per-sample loop keeps for the sums read at every
// sample and the outputs made from them, which then go four samples side by
// side (loneOutputs): they depend on the samples before only through the
// sources, the drift and the amplitude stage, all kept here per sample.
struct LoneTrail
{
    static constexpr int kLength = SourceWork::kStretch;
    alignas (16) float env[kLength][kNumEnvs];        // the four envelopes' sources, a sample's side by side
    alignas (16) float rows[kNumModSources][kLength]; // the other per-sample sources the sums take (kept)
    alignas (16) float velocity[kLength], drift[kLength], amp[kLength], accent[kLength];
    // (No initialisers: the trail lives on the stack of every call, and only
    // setUp, in a stretch that takes it, starts what is read.)
    int kept[kNumModSources]; // their source numbers (velocity has its own row)
    int numKept;
    int done;        // samples [0, done) are out
    bool lastInFour; // the last sample out was a four-lane block's last
    F4 src4[kNumModSources];
    float src1[kNumModSources];
    F4 sum4[kDstSpread]; // the sums read at every sample all lie below the spread's
    float sum1[kDstSpread];
    static_assert (
        [] {
            for (int d = kDstSpread; d < kNumModDsts; ++d)
                if (ModMatrix::readEverySample (d))
                    return false;
            return true;
        }(),
        "the sums read at every sample fit the trail's rows");

    static constexpr bool perSample (int source) noexcept
    {
        return ! ModMatrix::holdsForTheCall (source);
    }

    // The stretch's setup: which sources to keep, the sources that hold for
    // the call and the sums read at every sample that no per-sample slot
    // moves, in both widths. (A voice with noise runs stretches of one
    // sample: this stays short.)
    void setUp (const ModMatrix& matrix, const float* src, const float* sum, const SharedSetup& sh,
                const int* levelMods, int numLevelMods, const int* pitchMods, int numPitchMods) noexcept
    {
        numKept = 0;
        done = 0;
        lastInFour = false;
        bool seen[kNumModSources] = {};
        for (int k = 0; k < matrix.numSecondEachSample; ++k)
        {
            const int source = matrix.secondEachSample[k].src;
            if (seen[source])
                continue;
            seen[source] = true;
            if (! perSample (source))
            {
                src4[source] = splat<F4> (src[source]);
                src1[source] = src[source];
            }
            else if (source != kSrcVelocity && (source < kSrcAmpEnv || source > kSrcEnv2))
                kept[numKept++] = source;
        }
        const auto take = [this, sum] (int d) {
            sum4[d] = splat<F4> (sum[d]);
            sum1[d] = sum[d];
        };
        take (kDstPitch);
        take (kDstAmp);
        take (kDstPulseWidth);
        take (kDstSubLevel);
        for (int u = 0; u < numLevelMods; ++u)
            take (kDstOscLevel1 + sh.oscList[levelMods[u]]);
        for (int u = 0; u < numPitchMods; ++u)
            take (kDstOscPitch1 + sh.oscList[pitchMods[u]]);
    }

    // One sample's sources (after the velocity's, where the second pass takes them).
    VORN_LANE_INLINE void keepSources (int j, const float* src) noexcept
    {
        for (int u = 0; u < numKept; ++u)
            rows[u][j] = src[kept[u]];
        velocity[j] = src[kSrcVelocity];
    }
};

// Samples [t.done, upTo) of a lone voice's trail: the sums read at every
// sample (the matrix's second pass over them), then the pitch offsets (into
// pendingSemis), the oscillator levels and pitch factors, the sub's level,
// the width offset and the amplitude stage's gain, four samples at a time
// and the rest one by one: lane by lane the operations of one sample.
// The sums of the last sample out go back to `sum`.
template <typename T>
VORN_LANE_INLINE void loneOutputsAt (LoneTrail& t, int j, const ModMatrix& matrix, const Params& p,
                                     const SharedSetup& sh, SourceWork& w, float* pendingSemis, const int* levelMods,
                                     const float* levelBase, int numLevelMods, const int* pitchMods, int numPitchMods) noexcept
{
    constexpr bool four = std::is_same_v<T, F4>;
    T* src;
    T* m;
    if constexpr (four)
    {
        src = t.src4;
        m = t.sum4;
        F4 e0 = loadLanes<F4> (t.env[j]), e1 = loadLanes<F4> (t.env[j + 1]), e2 = loadLanes<F4> (t.env[j + 2]), e3 = loadLanes<F4> (t.env[j + 3]);
        transpose4 (e0, e1, e2, e3);
        src[kSrcAmpEnv] = e0;
        src[kSrcFilterEnv] = e1;
        src[kSrcEnv1] = e2;
        src[kSrcEnv2] = e3;
    }
    else
    {
        src = t.src1;
        m = t.sum1;
        for (int e = 0; e < kNumEnvs; ++e)
            src[kSrcAmpEnv + e] = t.env[j][e];
    }
    for (int u = 0; u < t.numKept; ++u)
        src[t.kept[u]] = loadLanes<T> (t.rows[u] + j);
    const T velocity = loadLanes<T> (t.velocity + j);
    src[kSrcVelocity] = velocity;
    ModMatrix::passOver (matrix.secondEachSample, matrix.numSecondEachSampleOpens, matrix.numSecondEachSample, src, m);

    // Each output of the four samples goes to its own sample's place.
    const auto place = [&w, pendingSemis] (ControlOutput o, int n, int i) -> float& {
        switch (o)
        {
            case ControlOutput::semis: return pendingSemis[i];
            case ControlOutput::pulseWidth: return w.pwOffset[i][0];
            case ControlOutput::level: return w.level[i][n][0];
            case ControlOutput::incFactor: return w.incFactor[i][n][0];
            case ControlOutput::subLevel: return w.subLevel[i][0];
            default: return w.gain[i][0];
        }
    };
    controlOutputs (m, loadLanes<T> (t.drift + j), loadLanes<T> (t.amp + j), loadLanes<T> (t.accent + j), velocity, p,
                    sh, levelMods, levelBase, numLevelMods, pitchMods, numPitchMods,
                    [j, &place] (ControlOutput o, int n, T x) {
                        if constexpr (four)
                        {
                            for (int q = 0; q < 4; ++q)
                                place (o, n, j + q) = x[q];
                        }
                        else
                            place (o, n, j) = x;
                    });
}

inline void loneOutputs (LoneTrail& t, int upTo, const ModMatrix& matrix, const Params& p, const SharedSetup& sh,
                         SourceWork& w, float* pendingSemis, const int* levelMods, const float* levelBase,
                         int numLevelMods, const int* pitchMods, int numPitchMods, float* sum) noexcept
{
    int j = t.done;
    if (j >= upTo)
        return;
    for (; j + 4 <= upTo; j += 4)
        loneOutputsAt<F4> (t, j, matrix, p, sh, w, pendingSemis, levelMods, levelBase, numLevelMods, pitchMods,
                           numPitchMods);
    t.lastInFour = j == upTo;
    for (; j < upTo; ++j)
        loneOutputsAt<float> (t, j, matrix, p, sh, w, pendingSemis, levelMods, levelBase, numLevelMods, pitchMods,
                              numPitchMods);
    t.done = upTo;
    for (int k = 0; k < matrix.numSecondEachSample; ++k)
    {
        const int d = matrix.secondEachSample[k].dst;
        sum[d] = t.lastInFour ? t.sum4[d][3] : t.sum1[d];
    }
}

// The control of samples [from, to) of the call's voices, one lane each:
// everything but the sources, sample by sample. A voice whose amplitude
// envelope ends stops there: its lane is written back, its run marked ended
// (run.end at that sample) and it leaves the live lanes. The others' run.end
// becomes to.
template <typename V>
void controlLanes (ControlState<V>& __restrict s, Voice* const* voices, VoiceChunk* const* chunks,
                   SourceWork::Run* const* runs, int from, int to, const Params& p, const VoiceInputs& in,
                   const SharedSetup& sh, SourceWork& __restrict w) noexcept
{
    using M = LaneMask<V>;
    const VoiceModulation& mod = w.mod;
    const ModMatrix& matrix = mod.matrix;
    const V zero = splat<V> (0.0f);
    const V one = splat<V> (1.0f);
    for (unsigned bits = s.liveBits; bits != 0; bits &= bits - 1)
    {
        SourceWork::Run& run = *runs[__builtin_ctz (bits)];
        run.numPans = run.nextPan = 0;
    }
    const auto draw = [voices] (int k) { return voiceRandom (voices[k]->rng); };

    // The modulators the matrix uses.
    int lfos[kNumLfos], msegs[kNumMsegs];
    int numLfos = 0, numMsegs = 0;
    for (int l = 0; l < kNumLfos; ++l)
        if (matrix.used[kSrcLfo1 + l])
            lfos[numLfos++] = l;
    for (int l = 0; l < kNumMsegs; ++l)
        if (matrix.used[kSrcMseg1 + l])
        {
            // The settings and the keys hold for the call: an envelope that
            // holds in every lane gives its level throughout.
            s.mseg[l].loadStages (mod.mseg[l]);
            if (s.mseg[l].holdsWhile (s.gate))
                s.src[kSrcMseg1 + l] = s.mseg[l].output (mod.mseg[l]);
            else
                msegs[numMsegs++] = l;
        }
    const bool env1 = matrix.used[kSrcEnv1], env2 = matrix.used[kSrcEnv2];

    // What only the block's sources reach holds for the stretch; the passes
    // of each sample take the rest.
    matrix.constantSumsOf (s.src, s.sum);

    // An LFO whose rate and depth hold for the stretch and whose depth is 0
    // in every lane gives 0 throughout: it only moves on (phase, draws,
    // fade), by the step it would take each sample. (Phases and steps that
    // are not finite take the whole step, which gives their NaN.)
    bool lfoSilent[kNumLfos] = {};
    DoubleLanes<V> lfoInc[kNumLfos];
    for (int u = 0; u < numLfos; ++u)
    {
        const int l = lfos[u];
        if (matrix.varies[kDstLfoRate1 + l] || matrix.varies[kDstLfoDepth1 + l])
            continue;
        const V d = clampLanes (splat<V> (mod.lfo[l].depth) + s.sum[kDstLfoDepth1 + l], 0.0f, 1.0f);
        if (anyLane (d != zero))
            continue;
        lfoInc[u] = LfoState::incrementLanes<V> (mod.lfo[l], s.sum[kDstLfoRate1 + l]);
        bool finite = true;
        for (int k = 0; k < LaneTraits<V>::kLanes; ++k)
            finite = finite && std::isfinite (getLane (lfoInc[u], k)) && std::isfinite (getLane (s.lfoPhase[l], k));
        lfoSilent[u] = finite;
    }

    // The oscillators whose level or pitch a slot moves.
    int levelMods[kNumOscs], pitchMods[kNumOscs];
    float levelBase[kNumOscs];
    int numLevelMods = 0, numPitchMods = 0;
    for (int n = 0; n < sh.numOscs; ++n)
    {
        if (sh.levelMod[n])
        {
            levelBase[numLevelMods] = p.osc[sh.oscList[n]].level;
            levelMods[numLevelMods++] = n;
        }
        if (sh.pitchMod[n])
            pitchMods[numPitchMods++] = n;
    }
    const V driftPeriod = splat<V> (float (sh.driftPeriod));

    // The pitch ratios 2^(semitones / 12) wait for the end of the stretch
    // (or the sample where a voice ends): there each sample's is on its own,
    // so they overlap, where in the per-sample loop each one's long chain
    // (an exponential in doubles) held up the next sample. A lone voice
    // takes four samples side by side. Lane by lane the same operations.
    constexpr bool lone = std::is_same_v<V, float>;
    alignas (32) float pendingSemis[SourceWork::kStretch][LaneTraits<V>::kLanes];
    alignas (32) float pendingHz[SourceWork::kStretch][LaneTraits<V>::kLanes];
    int pendingFrom = 0;
    const auto flushPitch = [&] (int upTo) {
        if constexpr (lone)
            pendingFrom = lonePitch (s, &pendingSemis[0][0], &pendingHz[0][0], pendingFrom, upTo, sh, w);
        else
            pendingFrom = lanePitch (s, pendingSemis, pendingHz, pendingFrom, upTo, sh, w);
    };

    // A lone voice's sums read at every sample and what it makes of them
    // wait for the same places (loneOutputs), in a stretch long enough to
    // pay for the trail's setup (a voice with noise runs stretches of one
    // sample: those take them sample by sample, as voices side by side do).
    const bool deferred = lone && to - from >= 4;
    [[maybe_unused]] LoneTrail trail;
    const auto flushOutputs = [&] (int upTo) {
        if constexpr (lone)
            if (deferred)
                loneOutputs (trail, upTo, matrix, p, sh, w, &pendingSemis[0][0], levelMods, levelBase, numLevelMods,
                             pitchMods, numPitchMods, s.sum);
        (void) upTo;
    };
    if constexpr (lone)
    {
        if (deferred)
            trail.setUp (matrix, s.src, s.sum, sh, levelMods, numLevelMods, pitchMods, numPitchMods);
    }

    // The Slide source and the engine's per-sample ones: worked out each
    // sample where a slot takes them, else only where the voices' sources
    // are written back.
    const auto setEventSources = [&] (int i) {
        s.src[kSrcSlide] = select (s.glidePitch != s.note, one, zero);
        s.src[kSrcAccent] = in.accentEnv != nullptr ? select (s.accented, splat<V> (in.accentEnv[i]), zero) : zero;
        s.src[kSrcKick] = in.kick != nullptr ? splat<V> (in.kick[i]) : zero;
    };
    const bool eventSources = matrix.used[kSrcSlide] || matrix.used[kSrcAccent] || matrix.used[kSrcKick];

    // A lone voice steps its envelopes side by side, one lane each: the
    // amplitude and filter envelopes always, Env 1 and 2 where a slot takes
    // them (the others keep level, stage and source). Lane by lane the same
    // operations as one at a time.
    static_assert (kNumEnvs == 4 && kSrcFilterEnv == kSrcAmpEnv + 1 && kSrcEnv1 == kSrcAmpEnv + 2
                       && kSrcEnv2 == kSrcAmpEnv + 3,
                   "a lone voice's envelopes and their sources fill one four-lane register");
    [[maybe_unused]] I4 envStage4 {}, envSteps4 {};
    [[maybe_unused]] F4 envLevel4 {}, envAttack4 {}, envDecay4 {}, envRelease4 {}, envSustain4 {}, envSrcHeld4 {};
    if constexpr (lone)
    {
        std::memcpy (&envStage4, s.envStage, sizeof (envStage4));
        envLevel4 = loadLanes<F4> (s.envLevel);
        envAttack4 = loadLanes<F4> (s.envAttack);
        envDecay4 = loadLanes<F4> (s.envDecay);
        envRelease4 = loadLanes<F4> (s.envRelease);
        envSustain4 = loadLanes<F4> (s.envSustain);
        envSrcHeld4 = loadLanes<F4> (&s.src[kSrcAmpEnv]);
        envSteps4 = I4 { -1, -1, env1 ? -1 : 0, env2 ? -1 : 0 };
    }

    // The loop-carried chains in registers through the stretch.
    V driftPitch = s.driftPitch, driftCutoff = s.driftCutoff, accentGainNow = s.accentGain;
    const auto keep = [&] {
        s.driftPitch = driftPitch;
        s.driftCutoff = driftCutoff;
        s.accentGain = accentGainNow;
    };
    for (int i = from; i < to; ++i)
    {
        const int j = i - from;

        // Glide toward the note; the Slide source is on while it moves.
        const M moving = s.glidePitch != s.note;
        if (anyLane (moving))
        {
            V x = s.glidePitch + (s.note - s.glidePitch) * s.glideCoef;
            x = select (laneOr (x == s.glidePitch, absLanes (s.note - x) < splat<V> (kGlideSnap)), s.note, x);
            s.glidePitch = select (moving, x, s.glidePitch);
            s.frequency = select (moving, splat<V> (440.0f) * exactExp2 ((x - splat<V> (69.0f)) / splat<V> (12.0f)),
                                  s.frequency);
        }
        // Per-sample sources from the engine.
        if (eventSources)
            setEventSources (i);

        // First pass, LFOs and multi-stage envelopes.
        matrix.firstVaryingPassOf (s.src, s.sum);
        for (int u = 0; u < numLfos; ++u)
        {
            const int l = lfos[u];
            if (lfoSilent[u])
            {
                LfoState::advanceLanes<V> (s.lfoPhase[l], s.lfoFrom[l], s.lfoTo[l], s.lfoHeld[l], s.lfoFade[l], mod.lfo[l],
                                           lfoInc[u], s.live, draw);
                s.src[kSrcLfo1 + l] = zero;
                continue;
            }
            s.src[kSrcLfo1 + l] = LfoState::stepLanes<V> (s.lfoPhase[l], s.lfoFrom[l], s.lfoTo[l], s.lfoHeld[l],
                                                          s.lfoFade[l], mod.lfo[l], s.sum[kDstLfoRate1 + l],
                                                          s.sum[kDstLfoDepth1 + l], s.live, draw);
        }
        if (numMsegs > 0)
            stepMsegLanes (s, mod, msegs, numMsegs);

        // Analog drift: two slow random walks toward targets redrawn every 0.3 s.
        s.driftCounter = s.driftCounter + one;
        const M redraw = s.driftCounter >= driftPeriod;
        if (__builtin_expect (anyLane (redraw), 0))
            redrawDrift (s, redraw, voices);
        const V driftStep = splat<V> (sh.driftStep);
        driftPitch = driftPitch + (s.driftPitchTarget - driftPitch) * driftStep;
        driftCutoff = driftCutoff + (s.driftCutoffTarget - driftCutoff) * driftStep;

        // Envelopes; a voice ends with its amplitude envelope.
        const auto stepEnvelope = [&s] (int e) {
            EnvState::stepLanes (s.envStage[e], s.envLevel[e], s.envAttack[e], s.envDecay[e], s.envRelease[e],
                                 s.envSustain[e]);
            s.src[kSrcAmpEnv + e] = s.envLevel[e];
        };
        if constexpr (lone)
        {
            I4 stage = envStage4;
            F4 level = envLevel4;
            EnvState::stepLanes<F4> (stage, level, envAttack4, envDecay4, envRelease4, envSustain4);
            envStage4 = select (envSteps4, stage, envStage4);
            envLevel4 = select (envSteps4, level, envLevel4);
            std::memcpy (s.envStage, &envStage4, sizeof (envStage4));
            storeLanes (s.envLevel, envLevel4);
            const F4 envSrc = select (envSteps4, envLevel4, envSrcHeld4);
            storeLanes (&s.src[kSrcAmpEnv], envSrc);
            if (deferred)
                storeLanes (trail.env[j], envSrc);
        }
        else
        {
            stepEnvelope (kEnvAmp);
            stepEnvelope (kEnvFilter);
            if (env1)
                stepEnvelope (kEnv1);
            if (env2)
                stepEnvelope (kEnv2);
        }
        const M ends = laneAnd (s.live, lanesEqual (s.envStage[kEnvAmp], EnvState::kIdle));
        if (__builtin_expect (anyLane (ends), 0))
        {
            keep();
            flushOutputs (j);
            flushPitch (j);
            matrix.clearLaterDstsOf (s.sum); // as they are between the passes
            setEventSources (i);
            endLanes (s, ends, voices, runs, i);
            if (s.liveBits == 0)
                return;
            matrix.constantSumsOf (s.src, s.sum);
        }

        // Velocity, crossfaded after a retrigger.
        const M fading = s.fadePos < one;
        V fadeW = one;
        if (__builtin_expect (anyLane (fading), 0))
        {
            fadeW = fadeWeights (s.fadePos, fading);
            s.src[kSrcVelocity] = select (fading, s.fadeFromVelocity + (s.velocity - s.fadeFromVelocity) * fadeW, s.velocity);
        }
        else
        {
            s.src[kSrcVelocity] = s.velocity;
        }

        // Second pass: the sums that drive this sample. Those read only with
        // the filter settings and pans (and at the end, for the voices'
        // records) wait for a sample that takes some.
        const unsigned updatesNow = s.updateBits[i & 7] & s.liveBits;
        const unsigned pansNow = s.panBits[i & 15] & s.liveBits;
        if constexpr (lone)
        {
            if (deferred)
                trail.keepSources (j, s.src);
        }
        if (! deferred)
            matrix.secondEachSamplePassOf (s.src, s.sum);
        if (updatesNow != 0 || pansNow != 0 || i == to - 1)
            matrix.secondSettledPassOf (s.src, s.sum);
        const V* m = s.sum;

        // Cutoff offsets; filter and drive settings every 8 samples of each
        // voice's grid, recorded for the filter, which applies them before
        // this sample; the oscillator pans every 16.
        if (updatesNow != 0)
        {
            keep();
            recordUpdates (s, updatesNow, i, m, p, in, voices, chunks);
        }
        if (pansNow != 0)
            recordPans (pansNow, j, m, p, sh, voices, runs, w);

        storeLanes (pendingHz[j], s.frequency);

        // Amplitude stage: the 3 ms crossfade after a start or retrigger
        // (held back by the path's latency), then the envelope; the accent
        // gain glides over 2 ms.
        const V envLevel = s.envLevel[kEnvAmp];
        V accentGain = accentGainNow + (s.targetAccentGain - accentGainNow) * splat<V> (sh.c2);
        V ampLevel = envLevel;
        if (__builtin_expect (anyLane (fading), 0))
        {
            ampLevel = select (fading, s.fadeFromLevel + (envLevel - s.fadeFromLevel) * fadeW, ampLevel);
            accentGain = select (fading, s.fadeFromAccentGain + (s.targetAccentGain - s.fadeFromAccentGain) * fadeW,
                                 accentGain);
            const M waits = s.fadeDelay > zero;
            s.fadeDelay = select (laneAnd (fading, waits), s.fadeDelay - one, s.fadeDelay);
            s.fadePos = select (laneAnd (fading, laneNot (waits)), s.fadePos + splat<V> (sh.fadeStep), s.fadePos);
        }
        s.ampLevel = ampLevel;
        accentGainNow = accentGain;

        // What the oscillators, the sub and the gain take of the sums; a lone
        // voice's wait in its trail for four samples at a time (loneOutputs).
        if constexpr (lone)
        {
            if (deferred)
            {
                trail.drift[j] = driftPitch;
                trail.amp[j] = ampLevel;
                trail.accent[j] = accentGain;
            }
        }
        if (! deferred)
            controlOutputs (m, driftPitch, ampLevel, accentGain, s.src[kSrcVelocity], p, sh, levelMods, levelBase,
                            numLevelMods, pitchMods, numPitchMods, [&] (ControlOutput o, int n, V x) {
                                switch (o)
                                {
                                    case ControlOutput::semis: storeLanes (pendingSemis[j], x); break;
                                    case ControlOutput::pulseWidth: storeLanes (w.pwOffset[j], x); break;
                                    case ControlOutput::level: storeLanes (w.level[j][n], x); break;
                                    case ControlOutput::incFactor: storeLanes (w.incFactor[j][n], x); break;
                                    case ControlOutput::subLevel: storeLanes (w.subLevel[j], x); break;
                                    default: storeLanes (w.gain[j], x); break;
                                }
                            });
        if (in.ampEnvMax != nullptr)
            in.ampEnvMax[i] = maxOfLanes (in.ampEnvMax[i], ampLevel, s.live);
    }
    flushOutputs (to - from);
    flushPitch (to - from);
    if (! eventSources)
        setEventSources (to - 1);
    for (unsigned bits = s.liveBits; bits != 0; bits &= bits - 1)
        runs[__builtin_ctz (bits)]->end = to;
    keep();

    // The cutoff offsets of the last sample, for the readouts.
    s.envCutoffOct = s.envLevel[kEnvFilter] * splat<V> (p.f_env) * splat<V> (6.0f);
    s.accentCutoffOct = in.accentSweep != nullptr ? splat<V> (in.accentSweep[to - 1]) * s.accentDepth : zero;
}

// The filter input of stretch [from, to) of the call's voices. The work
// space holds it sample-major (a sample's voices side by side), each voice's
// chunk voice-major: for voices that run the whole stretch, blocks of four
// samples by four voices go across in registers, the same sums lane by lane
// as finishStretch makes one at a time. The rest (the stretch's last
// samples, voices that end in it) take finishStretch.
#if VORN_NATIVE_F8
VORN_LANE_INLINE void transpose8 (F8* x) noexcept
{
    __m256 t[8], u[8];
    for (int n = 0; n < 8; n += 2)
    {
        t[n] = _mm256_unpacklo_ps ((__m256) x[n], (__m256) x[n + 1]);
        t[n + 1] = _mm256_unpackhi_ps ((__m256) x[n], (__m256) x[n + 1]);
    }
    for (int n = 0; n < 8; n += 4)
    {
        u[n] = _mm256_shuffle_ps (t[n], t[n + 2], 0x44);
        u[n + 1] = _mm256_shuffle_ps (t[n], t[n + 2], 0xee);
        u[n + 2] = _mm256_shuffle_ps (t[n + 1], t[n + 3], 0x44);
        u[n + 3] = _mm256_shuffle_ps (t[n + 1], t[n + 3], 0xee);
    }
    for (int n = 0; n < 4; ++n)
    {
        x[n] = (F8) _mm256_permute2f128_ps (u[n], u[n + 4], 0x20);
        x[n + 4] = (F8) _mm256_permute2f128_ps (u[n], u[n + 4], 0x31);
    }
}
#endif

template <typename V>
void finishLanes (Voice* const* voices, VoiceChunk* const* chunks, SourceWork::Run* const* runs, int numVoices,
                  int from, int to, const SharedSetup& sh, const SourceWork& w) noexcept
{
#if VORN_NATIVE_F8
    if constexpr (std::is_same_v<V, F8>)
    {
        // Eight-float registers: blocks of eight samples by the eight voices.
        const int blocked = (to - from) & ~7;
        unsigned whole = 0, watch = 0;
        F8 panL = splat<F8> (0.0f), panR = splat<F8> (0.0f);
        for (int k = 0; k < numVoices && blocked > 0; ++k)
            if (runs[k]->end == to)
            {
                whole |= 1u << k;
                setLane (panL, k, runs[k]->t.subPan.left);
                setLane (panR, k, runs[k]->t.subPan.right);
                if (voices[k]->monoPath != 0)
                    watch |= 1u << k;
            }
        const F8 subDirect = splat<F8> (sh.subDirect), subRest = splat<F8> (sh.subRest);
        for (int j = 0; j < blocked && whole != 0; j += 8)
        {
            F8 d[8], g[8], l[8], r[8];
            I8 allSame = splat<I8> (-1);
            for (int n = 0; n < 8; ++n)
            {
                const F8 sub = loadLanes<F8> (w.sub[j + n]);
                const F8 rest = sub * subRest;
                d[n] = sub * subDirect;
                l[n] = loadLanes<F8> (w.sumLeft[j + n]) + rest * panL;
                r[n] = loadLanes<F8> (w.sumRight[j + n]) + rest * panR;
                g[n] = loadLanes<F8> (w.gain[j + n]);
                allSame = allSame & (l[n] == r[n]);
            }
            if ((watch & ~unsigned (_mm256_movemask_ps ((__m256) allSame))) != 0)
                for (int n = 0; n < 8 && watch != 0; ++n)
                {
                    const I8 same = l[n] == r[n];
                    for (unsigned parted = watch & ~unsigned (_mm256_movemask_ps ((__m256) same)); parted != 0;
                         parted &= parted - 1)
                    {
                        const int k = __builtin_ctz (parted);
                        voices[k]->monoPath = 0;
                        FilterChunk& fc = chunks[k]->filter;
                        fc.stereoFrom = from + j + n;
                        fc.parts = true;
                        watch &= ~(1u << k);
                    }
                }
            transpose8 (d);
            transpose8 (g);
            transpose8 (l);
            transpose8 (r);
            for (unsigned bits = whole; bits != 0; bits &= bits - 1)
            {
                const int k = __builtin_ctz (bits);
                VoiceChunk& c = *chunks[k];
                storeLanes (c.direct + from + j, d[k]);
                storeLanes (c.gain + from + j, g[k]);
                storeLanes (c.filter.left + from + j, l[k]);
                storeLanes (c.filter.right + from + j, r[k]);
            }
        }
        for (int k = 0; k < numVoices; ++k)
            ::vorn::baseline::finishStretch (*voices[k], *runs[k], *chunks[k], k, from,
                                             (whole >> k) & 1u ? from + blocked : from, runs[k]->end, sh, w);
        return;
    }
#endif
    if constexpr (! std::is_same_v<V, float>)
    {
        const int blocked = (to - from) & ~3;
        unsigned whole = 0;
        for (int k = 0; k < numVoices; ++k)
            if (runs[k]->end == to)
                whole |= 1u << k;
        if (blocked == 0)
            whole = 0;
        const F4 subDirect = splat<F4> (sh.subDirect), subRest = splat<F4> (sh.subRest);
        for (int k0 = 0; k0 < numVoices; k0 += 4)
        {
            const unsigned group = (whole >> k0) & 15;
            if (group == 0)
                continue;
            F4 panL = splat<F4> (0.0f), panR = splat<F4> (0.0f);
            unsigned watch = 0; // voices whose channels have not parted yet
            for (unsigned bits = group; bits != 0; bits &= bits - 1)
            {
                const int q = __builtin_ctz (bits);
                panL[q] = runs[k0 + q]->t.subPan.left;
                panR[q] = runs[k0 + q]->t.subPan.right;
                if (voices[k0 + q]->monoPath != 0)
                    watch |= 1u << q;
            }
            for (int j = 0; j < blocked; j += 4)
            {
                F4 d[4], g[4], l[4], r[4];
                for (int n = 0; n < 4; ++n)
                {
                    const F4 sub = loadLanes<F4> (&w.sub[j + n][k0]);
                    const F4 rest = sub * subRest;
                    d[n] = sub * subDirect;
                    l[n] = loadLanes<F4> (&w.sumLeft[j + n][k0]) + rest * panL;
                    r[n] = loadLanes<F4> (&w.sumRight[j + n][k0]) + rest * panR;
                    g[n] = loadLanes<F4> (&w.gain[j + n][k0]);
                }
                // While both channels carry the same signal the section runs
                // one; the first sample that differs parts them.
                const I4 allSame = (l[0] == r[0]) & (l[1] == r[1]) & (l[2] == r[2]) & (l[3] == r[3]);
                const bool parts = (watch & ~unsigned (_mm_movemask_ps ((__m128) allSame))) != 0;
                for (int n = 0; n < 4 && parts && watch != 0; ++n)
                {
                    const I4 same = l[n] == r[n];
                    for (unsigned parted = watch & ~unsigned (_mm_movemask_ps ((__m128) same)); parted != 0;
                         parted &= parted - 1)
                    {
                        const int q = __builtin_ctz (parted);
                        voices[k0 + q]->monoPath = 0;
                        FilterChunk& fc = chunks[k0 + q]->filter;
                        fc.stereoFrom = from + j + n;
                        fc.parts = true;
                        watch &= ~(1u << q);
                    }
                }
                transpose4 (d[0], d[1], d[2], d[3]);
                transpose4 (g[0], g[1], g[2], g[3]);
                transpose4 (l[0], l[1], l[2], l[3]);
                transpose4 (r[0], r[1], r[2], r[3]);
                for (unsigned bits = group; bits != 0; bits &= bits - 1)
                {
                    const int q = __builtin_ctz (bits);
                    VoiceChunk& c = *chunks[k0 + q];
                    storeLanes (c.direct + from + j, d[q]);
                    storeLanes (c.gain + from + j, g[q]);
                    storeLanes (c.filter.left + from + j, l[q]);
                    storeLanes (c.filter.right + from + j, r[q]);
                }
            }
        }
        for (int k = 0; k < numVoices; ++k)
            ::vorn::baseline::finishStretch (*voices[k], *runs[k], *chunks[k], k, from,
                                             (whole >> k) & 1u ? from + blocked : from, runs[k]->end, sh, w);
    }
    else
    {
        (void) numVoices;
        (void) to;
        ::vorn::baseline::finishStretch (*voices[0], *runs[0], *chunks[0], 0, from, from, runs[0]->end, sh, w);
    }
}

// Voices [0, numVoices) of the call through the whole chunk, stretch by
// stretch: control, sources side by side, filter input; one lane per voice
// of V (float for one voice, F4 up to four, F8 up to eight).
template <typename V>
void runStretches (Voice* const* voices, VoiceChunk* const* chunks, SourceWork::Run* const* runs, int numVoices,
                   int count, int stretch, const Params& p, const VoiceInputs& in, const SharedSetup& sh,
                   SourceWork& w) noexcept
{
    // The lanes take the voices' tunings, phases and pans; the other lanes
    // of the width in use stay silent.
    constexpr int width = LaneTraits<V>::kLanes;
    for (int n = 0; n < sh.numOscs; ++n)
    {
        const int o = sh.oscList[n];
        for (int k = 0; k < width; ++k)
        {
            const bool used = k < numVoices;
            w.tune[n][k] = used ? runs[k]->t.tune[o] : 0.0f;
            for (int c = 0; c < sh.copies; ++c)
                w.phase[n][c][k] = used ? voices[k]->oscPhase[o][c] : 0.0f;
            w.panLeft[n][k] = used ? voices[k]->oscPanLeft[o] : 0.0f;
            w.panRight[n][k] = used ? voices[k]->oscPanRight[o] : 0.0f;
        }
    }
    for (int k = 0; k < width; ++k)
    {
        w.subPhase[k] = k < numVoices ? voices[k]->subPhase : 0.0f;
        w.end[k] = 0.0f;
    }
    // (The per-sample values of unused lanes are whatever earlier calls left
    // there, finite numbers that the lanes' masks keep out of every result.)

    // A lone voice's waves four samples at a time, where its patch allows.
    [[maybe_unused]] const bool loneInBlocks = std::is_same_v<V, float> && loneLanesFit (sh);
    ControlState<V> control;
    gatherControl (control, voices, runs, numVoices);
    for (int from = 0; from < count && control.liveBits != 0; from += stretch)
    {
        const int to = std::min (count, from + stretch);
        std::fill_n (w.panEvents, to - from, std::uint8_t (0));
        controlLanes (control, voices, chunks, runs, from, to, p, in, sh, w);
        for (int k = 0; k < numVoices; ++k)
            w.end[k] = float (runs[k]->end);
        if constexpr (std::is_same_v<V, F8>)
            eightVoiceSources (voices, runs, to - from, from, sh, w); // this path's own
        else if constexpr (std::is_same_v<V, float>)
        {
            if (loneInBlocks)
                loneSources (voices, runs, to - from, from, sh, w);
            else
                packedSources<V> (voices, runs, to - from, from, sh, w);
        }
        else
            packedSources<V> (voices, runs, to - from, from, sh, w);
        finishLanes<V> (voices, chunks, runs, numVoices, from, to, sh, w);
    }
    for (unsigned bits = control.liveBits; bits != 0; bits &= bits - 1)
    {
        const int k = __builtin_ctz (bits);
        scatterLane (control, k, *voices[k], count);
    }

    for (int k = 0; k < numVoices; ++k)
    {
        for (int n = 0; n < sh.numOscs; ++n)
            for (int c = 0; c < sh.copies; ++c)
                voices[k]->oscPhase[sh.oscList[n]][c] = w.phase[n][c][k];
        voices[k]->subPhase = w.subPhase[k];
    }
}

} // namespace voicecontrol
} // namespace VORN_ISA_NAMESPACE

// Voices [0, numVoices) of a call (five to eight) through the whole chunk in
// eight lanes: each path's instance is made in its own file (Voice.cpp,
// VoiceControlAvx2.cpp) and SourceWork picks one (onPath).
template <typename Isa>
void eightVoiceStretches (Voice* const* voices, VoiceChunk* const* chunks, SourceWork::Run* const* runs, int numVoices,
                          int count, int stretch, const Params& p, const VoiceInputs& in, const SharedSetup& sh,
                          SourceWork& w) noexcept
{
    static_assert (compiledHere<Isa>, "each path's instance is compiled in its own file");
    voicecontrol::runStretches<F8> (voices, chunks, runs, numVoices, count, stretch, p, in, sh, w);
}

extern template void eightVoiceStretches<baseline::Isa> (Voice* const*, VoiceChunk* const*, SourceWork::Run* const*,
                                                         int, int, int, const Params&, const VoiceInputs&,
                                                         const SharedSetup&, SourceWork&) noexcept;
extern template void eightVoiceStretches<avx2::Isa> (Voice* const*, VoiceChunk* const*, SourceWork::Run* const*, int,
                                                     int, int, const Params&, const VoiceInputs&, const SharedSetup&,
                                                     SourceWork&) noexcept;

} // namespace vorn
