#pragma once

// The reverb's per-sample code, included by Reverb.cpp (the baseline
// instance) and ReverbAvx2.cpp (the AVX2 one): see FxChain.h. Its lines'
// rings in lanes: ReverbRings.h.

#include "engine/effects/Reverb.h"

#include "engine/dsp/Lanes.h"
#include "engine/effects/LaneMath.h"
#include "engine/effects/ReverbRings.h"
#include "params/FxDsts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorn {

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
    static_assert (compiledHere<Isa>, "each path's instance is compiled in its own file");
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
        for (int j = 0; j < kNumLines; ++j)
            lines.damp[j] = lines.dampLast[j] = 0.0f;
        lowCut = {};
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
    F4 lenLo = loadLanes<F4> (lines.length), lenHi = loadLanes<F4> (lines.length + 4);
    F4 pcLo = loadLanes<F4> (lines.pc), pcHi = loadLanes<F4> (lines.pc + 4), psLo = loadLanes<F4> (lines.ps), psHi = loadLanes<F4> (lines.ps + 4);
    const F4 rcLo = loadLanes<F4> (lines.rc), rcHi = loadLanes<F4> (lines.rc + 4), rsLo = loadLanes<F4> (lines.rs), rsHi = loadLanes<F4> (lines.rs + 4);
    const F4 targetLo = loadLanes<F4> (b.targetLen), targetHi = loadLanes<F4> (b.targetLen + 4);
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
    storeLanes (lines.length, lenLo);
    storeLanes (lines.length + 4, lenHi);
    storeLanes (lines.pc, pcLo);
    storeLanes (lines.pc + 4, pcHi);
    storeLanes (lines.ps, psLo);
    storeLanes (lines.ps + 4, psHi);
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
    const bool oneZero = ! damping.reference; // the damping's zero (other rates than the reference)
    constexpr float kNorm = 0.35355339f;      // 1 / sqrt (8)
    const std::uint32_t lineCap = std::uint32_t (lineMask) + 1u;
    const std::uint32_t apCap = std::uint32_t (allPassMask) + 1u;
    const std::uint32_t preCap = std::uint32_t (preMask) + 1u;
    const std::uint32_t diffCap = std::uint32_t (diffMask) + 1u;
    float* const ring = lineRing.data();
    float* const pre = preDelay.data();
    float* const apRing = allPassRing.data();

    // The lines' modulated lengths first: the length glides and the phasors
    // sample by sample, into each line's read distance. A distance of 1 is
    // the newest sample; the read's older tap is a span of taps back, as at
    // 48 kHz one sample back: the distance counts from span.
    {
        const float lead = float (span);
        F4 lenLo = loadLanes<F4> (lines.length), lenHi = loadLanes<F4> (lines.length + 4);
        F4 pcLo = loadLanes<F4> (lines.pc), pcHi = loadLanes<F4> (lines.pc + 4), psLo = loadLanes<F4> (lines.ps), psHi = loadLanes<F4> (lines.ps + 4);
        const F4 rcLo = loadLanes<F4> (lines.rc), rcHi = loadLanes<F4> (lines.rc + 4), rsLo = loadLanes<F4> (lines.rs), rsHi = loadLanes<F4> (lines.rs + 4);
        const F4 targetLo = loadLanes<F4> (b.targetLen), targetHi = loadLanes<F4> (b.targetLen + 4);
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
            storeLanes (p.distance[i], lead + delayLo);
            storeLanes (p.distance[i] + 4, lead + delayHi);
        }
        storeLanes (lines.length, lenLo);
        storeLanes (lines.length + 4, lenHi);
        storeLanes (lines.pc, pcLo);
        storeLanes (lines.pc + 4, pcHi);
        storeLanes (lines.ps, psLo);
        storeLanes (lines.ps + 4, psHi);
    }

    // Then the lines. Four samples at a time: each pair of lines j and j + 4
    // reads as one register, a line's four samples in each half, turned into
    // one register of the eight lines per sample for the damping and the
    // matrix, and turned back for the writes. Every read lies far enough
    // back, its newer tap too, that none of the four reads what the four
    // write (fourAtATime).
    const int lineStride = lineMask + 1 + kLineGuard, apStride = allPassMask + 1 + kGuard;
    F8 damp = loadLanes<F8> (lines.damp), dampLast = loadLanes<F8> (lines.dampLast);
    const F8 gain = loadLanes<F8> (lines.gain);
    const F8 dc = loadLanes<F8> (lines.dampCoef), dampIn = loadLanes<F8> (lines.dampIn);
    const F8 dampZero = loadLanes<F8> (lines.dampZero);
    const int* const apDelay = lines.allPassDelay;
    F8 written = splat<F8> (0.0f);

    // One sample's input: pre-delay, low cut and the four diffusers.
    float* const diff[4] = { diffusers[0].data(), diffusers[1].data(), diffusers[2].data(), diffusers[3].data() };
    SvfState cut = lowCut;
    int preAt = preWrite, diffAt = diffWrite;
    std::uint32_t preFresh = freshPre, diffFresh = freshDiff;
    auto preAndCut = [&](int i) __attribute__ ((always_inline))
    {
        pre[preAt] = (left[i] + right[i]) * 0.5f * p.fade[i];
        preAt = (preAt + 1) & preMask;
        if constexpr (Guarded)
            preFresh = std::min (preFresh + 1u, preCap);
        return svfHighPass (b.lowCut, cut, readFrac<Guarded> (pre, preMask, preAt, 1.0f + p.pre[i], preFresh));
    };
    auto inputSample = [&](int i) __attribute__ ((always_inline))
    {
        float v = preAndCut (i);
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
    // Four samples' input: the pre-delay and the low cut sample by sample
    // (the cut is a recursion), then the diffusers for the four side by side
    // (each diffuser is at least four samples long, so none of the four reads
    // what the four write).
    auto inputFour = [&](int i) __attribute__ ((always_inline))
    {
        F4 v;
        for (int k = 0; k < 4; ++k)
            v[k] = preAndCut (i + k);
        const bool inOneRun = diffAt + 3 <= diffMask;
        for (int k = 0; k < 4; ++k)
        {
            const int at = (diffAt - diffDelay[k]) & diffMask;
            const float* const from = diff[k];
            F4 d = at + 3 <= diffMask
                ? loadLanes<F4> (from + at)
                : F4 { from[at], from[(at + 1) & diffMask], from[(at + 2) & diffMask], from[(at + 3) & diffMask] };
            if constexpr (Guarded)
            {
                const I4 f = splat<I4> (std::int32_t (diffFresh)) + I4 { 0, 1, 2, 3 }, c = splat<I4> (std::int32_t (diffCap));
                d = select (splat<I4> (diffDelay[k]) > select (f > c, c, f), splat<F4> (0.0f), d);
            }
            const F4 w = v - g * d;
            if (inOneRun)
                storeLanes (diff[k] + diffAt, w);
            else
                for (int j = 0; j < 4; ++j)
                    diff[k][(diffAt + j) & diffMask] = w[j];
            v = d + g * w;
        }
        diffAt = (diffAt + 4) & diffMask;
        if constexpr (Guarded)
            diffFresh = std::min (diffFresh + 4u, diffCap);
        return v;
    };

    // One sample through the lines: the reads z (and, for Massive, the
    // all-passes' reads d) in, what goes into the rings out (u, and v).
    auto lineSample = [&](F8 z, F8 d, float apAmount, float y, float* out, F8& u, F8& v) __attribute__ ((always_inline))
    {
        if (massive)
        {
            v = z - apAmount * d;
            z = d + apAmount * v;
        }
        if (oneZero)
        {
            damp = dc * damp + dampIn * z + dampZero * dampLast;
            dampLast = z;
        }
        else
            damp = dc * damp + dampIn * z; // the reference rate's one-pole
        // Feedback through the Hadamard matrix.
        F8 h = gain * damp;
        hadamard (h);
        const F4 input { y, -y, y, -y };
        u = flushTiny (kNorm * h + halves (input, input));
        written = larger (written, absLanes (u));
        storeLanes (out, lowHalf (damp) + highHalf (damp));
    };

    int i = 0;
    for (; fourAtATime && i + 4 <= n; i += 4)
    {
        const F4 in = inputFour (i);
        // z[j] and d[j]: lines j and j + 4, four samples each; then z[k] and d[k]: sample k's eight lines.
        F8 t[4] = { loadLanes<F8> (p.distance[i]), loadLanes<F8> (p.distance[i + 1]), loadLanes<F8> (p.distance[i + 2]), loadLanes<F8> (p.distance[i + 3]) };
        transposeHalves (t[0], t[1], t[2], t[3]);
        F8 z[4], d[4] = { splat<F8> (0.0f), splat<F8> (0.0f), splat<F8> (0.0f), splat<F8> (0.0f) }, u[4], v[4] = { splat<F8> (0.0f), splat<F8> (0.0f), splat<F8> (0.0f), splat<F8> (0.0f) };
        for (int j = 0; j < 4; ++j)
        {
            I8 back;
            F8 weight;
            splitDistance (t[j], span, back, weight);
            z[j] = readRuns<Guarded> (ring + j * lineStride, ring + (j + 4) * lineStride, lineMask, lineWrite, back, weight,
                                      span, freshLines, lineCap);
        }
        transposeHalves (z[0], z[1], z[2], z[3]);
        if (massive)
        {
            for (int j = 0; j < 4; ++j)
                d[j] = halves (readRunAt<Guarded> (apRing + j * apStride, allPassMask, allPassWrite, apDelay[j], freshAllPass, apCap),
                               readRunAt<Guarded> (apRing + (j + 4) * apStride, allPassMask, allPassWrite, apDelay[j + 4],
                                                   freshAllPass, apCap));
            transposeHalves (d[0], d[1], d[2], d[3]);
        }
        for (int k = 0; k < 4; ++k)
            lineSample (z[k], d[k], p.apAmount[i + k], in[k], p.out[i + k], u[k], v[k]);
        transposeHalves (u[0], u[1], u[2], u[3]);
        for (int j = 0; j < 4; ++j)
        {
            writeRun<kLineGuard> (ring + j * lineStride, lineMask, lineWrite, lowHalf (u[j]));
            writeRun<kLineGuard> (ring + (j + 4) * lineStride, lineMask, lineWrite, highHalf (u[j]));
        }
        if (massive)
        {
            transposeHalves (v[0], v[1], v[2], v[3]);
            for (int j = 0; j < 4; ++j)
            {
                writeRun<kGuard> (apRing + j * apStride, allPassMask, allPassWrite, lowHalf (v[j]));
                writeRun<kGuard> (apRing + (j + 4) * apStride, allPassMask, allPassWrite, highHalf (v[j]));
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
        I8 back;
        F8 weight;
        splitDistance (loadLanes<F8> (p.distance[i]), span, back, weight);
        alignas (32) float older[kNumLines], newer[kNumLines], ap[kNumLines];
        for (int j = 0; j < kNumLines; ++j)
        {
            const float* line = ring + j * lineStride;
            const int b0 = getLane (back, j);
            older[j] = line[(lineWrite - b0) & lineMask];
            newer[j] = line[(lineWrite - b0 + span) & lineMask];
            const int delayJ = apDelay[j];
            ap[j] = massive ? apRing[j * apStride + ((allPassWrite - delayJ) & allPassMask)] : 0.0f;
            if constexpr (Guarded)
                if (std::uint32_t (delayJ) > freshAllPass)
                    ap[j] = 0.0f;
        }
        F8 y0 = loadLanes<F8> (older), y1 = loadLanes<F8> (newer);
        const F8 dv = loadLanes<F8> (ap);
        if constexpr (Guarded)
        {
            const I8 cap = splat<I8> (std::int32_t (freshLines)), m = splat<I8> (lineMask), zero = splat<I8> (0);
            const I8 age0 = back & m, age1 = (back - splat<I8> (span)) & m;
            y0 = select ((age0 == zero) | (age0 > cap), splat<F8> (0.0f), y0);
            y1 = select ((age1 == zero) | (age1 > cap), splat<F8> (0.0f), y1);
        }
        const F8 z = y0 + (y1 - y0) * weight;
        F8 uu, vv = splat<F8> (0.0f);
        lineSample (z, dv, p.apAmount[i], in, p.out[i], uu, vv);
        for (int j = 0; j < kNumLines; ++j)
        {
            writeAt<kLineGuard> (ring + j * lineStride, lineMask, lineWrite, getLane (uu, j));
            if (massive)
                writeAt<kGuard> (apRing + j * apStride, allPassMask, allPassWrite, getLane (vv, j));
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
    storeLanes (lines.damp, damp);
    storeLanes (lines.dampLast, dampLast);

    // The output, four samples at a time: the lines' sums s (line j plus
    // line j + 4) turned so that each register holds one j of four samples.
    // Left is s0 - s1 + s2 - s3, right s0 + s1 - s2 - s3.
    F4 loudest = larger (lowHalf (written), highHalf (written));
    for (i = 0; i + 4 <= n; i += 4)
    {
        F4 s0 = loadLanes<F4> (p.out[i]), s1 = loadLanes<F4> (p.out[i + 1]), s2 = loadLanes<F4> (p.out[i + 2]), s3 = loadLanes<F4> (p.out[i + 3]);
        transpose4 (s0, s1, s2, s3);
        const F4 wetGain = loadLanes<F4> (p.wet + i), dryGain = loadLanes<F4> (p.dry + i);
        const F4 outL = ((s0 - s1) + (s2 - s3)) * wetGain, outR = ((s0 + s1) - (s2 + s3)) * wetGain;
        loudest = larger (loudest, larger (absLanes (outL), absLanes (outR)));
        storeLanes (left + i, loadLanes<F4> (left + i) * dryGain + outL);
        storeLanes (right + i, loadLanes<F4> (right + i) * dryGain + outR);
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
