#pragma once

// The phaser's per-sample code, included by Phaser.cpp (the baseline
// instance) and PhaserAvx2.cpp (the AVX2 one): see FxChain.h.

#include "engine/dsp/Lanes.h"
#include "engine/effects/LaneMath.h"
#include "engine/effects/Phaser.h"
#include "params/FxDsts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace vorn {

inline namespace VORN_ISA_NAMESPACE {
namespace phaserkernel {

// Both sides side by side: lanes 0 to 3 of a register are the left side's,
// lanes 4 to 7 the right side's (one register on AVX2, a pair of four-float
// registers on the baseline). Every lane's operations are those of one
// side's four lanes, so a side computes what it computes alone.

// The left side's four lanes and the right side's.
VORN_LANE_INLINE F8 sides (F4 l, F4 r) noexcept
{
    return halves (l, r);
}

VORN_LANE_INLINE F8 sides (float l, float r) noexcept { return sides (splat<F4> (l), splat<F4> (r)); }

// The saturation curve, lane by lane exactly the plain float's (no fused
// steps, the ends at +-1 beyond +-4.97).
VORN_LANE_INLINE F8 saturateSides (F8 x) noexcept
{
    const F8 x2 = x * x;
    const F8 x4 = x2 * x2;
    const F8 num = x * ((135135.0f + 17325.0f * x2) + x4 * (378.0f + x2));
    const F8 den = (135135.0f + 62370.0f * x2) + x4 * (3150.0f + 28.0f * x2);
    return select (absLanes (x) > 4.97f, select (x < 0.0f, splat<F8> (-1.0f), splat<F8> (1.0f)), num / den);
}

// The eight first-order all-pass stages of each side, for its coefficient c.
// Stage k turns its input u and state s into the next stage's input
// alpha u + beta s and the state -alpha s + (1 + alpha) u, alpha = 2c - 1,
// beta = 1 - alpha. Unrolled, stage k's output is alpha^(k+1) u0 plus a
// running sum of beta x the states decayed by alpha per stage: computed as a
// scan over the eight states in three doubling steps, so one sample's way
// through the stages is a few vector steps instead of eight in a row.
// Registers "Lo" hold stages 1 to 4 of each side, "Hi" stages 5 to 8.
struct Stages
{
    F8 alpha, alpha2, alpha4, beta, keep, take; // keep = -alpha, take = 1 + alpha
    F8 powLo, powHi;                            // alpha^1 .. alpha^8
    // Stage 4's and stage 8's outputs less their alpha^k u as weights of
    // the states: stage 4 is four . (states 1 to 4), stage 8 is
    // eightLo . (states 1 to 4) + four . (states 5 to 8).
    F8 four, eightLo; // beta (alpha^3, alpha^2, alpha, 1), beta (alpha^7 .. alpha^4)
};

inline void setStages (Stages& k, float cLeft, float cRight) noexcept
{
    const float a = 2.0f * cLeft - 1.0f, b = 2.0f * cRight - 1.0f;
    k.alpha = sides (a, b);
    k.alpha2 = sides (a * a, b * b);
    k.alpha4 = sides ((a * a) * (a * a), (b * b) * (b * b));
    k.beta = sides (1.0f - a, 1.0f - b);
    k.keep = sides (-a, -b);
    k.take = sides (1.0f + a, 1.0f + b);
    float p[8], q[8];
    p[0] = a;
    q[0] = b;
    for (int i = 1; i < 8; ++i)
    {
        p[i] = p[i - 1] * a;
        q[i] = q[i - 1] * b;
    }
    k.powLo = sides (loadLanes<F4> (p), loadLanes<F4> (q));
    k.powHi = sides (loadLanes<F4> (p + 4), loadLanes<F4> (q + 4));
    k.four = k.beta * sides (F4 { p[2], p[1], p[0], 1.0f }, F4 { q[2], q[1], q[0], 1.0f });
    k.eightLo = k.beta * sides (F4 { p[6], p[5], p[4], p[3] }, F4 { q[6], q[5], q[4], q[3] });
}

// The states' part of the blend of stage 4's and stage 8's outputs: two
// products and a sum over each side's four lanes (in every lane of the
// side), not waiting for the running sums.
VORN_LANE_INLINE F8 statesPart (F8 sLo, F8 sHi, const Stages& k, float blend) noexcept
{
    const F8 x = (k.four + (k.eightLo - k.four) * blend) * sLo + (k.four * blend) * sHi;
    const F8 h = x + inHalves<2, 3, 0, 1> (x, x);
    return h + inHalves<1, 0, 3, 2> (h, h);
}

// The running sums t of the states (see Stages), times beta: stage k's
// output less its alpha^(k+1) u. They depend on the states only, so they are
// ready before the input u is.
struct StageSums
{
    F8 lo, hi;
};

VORN_LANE_INLINE StageSums stageSums (F8 sLo, F8 sHi, const Stages& k) noexcept
{
    const F8 zero = splat<F8> (0.0f);
    // t[m] = sum over j <= m of alpha^(m - j) s[j]
    F8 tLo = sLo + k.alpha * inHalves<0, 4, 5, 6> (zero, sLo);
    F8 tHi = sHi + k.alpha * inHalves<3, 4, 5, 6> (sLo, sHi);
    tHi = tHi + k.alpha2 * inHalves<2, 3, 4, 5> (tLo, tHi);
    tLo = tLo + k.alpha2 * inHalves<0, 1, 4, 5> (zero, tLo);
    tHi = tHi + k.alpha4 * tLo;
    return { k.beta * tLo, k.beta * tHi };
}

// The stages' states after input u (each side's in every lane of its half):
// each stage's input (u, then the stage before's output) into its state.
VORN_LANE_INLINE void advanceStages (F8& sLo, F8& sHi, const Stages& k, const StageSums& q, F8 u) noexcept
{
    const F8 vLo = k.powLo * u + q.lo, vHi = k.powHi * u + q.hi; // outputs of stages 1 to 8
    const F8 inLo = inHalves<0, 4, 5, 6> (u, vLo), inHi = inHalves<3, 4, 5, 6> (vLo, vHi);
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
    static_assert (compiledHere<Isa>, "each path's instance is compiled in its own file");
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

    F8 statesLo = sides (loadLanes<F4> (apLeft), loadLanes<F4> (apRight)), statesHi = sides (loadLanes<F4> (apLeft + 4), loadLanes<F4> (apRight + 4));
    // The per-sample state in locals: written through left and right (which
    // could point anywhere) the members would go to memory and back every
    // sample, in the middle of the feedback's recurrence.
    F8 fed = sides (fbLeft, fbRight); // each side's saturated output before
    float sweep = phase;
    Stages both;
    float normFor = -1.0f, norm = 1.0f; // the dry/wet normalisation and the mix it is for
    setStages (both, coefLeft, coefRight);

    // Per piece: the glides and the sweep first, the coefficients of every
    // 8-sample grid point four at a time, then the stages sample by sample.
    alignas (16) float fadeAt[kPiece], depthAt[kPiece], fbAt[kPiece], mixAt[kPiece], stereoAt[kPiece], blendAt[kPiece];
    alignas (16) float normAt[kPiece];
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
            const F4 d = 2.4f * loadLanes<F4> (gridDepth + k), ph = loadLanes<F4> (gridPhase + k);
            const F4 fL = 700.0f * exp2Lanes (d * sinTurnsLanes (ph));
            const F4 fR = 700.0f * exp2Lanes (d * sinTurnsLanes (ph + 0.5f * loadLanes<F4> (gridStereo + k)));
            storeLanes (gridLeft + k, stageCoefs (fL, sr));
            storeLanes (gridRight + k, stageCoefs (fR, sr));
        }

        // The dry/wet normalisation here, not in the loop below: a square
        // root can call the library (for a negative argument), and a call in
        // that loop would send the stages' state to memory and back every
        // sample.
        for (int j = 0; j < len; ++j)
        {
            const float m = mixAt[j] * fadeAt[j];
            if (m != normFor) // settled, the mix keeps its normalisation
            {
                normFor = m;
                norm = 1.0f / std::sqrt (std::sqrt ((1.0f - m) * (1.0f - m) + m * m));
            }
            normAt[j] = norm;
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
                setStages (both, coefLeft, coefRight);
            }

            const float m = mixAt[j] * fadeAt[j];

            // The blend of the fourth and eighth stages' outputs is
            // gain x u + rest, u = x + feedback x the saturated output
            // before: written so that the feedback path is one multiply
            // and one add before the saturation.
            const float fb = fbAt[j], blend = blendAt[j];
            const StageSums q = stageSums (statesLo, statesHi, both);
            const F8 g = both.powLo + (both.powHi - both.powLo) * blend;
            const F8 gain = inHalves<3, 3, 3, 3> (g, g);
            const F8 rest = statesPart (statesLo, statesHi, both, blend);
            const F8 x = sides (left[i], right[i]);
            const F8 out = (gain * x + rest) + (gain * fb) * fed;
            advanceStages (statesLo, statesHi, both, q, x + fb * fed);
            fed = saturateSides (out);
            const F8 y = (x * (1.0f - m) + out * m) * normAt[j];
            left[i] = getLane (y, 0);
            right[i] = getLane (y, 4);
        }
    }
    fbLeft = getLane (fed, 0);
    fbRight = getLane (fed, 4);
    phase = sweep;
    alignas (32) float lo[8], hi[8];
    storeLanes (lo, statesLo);
    storeLanes (hi, statesHi);
    std::memcpy (apLeft, lo, sizeof (float) * 4);
    std::memcpy (apLeft + 4, hi, sizeof (float) * 4);
    std::memcpy (apRight, lo + 4, sizeof (float) * 4);
    std::memcpy (apRight + 4, hi + 4, sizeof (float) * 4);
    counter += SampleCounter (n);
}

} // namespace vorn
