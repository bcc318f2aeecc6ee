#include "engine/effects/Reverb.h"

#include "params/FxDsts.h"

#include <algorithm>
#include <cmath>

namespace vorn {

const float Reverb::kLineMs[kNumTypes][kNumLines] = {
    { 13.7f, 17.3f, 21.1f, 24.7f, 28.3f, 31.9f, 35.3f, 39.1f },     // Plate
    { 31.3f, 37.9f, 43.1f, 49.7f, 55.1f, 61.3f, 67.9f, 73.3f },     // Hall
    { 7.3f, 9.1f, 11.3f, 13.1f, 15.7f, 17.9f, 20.3f, 22.9f },       // Room
    { 67.1f, 79.3f, 89.9f, 101.3f, 113.9f, 127.1f, 139.3f, 151.7f } // Massive
};
const float Reverb::kDrift[kNumTypes] = { 0.6f, 5.0f, 1.0f, 14.0f };
const float Reverb::kDark[kNumTypes] = { 0.7f, 1.0f, 1.0f, 0.9f };
const float Reverb::kDiffusion[kNumTypes] = { 0.75f, 0.65f, 0.6f, 0.7f };
const float Reverb::kAllPassMs[kNumLines] = { 3.1f, 4.3f, 5.9f, 7.3f, 8.9f, 10.7f, 12.1f, 13.7f };
const float Reverb::kModRateHz[kNumLines] = { 0.31f, 0.43f, 0.57f, 0.67f, 0.79f, 0.91f, 1.03f, 1.17f };
const float Reverb::kDiffuserMs[4] = { 1.07f, 1.61f, 3.73f, 5.47f };

namespace {

unsigned nextPow2 (int x) noexcept
{
    unsigned p = 1;
    while (int (p) < x)
        p <<= 1;
    return p;
}

// Reads a ring at a fractional distance behind a position, with linear
// interpolation. In guarded mode, samples older than the last reset read zero.
template <bool Guarded>
inline float readFrac (const float* buf, int mask, int from, float distance, std::uint32_t fresh) noexcept
{
    const int whole = int (distance);
    const float frac = distance - float (whole);
    // position from - distance = (from - whole) - frac: floor is one lower when frac > 0
    int i0 = from - whole;
    float f = 0.0f;
    if (frac > 0.0f)
    {
        i0 -= 1;
        f = 1.0f - frac;
    }
    const int a0 = i0 & mask, a1 = (i0 + 1) & mask;
    float y0 = buf[a0], y1 = buf[a1];
    if constexpr (Guarded)
    {
        // "from" is one past the newest sample: a distance of 1 is the newest.
        const std::uint32_t age0 = std::uint32_t ((from - a0) & mask);
        const std::uint32_t age1 = std::uint32_t ((from - a1) & mask);
        if (age0 == 0u || age0 > fresh)
            y0 = 0.0f;
        if (age1 == 0u || age1 > fresh)
            y1 = 0.0f;
    }
    return y0 + (y1 - y0) * f;
}

template <bool Guarded>
inline float readAt (const float* buf, int mask, int from, int distance, std::uint32_t fresh) noexcept
{
    if constexpr (Guarded)
        if (std::uint32_t (distance) > fresh)
            return 0.0f;
    return buf[(from - distance) & mask];
}

inline float flushTiny (float x) noexcept
{
    return std::abs (x) < 1e-20f ? 0.0f : x;
}

} // namespace

struct Reverb::Block
{
    int type; // requested type, clamped
    float size, mixT, warpT, preT;
    float depth; // modulation depth, samples
    float targetLen[kNumLines];
    float outGain;
    SvfCoefs lowCut;
    float diffusion;
    float setCoef, lenCoef, fadeCoef, typeCoef;
    float fadeTarget;
};

void Reverb::prepare (float rate)
{
    sampleRate = rate;
    const float sr = rate;
    const unsigned lineSize = nextPow2 (int (0.22755f * sr + 2.0f * 54.0f * sr / 48000.0f + 8.0f));
    const unsigned apSize = nextPow2 (int (0.0137f * sr + 4.0f));
    const unsigned preSize = nextPow2 (int (0.26f * sr));
    const unsigned diffSize = nextPow2 (int (0.00547f * sr + 4.0f));
    for (int j = 0; j < kNumLines; ++j)
    {
        Line& l = lines[j];
        l.buffer.assign (lineSize, 0.0f);
        l.allPass.assign (apSize, 0.0f);
        l.allPassDelay = std::max (1, int (kAllPassMs[j] * 0.001f * sr));
        const double w = 2.0 * kPiD * double (kModRateHz[j]) / double (sr);
        l.rc = float (std::cos (w));
        l.rs = float (std::sin (w));
    }
    preDelay.assign (preSize, 0.0f);
    for (int k = 0; k < 4; ++k)
    {
        diffusers[k].assign (diffSize, 0.0f);
        diffDelay[k] = std::max (1, int (kDiffuserMs[k] * 0.001f * sr));
    }
    lineMask = int (lineSize - 1);
    allPassMask = int (apSize - 1);
    preMask = int (preSize - 1);
    diffMask = int (diffSize - 1);
    lineWrite = allPassWrite = preWrite = diffWrite = 0;
    resetNetwork();
    fade = 0.0f;
}

unsigned Reverb::largest() const noexcept
{
    size_t m = std::max (preDelay.size(), diffusers[0].size());
    for (const Line& l : lines)
        m = std::max ({ m, l.buffer.size(), l.allPass.size() });
    return unsigned (m);
}

void Reverb::resetNetwork() noexcept
{
    for (int j = 0; j < kNumLines; ++j)
    {
        lines[j].damp = 0.0f;
        lines[j].pc = std::cos (float (j));
        lines[j].ps = std::sin (float (j));
    }
    lowCut.reset();
    initialised = false;
    freshLines = freshAllPass = freshPre = freshDiff = 0;
}

void Reverb::makeBlock (Block& b, const float* fx, int requestedType, int on) noexcept
{
    const float sr = sampleRate;
    const int st = storedType;
    b.type = requestedType;
    b.size = std::clamp (fx[kFxReverbSize], 0.0f, 1.0f);
    b.mixT = std::clamp (fx[kFxReverbMix], 0.0f, 1.0f);
    b.warpT = requestedType == kMassive ? std::clamp (fx[kFxReverbWarp], 0.0f, 1.0f) : 0.0f;
    b.preT = std::clamp (fx[kFxReverbPreDelay], 0.0f, 0.25f) * sr;

    const float T = std::clamp (fx[kFxReverbDecay], 0.1f, 60.0f) * sr;
    const float r = 1.0f - 0.95f * std::clamp (fx[kFxReverbDamping], 0.0f, 1.0f) * kDark[st];
    b.lowCut.set (std::clamp (fx[kFxReverbLowCut], 1.0f, 0.45f * sr), 1.41421f, sr);
    b.depth = (kDrift[st] + (st == kMassive ? 40.0f * warp : 0.0f)) * sr / 48000.0f;
    b.diffusion = kDiffusion[st];

    float sumLen = 0.0f;
    for (int j = 0; j < kNumLines; ++j)
    {
        Line& l = lines[j];
        const float len = kLineMs[st][j] * 0.001f * sr * (b.size + 0.5f);
        b.targetLen[j] = len;
        sumLen += len;
        const float loop = len + (st == kMassive ? float (l.allPassDelay) : 0.0f);
        l.gain = std::exp (-6.9078f * loop / T);
        const float h = std::exp (-6.9078f * loop / T * (1.0f / r - 1.0f));
        l.dampCoef = (1.0f - h) / (1.0f + h);
        const float mag = std::sqrt (l.pc * l.pc + l.ps * l.ps);
        if (mag > 0.0f)
        {
            l.pc /= mag;
            l.ps /= mag;
        }
        else
        {
            l.pc = 1.0f;
            l.ps = 0.0f;
        }
    }
    b.outGain = 1.1f * std::pow (sumLen / float (kNumLines) / T, 0.4f);

    b.setCoef = smoothingCoef (0.03f, sr);
    b.lenCoef = smoothingCoef (0.15f, sr);
    b.fadeCoef = smoothingCoef (0.02f, sr);
    b.typeCoef = smoothingCoef (0.004f, sr);
    b.fadeTarget = on != 0 ? 1.0f : 0.0f;
}

void Reverb::process (float* left, float* right, int n, int on, int type, const float* fx) noexcept
{
    if (lines[0].buffer.empty())
        return;

    if (fade == 0.0f && on == 0)
    {
        // Off and silent: reset. The buffers are not wiped; what was written
        // before this point reads as silence when the reverb runs again.
        if (initialised)
            resetNetwork();
        freshLines = freshAllPass = freshPre = freshDiff = 0;
        return;
    }
    if (n <= 0)
        return;

    const int t = std::clamp (type, 0, kNumTypes - 1);
    if (! initialised || storedType < 0)
    {
        const float scale = std::clamp (fx[kFxReverbSize], 0.0f, 1.0f) + 0.5f;
        storedType = t;
        for (int j = 0; j < kNumLines; ++j)
            lines[j].length = kLineMs[t][j] * 0.001f * sampleRate * scale;
        mix = std::clamp (fx[kFxReverbMix], 0.0f, 1.0f);
        preSmoothed = std::clamp (fx[kFxReverbPreDelay], 0.0f, 0.25f) * sampleRate;
        warp = t == kMassive ? std::clamp (fx[kFxReverbWarp], 0.0f, 1.0f) : 0.0f;
        typeFade = 1.0f;
        initialised = true;
    }

    Block b;
    makeBlock (b, fx, t, on);

    const bool guarded = freshLines <= unsigned (lineMask) || freshAllPass <= unsigned (allPassMask)
        || freshPre <= unsigned (preMask) || freshDiff <= unsigned (diffMask);
    const int done = guarded ? run<true> (left, right, n, b) : run<false> (left, right, n, b);
    if (done < n)
    {
        // The old type has faded out: start the new one from silence and carry
        // on with it for the rest of the chunk.
        for (Line& l : lines)
            l.damp = 0.0f;
        lowCut.reset();
        freshLines = freshAllPass = freshPre = freshDiff = 0;
        storedType = t;
        const float scale = std::clamp (fx[kFxReverbSize], 0.0f, 1.0f) + 0.5f;
        for (int j = 0; j < kNumLines; ++j)
            lines[j].length = kLineMs[t][j] * 0.001f * sampleRate * scale;
        process (left + done, right + done, n - done, on, type, fx);
    }
}

template <bool Guarded>
int Reverb::run (float* left, float* right, int n, const Block& b) noexcept
{
    const int st = storedType;
    const float typeTarget = b.type == st ? 1.0f : 0.0f;
    const float g = b.diffusion;
    const bool massive = st == kMassive;
    constexpr float kNorm = 0.35355339f; // 1 / sqrt (8)
    const std::uint32_t lineCap = std::uint32_t (lineMask) + 1u;
    const std::uint32_t apCap = std::uint32_t (allPassMask) + 1u;
    const std::uint32_t preCap = std::uint32_t (preMask) + 1u;
    const std::uint32_t diffCap = std::uint32_t (diffMask) + 1u;

    for (int i = 0; i < n; ++i)
    {
        fade += (b.fadeTarget - fade) * b.fadeCoef;
        if (std::abs (b.fadeTarget - fade) < 0.00001f)
            fade = b.fadeTarget;
        typeFade += (typeTarget - typeFade) * b.typeCoef;

        if (b.type != st && typeFade < 0.001f)
            return i;

        mix += (b.mixT - mix) * b.setCoef;
        warp += (b.warpT - warp) * b.setCoef;
        preSmoothed += (b.preT - preSmoothed) * b.setCoef;

        // Input: pre-delay, low cut, four diffusers.
        preDelay[size_t (preWrite)] = (left[i] + right[i]) * 0.5f * fade;
        preWrite = (preWrite + 1) & preMask;
        if constexpr (Guarded)
            freshPre = std::min (freshPre + 1u, preCap);
        float x = readFrac<Guarded> (preDelay.data(), preMask, preWrite, 1.0f + preSmoothed, freshPre);
        x = lowCut.highPass (b.lowCut, x);
        for (int k = 0; k < 4; ++k)
        {
            float* buf = diffusers[k].data();
            const float d = readAt<Guarded> (buf, diffMask, diffWrite, diffDelay[k], freshDiff);
            const float v = x - g * d;
            buf[diffWrite] = v;
            x = d + g * v;
        }
        diffWrite = (diffWrite + 1) & diffMask;
        if constexpr (Guarded)
            freshDiff = std::min (freshDiff + 1u, diffCap);
        const float y = x;

        // The eight lines.
        float o[kNumLines];
        const float apAmount = 0.7f * warp;
        for (int j = 0; j < kNumLines; ++j)
        {
            Line& l = lines[j];
            l.length += (b.targetLen[j] - l.length) * b.lenCoef;
            const float pc = l.pc * l.rc - l.ps * l.rs;
            const float ps = l.ps * l.rc + l.pc * l.rs;
            l.pc = pc;
            l.ps = ps;
            const float delay = l.length + (1.0f + ps) * b.depth;
            float z = readFrac<Guarded> (l.buffer.data(), lineMask, lineWrite, 1.0f + delay, freshLines);
            if (massive)
            {
                float* ap = l.allPass.data();
                const float d = readAt<Guarded> (ap, allPassMask, allPassWrite, l.allPassDelay, freshAllPass);
                const float v = z - apAmount * d;
                ap[allPassWrite] = v;
                z = d + apAmount * v;
            }
            l.damp = l.dampCoef * l.damp + (1.0f - l.dampCoef) * z;
            o[j] = l.damp;
        }
        allPassWrite = (allPassWrite + 1) & allPassMask;
        if constexpr (Guarded)
            freshAllPass = std::min (freshAllPass + 1u, apCap);

        // Feedback through the Hadamard matrix (three butterfly stages).
        float h[kNumLines];
        for (int j = 0; j < kNumLines; ++j)
            h[j] = lines[j].gain * o[j];
        for (int span = 1; span < kNumLines; span <<= 1)
            for (int j = 0; j < kNumLines; j += span << 1)
                for (int k = j; k < j + span; ++k)
                {
                    const float a = h[k], c = h[k + span];
                    h[k] = a + c;
                    h[k + span] = a - c;
                }
        for (int j = 0; j < kNumLines; ++j)
        {
            const float u = kNorm * h[j] + ((j & 1) ? -y : y);
            lines[j].buffer[size_t (lineWrite)] = flushTiny (u);
        }
        lineWrite = (lineWrite + 1) & lineMask;
        if constexpr (Guarded)
            freshLines = std::min (freshLines + 1u, lineCap);

        const float wetL = o[0] - o[1] + o[2] - o[3] + o[4] - o[5] + o[6] - o[7];
        const float wetR = o[0] + o[1] - o[2] - o[3] + o[4] + o[5] - o[6] - o[7];
        const float m = mix * fade;
        const float dryGain = std::min (1.0f, 2.0f * (1.0f - m));
        const float wetGain = std::min (1.0f, 2.0f * m) * b.outGain * typeFade;
        left[i] = left[i] * dryGain + wetL * wetGain;
        right[i] = right[i] * dryGain + wetR * wetGain;
    }
    return n;
}

} // namespace vorn
