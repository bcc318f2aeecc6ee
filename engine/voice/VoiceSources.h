#pragma once

// The oscillators and subs of the voices side by side, one lane per voice:
// the part of the source pass after the control (Voice::renderSources).
// Written once on the lane type; Voice.cpp compiles it for the baseline and
// VoiceSourcesAvx2.cpp a second time for eight-float AVX2 lanes (namespace
// avx2, see IsaNamespace.h), which the pass of five to eight voices takes on
// processors that have it. The set-up the voices share is plain data and
// the same type on both paths.

#include "engine/dsp/IsaNamespace.h"
#include "engine/dsp/Lanes.h"
#include "engine/dsp/Svf.h"
#include "engine/dsp/Waves.h"
#include "engine/modulation/ModSources.h"
#include "engine/voice/Voice.h"

namespace vorn {

constexpr float kSilent = 0.0001f; // oscillator and sub levels at or below this cost nothing
constexpr float kSubScale = 0.45f;

// What every voice of a call shares: the patch's oscillators that can sound
// and the per-call constants.
struct SharedSetup
{
    int numOscs = 0;
    int oscList[kNumOscs];      // the oscillators that can sound, in order
    bool levelMod[kNumOscs];    // a matrix slot moves the level
    bool pitchMod[kNumOscs];    // a matrix slot moves the pitch
    float fixedLevel[kNumOscs]; // level without modulation
    float fixedWidth[kNumOscs]; // pulse width without modulation
    float pw[kNumOscs];
    int wave[kNumOscs];
    int copies = 1; // unison copies per oscillator
    float uniRatio[kMaxUnison];
    float uniLeft[kMaxUnison];
    float uniRight[kMaxUnison];
    float uniScale = 1.0f;
    bool widthMod = false;
    bool panMod = false;          // a matrix slot moves the spread or an oscillator's pan
    float fixedPanLeft[kNumOscs]; // without: the pan gains of every voice and grid point
    float fixedPanRight[kNumOscs];
    int subWave = kWaveSine;
    bool oscNoise = false;  // an oscillator that can sound is noise
    bool noiseBand = false; // above the reference rate: noise goes through its band limit
    float noiseGain = 1.0f; // each noise draw's scale (1 at the reference rate)
    SvfCoefs noiseCut[kNoiseBandSections];
    float subDirect = 0.0f, subRest = 1.0f, velAmount = 0.0f, bendSemis = 0.0f;
    int driftPeriod = 1;
    float driftStep = 0.0f, fadeStep = 0.0f, invRate = 0.0f, c2 = 0.0f;
};

// The eight-lane oscillator pass of each path, defined in Voice.cpp
// (baseline) and VoiceSourcesAvx2.cpp (avx2).
namespace baseline {
void eightVoiceSources (Voice* const* voices, SourceWork::Run* const* runs, int length, int from,
                        const SharedSetup& sh, SourceWork& w) noexcept;
}
namespace avx2 {
void eightVoiceSources (Voice* const* voices, SourceWork::Run* const* runs, int length, int from,
                        const SharedSetup& sh, SourceWork& w) noexcept;
}

inline namespace VORN_ISA_NAMESPACE {

// Takes the pan sets of the voices whose pans change at sample j.
inline void takePans (SourceWork& w, SourceWork::Run* const* runs, int j, const SharedSetup& sh) noexcept
{
    for (unsigned bits = w.panEvents[j]; bits != 0; bits &= bits - 1)
    {
        const int k = __builtin_ctz (bits);
        SourceWork::Run& run = *runs[k];
        const int set = run.nextPan++;
        for (int n = 0; n < sh.numOscs; ++n)
        {
            w.panLeft[n][k] = run.panLeft[set][sh.oscList[n]];
            w.panRight[n][k] = run.panRight[set][sh.oscList[n]];
        }
    }
}

template <typename V>
VORN_LANE_INLINE V waveOf (int wave, V p, V dt, V w) noexcept
{
    switch (wave)
    {
        case kWaveSine: return waveAt<kWaveSine> (p, dt, w);
        case kWaveSaw: return waveAt<kWaveSaw> (p, dt, w);
        case kWaveSquare: return waveAt<kWaveSquare> (p, dt, w);
        case kWaveTriangle: return waveAt<kWaveTriangle> (p, dt, w);
        default: return splat<V> (0.0f); // noise: drawn lane by lane
    }
}

// Noise for the lanes that sound, in lane order: v = level x draw, from
// each voice's noise generator (a unison copy draws with level 1: its
// oscillator's level comes after the copies are summed). The level carries
// the noise's scale for the rate.
template <typename V>
inline V drawNoise (V level, LaneMask<V> on, Voice* const* voices) noexcept
{
    alignas (32) float lv[SourceWork::kVoices], out[SourceWork::kVoices];
    storeLanes (lv, level);
    storeLanes (out, splat<V> (0.0f));
    for (int k = 0; k < LaneTraits<V>::kLanes; ++k)
        if (laneOn (on, k))
            out[k] = lv[k] * voiceRandom (voices[k]->noiseRng);
    return loadLanes<V> (out);
}

// The noise's band limit above the reference rate, one lane per voice: each
// channel (the oscillators' noise left and right, the sub's) through the
// four low-pass sections, their states held in registers through a stretch.
template <typename V>
struct NoiseBand
{
    SvfStateOf<V> s[kNoiseBandChannels][kNoiseBandSections];

    void load (const SourceWork& w) noexcept
    {
        for (int c = 0; c < kNoiseBandChannels; ++c)
            for (int i = 0; i < kNoiseBandSections; ++i)
            {
                s[c][i].ic1 = loadLanes<V> (w.noiseBand[c][i][0]);
                s[c][i].ic2 = loadLanes<V> (w.noiseBand[c][i][1]);
            }
    }
    void store (SourceWork& w) const noexcept
    {
        for (int c = 0; c < kNoiseBandChannels; ++c)
            for (int i = 0; i < kNoiseBandSections; ++i)
            {
                storeLanes (w.noiseBand[c][i][0], s[c][i].ic1);
                storeLanes (w.noiseBand[c][i][1], s[c][i].ic2);
            }
    }
    VORN_LANE_INLINE V run (const SharedSetup& sh, int channel, V x) noexcept
    {
        for (int i = 0; i < kNoiseBandSections; ++i)
        {
            V band, low;
            svfStep<SvfRounding::asWritten> (sh.noiseCut[i], s[channel][i], x, band, low);
            x = low;
        }
        return x;
    }
};

// The oscillators and subs of samples [from, from + length) of every voice,
// one lane per voice, into the work space's sums.
template <typename V>
void packedSources (Voice* const* voices, SourceWork::Run* const* runs, int length, int from, const SharedSetup& sh,
                    SourceWork& w) noexcept
{
    using M = LaneMask<V>;
    const V zero = splat<V> (0.0f);
    const V silent = splat<V> (kSilent);
    const V ends = loadLanes<V> (w.end);
    const V noiseGain = splat<V> (sh.noiseGain);
    // Above the reference rate the noise is summed apart, band-limited, then
    // added; at and below it, it joins the sums in the oscillators' order.
    const bool band = sh.noiseBand;
    NoiseBand<V> noiseBand;
    if (band)
        noiseBand.load (w);
    for (int j = 0; j < length; ++j)
    {
        if (w.panEvents[j] != 0)
            takePans (w, runs, j, sh);
        const M alive = splat<V> (float (from + j)) < ends;
        const V baseInc = loadLanes<V> (w.baseInc[j]);
        V sumL = zero, sumR = zero;
        V noiseL = zero, noiseR = zero;
        for (int n = 0; n < sh.numOscs; ++n)
        {
            const V level = sh.levelMod[n] ? loadLanes<V> (w.level[j][n]) : splat<V> (sh.fixedLevel[n]);
            const M on = laneAnd (level > silent, alive); // silent: costs nothing, keeps its phase
            if (! anyLane (on))
                continue;
            V inc = baseInc * loadLanes<V> (w.tune[n]);
            if (sh.pitchMod[n])
                inc = inc * loadLanes<V> (w.incFactor[j][n]);
            V width = splat<V> (sh.fixedWidth[n]);
            if (sh.widthMod)
            {
                const V x = splat<V> (sh.pw[n]) + loadLanes<V> (w.pwOffset[j]);
                const V lo = splat<V> (0.05f), hi = splat<V> (0.95f);
                width = select (x < lo, lo, select (hi < x, hi, x));
            }
            const bool noise = sh.wave[n] == kWaveNoise;
            V& intoL = noise && band ? noiseL : sumL;
            V& intoR = noise && band ? noiseR : sumR;
            V value;
            if (sh.copies == 1)
            {
                const V dt = phaseStep (inc);
                const V phase = loadLanes<V> (w.phase[n][0]);
                value = noise ? drawNoise (level * noiseGain, on, voices) : level * waveOf (sh.wave[n], phase, dt, width);
                storeLanes (w.phase[n][0], select (on, advancePhase (phase, dt), phase));
            }
            else
            {
                // The unison copies one after the other, each voice's summed
                // in copy order with the copy's own pan, then the level.
                V copyL = zero, copyR = zero;
                for (int c = 0; c < sh.copies; ++c)
                {
                    const V dt = phaseStep (inc * splat<V> (sh.uniRatio[c]));
                    const V phase = loadLanes<V> (w.phase[n][c]);
                    const V v = noise ? drawNoise (noiseGain, on, voices) : waveOf (sh.wave[n], phase, dt, width);
                    storeLanes (w.phase[n][c], select (on, advancePhase (phase, dt), phase));
                    copyL = copyL + v * splat<V> (sh.uniLeft[c]);
                    copyR = copyR + v * splat<V> (sh.uniRight[c]);
                }
                const V g = level * splat<V> (sh.uniScale);
                intoL = intoL + select (on, g * copyL * loadLanes<V> (w.panLeft[n]), zero);
                intoR = intoR + select (on, g * copyR * loadLanes<V> (w.panRight[n]), zero);
                continue;
            }
            intoL = intoL + select (on, value * loadLanes<V> (w.panLeft[n]), zero);
            intoR = intoR + select (on, value * loadLanes<V> (w.panRight[n]), zero);
        }
        if (band && sh.oscNoise)
        {
            sumL = sumL + noiseBand.run (sh, 0, noiseL);
            sumR = sumR + noiseBand.run (sh, 1, noiseR);
        }
        storeLanes (w.sumLeft[j], sumL);
        storeLanes (w.sumRight[j], sumR);

        // Sub oscillator, on the voice's pitch without per-oscillator modulation.
        const V subLevel = loadLanes<V> (w.subLevel[j]);
        const M subOn = laneAnd (subLevel > silent, alive);
        if (! anyLane (subOn))
        {
            storeLanes (w.sub[j], zero);
            continue;
        }
        const V subDt = phaseStep (loadLanes<V> (w.subInc[j]));
        const V subPhase = loadLanes<V> (w.subPhase);
        V subValue;
        if (sh.subWave != kWaveNoise)
            subValue = subLevel * waveOf (sh.subWave, subPhase, subDt, splat<V> (0.5f));
        else if (! band)
            subValue = drawNoise (subLevel * noiseGain, subOn, voices);
        else
            subValue = noiseBand.run (sh, 2, select (subOn, drawNoise (subLevel * noiseGain, subOn, voices), zero));
        storeLanes (w.subPhase, select (subOn, advancePhase (subPhase, subDt), subPhase));
        storeLanes (w.sub[j], select (subOn, subValue * splat<V> (kSubScale), zero));
    }
    if (band)
        noiseBand.store (w);
}

// A lone voice's oscillators and sub, four samples side by side: each
// oscillator's phase moves sample by sample (a few operations), then its
// wave, the band-limiting included, is worked out for four samples at once,
// lane by lane what the one-lane pass computes for that sample; the sums add
// the oscillators in their order onto +0 as there. It takes patches whose
// oscillators and sub each run one copy of a computed wave (loneLanesFit):
// noise draws and unison copies take packedSources.
inline bool loneLanesFit (const SharedSetup& sh) noexcept
{
    if (sh.copies != 1 || sh.subWave < kWaveSine || sh.subWave > kWaveTriangle)
        return false;
    for (int n = 0; n < sh.numOscs; ++n)
        if (sh.wave[n] < kWaveSine || sh.wave[n] > kWaveTriangle)
            return false;
    return true;
}

namespace lone {

// The wave of samples [0, blocks x 4) from their phases, steps and widths,
// times the level where it sounds (0 elsewhere).
template <int Wave>
VORN_LANE_INLINE F4 levelWave (const float* phase, const float* dt, const float* width, const float* level, int j) noexcept
{
    const F4 lv = loadLanes<F4> (level + j);
    const F4 value = lv * waveAt<Wave> (loadLanes<F4> (phase + j), loadLanes<F4> (dt + j), loadLanes<F4> (width + j));
    return select (lv > splat<F4> (kSilent), value, splat<F4> (0.0f));
}

template <int Wave>
VORN_LANE_INLINE void addOscillator (const float* phase, const float* dt, const float* width, const float* level,
                                     const float* panL, const float* panR, float* sumL, float* sumR, int samples) noexcept
{
    for (int j = 0; j < samples; j += 4)
    {
        const F4 v = levelWave<Wave> (phase, dt, width, level, j);
        storeLanes (sumL + j, loadLanes<F4> (sumL + j) + v * loadLanes<F4> (panL + j));
        storeLanes (sumR + j, loadLanes<F4> (sumR + j) + v * loadLanes<F4> (panR + j));
    }
}

template <int Wave>
VORN_LANE_INLINE void subWave (const float* phase, const float* dt, const float* width, const float* level, float* out,
                               int samples) noexcept
{
    for (int j = 0; j < samples; j += 4)
        storeLanes (out + j, levelWave<Wave> (phase, dt, width, level, j) * splat<F4> (kSubScale));
}

} // namespace lone

inline void loneSources (SourceWork::Run* const* runs, int length, int from,
                         const SharedSetup& sh, SourceWork& w) noexcept
{
    constexpr int kMax = SourceWork::kStretch;
    static_assert (kMax % 4 == 0, "whole blocks of four samples");

    // The voice sounds for the samples before its end (from + j < end).
    int alive = 0;
    while (alive < length && float (from + alive) < w.end[0])
        ++alive;
    const int blocks = (alive + 3) & ~3; // the last block's spare lanes are silent

    // The pans in force at each sample, taken where they change.
    alignas (16) float panL[kNumOscs][kMax], panR[kNumOscs][kMax];
    for (int j = 0; j < length; ++j)
    {
        if (w.panEvents[j] != 0)
            takePans (w, runs, j, sh);
        for (int n = 0; n < sh.numOscs && j < alive; ++n)
        {
            panL[n][j] = w.panLeft[n][0];
            panR[n][j] = w.panRight[n][0];
        }
    }

    alignas (16) float sumL[kMax], sumR[kMax], phase[kMax], dt[kMax], width[kMax], level[kMax];
    for (int j = 0; j < blocks; ++j)
    {
        sumL[j] = sumR[j] = 0.0f;
        phase[j] = dt[j] = width[j] = level[j] = 0.0f;
    }
    for (int j = alive; j < blocks; ++j)
        for (int n = 0; n < sh.numOscs; ++n)
            panL[n][j] = panR[n][j] = 0.0f;

    for (int n = 0; n < sh.numOscs; ++n)
    {
        // The phase sample by sample: it moves where the oscillator sounds.
        const float tune = w.tune[n][0];
        float ph = w.phase[n][0][0];
        for (int j = 0; j < alive; ++j)
        {
            const float lv = sh.levelMod[n] ? w.level[j][n][0] : sh.fixedLevel[n];
            float inc = w.baseInc[j][0] * tune;
            if (sh.pitchMod[n])
                inc = inc * w.incFactor[j][n][0];
            const float step = phaseStep (inc);
            phase[j] = ph;
            dt[j] = step;
            level[j] = lv;
            if (lv > kSilent)
                ph = advancePhase (ph, step);
        }
        w.phase[n][0][0] = ph;
        if (sh.widthMod)
            for (int j = 0; j < alive; ++j)
            {
                const float x = sh.pw[n] + w.pwOffset[j][0];
                width[j] = x < 0.05f ? 0.05f : (0.95f < x ? 0.95f : x);
            }
        else
            for (int j = 0; j < alive; ++j)
                width[j] = sh.fixedWidth[n];

        // The wave, four samples at a time.
        switch (sh.wave[n])
        {
            case kWaveSine: lone::addOscillator<kWaveSine> (phase, dt, width, level, panL[n], panR[n], sumL, sumR, blocks); break;
            case kWaveSaw: lone::addOscillator<kWaveSaw> (phase, dt, width, level, panL[n], panR[n], sumL, sumR, blocks); break;
            case kWaveSquare: lone::addOscillator<kWaveSquare> (phase, dt, width, level, panL[n], panR[n], sumL, sumR, blocks); break;
            default: lone::addOscillator<kWaveTriangle> (phase, dt, width, level, panL[n], panR[n], sumL, sumR, blocks); break;
        }
    }
    for (int j = 0; j < alive; ++j)
    {
        w.sumLeft[j][0] = sumL[j];
        w.sumRight[j][0] = sumR[j];
    }

    // The sub, on the voice's pitch without per-oscillator modulation, four
    // samples at a time likewise.
    float subPhase = w.subPhase[0];
    for (int j = 0; j < alive; ++j)
    {
        const float lv = w.subLevel[j][0];
        const float step = phaseStep (w.subInc[j][0]);
        phase[j] = subPhase;
        dt[j] = step;
        level[j] = lv;
        width[j] = 0.5f;
        if (lv > kSilent)
            subPhase = advancePhase (subPhase, step);
    }
    for (int j = alive; j < blocks; ++j)
        phase[j] = dt[j] = level[j] = width[j] = 0.0f;
    switch (sh.subWave)
    {
        case kWaveSine: lone::subWave<kWaveSine> (phase, dt, width, level, sumL, blocks); break;
        case kWaveSaw: lone::subWave<kWaveSaw> (phase, dt, width, level, sumL, blocks); break;
        case kWaveSquare: lone::subWave<kWaveSquare> (phase, dt, width, level, sumL, blocks); break;
        default: lone::subWave<kWaveTriangle> (phase, dt, width, level, sumL, blocks); break;
    }
    for (int j = 0; j < alive; ++j)
        w.sub[j][0] = sumL[j];
    w.subPhase[0] = subPhase;

    // After the voice's end: silence, its phases held.
    for (int j = alive; j < length; ++j)
        w.sumLeft[j][0] = w.sumRight[j][0] = w.sub[j][0] = 0.0f;
}

} // namespace VORN_ISA_NAMESPACE

} // namespace vorn
