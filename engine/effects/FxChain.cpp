#include "engine/effects/FxChain.h"

#include "engine/effects/LaneMath.h"
#include "params/FxDsts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace vorn {

namespace {

constexpr float kShelfK = 1.4142099618911743f;
constexpr float kSqrt2 = 1.4142135f;

// Section coefficients from a prewarped g rather than a frequency.
inline void setFromG (SvfCoefs& c, float g, float k) noexcept
{
    c.k = k;
    c.a1 = 1.0f / (1.0f + g * (g + k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
}

// State-variable sections side by side, one per lane, all with the same
// coefficients: SvfState's step lane by lane.
struct SvfLanes
{
    F4 ic1, ic2, bp, lp;
};

VORN_LANE_INLINE void step (SvfLanes& s, const SvfCoefs& c, F4 x) noexcept
{
    const F4 t = x - s.ic2;
    s.bp = c.a1 * s.ic1 + c.a2 * t;
    s.lp = s.ic2 + c.a2 * s.ic1 + c.a3 * t;
    s.ic1 = 2.0f * s.bp - s.ic1;
    s.ic2 = 2.0f * s.lp - s.ic2;
}

// Up to four sections' states into lanes and back.
inline SvfLanes gatherStates (SvfState* a, SvfState* b, SvfState* c, SvfState* d) noexcept
{
    return { F4 { a->ic1, b->ic1, c->ic1, d->ic1 }, F4 { a->ic2, b->ic2, c->ic2, d->ic2 },
             F4 { a->bp, b->bp, c->bp, d->bp }, F4 { a->lp, b->lp, c->lp, d->lp } };
}

inline void scatterStates (const SvfLanes& s, SvfState* a, SvfState* b, SvfState* c, SvfState* d) noexcept
{
    SvfState* all[4] = { a, b, c, d };
    for (int k = 0; k < 4; ++k)
        *all[k] = { s.ic1[k], s.ic2[k], s.bp[k], s.lp[k] };
}

struct EqTargets
{
    float loF, loG, midF, midG, q, hiF, hiG, mix;
};

} // namespace

void FxChain::prepare (float rate)
{
    sampleRate = rate;
    chorus.reset();
    phaser.reset();
    delay.prepare (rate);
    reverb.prepare (rate);

    for (EqBand& b : eqBands)
        b.setPassThrough();
    eqInitialised = false;
    eqCounter = 0;
    eqFade = 0.0f;

    compEnv = 0.0f;
    compThresh = compMakeup = compMix = 0.0f;
    compRatio = 1.0f;
    compGrMax = compLevelMax = 0.0f;
    compInitialised = false;
    compFade = 0.0f;

    for (int s = 0; s < 2; ++s)
    {
        splitLowLeft[s].reset();
        splitLowRight[s].reset();
        splitHighLeft[s].reset();
        splitHighRight[s].reset();
    }
    splitFreq = 5.0f;
    splitFade = 0.0f;
    splitCoefsFreq = -1.0f;

    resetBassMono();
}

void FxChain::process (float* left, float* right, int n, const Params& params, const float* fxValue,
                       float phaserRate, float delaySeconds) noexcept
{
    if (n <= 0)
        return;

    const bool fxActive = params.chorus_on != 0 || params.ph_on != 0 || params.dly_on != 0 || params.rev_on != 0
        || chorus.fade != 0.0f || phaser.fade != 0.0f || delay.fade != 0.0f || reverb.fade != 0.0f;

    for (int pos = 0; pos < n; pos += kChunk)
    {
        const int len = std::min (kChunk, n - pos);
        processChunk (left + pos, right + pos, len, fxActive, params, fxValue, phaserRate, delaySeconds);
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

    bassMono (left, right, n, params);

    const float drive = 2.0f * params.master;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        store4 (left + i, tanhLanes (drive * load4 (left + i)));
        store4 (right + i, tanhLanes (drive * load4 (right + i)));
    }
    for (; i < n; ++i)
    {
        left[i] = tanhLanes (splat (drive * left[i]))[0];
        right[i] = tanhLanes (splat (drive * right[i]))[0];
    }
}

void FxChain::processChunk (float* left, float* right, int n, bool fxActive, const Params& params,
                            const float* fx, float phaserRate, float delaySeconds) noexcept
{
    const float sr = sampleRate;
    const bool splitting = fxActive || splitFade != 0.0f;
    // The dry copy is for the recombination with the split's lows and the delay's ducking.
    if (splitting || params.dly_on != 0 || delay.fade != 0.0f)
    {
        std::memcpy (dryLeft, left, sizeof (float) * size_t (n));
        std::memcpy (dryRight, right, sizeof (float) * size_t (n));
    }

    if (splitting)
        split (left, right, n, fxActive, fx);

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

    eq (left, right, n, params.eq_on, fx);
    compressor (left, right, n, params.comp_on, params.master, fx);
}

void FxChain::split (float* left, float* right, int n, bool fxActive, const float* fx) noexcept
{
    const float sr = sampleRate;
    const float target = (fxActive && fx[kFxLowCut] > 20.5f) ? fx[kFxLowCut] : 5.0f;
    const float a20 = std::exp (-1.0f / (0.02f * sr));
    const float b = std::exp (-16.0f / (0.02f * sr));

    // Lanes: the lows of left and right, then the highs, each through two sections.
    SvfLanes first = gatherStates (&splitLowLeft[0], &splitLowRight[0], &splitHighLeft[0], &splitHighRight[0]);
    SvfLanes second = gatherStates (&splitLowLeft[1], &splitLowRight[1], &splitHighLeft[1], &splitHighRight[1]);
    const I4 high { 0, 0, -1, -1 };
    float fade = splitFade; // a local: the output pointers could alias the member

    for (int start = 0; start < n; start += 16)
    {
        const int end = std::min (n, start + 16);
        if ((! fxActive || fade == 1.0f) && target != splitFreq) // pow (1, y) is 1: a settled value stays
            splitFreq *= std::pow (target / splitFreq, 1.0f - b);
        const bool keep = splitFreq >= 5.1f || fxActive;
        if (splitFreq != splitCoefsFreq)
        {
            setFromG (splitCoefs, std::tan (kPi * std::min (0.45f * sr, splitFreq) / sr), kSqrt2);
            splitCoefsFreq = splitFreq;
        }
        const SvfCoefs c = splitCoefs;

        for (int i = start; i < end; ++i)
        {
            if (fxActive)
            {
                fade += (1.0f - fade) * (1.0f - a20);
                if (fade > 0.9999f)
                    fade = 1.0f;
            }
            else if (! keep)
            {
                fade *= a20;
                if (fade < 0.0001f)
                    fade = 0.0f;
            }
            fadeBuf[i] = fade;

            const F4 x { left[i], right[i], left[i], right[i] };
            step (first, c, x);
            const F4 y = select (high, x - c.k * first.bp - first.lp, first.lp);
            step (second, c, y);
            const F4 z = select (high, y - c.k * second.bp - second.lp, second.lp);
            lowsLeft[i] = z[0];
            lowsRight[i] = z[1];
            left[i] = z[2];
            right[i] = z[3];
        }
    }
    splitFade = fade;
    scatterStates (first, &splitLowLeft[0], &splitLowRight[0], &splitHighLeft[0], &splitHighRight[0]);
    scatterStates (second, &splitLowLeft[1], &splitLowRight[1], &splitHighLeft[1], &splitHighRight[1]);
}

void FxChain::eq (float* left, float* right, int n, int on, const float* fx) noexcept
{
    if (eqFade == 0.0f && on == 0)
    {
        if (eqInitialised)
        {
            for (EqBand& b : eqBands)
                b.setPassThrough();
            eqInitialised = false;
        }
        return;
    }

    const float sr = sampleRate;
    const EqTargets t { fx[kFxEqLowFreq], fx[kFxEqLowGain], fx[kFxEqMidFreq], fx[kFxEqMidGain], std::max (0.1f, fx[kFxEqMidQ]), fx[kFxEqHighFreq], fx[kFxEqHighGain],
                        std::clamp (fx[kFxEqMix], 0.0f, 1.0f) };

    auto makeCoefs = [this, sr] {
        const float fmax = 0.45f * sr;
        auto g = [sr, fmax] (float f) { return std::tan (kPi * std::min (fmax, std::max (1.0f, f)) / sr); };

        EqBand& lo = eqBands[0];
        const float aLo = std::pow (10.0f, eqLoGain / 40.0f);
        setFromG (lo.c, g (eqLoFreq) / std::sqrt (aLo), kShelfK);
        lo.m0 = 1.0f;
        lo.m1 = kShelfK * (aLo - 1.0f);
        lo.m2 = aLo * aLo - 1.0f;

        EqBand& mid = eqBands[1];
        const float aMid = std::pow (10.0f, eqMidGain / 40.0f);
        const float kMid = 1.0f / (eqMidQ * aMid);
        setFromG (mid.c, g (eqMidFreq), kMid);
        mid.m0 = 1.0f;
        mid.m1 = kMid * (aMid * aMid - 1.0f);
        mid.m2 = 0.0f;

        EqBand& hi = eqBands[2];
        const float aHi = std::pow (10.0f, eqHiGain / 40.0f);
        setFromG (hi.c, g (eqHiFreq) * std::sqrt (aHi), kShelfK);
        hi.m0 = aHi * aHi;
        hi.m1 = kShelfK * (1.0f - aHi) * aHi;
        hi.m2 = 1.0f - aHi * aHi;
    };

    if (! eqInitialised)
    {
        eqLoFreq = t.loF;
        eqLoGain = t.loG;
        eqMidFreq = t.midF;
        eqMidGain = t.midG;
        eqMidQ = t.q;
        eqHiFreq = t.hiF;
        eqHiGain = t.hiG;
        eqMix = t.mix;
        eqCounter = 0;
        makeCoefs();
        eqInitialised = true;
    }

    const float e = 1.0f - std::exp (-16.0f / (0.02f * sr));
    const float fadeCoef = 1.0f - std::exp (-1.0f / (0.02f * sr));
    const float fadeTarget = on != 0 ? 1.0f : 0.0f;
    auto geo = [e] (float s, float target) {
        // Geometric glide; a non-positive value or target (out of range)
        // jumps. At its target it stays (pow (1, e) is 1).
        if (s == target)
            return s;
        return (s > 0.0f && target > 0.0f) ? s * std::pow (target / s, e) : target;
    };

    // Left and right side by side in lanes 0 and 1.
    SvfLanes bands[3];
    for (int k = 0; k < 3; ++k)
        bands[k] = gatherStates (&eqBands[k].left, &eqBands[k].right, &eqBands[k].left, &eqBands[k].right);
    // The per-sample values in locals: written through left and right (which
    // could point anywhere) members would be read back from memory every sample.
    struct BandCoefs
    {
        SvfCoefs c;
        float m0, m1, m2;
    } coefs[3];
    auto takeCoefs = [this, &coefs] {
        for (int k = 0; k < 3; ++k)
            coefs[k] = { eqBands[k].c, eqBands[k].m0, eqBands[k].m1, eqBands[k].m2 };
    };
    takeCoefs();
    float fade = eqFade, mixNow = eqMix;
    const SampleCounter counter = eqCounter;
    for (int i = 0; i < n; ++i)
    {
        if (! fadeSettled (fade, fadeTarget, fadeCoef))
            fade = fadeStep (fade, fadeTarget, fadeCoef);
        if (((counter + SampleCounter (i)) & 15u) == 0u)
        {
            const float was[8] = { eqLoFreq, eqMidFreq, eqMidQ, eqHiFreq, eqLoGain, eqMidGain, eqHiGain, eqMix };
            eqLoFreq = geo (eqLoFreq, t.loF);
            eqMidFreq = geo (eqMidFreq, t.midF);
            eqMidQ = geo (eqMidQ, t.q);
            eqHiFreq = geo (eqHiFreq, t.hiF);
            eqLoGain += (t.loG - eqLoGain) * e;
            eqMidGain += (t.midG - eqMidGain) * e;
            eqHiGain += (t.hiG - eqHiGain) * e;
            eqMix += (t.mix - eqMix) * e;
            mixNow = eqMix;
            const float now[8] = { eqLoFreq, eqMidFreq, eqMidQ, eqHiFreq, eqLoGain, eqMidGain, eqHiGain, eqMix };
            if (! std::equal (std::begin (was), std::end (was), std::begin (now))) // settled: the same coefficients
            {
                makeCoefs();
                takeCoefs();
            }
        }
        const float amount = fade * mixNow;
        const F4 x { left[i], right[i], 0.0f, 0.0f };
        F4 y = x;
        for (int k = 0; k < 3; ++k)
        {
            const BandCoefs& band = coefs[k];
            step (bands[k], band.c, y);
            y = band.m0 * y + band.m1 * bands[k].bp + band.m2 * bands[k].lp;
        }
        const F4 out = x + (y - x) * amount;
        left[i] = out[0];
        right[i] = out[1];
    }
    eqFade = fade;
    for (int k = 0; k < 3; ++k)
    {
        eqBands[k].left = { bands[k].ic1[0], bands[k].ic2[0], bands[k].bp[0], bands[k].lp[0] };
        eqBands[k].right = { bands[k].ic1[1], bands[k].ic2[1], bands[k].bp[1], bands[k].lp[1] };
    }
    eqCounter += SampleCounter (n);
}

void FxChain::compressor (float* left, float* right, int n, int on, float master, const float* fx) noexcept
{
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
    auto levelOf = [levelGain] (F4 l, F4 r) {
        const F4 a = absLanes (l), b = absLanes (r);
        return select (a < b, b, a) * levelGain;
    };
    auto reductionOf = [] (F4 level, F4 thresh, F4 ratio) {
        const F4 db = log2Lanes (select (level > 0.000001f, level, splat (0.000001f))) * 6.0206f;
        return compressorReduction (db - thresh, ratio);
    };
    F4 loudest = splat (0.0f);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const F4 level = levelOf (load4 (left + i), load4 (right + i));
        loudest = select (loudest < level, level, loudest);
        store4 (reduction + i, reductionOf (level, load4 (threshAt + i), load4 (ratioAt + i)));
    }
    for (; i < n; ++i)
    {
        const F4 level = levelOf (splat (left[i]), splat (right[i]));
        loudest = select (loudest < level, level, loudest);
        reduction[i] = reductionOf (level, splat (threshAt[i]), splat (ratioAt[i]))[0];
    }
    compLevelMax = std::max ({ compLevelMax, loudest[0], loudest[1], loudest[2], loudest[3] });

    // The envelope's coefficient depends only on the direction it moves.
    {
        const F4 attack4 = splat (attackCoef), release4 = splat (releaseCoef);
        F4 env = splat (compEnv);
        for (i = 0; i < n; ++i)
        {
            const F4 gr = splat (reduction[i]);
            env = env + select (gr > env, attack4, release4) * (gr - env);
            envAt[i] = env[0];
        }
        compEnv = env[0];
    }

    F4 grMax = splat (compGrMax);
    for (i = 0; i + 4 <= n; i += 4)
    {
        const F4 env = load4 (envAt + i), fade = load4 (fadeAt + i);
        grMax = larger (grMax, fade * env);
        const F4 ge = (load4 (makeupAt + i) - env) * (3.321928095f / 20.0f);
        const F4 gain = 1.0f + (exp2Lanes (ge) - 1.0f) * load4 (mixAt + i) * fade;
        store4 (left + i, load4 (left + i) * gain);
        store4 (right + i, load4 (right + i) * gain);
    }
    for (; i < n; ++i)
    {
        const F4 env = splat (envAt[i]), fade = splat (fadeAt[i]);
        grMax = larger (grMax, fade * env);
        const F4 ge = (splat (makeupAt[i]) - env) * (3.321928095f / 20.0f);
        const float gain = (1.0f + (exp2Lanes (ge) - 1.0f) * mixAt[i] * fade)[0];
        left[i] *= gain;
        right[i] *= gain;
    }
    compGrMax = std::max ({ grMax[0], grMax[1], grMax[2], grMax[3] });
}

void FxChain::resetBassMono() noexcept
{
    for (auto* section : { &monoMidA, &monoMidB, &monoSide1A, &monoSide1B, &monoSide2A, &monoSide2B })
        section->reset();
}

void FxChain::bassMono (float* left, float* right, int n, const Params& params) noexcept
{
    if (params.bass_mono == 0)
    {
        resetBassMono();
        return;
    }

    const float sr = sampleRate;
    const float f = std::clamp (params.bass_mono_freq, 20.0f, 1000.0f);
    const float g = std::tan (kPi * std::min (0.45f * sr, f) / sr);
    setFromG (monoA, g, 1.847759f);
    setFromG (monoB, g, 0.76536697f);

    // The mid's all-passes and the side's first high-pass pair side by side
    // (lane 0 the mid, lane 1 the side), the side's second pair beside them.
    // Both lanes' outputs as (x - k1 bp) - k2 lp: the all-pass with k1 = 2k,
    // k2 = 0, the high-pass with k1 = k, k2 = 1.
    SvfLanes a = gatherStates (&monoMidA, &monoSide1A, &monoMidA, &monoSide1A);
    SvfLanes b = gatherStates (&monoMidB, &monoSide1B, &monoMidB, &monoSide1B);
    const F4 a1 { 2.0f * monoA.k, monoA.k, 0.0f, 0.0f }, b1 { 2.0f * monoB.k, monoB.k, 0.0f, 0.0f };
    const F4 k2 { 0.0f, 1.0f, 0.0f, 0.0f };
    SvfState side2A = monoSide2A, side2B = monoSide2B; // locals: left and right could alias the members
    const SvfCoefs coefA = monoA, coefB = monoB;
    for (int i = 0; i < n; ++i)
    {
        const F4 x { (left[i] + right[i]) * 0.5f, (left[i] - right[i]) * 0.5f, 0.0f, 0.0f };
        step (a, coefA, x);
        const F4 y = (x - a1 * a.bp) - k2 * a.lp;
        step (b, coefB, y);
        const F4 z = (y - b1 * b.bp) - k2 * b.lp;
        const float mid = z[0];
        const float side = side2B.highPass (coefB, side2A.highPass (coefA, z[1]));
        left[i] = mid + side;
        right[i] = mid - side;
    }
    monoSide2A = side2A;
    monoSide2B = side2B;
    monoMidA = { a.ic1[0], a.ic2[0], a.bp[0], a.lp[0] };
    monoSide1A = { a.ic1[1], a.ic2[1], a.bp[1], a.lp[1] };
    monoMidB = { b.ic1[0], b.ic2[0], b.bp[0], b.lp[0] };
    monoSide1B = { b.ic1[1], b.ic2[1], b.bp[1], b.lp[1] };
}

} // namespace vorn
