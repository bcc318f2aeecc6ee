#include "engine/effects/Phaser.h"

#include "params/FxDsts.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vorn {

namespace {

struct StageResult
{
    float four, eight;
};

inline StageResult runStages (float* s, float coef, float u) noexcept
{
    StageResult r {};
    for (int k = 0; k < 8; ++k)
    {
        const float v = coef * (u - s[k]);
        const float lp = s[k] + v;
        s[k] = lp + v;
        u = 2.0f * lp - u;
        if (k == 3)
            r.four = u;
    }
    r.eight = u;
    return r;
}

inline float stageCoef (float f, float sr) noexcept
{
    const float g = std::tan (kPi * std::min (0.45f * sr, f) / sr);
    return g / (1.0f + g);
}

} // namespace

void Phaser::process (float* left, float* right, int n, int on, int stages, const float* fx,
                      float rateHz, float sampleRate) noexcept
{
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

    for (int i = 0; i < n; ++i)
    {
        fade += (fadeTarget - fade) * fastCoef;
        if (std::abs (fadeTarget - fade) < 0.00001f)
            fade = fadeTarget;
        depth += (depthT - depth) * setCoef;
        feedback += (fbT - feedback) * setCoef;
        mix += (mixT - mix) * setCoef;
        stereo += (stereoT - stereo) * setCoef;
        stageBlend += (blendT - stageBlend) * fastCoef;
        phase += step;
        if (phase >= 1.0f)
            phase -= 1.0f;

        if (((counter + SampleCounter (i)) & 7u) == 0u)
        {
            const float fL = 700.0f * std::exp2 (2.4f * depth * std::sin (2.0f * kPi * phase));
            const float fR = 700.0f * std::exp2 (2.4f * depth * std::sin (2.0f * kPi * (phase + 0.5f * stereo)));
            coefLeft = stageCoef (fL, sr);
            coefRight = stageCoef (fR, sr);
        }

        const float m = mix * fade;
        const float norm = 1.0f / std::sqrt (std::sqrt ((1.0f - m) * (1.0f - m) + m * m));

        const StageResult l = runStages (apLeft, coefLeft, left[i] + feedback * fbLeft);
        const float outL = l.four + (l.eight - l.four) * stageBlend;
        fbLeft = saturate (outL);
        left[i] = (left[i] * (1.0f - m) + outL * m) * norm;

        const StageResult r = runStages (apRight, coefRight, right[i] + feedback * fbRight);
        const float outR = r.four + (r.eight - r.four) * stageBlend;
        fbRight = saturate (outR);
        right[i] = (right[i] * (1.0f - m) + outR * m) * norm;
    }
    counter += SampleCounter (n);
}

} // namespace vorn
