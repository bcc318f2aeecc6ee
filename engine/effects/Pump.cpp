/*
 * Turns a stereo block down by a gain worked out for each sample from the beat position, the beats
 * since the last kick, or a side-chain curve. The apply method derives a target, smooths it into
 * the gain, then scales either the whole signal or, through a crossover, the lows alone. Gain,
 * kick position, held amount and filter states carry over between calls, so blocks must arrive in
 * playing order. Once switched off and settled, a short path leaves the audio untouched but still
 * tracks the kick position.
 */
#include "engine/effects/Pump.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

inline double fracOf (double x) noexcept
{
    // floor, unlike truncation, keeps negative beat positions in the cycle: -0.25 gives 0.75.
    return x - std::floor (x);
}

} // namespace

void Pump::clearCrossover() noexcept
{
    for (int s = 0; s < 2; ++s)
    {
        // Index 0 feeds index 1: each band of each side is two filter stages in series.
        lowLeft[s] = {};
        lowRight[s] = {};
        highLeft[s] = {};
        highRight[s] = {};
    }
}

void Pump::reset() noexcept
{
    gain = 1.0f;
    // With the position past every cycle, kick-hit mode stays at full level until a first onset
    // arrives.
    position = kNoKickYet;
    held = 0.0f;
    slewed = 1.0f;
    bassFade = 0.0f;
    clearCrossover();
}

void Pump::apply (float* left, float* right, int n, double ppq, double beatsPerSample, const Params& params,
                  float depthIn, float sampleRate, const int* onsets, int onsetCount, float* curveOut,
                  const float* sidechainCurve, int curveCount) noexcept
{
    if (n <= 0)
        return;
    if (onsets == nullptr)
        onsetCount = 0;
    if (sidechainCurve == nullptr)
        curveCount = 0;

    const float curve = std::clamp (params.pump_curve, -1.0f, 1.0f);
    const float depth = std::clamp (depthIn, 0.0f, 1.0f);
    const float sr = sampleRate;
    int nextOnset = 0;

    // Passes the onsets up to sample i; true when one falls exactly on it.
    auto onsetAt = [&nextOnset, onsets, onsetCount] (int i) noexcept {
        bool hit = false;
        // Needs ascending offsets and a rising i. Several onsets on one sample count as a single
        // hit.
        while (nextOnset < onsetCount && onsets[nextOnset] <= i)
            hit = onsets[nextOnset++] == i || hit;
        return hit;
    };

    // Being switched off is not enough: a gain still down or a bass fade still running goes
    // through the full loop, which glides both to rest without a click.
    if (params.pump_on == 0 && gain >= 0.9999f && bassFade == 0.0f)
    {
        slewed = 1.0f;
        gain = 1.0f;
        if (onsetCount == 0 && position >= kLongestCycle && beatsPerSample >= 0.0)
        {
            // Past every cycle and no kick to restart it: however far the
            // position runs on, no duck and no phase can come of it.
            position += double (n) * beatsPerSample;
            if (curveOut != nullptr)
                std::fill (curveOut, curveOut + n, 1.0f);
            return;
        }
        // The position in a local: as a member it would go through memory
        // after every store into the curve, which may alias it, and its
        // chain of additions would wait on that each sample.
        double pos = position;
        for (int i = 0; i < n; ++i)
        {
            // The position is tracked even while off, so switching on soon after a kick joins its
            // duck at the right place.
            if (onsetAt (i))
                pos = 0.0;
            pos += beatsPerSample;
        }
        position = pos;
        if (curveOut != nullptr)
            std::fill (curveOut, curveOut + n, 1.0f);
        return;
    }

    const int source = params.pump_src;
    const double cycle = kPumpBeats[std::clamp (params.pump_rate, 0, 3)];
    // One-pole share per sample: 0.005 s at 48 kHz is 240 samples, so about 0.0042 of the
    // remaining distance each time.
    const float attackCoef = 1.0f - std::exp (-1.0f / (std::clamp (params.pump_attack, 0.001f, 0.05f) * sr));
    const float scSmooth = std::exp (-1.0f / (0.0003f * sr));
    // At 48 kHz this is about 0.069 per sample, so a full swing takes some 15 samples.
    const float slewLimit = 1.0f / (0.0003f * sr);
    const float bassCoef = 1.0f - std::exp (-1.0f / (0.02f * sr));
    const float release = std::clamp (params.pump_release, 0.05f, 1.0f);
    const bool on = params.pump_on != 0;
    const bool bassMode = params.pump_bass != 0 && on;
    // The crossover is also needed after bass mode ends, until its fade has run out.
    if (bassMode || bassFade > 0.0f)
    {
        const float f = std::clamp (params.pump_xover, 40.0f, 400.0f);
        if (f != xoverFreq)
        {
            xoverFreq = f;
            setSvfCoefs (xover, svfGain (std::min (0.45f * sr, f), sr), 1.4142135f);
        }
    }

    // The state in locals for the loop, as above: each sample's store into
    // the curve or the output would otherwise send it through memory.
    double pos = position;
    float g = gain, hld = held, slw = slewed, fade = bassFade;
    for (int i = 0; i < n; ++i)
    {
        if (onsetAt (i))
            pos = 0.0;

        float target = 1.0f;
        if (source == kPumpSidechain)
        {
            if (on)
            {
                float x = hld;
                // Past the end of the curve the last amount stays in force, also into following
                // blocks.
                if (i < curveCount)
                {
                    x = sidechainCurve[i];
                    hld = x;
                }
                target = 1.0f - depth * pumpSidechainShape (x, curve);
            }
        }
        else if (on)
        {
            // Negative means no duck: a kick older than one cycle leaves the target at 1.
            double ph = -1.0;
            if (source == kPumpKickHit)
            {
                if (pos < cycle)
                    ph = pos / cycle;
            }
            else
            {
                // Multiplied out from the block start, so rounding does not build up. Beat 5.5 in
                // a 2-beat cycle gives 2.75, hence phase 0.75.
                ph = fracOf ((ppq + double (i) * beatsPerSample) / cycle);
            }
            if (ph >= 0.0)
                target = 1.0f - depth * pumpCycleDuck (float (ph), release, curve);
        }

        // Advanced after use, so the onset sample itself sees position 0, the deepest point.
        pos += beatsPerSample;

        if (source == kPumpSidechain)
        {
            slw += std::clamp (target - slw, -slewLimit, slewLimit);
            g += (slw - g) * (1.0f - scSmooth);
        }
        else
        {
            g += (target - g) * attackCoef;
            // Keeps the limiter at the current gain, so a change to the side-chain source starts
            // without a jump.
            slw = g;
        }

        if (curveOut != nullptr)
            curveOut[i] = g;

        if (bassMode)
        {
            fade += (1.0f - fade) * bassCoef;
            // The exponential approach only creeps towards its end; snapping to exactly 1 drops
            // the unsplit signal from the mix.
            if (fade > 0.9999f)
                fade = 1.0f;
        }
        else if (fade > 0.0f)
        {
            fade -= fade * bassCoef;
            if (fade < 0.0001f)
            {
                // An exact 0 is what the plain multiply below and the early exit above test for.
                // Clearing the filters keeps old audio out of the next fade-in.
                fade = 0.0f;
                clearCrossover();
            }
        }

        if (fade == 0.0f)
        {
            left[i] *= g;
            right[i] *= g;
        }
        else
        {
            auto duck = [this, g, fade] (SvfState* lo, SvfState* hi, float x) noexcept {
                // At fade 1 only the lows are scaled: low 0.4, high 0.2 and gain 0.5 give 0.4.
                // Smaller fades blend towards full-band ducking.
                const float low = svfLowPass (xover, lo[1], svfLowPass (xover, lo[0], x));
                const float high = svfHighPass (xover, hi[1], svfHighPass (xover, hi[0], x));
                return (low * g + high) * fade + g * x * (1.0f - fade);
            };
            left[i] = duck (lowLeft, highLeft, left[i]);
            right[i] = duck (lowRight, highRight, right[i]);
        }
    }
    position = pos;
    gain = g;
    held = hld;
    slewed = slw;
    bassFade = fade;

    // A finished kick cycle stays at 1 instead of wrapping: 3 beats into a 1-beat cycle reports 1.
    if (source == kPumpKickHit)
        phase = float (std::min (1.0, position / cycle));
    else
        phase = float (fracOf ((ppq + double (n) * beatsPerSample) / cycle));
}

} // namespace vorn
