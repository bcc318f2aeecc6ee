#pragma once

// The effects chain's own per-sample code (the FX split, the EQ, the
// compressor, bass mono and the master stage), included by FxChain.cpp (the
// baseline instance) and FxChainAvx2.cpp (the AVX2 one): see FxChain.h.
//
//   FxSections.h     state-variable sections side by side in lanes
//   FxSplitKernel.h  the FX low-cut split and bass mono
//   FxEqKernel.h     the EQ
//   here             the chain's order, the compressor and the master stage

#include "engine/effects/FxChain.h"
#include "engine/effects/FxEqKernel.h"
#include "engine/effects/FxSections.h"
#include "engine/effects/FxSplitKernel.h"
#include "engine/effects/LaneMath.h"
#include "params/FxDsts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorn {

template <typename Isa>
void FxChain::processOn (float* left, float* right, int n, const Params& params, const float* fxValue,
                         float phaserRate, float delaySeconds) noexcept
{
    static_assert (compiledHere<Isa>, "each path's instance is compiled in its own file");
    using namespace fxchainkernel;
    if (n <= 0)
        return;

    const bool fxActive = params.chorus_on != 0 || params.ph_on != 0 || params.dly_on != 0 || params.rev_on != 0
        || chorus.fade != 0.0f || phaser.fade != 0.0f || delay.fade != 0.0f || reverb.fade != 0.0f;

    for (int pos = 0; pos < n; pos += kChunk)
    {
        const int len = std::min (kChunk, n - pos);
        processChunk<Isa> (left + pos, right + pos, len, fxActive, params, fxValue, phaserRate, delaySeconds);
        if (pos == 0)
        {
            compMeter[0] = compGrMax;
            compMeter[1] = compLevelMax;
        }
        else
        {
            compMeter[0] = std::max (compMeter[0], compGrMax);
            compMeter[1] = std::max (compMeter[1], compLevelMax);
        }
    }

    bassMono<Isa> (left, right, n, params);

    const float drive = 2.0f * params.master;
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        storeLanes (left + i, tanhLanes (drive * loadLanes<F8> (left + i)));
        storeLanes (right + i, tanhLanes (drive * loadLanes<F8> (right + i)));
    }
    for (; i + 4 <= n; i += 4)
    {
        storeLanes (left + i, tanhLanes (drive * loadLanes<F4> (left + i)));
        storeLanes (right + i, tanhLanes (drive * loadLanes<F4> (right + i)));
    }
    for (; i < n; ++i)
    {
        left[i] = tanhLanes (splat<F4> (drive * left[i]))[0];
        right[i] = tanhLanes (splat<F4> (drive * right[i]))[0];
    }
}

template <typename Isa>
void FxChain::processChunk (float* left, float* right, int n, bool fxActive, const Params& params,
                            const float* fx, float phaserRate, float delaySeconds) noexcept
{
    using namespace fxchainkernel;
    const float sr = sampleRate;
    const bool splitting = fxActive || splitFade != 0.0f;
    // The dry copy is for the recombination with the split's lows and the delay's ducking.
    if (splitting || params.dly_on != 0 || delay.fade != 0.0f)
    {
        std::memcpy (dryLeft, left, sizeof (float) * size_t (n));
        std::memcpy (dryRight, right, sizeof (float) * size_t (n));
    }

    if (splitting)
        split<Isa> (left, right, n, fxActive, fx);

    chorus.process (left, right, n, params, sr, fx[kFxChorusMix], fx[kFxChorusWidth]);
    phaser.process (left, right, n, params.ph_on, params.ph_stages, fx, phaserRate, sr);
    delay.process (left, right, n, params.dly_on, params.dly_mode, fx, dryLeft, dryRight, delaySeconds, sr,
                   2.0f * params.master);
    reverb.process (left, right, n, params.rev_on, params.rev_type, fx);

    if (splitting)
        for (int i = 0; i < n; ++i)
        {
            const float f = fadeBuf[i];
            left[i] = dryLeft[i] + (lowsLeft[i] + left[i] - dryLeft[i]) * f;
            right[i] = dryRight[i] + (lowsRight[i] + right[i] - dryRight[i]) * f;
        }

    eq<Isa> (left, right, n, params.eq_on, fx);
    compressor<Isa> (left, right, n, params.comp_on, params.master, fx);
}

template <typename Isa>
void FxChain::compressor (float* left, float* right, int n, int on, float master, const float* fx) noexcept
{
    using namespace fxchainkernel;
    compGrMax = 0.0f;
    compLevelMax = 0.0f;
    if (compFade == 0.0f && on == 0)
    {
        if (compInitialised)
        {
            compEnv = 0.0f;
            compInitialised = false;
        }
        return;
    }

    const float sr = sampleRate;
    const float threshT = fx[kFxCompThreshold];
    const float ratioT = std::max (1.0f, fx[kFxCompRatio]);
    const float makeupT = fx[kFxCompMakeup];
    const float mixT = std::clamp (fx[kFxCompMix], 0.0f, 1.0f);
    if (! compInitialised)
    {
        compThresh = threshT;
        compRatio = ratioT;
        compMakeup = makeupT;
        compMix = mixT;
        compInitialised = true;
    }
    const float attack = std::max (0.0001f, fx[kFxCompAttack]);
    const float release = std::max (0.001f, fx[kFxCompRelease]);
    // The envelope's coefficient depends only on the direction it moves.
    const float attackCoef = 1.0f - std::exp (-1.0f / (attack * sr));
    const float releaseCoef = 1.0f - std::exp (-1.0f / (release * sr));
    const float fadeCoef = 1.0f - std::exp (-1.0f / (0.02f * sr));
    const float setCoef = 1.0f - std::exp (-1.0f / (0.03f * sr));
    const float fadeTarget = on != 0 ? 1.0f : 0.0f;
    const float levelGain = 2.0f * master;

    // The settings' glides and the fade first, each its own recurrence (a
    // settled one is a constant).
    alignas (16) float reduction[kChunk], mixAt[kChunk], fadeAt[kChunk];
    alignas (16) float threshAt[kChunk], ratioAt[kChunk], makeupAt[kChunk], envAt[kChunk];
    fadeGlide (compFade, fadeTarget, fadeCoef, fadeAt, n);
    glide (compThresh, threshT, setCoef, threshAt, n);
    glide (compRatio, ratioT, setCoef, ratioAt, n);
    glide (compMakeup, makeupT, setCoef, makeupAt, n);
    glide (compMix, mixT, setCoef, mixAt, n);

    // Then the input level in dB and the gain reduction it asks for, four
    // samples at a time; the envelope sample by sample, with no branch that
    // the signal decides; last the gain, four at a time.
    // (Four samples to a register, or eight where they fit one: the same
    // steps in every lane either way.)
    auto levelOf = [levelGain] (auto l, auto r) {
        const auto a = absLanes (l), b = absLanes (r);
        return select (a < b, b, a) * levelGain;
    };
    auto reductionOf = [] (auto level, auto thresh, auto ratio) {
        using V = decltype (level);
        const V db = log2Of (select (level > 0.000001f, level, splat<V> (0.000001f))) * 6.0206f;
        return compressorReduction (db - thresh, ratio);
    };
    auto reductionsAt = [&](int at, auto& loudestSoFar) __attribute__ ((always_inline))
    {
        using V = std::remove_reference_t<decltype (loudestSoFar)>;
        const V level = levelOf (loadLanes<V> (left + at), loadLanes<V> (right + at));
        loudestSoFar = select (loudestSoFar < level, level, loudestSoFar);
        storeLanes (reduction + at, reductionOf (level, loadLanes<V> (threshAt + at), loadLanes<V> (ratioAt + at)));
    };
    F4 loudest = splat<F4> (0.0f);
    int i = 0;
#if VORN_NATIVE_F8
    {
        F8 loudest8 = splat<F8> (0.0f);
        for (; i + 8 <= n; i += 8)
            reductionsAt (i, loudest8);
        // The largest is the largest whichever lane held it.
        const F4 lo = lowHalf (loudest8), hi = highHalf (loudest8);
        loudest = select (lo < hi, hi, lo);
    }
#endif
    for (; i + 4 <= n; i += 4)
        reductionsAt (i, loudest);
    for (; i < n; ++i)
    {
        const F4 level = levelOf (splat<F4> (left[i]), splat<F4> (right[i]));
        loudest = select (loudest < level, level, loudest);
        reduction[i] = reductionOf (level, splat<F4> (threshAt[i]), splat<F4> (ratioAt[i]))[0];
    }
    compLevelMax = std::max ({ compLevelMax, loudest[0], loudest[1], loudest[2], loudest[3] });

    // The envelope's coefficient depends only on the direction it moves.
    {
        const F4 attack4 = splat<F4> (attackCoef), release4 = splat<F4> (releaseCoef);
        F4 env = splat<F4> (compEnv);
        for (i = 0; i < n; ++i)
        {
            const F4 gr = splat<F4> (reduction[i]);
            env = env + select (gr > env, attack4, release4) * (gr - env);
            envAt[i] = env[0];
        }
        compEnv = env[0];
    }

    auto gainsAt = [&](int at, auto& grMaxSoFar) __attribute__ ((always_inline))
    {
        using V = std::remove_reference_t<decltype (grMaxSoFar)>;
        const V env = loadLanes<V> (envAt + at), fade = loadLanes<V> (fadeAt + at);
        grMaxSoFar = larger (grMaxSoFar, fade * env);
        const V ge = (loadLanes<V> (makeupAt + at) - env) * (3.321928095f / 20.0f);
        const V gain = 1.0f + (exp2Of (ge) - 1.0f) * loadLanes<V> (mixAt + at) * fade;
        storeLanes (left + at, loadLanes<V> (left + at) * gain);
        storeLanes (right + at, loadLanes<V> (right + at) * gain);
    };
    F4 grMax = splat<F4> (compGrMax);
    i = 0;
#if VORN_NATIVE_F8
    {
        F8 grMax8 = splat<F8> (compGrMax);
        for (; i + 8 <= n; i += 8)
            gainsAt (i, grMax8);
        grMax = larger (lowHalf (grMax8), highHalf (grMax8));
    }
#endif
    for (; i + 4 <= n; i += 4)
        gainsAt (i, grMax);
    for (; i < n; ++i)
    {
        const F4 env = splat<F4> (envAt[i]), fade = splat<F4> (fadeAt[i]);
        grMax = larger (grMax, fade * env);
        const F4 ge = (splat<F4> (makeupAt[i]) - env) * (3.321928095f / 20.0f);
        const float gain = (1.0f + (exp2Lanes (ge) - 1.0f) * mixAt[i] * fade)[0];
        left[i] *= gain;
        right[i] *= gain;
    }
    compGrMax = std::max ({ grMax[0], grMax[1], grMax[2], grMax[3] });
}

} // namespace vorn
