#include "engine/effects/Delay.h"

#include "params/FxDsts.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// Soft limit of what goes into the buffer: unchanged up to 1, at most 2.
inline float softLimit (float w) noexcept
{
    const float a = std::abs (w);
    if (a <= 1.0f)
        return w;
    const float y = 1.0f + saturate (a - 1.0f);
    return w < 0.0f ? -y : y;
}

} // namespace

struct Delay::Block
{
    double delayTarget;
    float fbT, mixT, duckT;
    float fadeTarget;
    bool pingPong;
    float hcCoef;
    SvfCoefs lowCut;
    double delayCoef;
    float setCoef, fadeCoef, duckAttack, duckRelease;
    float detectorGain;
};

void Delay::prepare (float sampleRate)
{
    const std::uint32_t wanted = std::uint32_t (int (4.2f * sampleRate) + 8);
    std::uint32_t size = 1;
    while (size < wanted)
        size <<= 1;
    bufLeft.assign (size, 0.0f);
    bufRight.assign (size, 0.0f);
    mask = int (size - 1);
    write = 0;
    delay = 0.0;
    feedback = mix = ducking = 0.0f;
    fade = 0.0f;
    resetState();
}

void Delay::resetState() noexcept
{
    lowCutLeft.reset();
    lowCutRight.reset();
    hiCutLeft1 = hiCutLeft2 = hiCutRight1 = hiCutRight2 = 0.0f;
    duckEnv = 0.0f;
    duckGain = 1.0f;
    initialised = false;
    fresh = 0;
}

void Delay::process (float* left, float* right, int n, int on, int mode, const float* fx,
                     const float* dryLeft, const float* dryRight, float timeSeconds,
                     float sampleRate, float detectorGain) noexcept
{
    if (bufLeft.empty())
        return;

    if (fade == 0.0f && on == 0)
    {
        // Off and silent: forget the echoes. Nothing is wiped here; samples not
        // written since this reset read as zero once the delay runs again.
        if (initialised || fresh != 0)
            resetState();
        return;
    }
    if (n <= 0)
        return;

    const float sr = sampleRate;
    Block b;
    b.delayTarget = std::clamp (double (timeSeconds) * double (sr), 1.0, double (mask - 4));
    b.fbT = std::clamp (fx[kFxDelayFeedback], 0.0f, 0.95f);
    b.mixT = std::clamp (fx[kFxDelayMix], 0.0f, 1.0f);
    b.duckT = std::clamp (fx[kFxDelayDucking], 0.0f, 1.0f);
    if (! initialised)
    {
        delay = b.delayTarget;
        feedback = b.fbT;
        mix = b.mixT;
        ducking = b.duckT;
        initialised = true;
    }
    b.fadeTarget = on != 0 ? 1.0f : 0.0f;
    b.pingPong = mode == 1;
    b.hcCoef = 1.0f - std::exp (-2.0f * kPi * std::clamp (fx[kFxDelayHighCut], 1.0f, 0.45f * sr) / sr);
    b.lowCut.set (std::clamp (fx[kFxDelayLowCut], 1.0f, 0.45f * sr), 1.4142099618911743f, sr);
    b.delayCoef = 1.0 - std::exp (-1.0 / (0.08 * double (sr)));
    b.setCoef = smoothingCoef (0.03f, sr);
    b.fadeCoef = smoothingCoef (0.02f, sr);
    b.duckAttack = std::exp (-1.0f / (0.005f * sr));
    b.duckRelease = std::exp (-1.0f / (0.05f * sr));
    b.detectorGain = detectorGain;

    // Until a whole buffer has been written since the reset, reads check their age.
    if (fresh < std::uint32_t (size()))
        run<true> (left, right, n, dryLeft, dryRight, b);
    else
        run<false> (left, right, n, dryLeft, dryRight, b);
}

template <bool Guarded>
void Delay::run (float* left, float* right, int n, const float* dryLeft, const float* dryRight,
                 const Block& b) noexcept
{
    float* const bl = bufLeft.data();
    float* const br = bufRight.data();
    const std::uint32_t size = std::uint32_t (bufLeft.size());
    const float duckGainCoef = b.setCoef; // 30 ms, like the other settings

    for (int i = 0; i < n; ++i)
    {
        delay += (b.delayTarget - delay) * b.delayCoef;
        feedback += (b.fbT - feedback) * b.setCoef;
        mix += (b.mixT - mix) * b.setCoef;
        ducking += (b.duckT - ducking) * b.setCoef;

        // Read position w - delay, split into integer and fraction in double so
        // that a gliding time moves smoothly at any write position.
        const double p = double (write) - delay;
        const double pf = std::floor (p);
        const float f = float (p - pf);
        const int i0 = int (pf);
        const int a0 = i0 & mask;
        const int a1 = (i0 + 1) & mask;
        float yL0 = bl[a0], yL1 = bl[a1], yR0 = br[a0], yR1 = br[a1];
        if constexpr (Guarded)
        {
            // A tap older than the last reset reads silence.
            const std::uint32_t age0 = std::uint32_t ((write - a0) & mask);
            const std::uint32_t age1 = std::uint32_t ((write - a1) & mask);
            if (age0 == 0u || age0 > fresh)
                yL0 = yR0 = 0.0f;
            if (age1 == 0u || age1 > fresh)
                yL1 = yR1 = 0.0f;
        }
        float wetL = yL0 * (1.0f - f) + yL1 * f;
        float wetR = yR0 * (1.0f - f) + yR1 * f;

        fade += (b.fadeTarget - fade) * b.fadeCoef;
        if (std::abs (b.fadeTarget - fade) < 0.00001f)
            fade = b.fadeTarget;

        wetL = lowCutLeft.highPass (b.lowCut, wetL);
        hiCutLeft1 += (wetL - hiCutLeft1) * b.hcCoef;
        hiCutLeft2 += (hiCutLeft1 - hiCutLeft2) * b.hcCoef;
        wetL = hiCutLeft2;
        wetR = lowCutRight.highPass (b.lowCut, wetR);
        hiCutRight1 += (wetR - hiCutRight1) * b.hcCoef;
        hiCutRight2 += (hiCutRight1 - hiCutRight2) * b.hcCoef;
        wetR = hiCutRight2;

        const float inL = left[i];
        const float inR = right[i];
        float wL, wR;
        if (b.pingPong)
        {
            wL = (inL + inR) * 0.5f * fade + feedback * wetR;
            wR = feedback * wetL;
        }
        else
        {
            wL = inL * fade + feedback * wetL;
            wR = inR * fade + feedback * wetR;
        }
        bl[write] = softLimit (wL);
        br[write] = softLimit (wR);

        float target = 1.0f;
        if (ducking > 0.0001f)
        {
            const float level = std::max (std::abs (dryLeft[i]), std::abs (dryRight[i])) * b.detectorGain;
            duckEnv += (1.0f - (level > duckEnv ? b.duckAttack : b.duckRelease)) * (level - duckEnv);
            const float t = std::clamp ((20.0f * std::log10 (duckEnv + 1e-9f) + 36.0f) / 18.0f, 0.0f, 1.0f);
            target = 1.0f - 0.9f * ducking * t;
        }
        write = (write + 1) & mask;
        if constexpr (Guarded)
            fresh = std::min (fresh + 1u, size);
        duckGain += (target - duckGain) * duckGainCoef;

        const float m = mix * fade;
        const float dryGain = std::min (1.0f, 2.0f * (1.0f - m));
        const float wetGain = std::min (1.0f, 2.0f * m) * duckGain;
        left[i] = inL * dryGain + wetL * wetGain;
        right[i] = inR * dryGain + wetR * wetGain;
    }
}

} // namespace vorn
