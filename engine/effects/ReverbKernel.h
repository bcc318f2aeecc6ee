#pragma once

// The reverb's per-sample code, included by Reverb.cpp (the baseline
// instance) and ReverbAvx2.cpp (the AVX2 one): see FxIsa.h.

#include "engine/effects/Reverb.h"

#include "engine/dsp/Lanes.h"
#include "engine/effects/LaneMath.h"
#include "params/FxDsts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorn {

inline namespace VORN_ISA_NAMESPACE {
namespace reverbkernel {

inline unsigned nextPow2 (int x) noexcept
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

constexpr float kQuiet = 1e-6f; // -120 dBFS

// readFrac's position split, lane by lane: the whole positions back from
// "from" to the older tap, and the older tap's weight.
VORN_LANE_INLINE void splitDistance (F4 distance, I4& back, F4& weight) noexcept
{
    const I4 whole = __builtin_convertvector(distance, I4);
    const F4 frac = distance - __builtin_convertvector(whole, F4);
    const I4 later = frac > 0.0f; // -1 where the fraction is positive: one position older
    back = whole - later;
    weight = select (later, 1.0f - frac, splat (0.0f));
}

// Four neighbouring samples' reads of one line's ring (with kGuard positions
// past its end repeating its first ones), the distances split by
// splitDistance: "from" is the write position of the first sample. Where the
// distance holds still over the four, their taps are two runs of four floats.
// In guarded mode, samples older than the last reset read zero.
template <bool Guarded>
VORN_LANE_INLINE F4 readRun (const float* ring, int mask, int from, I4 back, F4 weight, std::uint32_t fresh,
                             std::uint32_t cap) noexcept
{
    const I4 k { 0, 1, 2, 3 };
    F4 y0, y1;
    if (! anyLane (back != splat32 (back[0])))
    {
        const int at = (from - back[0]) & mask;
        y0 = load4 (ring + at);
        y1 = load4 (ring + at + 1);
    }
    else
    {
        const I4 a0 = (from + k - back) & mask, a1 = (from + k - back + 1) & mask;
        y0 = F4 { ring[a0[0]], ring[a0[1]], ring[a0[2]], ring[a0[3]] };
        y1 = F4 { ring[a1[0]], ring[a1[1]], ring[a1[2]], ring[a1[3]] };
    }
    if constexpr (Guarded)
    {
        // "from" is one past the newest sample: a distance of 1 is the newest.
        const I4 f = splat32 (std::int32_t (fresh)) + k, c = splat32 (std::int32_t (cap));
        const I4 written = select (f > c, c, f);
        const I4 age0 = back & mask, age1 = (back - 1) & mask;
        y0 = select ((age0 == 0) | (age0 > written), splat (0.0f), y0);
        y1 = select ((age1 == 0) | (age1 > written), splat (0.0f), y1);
    }
    return y0 + (y1 - y0) * weight;
}

// Four neighbouring samples' reads of one line's ring at a whole distance.
template <bool Guarded>
VORN_LANE_INLINE F4 readRunAt (const float* ring, int mask, int from, int distance, std::uint32_t fresh,
                               std::uint32_t cap) noexcept
{
    const F4 y = load4 (ring + ((from - distance) & mask));
    if constexpr (Guarded)
    {
        const I4 f = splat32 (std::int32_t (fresh)) + I4 { 0, 1, 2, 3 }, c = splat32 (std::int32_t (cap));
        return select (splat32 (distance) > select (f > c, c, f), splat (0.0f), y);
    }
    return y;
}

// One position of a line's ring written, with its repeat past the end.
VORN_LANE_INLINE void writeAt (float* ring, int mask, int at, float x) noexcept
{
    ring[at] = x;
    if (at < Reverb::kGuard)
        ring[at + mask + 1] = x;
}

// Four neighbouring positions of a line's ring written, from "at" on.
VORN_LANE_INLINE void writeRun (float* ring, int mask, int at, F4 x) noexcept
{
    if (at >= Reverb::kGuard && at + 3 <= mask)
        store4 (ring + at, x);
    else
        for (int k = 0; k < 4; ++k)
            writeAt (ring, mask, (at + k) & mask, x[k]);
}

// One sample's step of the lines' modulation phasors: each (cosine, sine)
// pair turned by its rate's (cosine, sine).
VORN_LANE_INLINE void rotate (F4& cosine, F4& sine, F4 rateCos, F4 rateSin) noexcept
{
    const F4 c = cosine * rateCos - sine * rateSin;
    sine = sine * rateCos + cosine * rateSin;
    cosine = c;
}

VORN_LANE_INLINE F4 flushTiny (F4 x) noexcept
{
    return select (absLanes (x) < 1e-20f, splat (0.0f), x);
}

// The 8 x 8 Hadamard matrix as three butterfly stages (spans 1, 2, 4), each
// sum and difference as the plain loop over eight values computes it.
VORN_LANE_INLINE void hadamard (F4& lo, F4& hi) noexcept
{
    auto within = [] (F4, F4 first, F4 second, I4 odd) {
        return first + flipSigns (second, odd); // first - second in the odd lanes
    };
    const I4 odd1 { 0, -1, 0, -1 }, odd2 { 0, 0, -1, -1 };
    lo = within (lo, __builtin_shufflevector (lo, lo, 0, 0, 2, 2), __builtin_shufflevector (lo, lo, 1, 1, 3, 3), odd1);
    hi = within (hi, __builtin_shufflevector (hi, hi, 0, 0, 2, 2), __builtin_shufflevector (hi, hi, 1, 1, 3, 3), odd1);
    lo = within (lo, __builtin_shufflevector (lo, lo, 0, 1, 0, 1), __builtin_shufflevector (lo, lo, 2, 3, 2, 3), odd2);
    hi = within (hi, __builtin_shufflevector (hi, hi, 0, 1, 0, 1), __builtin_shufflevector (hi, hi, 2, 3, 2, 3), odd2);
    const F4 a = lo, c = hi;
    lo = a + c;
    hi = a - c;
}

// The largest magnitude in both channels.
inline float peakOf (const float* left, const float* right, int n) noexcept
{
    F4 m = splat (0.0f);
    int i = 0;
    for (; i + 4 <= n; i += 4)
        m = larger (m, larger (absLanes (load4 (left + i)), absLanes (load4 (right + i))));
    float p = std::max ({ m[0], m[1], m[2], m[3] });
    for (; i < n; ++i)
        p = std::max ({ p, std::abs (left[i]), std::abs (right[i]) });
    return p;
}

} // namespace reverbkernel
} // namespace VORN_ISA_NAMESPACE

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
    std::uint32_t quietFor; // samples below the floor before idling
};

template <typename Isa>
void Reverb::processOn (float* left, float* right, int n, int on, int type, const float* fx) noexcept
{
    using namespace reverbkernel;
    if (lineRing.empty())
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
            lines.length[j] = kLineMs[t][j] * 0.001f * sampleRate * scale;
        mix = std::clamp (fx[kFxReverbMix], 0.0f, 1.0f);
        preSmoothed = std::clamp (fx[kFxReverbPreDelay], 0.0f, 0.25f) * sampleRate;
        warp = t == kMassive ? std::clamp (fx[kFxReverbWarp], 0.0f, 1.0f) : 0.0f;
        typeFade = 1.0f;
        initialised = true;
    }

    Block b;
    makeBlock (b, fx, t, on);

    // Idle only while nothing but the settings' glides would happen: the
    // type and the switch unchanged, and the input still below the floor.
    const float inPeak = peakOf (left, right, n);
    const bool settled = t == storedType && on != 0;
    if (idle)
    {
        if (settled && inPeak < kQuiet)
        {
            skip<Isa> (left, right, n, b);
            return;
        }
        idle = false;
        quietSamples = 0;
    }

    const bool guarded = freshLines <= unsigned (lineMask) || freshAllPass <= unsigned (allPassMask)
        || freshPre <= unsigned (preMask) || freshDiff <= unsigned (diffMask);
    const int done = guarded ? run<Isa, true> (left, right, n, b) : run<Isa, false> (left, right, n, b);
    if (done < n)
    {
        // The old type has faded out: start the new one from silence and carry
        // on with it for the rest of the chunk.
        for (float& d : lines.damp)
            d = 0.0f;
        lowCut.reset();
        freshLines = freshAllPass = freshPre = freshDiff = 0;
        storedType = t;
        const float scale = std::clamp (fx[kFxReverbSize], 0.0f, 1.0f) + 0.5f;
        for (int j = 0; j < kNumLines; ++j)
            lines.length[j] = kLineMs[t][j] * 0.001f * sampleRate * scale;
        quietSamples = 0;
        processOn<Isa> (left + done, right + done, n - done, on, type, fx);
        return;
    }

    if (inPeak < kQuiet && wetPeak < kQuiet)
        quietSamples = std::min (quietSamples + std::uint32_t (n), b.quietFor);
    else
        quietSamples = 0;
    idle = mayIdle && settled && quietSamples >= b.quietFor;
}

// The glides of a piece of at most kPiece samples: each sample's fade, the
// warp's all-pass amount, the pre-delay and the dry and wet gains. Returns the
// samples it covered: fewer than n when the old type has faded out (its
// fade and type fade then stepped for the sample where it stopped, as the
// per-sample loop would have).
template <typename Isa>
void Reverb::skip (float* left, float* right, int n, const Block& b) noexcept
{
    using namespace reverbkernel;
    // What run does to everything but the rings, the lines' filters and the
    // wet sound: the glides, the line lengths and the phasors.
    F4 lenLo = load4 (lines.length), lenHi = load4 (lines.length + 4);
    F4 pcLo = load4 (lines.pc), pcHi = load4 (lines.pc + 4), psLo = load4 (lines.ps), psHi = load4 (lines.ps + 4);
    const F4 rcLo = load4 (lines.rc), rcHi = load4 (lines.rc + 4), rsLo = load4 (lines.rs), rsHi = load4 (lines.rs + 4);
    const F4 targetLo = load4 (b.targetLen), targetHi = load4 (b.targetLen + 4);
    Piece p;
    for (int start = 0; start < n; start += kPiece)
    {
        const int len = glides (b, std::min (kPiece, n - start), p);
        for (int i = 0; i < len; ++i)
        {
            lenLo += (targetLo - lenLo) * b.lenCoef;
            lenHi += (targetHi - lenHi) * b.lenCoef;
            rotate (pcLo, psLo, rcLo, rsLo);
            rotate (pcHi, psHi, rcHi, rsHi);
            left[start + i] *= p.dry[i];
            right[start + i] *= p.dry[i];
        }
    }
    store4 (lines.length, lenLo);
    store4 (lines.length + 4, lenHi);
    store4 (lines.pc, pcLo);
    store4 (lines.pc + 4, pcHi);
    store4 (lines.ps, psLo);
    store4 (lines.ps + 4, psHi);
    idleSamples += std::uint64_t (n);
}

template <typename Isa, bool Guarded>
int Reverb::run (float* left, float* right, int n, const Block& b) noexcept
{
    using namespace reverbkernel;
    int done = 0;
    float peak = 0.0f;
    Piece p;
    while (done < n)
    {
        const int want = std::min (kPiece, n - done);
        const int len = glides (b, want, p);
        peak = std::max (peak, runPiece<Isa, Guarded> (left + done, right + done, len, b, p));
        done += len;
        if (len < want)
            break;
    }
    wetPeak = peak;
    return done;
}

// One piece: the lines' read distances first, then the input and the lines
// four samples at a time. Returns the loudest sample added to the output or
// written into a line.
template <typename Isa, bool Guarded>
float Reverb::runPiece (float* left, float* right, int n, const Block& b, Piece& p) noexcept
{
    using namespace reverbkernel;
    const float g = b.diffusion;
    const bool massive = storedType == kMassive;
    constexpr float kNorm = 0.35355339f; // 1 / sqrt (8)
    const std::uint32_t lineCap = std::uint32_t (lineMask) + 1u;
    const std::uint32_t apCap = std::uint32_t (allPassMask) + 1u;
    const std::uint32_t preCap = std::uint32_t (preMask) + 1u;
    const std::uint32_t diffCap = std::uint32_t (diffMask) + 1u;
    float* const ring = lineRing.data();
    float* const pre = preDelay.data();
    float* const apRing = allPassRing.data();

    // The lines' modulated lengths first: the length glides and the phasors
    // sample by sample, into each line's read distance.
    {
        F4 lenLo = load4 (lines.length), lenHi = load4 (lines.length + 4);
        F4 pcLo = load4 (lines.pc), pcHi = load4 (lines.pc + 4), psLo = load4 (lines.ps), psHi = load4 (lines.ps + 4);
        const F4 rcLo = load4 (lines.rc), rcHi = load4 (lines.rc + 4), rsLo = load4 (lines.rs), rsHi = load4 (lines.rs + 4);
        const F4 targetLo = load4 (b.targetLen), targetHi = load4 (b.targetLen + 4);
        // Settled lengths stay put: a step would leave every one where it is.
        const bool gliding = anyLane ((lenLo + (targetLo - lenLo) * b.lenCoef) != lenLo)
            || anyLane ((lenHi + (targetHi - lenHi) * b.lenCoef) != lenHi);
        for (int i = 0; i < n; ++i)
        {
            if (gliding)
            {
                lenLo += (targetLo - lenLo) * b.lenCoef;
                lenHi += (targetHi - lenHi) * b.lenCoef;
            }
            rotate (pcLo, psLo, rcLo, rsLo);
            rotate (pcHi, psHi, rcHi, rsHi);
            const F4 delayLo = lenLo + (1.0f + psLo) * b.depth, delayHi = lenHi + (1.0f + psHi) * b.depth;
            store4 (p.distance[i], 1.0f + delayLo);
            store4 (p.distance[i] + 4, 1.0f + delayHi);
        }
        store4 (lines.length, lenLo);
        store4 (lines.length + 4, lenHi);
        store4 (lines.pc, pcLo);
        store4 (lines.pc + 4, pcHi);
        store4 (lines.ps, psLo);
        store4 (lines.ps + 4, psHi);
    }

    // Then the lines. Four samples at a time: each line's reads as one
    // register of four samples, turned into registers of four lines per
    // sample for the damping and the matrix, and turned back for the writes.
    // The lines are at least kGuard samples long, so none of the four reads
    // what the four write.
    const int lineStride = lineMask + 1 + kGuard, apStride = allPassMask + 1 + kGuard;
    F4 dampLo = load4 (lines.damp), dampHi = load4 (lines.damp + 4);
    const F4 gainLo = load4 (lines.gain), gainHi = load4 (lines.gain + 4);
    const F4 dcLo = load4 (lines.dampCoef), dcHi = load4 (lines.dampCoef + 4);
    const int* const apDelay = lines.allPassDelay;
    F4 written = splat (0.0f);

    // One sample through the lines: the reads z (and, for Massive, the
    // all-passes' reads d) in, what goes into the rings out (u, and v).
    // One sample's input: pre-delay, low cut and the four diffusers. Run
    // for four samples at the head of each group of the lines, where their
    // recursion overlaps the lines' work.
    float* const diff[4] = { diffusers[0].data(), diffusers[1].data(), diffusers[2].data(), diffusers[3].data() };
    SvfState cut = lowCut;
    int preAt = preWrite, diffAt = diffWrite;
    std::uint32_t preFresh = freshPre, diffFresh = freshDiff;
    auto inputSample = [&] (int i) __attribute__ ((always_inline)) {
        pre[preAt] = (left[i] + right[i]) * 0.5f * p.fade[i];
        preAt = (preAt + 1) & preMask;
        if constexpr (Guarded)
            preFresh = std::min (preFresh + 1u, preCap);
        float v = cut.highPass (b.lowCut, readFrac<Guarded> (pre, preMask, preAt, 1.0f + p.pre[i], preFresh));
        for (int k = 0; k < 4; ++k)
        {
            const float d = readAt<Guarded> (diff[k], diffMask, diffAt, diffDelay[k], diffFresh);
            const float w = v - g * d;
            diff[k][diffAt] = w;
            v = d + g * w;
        }
        diffAt = (diffAt + 1) & diffMask;
        if constexpr (Guarded)
            diffFresh = std::min (diffFresh + 1u, diffCap);
        return v;
    };

    auto lineSample = [&] (F4 zLo, F4 zHi, F4 dLo, F4 dHi, float apAmount, float y, float* out, F4& uLo, F4& uHi,
                           F4& vLo, F4& vHi) __attribute__ ((always_inline)) {
        if (massive)
        {
            vLo = zLo - apAmount * dLo;
            vHi = zHi - apAmount * dHi;
            zLo = dLo + apAmount * vLo;
            zHi = dHi + apAmount * vHi;
        }
        dampLo = dcLo * dampLo + (1.0f - dcLo) * zLo;
        dampHi = dcHi * dampHi + (1.0f - dcHi) * zHi;
        // Feedback through the Hadamard matrix.
        F4 hLo = gainLo * dampLo, hHi = gainHi * dampHi;
        hadamard (hLo, hHi);
        const F4 input { y, -y, y, -y };
        uLo = flushTiny (kNorm * hLo + input);
        uHi = flushTiny (kNorm * hHi + input);
        written = larger (written, larger (absLanes (uLo), absLanes (uHi)));
        store4 (out, dampLo + dampHi);
    };

    int i = 0;
    for (; fourAtATime && i + 4 <= n; i += 4)
    {
        float in[4];
        for (int k = 0; k < 4; ++k)
            in[k] = inputSample (i + k);
        F4 z[kNumLines], d[kNumLines] = {}, u[kNumLines], v[kNumLines] = {};
        for (int half = 0; half < kNumLines; half += 4)
        {
            F4 t[4] = { load4 (p.distance[i] + half), load4 (p.distance[i + 1] + half), load4 (p.distance[i + 2] + half),
                        load4 (p.distance[i + 3] + half) };
            transpose4 (t[0], t[1], t[2], t[3]);
            for (int j = 0; j < 4; ++j)
            {
                I4 back;
                F4 weight;
                splitDistance (t[j], back, weight);
                z[half + j] = readRun<Guarded> (ring + (half + j) * lineStride, lineMask, lineWrite, back, weight, freshLines, lineCap);
            }
            transpose4 (z[half], z[half + 1], z[half + 2], z[half + 3]);
            if (massive)
            {
                for (int j = 0; j < 4; ++j)
                    d[half + j] = readRunAt<Guarded> (apRing + (half + j) * apStride, allPassMask, allPassWrite, apDelay[half + j], freshAllPass, apCap);
                transpose4 (d[half], d[half + 1], d[half + 2], d[half + 3]);
            }
        }
        for (int k = 0; k < 4; ++k)
            lineSample (z[k], z[4 + k], d[k], d[4 + k], p.apAmount[i + k], in[k], p.out[i + k], u[k], u[4 + k], v[k], v[4 + k]);
        for (int half = 0; half < kNumLines; half += 4)
        {
            transpose4 (u[half], u[half + 1], u[half + 2], u[half + 3]);
            for (int j = 0; j < 4; ++j)
                writeRun (ring + (half + j) * lineStride, lineMask, lineWrite, u[half + j]);
            if (massive)
            {
                transpose4 (v[half], v[half + 1], v[half + 2], v[half + 3]);
                for (int j = 0; j < 4; ++j)
                    writeRun (apRing + (half + j) * apStride, allPassMask, allPassWrite, v[half + j]);
            }
        }
        lineWrite = (lineWrite + 4) & lineMask;
        allPassWrite = (allPassWrite + 4) & allPassMask;
        if constexpr (Guarded)
        {
            freshLines = std::min (freshLines + 4u, lineCap);
            freshAllPass = std::min (freshAllPass + 4u, apCap);
        }
    }
    // The last few samples one at a time.
    for (; i < n; ++i)
    {
        const float in = inputSample (i);
        F4 z[2], dd[2] = { splat (0.0f), splat (0.0f) };
        for (int half = 0; half < 2; ++half)
        {
            I4 back;
            F4 weight;
            splitDistance (load4 (p.distance[i] + 4 * half), back, weight);
            const I4 a0 = (lineWrite - back) & lineMask, a1 = (lineWrite - back + 1) & lineMask;
            F4 y0, y1, dv;
            for (int j = 0; j < 4; ++j)
            {
                const float* line = ring + (4 * half + j) * lineStride;
                y0[j] = line[a0[j]];
                y1[j] = line[a1[j]];
                const int delayJ = apDelay[4 * half + j];
                dv[j] = apRing[(4 * half + j) * apStride + ((allPassWrite - delayJ) & allPassMask)];
                if constexpr (Guarded)
                    if (std::uint32_t (delayJ) > freshAllPass)
                        dv[j] = 0.0f;
            }
            if constexpr (Guarded)
            {
                const I4 cap = splat32 (std::int32_t (freshLines));
                const I4 age0 = back & lineMask, age1 = (back - 1) & lineMask;
                y0 = select ((age0 == 0) | (age0 > cap), splat (0.0f), y0);
                y1 = select ((age1 == 0) | (age1 > cap), splat (0.0f), y1);
            }
            z[half] = y0 + (y1 - y0) * weight;
            if (massive)
                dd[half] = dv;
        }
        F4 uu[2], vv[2] = { splat (0.0f), splat (0.0f) };
        lineSample (z[0], z[1], dd[0], dd[1], p.apAmount[i], in, p.out[i], uu[0], uu[1], vv[0], vv[1]);
        for (int j = 0; j < kNumLines; ++j)
        {
            writeAt (ring + j * lineStride, lineMask, lineWrite, uu[j / 4][j % 4]);
            if (massive)
                writeAt (apRing + j * apStride, allPassMask, allPassWrite, vv[j / 4][j % 4]);
        }
        lineWrite = (lineWrite + 1) & lineMask;
        allPassWrite = (allPassWrite + 1) & allPassMask;
        if constexpr (Guarded)
        {
            freshLines = std::min (freshLines + 1u, lineCap);
            freshAllPass = std::min (freshAllPass + 1u, apCap);
        }
    }
    lowCut = cut;
    preWrite = preAt;
    diffWrite = diffAt;
    freshPre = preFresh;
    freshDiff = diffFresh;
    store4 (lines.damp, dampLo);
    store4 (lines.damp + 4, dampHi);

    // The output, four samples at a time: the lines' sums s (line j plus
    // line j + 4) turned so that each register holds one j of four samples.
    // Left is s0 - s1 + s2 - s3, right s0 + s1 - s2 - s3.
    F4 loudest = written;
    for (i = 0; i + 4 <= n; i += 4)
    {
        F4 s0 = load4 (p.out[i]), s1 = load4 (p.out[i + 1]), s2 = load4 (p.out[i + 2]), s3 = load4 (p.out[i + 3]);
        transpose4 (s0, s1, s2, s3);
        const F4 wetGain = load4 (p.wet + i), dryGain = load4 (p.dry + i);
        const F4 outL = ((s0 - s1) + (s2 - s3)) * wetGain, outR = ((s0 + s1) - (s2 + s3)) * wetGain;
        loudest = larger (loudest, larger (absLanes (outL), absLanes (outR)));
        store4 (left + i, load4 (left + i) * dryGain + outL);
        store4 (right + i, load4 (right + i) * dryGain + outR);
    }
    float tailPeak = 0.0f;
    for (; i < n; ++i)
    {
        const float* s = p.out[i];
        const float outL = ((s[0] - s[1]) + (s[2] - s[3])) * p.wet[i], outR = ((s[0] + s[1]) - (s[2] + s[3])) * p.wet[i];
        tailPeak = std::max ({ tailPeak, std::abs (outL), std::abs (outR) });
        left[i] = left[i] * p.dry[i] + outL;
        right[i] = right[i] * p.dry[i] + outR;
    }
    return std::max ({ tailPeak, loudest[0], loudest[1], loudest[2], loudest[3] });
}

} // namespace vorn
