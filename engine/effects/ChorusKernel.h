#pragma once

// The chorus's per-sample code, included by Chorus.cpp (the baseline
// instance) and ChorusAvx2.cpp (the AVX2 one): see FxChain.h.

#include "engine/dsp/DspCommon.h"
#include "engine/dsp/Lanes.h"
#include "engine/effects/Chorus.h"
#include "engine/effects/LaneMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorn {

inline namespace VORN_ISA_NAMESPACE {
namespace choruskernel {

// Sample k's two taps (lane k of each half) in lanes 0 and 1.
VORN_LANE_INLINE F4 tapsOf (F8 taps, int k) noexcept
{
#if VORN_NATIVE_F8
    const __m256i at = _mm256_setr_epi32 (k, 4 + k, k, 4 + k, k, 4 + k, k, 4 + k);
    return lowHalf ((F8) _mm256_permutevar8x32_ps ((__m256) taps, at));
#else
    return F4 { taps.lo[k], taps.hi[k], taps.lo[k], taps.hi[k] };
#endif
}

} // namespace choruskernel
} // namespace VORN_ISA_NAMESPACE

template <typename Isa>
void Chorus::run (float* left, float* right, int n, const Params& params, float sampleRate, float mixValue,
                  float widthValue) noexcept
{
    static_assert (compiledHere<Isa>, "each path's instance is compiled in its own file");
    using namespace choruskernel;
    if (n <= 0)
        return;

    const float sr = sampleRate;

    // Mode I unless both switches are on (I+II) or only the second is (II).
    float rate = 0.513f, minMs = 1.66f, maxMs = 5.35f;
    if (params.chorus_2 != 0)
    {
        if (params.chorus_1 != 0)
        {
            rate = 9.75f;
            minMs = 3.3f;
            maxMs = 3.7f;
        }
        else
        {
            rate = 0.863f;
        }
    }

    const float centreTarget = (minMs + maxMs) * 0.5f * 0.001f * sr;
    const float depthTarget = (maxMs - minMs) * 0.5f * 0.001f * sr;
    const float mixTarget = std::clamp (mixValue, 0.0f, 1.0f);
    const float widthTarget = std::clamp (widthValue, 0.0f, 1.0f);
    if (! initialised)
    {
        centre = centreTarget;
        depth = depthTarget;
        mix = mixTarget;
        width = widthTarget;
        initialised = true;
    }

    const float fadeCoef = smoothingCoef (0.02f, sr);
    const float setCoef = smoothingCoef (0.05f, sr);
    const float lpCoef = 1.0f - std::exp (-2.0f * kPi * 7000.0f / sr);
    const float step = rate / sr;
    const float fadeTarget = params.chorus_on != 0 ? 1.0f : 0.0f;

    if (fade == fadeTarget && fade == 0.0f)
    {
        // Off: only the history goes on, for a full buffer when it is switched on.
        for (int i = 0; i < n;)
        {
            const int run = std::min (n - i, kSize - write); // up to the ring's end
            float* to = buffer + write;
            for (int k = 0; k < run; ++k)
                to[k] = (left[i + k] + right[i + k]) * 0.5f;
            write = (write + run) & kMask;
            i += run;
        }
        std::memcpy (buffer + kSize, buffer, sizeof (float) * kGuard); // nothing read meanwhile
        return;
    }

    // The two taps and their filters. Per piece: the fade, the glides and
    // the sweep first, then the taps four samples at a time.
    // Tap A in lane 0, tap B in lane 1 (2 and 3 follow along unread).
    F4 lp1 { lpA1, lpB1, 0.0f, 0.0f }, lp2 { lpA2, lpB2, 0.0f, 0.0f };
    float gainsFor = -1.0f, dryGain = 1.0f, wetGain = 0.0f; // the dry and wet gains and the mix they are for
    constexpr int kPiece = 64;
    alignas (16) float fadeAt[kPiece], centreAt[kPiece], depthAt[kPiece], mixAt[kPiece], widthAt[kPiece];
    alignas (16) float dryAt[kPiece], wetAt[kPiece], triAt[kPiece];
    float sweep = phase; // locals: the output writes could alias the members
    int at = write;

    // One sample's input into the history.
    auto record = [&](float inL, float inR) __attribute__ ((always_inline))
    {
        const float mono = (inL + inR) * 0.5f;
        buffer[at] = mono;
        if (at < kGuard)
            buffer[at + kSize] = mono;
        at = (at + 1) & kMask;
    };
    // Both taps' filters one sample on; the output from their second stages.
    auto filters = [&](F4 tap, int i, int j) __attribute__ ((always_inline))
    {
        lp1 += (tap - lp1) * lpCoef;
        lp2 += (lp1 - lp2) * lpCoef;
        const float mid = (lp2[0] + lp2[1]) * 0.5f;
        const float side = (lp2[0] - lp2[1]) * 0.5f * widthAt[j];
        const float inL = left[i], inR = right[i];
        left[i] = inL * dryAt[j] + (mid + side) * wetAt[j];
        right[i] = inR * dryAt[j] + (mid - side) * wetAt[j];
    };

    for (int start = 0; start < n; start += kPiece)
    {
        const int len = std::min (kPiece, n - start);
        // Faded out to silence, it stops (the glides and the sweep with it).
        int live = len;
        if (fadeTarget == 0.0f)
            for (int j = 0; j < len; ++j)
            {
                if (fade == 0.0f)
                {
                    live = j;
                    break;
                }
                fade += (fadeTarget - fade) * fadeCoef;
                if (std::abs (fadeTarget - fade) < 0.00001f)
                    fade = fadeTarget;
                fadeAt[j] = fade;
            }
        else
            fadeGlide (fade, fadeTarget, fadeCoef, fadeAt, len);
        glide (centre, centreTarget, setCoef, centreAt, live);
        glide (depth, depthTarget, setCoef, depthAt, live);
        glide (mix, mixTarget, setCoef, mixAt, live);
        glide (width, widthTarget, setCoef, widthAt, live);
        // The dry and wet gains here, not in the loop below: a square root
        // can call the library (for a negative argument), and a call in that
        // loop would send its filters' state to memory and back every sample.
        for (int j = 0; j < live; ++j)
        {
            const float m = mixAt[j] * fadeAt[j];
            if (m != gainsFor) // settled, the mix keeps its gains
            {
                gainsFor = m;
                dryGain = std::sqrt (1.0f - m);
                wetGain = std::sqrt (m);
            }
            dryAt[j] = dryGain;
            wetAt[j] = wetGain;
        }
        for (int j = 0; j < live; ++j)
        {
            sweep += step;
            if (sweep >= 1.0f)
                sweep -= 1.0f;
            triAt[j] = std::abs (sweep - 0.5f) * 4.0f - 1.0f;
        }

        int j = 0;
        // Four samples at a time: their inputs into the history first, then
        // their eight taps (two per sample) side by side, tap A's four samples
        // in one half and tap B's in the other, then the filters sample by
        // sample. A tap reads no newer point than its own sample's, so the
        // three later writes change none of its reads unless it reaches back
        // nearly the whole history (only at rates far above 192 kHz): those
        // samples go one at a time.
        for (; j + 4 <= live; j += 4)
        {
            const int i = start + j;
            const F4 c = loadLanes<F4> (centreAt + j), dp = loadLanes<F4> (depthAt + j), tri = loadLanes<F4> (triAt + j);
            F8 d = halves (c + dp * tri, c - dp * tri);
            d = select (d < 1.0f, splat<F8> (1.0f), select (d > kMaxTap, splat<F8> (kMaxTap), d));
            const I8 id = truncLanes (d);
            if (anyLane (id > splat<I8> (kSize - 6)))
                break;
            const F8 f = d - floatLanes (id);
            const int first = at; // s(0) of the group's first sample
            for (int k = 0; k < 4; ++k)
                record (left[i + k], right[i + k]);
            // Tap t of sample k: its points s (id + 2) .. s (id - 1), oldest first.
            auto points = [&](int k) __attribute__ ((always_inline))
            {
                return halves (loadLanes<F4> (buffer + ((first + k - getLane (id, k) - 2) & kMask)),
                               loadLanes<F4> (buffer + ((first + k - getLane (id, 4 + k) - 2) & kMask)));
            };
            F8 y2 = points (0), y1 = points (1), y0 = points (2), ym = points (3);
            transposeHalves (y2, y1, y0, ym);
            const F8 c1 = 0.5f * (y1 - ym);
            const F8 c2 = ym - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
            const F8 c3 = 0.5f * (y2 - ym) + 1.5f * (y0 - y1);
            const F8 taps = ((c3 * f + c2) * f + c1) * f + y0;
            // The filters sample by sample, their outputs four at a time. (The
            // four stay in registers: a four-float load right after four
            // one-float stores to the same place would wait for the stores to
            // reach the cache.)
            F4 out[4];
            for (int k = 0; k < 4; ++k)
            {
                lp1 += (tapsOf (taps, k) - lp1) * lpCoef;
                lp2 += (lp1 - lp2) * lpCoef;
                out[k] = lp2;
            }
            // Lane 0 of the four into a, lane 1 into b.
            const F4 early = __builtin_shufflevector (out[0], out[1], 0, 4, 1, 5);
            const F4 late = __builtin_shufflevector (out[2], out[3], 0, 4, 1, 5);
            const F4 a = __builtin_shufflevector (early, late, 0, 1, 4, 5), b = __builtin_shufflevector (early, late, 2, 3, 6, 7);
            const F4 mid = (a + b) * 0.5f;
            const F4 side = (a - b) * 0.5f * loadLanes<F4> (widthAt + j);
            const F4 dry = loadLanes<F4> (dryAt + j), wet = loadLanes<F4> (wetAt + j);
            storeLanes (left + i, loadLanes<F4> (left + i) * dry + (mid + side) * wet);
            storeLanes (right + i, loadLanes<F4> (right + i) * dry + (mid - side) * wet);
        }
        // The rest one at a time: a sample's input, then its taps.
        for (; j < len; ++j)
        {
            const int i = start + j;
            const int newest = at; // s(0)
            record (left[i], right[i]);
            if (j >= live)
                continue;

            // Four-point cubic reads at the taps' delays.
            const float c = centreAt[j], dp = depthAt[j], tri = triAt[j];
            F4 d { c + dp * tri, c - dp * tri, 1.0f, 1.0f };
            d = select (d < 1.0f, splat<F4> (1.0f), select (kMaxTap < d, splat<F4> (kMaxTap), d));
            const I4 id = __builtin_convertvector(d, I4);
            const F4 f = d - __builtin_convertvector(id, F4);
            // A tap's points s (id + 2) .. s (id - 1) are four floats in a
            // row, oldest first; lanes 0 and 1 are the two taps.
            const F4 a = loadLanes<F4> (buffer + ((newest - id[0] - 2) & kMask));
            const F4 b = loadLanes<F4> (buffer + ((newest - id[1] - 2) & kMask));
            const F4 lo = __builtin_shufflevector (a, b, 0, 4, 1, 5), hi = __builtin_shufflevector (a, b, 2, 6, 3, 7);
            const F4 y2 = lo, y1 = __builtin_shufflevector (lo, lo, 2, 3, 2, 3);
            const F4 y0 = hi, ym = __builtin_shufflevector (hi, hi, 2, 3, 2, 3);
            const F4 c1 = 0.5f * (y1 - ym);
            const F4 c2 = ym - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
            const F4 c3 = 0.5f * (y2 - ym) + 1.5f * (y0 - y1);
            const F4 tap = ((c3 * f + c2) * f + c1) * f + y0;
            filters (tap, i, j);
        }
    }
    phase = sweep;
    write = at;
    lpA1 = lp1[0];
    lpB1 = lp1[1];
    lpA2 = lp2[0];
    lpB2 = lp2[1];
}

} // namespace vorn
