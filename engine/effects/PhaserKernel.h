#pragma once

// The phaser's per-sample code, included by Phaser.cpp (the baseline
// instance) and PhaserAvx2.cpp (the AVX2 one): see FxIsa.h.

#include "engine/dsp/Lanes.h"
#include "engine/effects/LaneMath.h"
#include "engine/effects/Phaser.h"
#include "params/FxDsts.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vorn {

inline namespace VORN_ISA_NAMESPACE {
namespace phaserkernel {

// The eight first-order all-pass stages of one side, for one coefficient c.
// Stage k turns its input u and state s into the next stage's input
// alpha u + beta s and the state -alpha s + (1 + alpha) u, alpha = 2c - 1,
// beta = 1 - alpha. Unrolled, stage k's output is alpha^(k+1) u0 plus a
// running sum of beta x the states decayed by alpha per stage: computed as a
// scan over the eight states in three doubling steps, so one sample's way
// through the stages is a few vector steps instead of eight in a row.
struct Stages
{
    F4 alpha, alpha2, alpha4, beta, keep, take; // keep = -alpha, take = 1 + alpha
    F4 powLo, powHi;                            // alpha^1 .. alpha^8
    // Stage 4's and stage 8's outputs less their alpha^k u as weights of
    // the states: stage 4 is four . (states 1 to 4), stage 8 is
    // eightLo . (states 1 to 4) + four . (states 5 to 8).
    F4 four, eightLo; // beta (alpha^3, alpha^2, alpha, 1), beta (alpha^7 .. alpha^4)
};

inline void setStages (Stages& k, float c) noexcept
{
    const float a = 2.0f * c - 1.0f;
    k.alpha = splat (a);
    k.alpha2 = splat (a * a);
    k.alpha4 = splat ((a * a) * (a * a));
    k.beta = splat (1.0f - a);
    k.keep = splat (-a);
    k.take = splat (1.0f + a);
    float p[8];
    p[0] = a;
    for (int i = 1; i < 8; ++i)
        p[i] = p[i - 1] * a;
    k.powLo = load4 (p);
    k.powHi = load4 (p + 4);
    k.four = k.beta * F4 { p[2], p[1], p[0], 1.0f };
    k.eightLo = k.beta * F4 { p[6], p[5], p[4], p[3] };
}

// The sum of the four lanes.
VORN_LANE_INLINE float laneSum (F4 x) noexcept
{
    const F4 h = x + __builtin_shufflevector (x, x, 2, 3, 0, 1);
    return (h + __builtin_shufflevector (h, h, 1, 0, 3, 2))[0];
}

// The states' part of the blend of stage 4's and stage 8's outputs: two
// products and a sum over the lanes, not waiting for the running sums.
VORN_LANE_INLINE float statesPart (F4 sLo, F4 sHi, const Stages& k, float blend) noexcept
{
    return laneSum ((k.four + (k.eightLo - k.four) * blend) * sLo + (k.four * blend) * sHi);
}

// The running sums t of the states (see Stages), times beta: stage k's
// output less its alpha^(k+1) u. They depend on the states only, so they are
// ready before the input u is.
struct StageSums
{
    F4 lo, hi;
};

VORN_LANE_INLINE StageSums stageSums (F4 sLo, F4 sHi, const Stages& k) noexcept
{
    const F4 zero = splat (0.0f);
    // t[m] = sum over j <= m of alpha^(m - j) s[j]
    F4 tLo = sLo + k.alpha * __builtin_shufflevector (zero, sLo, 0, 4, 5, 6);
    F4 tHi = sHi + k.alpha * __builtin_shufflevector (sLo, sHi, 3, 4, 5, 6);
    tHi = tHi + k.alpha2 * __builtin_shufflevector (tLo, tHi, 2, 3, 4, 5);
    tLo = tLo + k.alpha2 * __builtin_shufflevector (zero, tLo, 0, 1, 4, 5);
    tHi = tHi + k.alpha4 * tLo;
    return { k.beta * tLo, k.beta * tHi };
}

// The stages' states after input u: each stage's input (u, then the stage
// before's output) into its state.
VORN_LANE_INLINE void advanceStages (F4& sLo, F4& sHi, const Stages& k, const StageSums& q, float u) noexcept
{
    const F4 u0 = splat (u);
    const F4 vLo = k.powLo * u0 + q.lo, vHi = k.powHi * u0 + q.hi; // outputs of stages 1 to 8
    const F4 inLo = __builtin_shufflevector (u0, vLo, 0, 4, 5, 6), inHi = __builtin_shufflevector (vLo, vHi, 3, 4, 5, 6);
    sLo = k.keep * sLo + k.take * inLo;
    sHi = k.keep * sHi + k.take * inHi;
}

// The stage coefficient g / (1 + g), g = tan (pi f / sr), of four sweep
// frequencies: sin / (cos + sin).
VORN_LANE_INLINE F4 stageCoefs (F4 f, float sr) noexcept
{
    F4 sine, cosine;
    sinCosLanes (atMost (f, 0.45f * sr) * (kPi / sr), sine, cosine);
    return sine / (cosine + sine);
}

constexpr int kPiece = 64;

} // namespace phaserkernel
} // namespace VORN_ISA_NAMESPACE

template <typename Isa>
void Phaser::run (float* left, float* right, int n, int on, int stages, const float* fx, float rateHz,
                  float sampleRate) noexcept
{
    using namespace phaserkernel;
    if (fade == 0.0f && on == 0)
    {
        if (initialised)
        {
            std::fill (std::begin (apLeft), std::end (apLeft), 0.0f);
            std::fill (std::begin (apRight), std::end (apRight), 0.0f);
            fbLeft = fbRight = 0.0f;
            initialised = false;
        }
        return;
    }
    if (n <= 0)
        return;

    const float sr = sampleRate;
    const float depthT = std::clamp (fx[kFxPhaserDepth], 0.0f, 1.0f);
    const float mixT = std::clamp (fx[kFxPhaserMix], 0.0f, 1.0f);
    const float fbT = 0.85f * std::clamp (fx[kFxPhaserFeedback], -1.0f, 1.0f);
    const float blendT = stages != 0 ? 1.0f : 0.0f;
    const float stereoT = std::clamp (fx[kFxPhaserStereo], 0.0f, 1.0f);
    if (! initialised)
    {
        depth = depthT;
        mix = mixT;
        feedback = fbT;
        stageBlend = blendT;
        stereo = stereoT;
        counter = 0;
        initialised = true;
    }

    const float setCoef = smoothingCoef (0.03f, sr);
    const float fastCoef = smoothingCoef (0.02f, sr);
    const float step = std::clamp (rateHz, 0.0f, 20.0f) / sr;
    const float fadeTarget = on != 0 ? 1.0f : 0.0f;

    F4 leftLo = load4 (apLeft), leftHi = load4 (apLeft + 4), rightLo = load4 (apRight), rightHi = load4 (apRight + 4);
    // The per-sample state in locals: written through left and right (which
    // could point anywhere) the members would go to memory and back every
    // sample, in the middle of the feedback's recurrence.
    float feedbackLeft = fbLeft, feedbackRight = fbRight, sweep = phase;
    Stages stagesLeft, stagesRight;
    float normFor = -1.0f, norm = 1.0f; // the dry/wet normalisation and the mix it is for
    setStages (stagesLeft, coefLeft);
    setStages (stagesRight, coefRight);

    // Per piece: the glides and the sweep first, the coefficients of every
    // 8-sample grid point four at a time, then the stages sample by sample.
    alignas (16) float fadeAt[kPiece], depthAt[kPiece], fbAt[kPiece], mixAt[kPiece], stereoAt[kPiece], blendAt[kPiece];
    alignas (16) float gridDepth[kPiece / 8 + 4], gridPhase[kPiece / 8 + 4], gridStereo[kPiece / 8 + 4];
    alignas (16) float gridLeft[kPiece / 8 + 4], gridRight[kPiece / 8 + 4];
    for (int start = 0; start < n; start += kPiece)
    {
        const int len = std::min (kPiece, n - start);
        fadeGlide (fade, fadeTarget, fastCoef, fadeAt, len);
        glide (depth, depthT, setCoef, depthAt, len);
        glide (feedback, fbT, setCoef, fbAt, len);
        glide (mix, mixT, setCoef, mixAt, len);
        glide (stereo, stereoT, setCoef, stereoAt, len);
        glide (stageBlend, blendT, fastCoef, blendAt, len);
        // The grid points of the piece: where (counter + i) is a multiple of 8.
        const int first = int ((8u - ((counter + SampleCounter (start)) & 7u)) & 7u);
        int points = 0;
        for (int i = 0; i < len; ++i)
        {
            sweep += step;
            if (sweep >= 1.0f)
                sweep -= 1.0f;
            if (i >= first && ((i - first) & 7) == 0)
            {
                gridDepth[points] = depthAt[i];
                gridPhase[points] = sweep;
                gridStereo[points] = stereoAt[i];
                ++points;
            }
        }
        for (int k = 0; k < points; k += 4)
        {
            const F4 d = 2.4f * load4 (gridDepth + k), ph = load4 (gridPhase + k);
            const F4 fL = 700.0f * exp2Lanes (d * sinTurnsLanes (ph));
            const F4 fR = 700.0f * exp2Lanes (d * sinTurnsLanes (ph + 0.5f * load4 (gridStereo + k)));
            store4 (gridLeft + k, stageCoefs (fL, sr));
            store4 (gridRight + k, stageCoefs (fR, sr));
        }

        int point = 0;
        for (int j = 0; j < len; ++j)
        {
            const int i = start + j;
            if (j >= first && ((j - first) & 7) == 0)
            {
                coefLeft = gridLeft[point];
                coefRight = gridRight[point];
                ++point;
                setStages (stagesLeft, coefLeft);
                setStages (stagesRight, coefRight);
            }

            const float m = mixAt[j] * fadeAt[j];
            if (m != normFor) // settled, the mix keeps its normalisation
            {
                normFor = m;
                norm = 1.0f / std::sqrt (std::sqrt ((1.0f - m) * (1.0f - m) + m * m));
            }

            // The blend of the fourth and eighth stages' outputs is
            // gain x u + rest, u = x + feedback x the saturated output
            // before: written so that the feedback path is one multiply
            // and one add before the saturation.
            const float fb = fbAt[j], blend = blendAt[j];
            const StageSums ql = stageSums (leftLo, leftHi, stagesLeft);
            const StageSums qr = stageSums (rightLo, rightHi, stagesRight);
            const float gainL = stagesLeft.powLo[3] + (stagesLeft.powHi[3] - stagesLeft.powLo[3]) * blend;
            const float gainR = stagesRight.powLo[3] + (stagesRight.powHi[3] - stagesRight.powLo[3]) * blend;
            const float restL = statesPart (leftLo, leftHi, stagesLeft, blend);
            const float restR = statesPart (rightLo, rightHi, stagesRight, blend);
            const float xL = left[i], xR = right[i];
            const float outL = (gainL * xL + restL) + (gainL * fb) * feedbackLeft;
            const float outR = (gainR * xR + restR) + (gainR * fb) * feedbackRight;
            advanceStages (leftLo, leftHi, stagesLeft, ql, xL + fb * feedbackLeft);
            advanceStages (rightLo, rightHi, stagesRight, qr, xR + fb * feedbackRight);
            feedbackLeft = saturate (outL);
            feedbackRight = saturate (outR);
            left[i] = (xL * (1.0f - m) + outL * m) * norm;
            right[i] = (xR * (1.0f - m) + outR * m) * norm;
        }
    }
    fbLeft = feedbackLeft;
    fbRight = feedbackRight;
    phase = sweep;
    store4 (apLeft, leftLo);
    store4 (apLeft + 4, leftHi);
    store4 (apRight, rightLo);
    store4 (apRight + 4, rightHi);
    counter += SampleCounter (n);
}

} // namespace vorn
