#pragma once

// What the voices' control makes of the sums of the matrix and of their
// pitches: the oscillators' phase steps, pitch offsets, levels and pitch
// factors, the sub's level, the width offset and the amplitude stage's gain;
// for voices side by side one sample at a time, and from a lone voice's
// trail four samples at a time.
// Part of the voices' control side by side (VoiceControl.h), compiled once
// for each vector path.

#include "engine/dsp/ExactExp.h"
#include "engine/dsp/Lanes.h"
#include "engine/modulation/ControlLanes.h"
#include "engine/modulation/VoiceModulation.h"
#include "engine/voice/ControlState.h"
#include "engine/voice/VoiceSources.h"

#include <type_traits>

namespace vorn {
inline namespace VORN_ISA_NAMESPACE {
namespace voicecontrol {

constexpr float kOutputScale = 0.25f;    // headroom for eight voices
constexpr float kDriftSemitones = 0.15f; // pitch wander at full drift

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

} // namespace voicecontrol
} // namespace VORN_ISA_NAMESPACE
} // namespace vorn
