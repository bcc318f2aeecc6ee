#pragma once

// The voices' control sample by sample, one lane per voice (float for a lone
// voice): glides, LFOs, multi-stage envelopes, drift, envelopes, the
// matrix's passes, the filter's settings updates and the oscillators' pans,
// and the amplitude stage; a voice whose amplitude envelope ends stops at
// that sample. The rare parts are kept out of the per-sample loop.
// Part of the voices' control side by side (VoiceControl.h), compiled once
// for each vector path.

#include "engine/dsp/Lanes.h"
#include "engine/modulation/ControlLanes.h"
#include "engine/modulation/VoiceModulation.h"
#include "engine/voice/ControlOutputs.h"
#include "engine/voice/ControlState.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceSources.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace vorn {
inline namespace VORN_ISA_NAMESPACE {
namespace voicecontrol {

constexpr float kGlideSnap = 0.002f; // a glide this close to its note lands on it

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

} // namespace voicecontrol
} // namespace VORN_ISA_NAMESPACE
} // namespace vorn
