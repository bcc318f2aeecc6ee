#pragma once

// The voices' control side by side, one lane per voice, and the stretches
// that run it before the oscillator pass (Voice::renderSources): written
// once on the lane type. Voice.cpp compiles it for the baseline (one voice
// as a float, up to four in F4, up to eight in a pair of F4) and
// VoiceControlAvx2.cpp a second time for eight-float AVX2 lanes (namespace
// avx2, see IsaNamespace.h), which five to eight voices take on processors
// that have it. That unit is compiled without fused multiply-adds: every
// lane op is then the scalar IEEE op, so the control of eight voices in one
// register is bit for bit what each voice alone computes (their envelopes,
// gains and filter settings), as on the baseline.
//
//   ControlState.h     the state in lanes, gathered and scattered
//   ControlPass.h      the control sample by sample
//   ControlOutputs.h   what it makes of the sums, and a lone voice's trail
//   here               the stretches: control, sources, the filter's input

#include "engine/dsp/IsaNamespace.h"
#include "engine/dsp/Lanes.h"
#include "engine/voice/ControlPass.h"
#include "engine/voice/ControlState.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceSources.h"

#include <algorithm>
#include <type_traits>

namespace vorn {

// The filter input of samples [begin, end) of one voice (lane k of the work
// space, whose stretch starts at sample from): the sub's share around the
// filter aside. Scalar work, compiled once for every path (Voice.cpp).
namespace baseline {
void finishStretch (Voice& v, SourceWork::Run& run, VoiceChunk& chunk, int k, int from, int begin, int end,
                    const SharedSetup& sh, const SourceWork& w) noexcept;
}

inline namespace VORN_ISA_NAMESPACE {
namespace voicecontrol {

// The filter input of stretch [from, to) of the call's voices. The work
// space holds it sample-major (a sample's voices side by side), each voice's
// chunk voice-major: for voices that run the whole stretch, blocks of four
// samples by four voices go across in registers, the same sums lane by lane
// as finishStretch makes one at a time. The rest (the stretch's last
// samples, voices that end in it) take finishStretch.
#if VORN_NATIVE_F8
VORN_LANE_INLINE void transpose8 (F8* x) noexcept
{
    __m256 t[8], u[8];
    for (int n = 0; n < 8; n += 2)
    {
        t[n] = _mm256_unpacklo_ps ((__m256) x[n], (__m256) x[n + 1]);
        t[n + 1] = _mm256_unpackhi_ps ((__m256) x[n], (__m256) x[n + 1]);
    }
    for (int n = 0; n < 8; n += 4)
    {
        u[n] = _mm256_shuffle_ps (t[n], t[n + 2], 0x44);
        u[n + 1] = _mm256_shuffle_ps (t[n], t[n + 2], 0xee);
        u[n + 2] = _mm256_shuffle_ps (t[n + 1], t[n + 3], 0x44);
        u[n + 3] = _mm256_shuffle_ps (t[n + 1], t[n + 3], 0xee);
    }
    for (int n = 0; n < 4; ++n)
    {
        x[n] = (F8) _mm256_permute2f128_ps (u[n], u[n + 4], 0x20);
        x[n + 4] = (F8) _mm256_permute2f128_ps (u[n], u[n + 4], 0x31);
    }
}
#endif

template <typename V>
void finishLanes (Voice* const* voices, VoiceChunk* const* chunks, SourceWork::Run* const* runs, int numVoices,
                  int from, int to, const SharedSetup& sh, const SourceWork& w) noexcept
{
#if VORN_NATIVE_F8
    if constexpr (std::is_same_v<V, F8>)
    {
        // Eight-float registers: blocks of eight samples by the eight voices.
        const int blocked = (to - from) & ~7;
        unsigned whole = 0, watch = 0;
        F8 panL = splat<F8> (0.0f), panR = splat<F8> (0.0f);
        for (int k = 0; k < numVoices && blocked > 0; ++k)
            if (runs[k]->end == to)
            {
                whole |= 1u << k;
                setLane (panL, k, runs[k]->t.subPan.left);
                setLane (panR, k, runs[k]->t.subPan.right);
                if (voices[k]->monoPath != 0)
                    watch |= 1u << k;
            }
        const F8 subDirect = splat<F8> (sh.subDirect), subRest = splat<F8> (sh.subRest);
        for (int j = 0; j < blocked && whole != 0; j += 8)
        {
            F8 d[8], g[8], l[8], r[8];
            I8 allSame = splat<I8> (-1);
            for (int n = 0; n < 8; ++n)
            {
                const F8 sub = loadLanes<F8> (w.sub[j + n]);
                const F8 rest = sub * subRest;
                d[n] = sub * subDirect;
                l[n] = loadLanes<F8> (w.sumLeft[j + n]) + rest * panL;
                r[n] = loadLanes<F8> (w.sumRight[j + n]) + rest * panR;
                g[n] = loadLanes<F8> (w.gain[j + n]);
                allSame = allSame & (l[n] == r[n]);
            }
            if ((watch & ~unsigned (_mm256_movemask_ps ((__m256) allSame))) != 0)
                for (int n = 0; n < 8 && watch != 0; ++n)
                {
                    const I8 same = l[n] == r[n];
                    for (unsigned parted = watch & ~unsigned (_mm256_movemask_ps ((__m256) same)); parted != 0;
                         parted &= parted - 1)
                    {
                        const int k = __builtin_ctz (parted);
                        voices[k]->monoPath = 0;
                        FilterChunk& fc = chunks[k]->filter;
                        fc.stereoFrom = from + j + n;
                        fc.parts = true;
                        watch &= ~(1u << k);
                    }
                }
            transpose8 (d);
            transpose8 (g);
            transpose8 (l);
            transpose8 (r);
            for (unsigned bits = whole; bits != 0; bits &= bits - 1)
            {
                const int k = __builtin_ctz (bits);
                VoiceChunk& c = *chunks[k];
                storeLanes (c.direct + from + j, d[k]);
                storeLanes (c.gain + from + j, g[k]);
                storeLanes (c.filter.left + from + j, l[k]);
                storeLanes (c.filter.right + from + j, r[k]);
            }
        }
        for (int k = 0; k < numVoices; ++k)
            ::vorn::baseline::finishStretch (*voices[k], *runs[k], *chunks[k], k, from,
                                             (whole >> k) & 1u ? from + blocked : from, runs[k]->end, sh, w);
        return;
    }
#endif
    if constexpr (! std::is_same_v<V, float>)
    {
        const int blocked = (to - from) & ~3;
        unsigned whole = 0;
        for (int k = 0; k < numVoices; ++k)
            if (runs[k]->end == to)
                whole |= 1u << k;
        if (blocked == 0)
            whole = 0;
        const F4 subDirect = splat<F4> (sh.subDirect), subRest = splat<F4> (sh.subRest);
        for (int k0 = 0; k0 < numVoices; k0 += 4)
        {
            const unsigned group = (whole >> k0) & 15;
            if (group == 0)
                continue;
            F4 panL = splat<F4> (0.0f), panR = splat<F4> (0.0f);
            unsigned watch = 0; // voices whose channels have not parted yet
            for (unsigned bits = group; bits != 0; bits &= bits - 1)
            {
                const int q = __builtin_ctz (bits);
                panL[q] = runs[k0 + q]->t.subPan.left;
                panR[q] = runs[k0 + q]->t.subPan.right;
                if (voices[k0 + q]->monoPath != 0)
                    watch |= 1u << q;
            }
            for (int j = 0; j < blocked; j += 4)
            {
                F4 d[4], g[4], l[4], r[4];
                for (int n = 0; n < 4; ++n)
                {
                    const F4 sub = loadLanes<F4> (&w.sub[j + n][k0]);
                    const F4 rest = sub * subRest;
                    d[n] = sub * subDirect;
                    l[n] = loadLanes<F4> (&w.sumLeft[j + n][k0]) + rest * panL;
                    r[n] = loadLanes<F4> (&w.sumRight[j + n][k0]) + rest * panR;
                    g[n] = loadLanes<F4> (&w.gain[j + n][k0]);
                }
                // While both channels carry the same signal the section runs
                // one; the first sample that differs parts them.
                const I4 allSame = (l[0] == r[0]) & (l[1] == r[1]) & (l[2] == r[2]) & (l[3] == r[3]);
                const bool parts = (watch & ~unsigned (_mm_movemask_ps ((__m128) allSame))) != 0;
                for (int n = 0; n < 4 && parts && watch != 0; ++n)
                {
                    const I4 same = l[n] == r[n];
                    for (unsigned parted = watch & ~unsigned (_mm_movemask_ps ((__m128) same)); parted != 0;
                         parted &= parted - 1)
                    {
                        const int q = __builtin_ctz (parted);
                        voices[k0 + q]->monoPath = 0;
                        FilterChunk& fc = chunks[k0 + q]->filter;
                        fc.stereoFrom = from + j + n;
                        fc.parts = true;
                        watch &= ~(1u << q);
                    }
                }
                transpose4 (d[0], d[1], d[2], d[3]);
                transpose4 (g[0], g[1], g[2], g[3]);
                transpose4 (l[0], l[1], l[2], l[3]);
                transpose4 (r[0], r[1], r[2], r[3]);
                for (unsigned bits = group; bits != 0; bits &= bits - 1)
                {
                    const int q = __builtin_ctz (bits);
                    VoiceChunk& c = *chunks[k0 + q];
                    storeLanes (c.direct + from + j, d[q]);
                    storeLanes (c.gain + from + j, g[q]);
                    storeLanes (c.filter.left + from + j, l[q]);
                    storeLanes (c.filter.right + from + j, r[q]);
                }
            }
        }
        for (int k = 0; k < numVoices; ++k)
            ::vorn::baseline::finishStretch (*voices[k], *runs[k], *chunks[k], k, from,
                                             (whole >> k) & 1u ? from + blocked : from, runs[k]->end, sh, w);
    }
    else
    {
        (void) numVoices;
        (void) to;
        ::vorn::baseline::finishStretch (*voices[0], *runs[0], *chunks[0], 0, from, from, runs[0]->end, sh, w);
    }
}

// Voices [0, numVoices) of the call through the whole chunk, stretch by
// stretch: control, sources side by side, filter input; one lane per voice
// of V (float for one voice, F4 up to four, F8 up to eight).
template <typename V>
void runStretches (Voice* const* voices, VoiceChunk* const* chunks, SourceWork::Run* const* runs, int numVoices,
                   int count, int stretch, const Params& p, const VoiceInputs& in, const SharedSetup& sh,
                   SourceWork& w) noexcept
{
    // The lanes take the voices' tunings, phases and pans; the other lanes
    // of the width in use stay silent.
    constexpr int width = LaneTraits<V>::kLanes;
    for (int n = 0; n < sh.numOscs; ++n)
    {
        const int o = sh.oscList[n];
        for (int k = 0; k < width; ++k)
        {
            const bool used = k < numVoices;
            w.tune[n][k] = used ? runs[k]->t.tune[o] : 0.0f;
            for (int c = 0; c < sh.copies; ++c)
                w.phase[n][c][k] = used ? voices[k]->oscPhase[o][c] : 0.0f;
            w.panLeft[n][k] = used ? voices[k]->oscPanLeft[o] : 0.0f;
            w.panRight[n][k] = used ? voices[k]->oscPanRight[o] : 0.0f;
        }
    }
    for (int k = 0; k < width; ++k)
    {
        w.subPhase[k] = k < numVoices ? voices[k]->subPhase : 0.0f;
        w.end[k] = 0.0f;
    }
    if (sh.noiseBand)
        for (int c = 0; c < kNoiseBandChannels; ++c)
            for (int i = 0; i < kNoiseBandSections; ++i)
                for (int s = 0; s < 2; ++s)
                    for (int k = 0; k < width; ++k)
                        w.noiseBand[c][i][s][k] = k < numVoices ? voices[k]->noiseBand[c][i][s] : 0.0f;
    // (The per-sample values of unused lanes are whatever earlier calls left
    // there, finite numbers that the lanes' masks keep out of every result.)

    // A lone voice's waves four samples at a time, where its patch allows.
    [[maybe_unused]] const bool loneInBlocks = std::is_same_v<V, float> && loneLanesFit (sh);
    ControlState<V> control;
    gatherControl (control, voices, runs, numVoices);
    for (int from = 0; from < count && control.liveBits != 0; from += stretch)
    {
        const int to = std::min (count, from + stretch);
        std::fill_n (w.panEvents, to - from, std::uint8_t (0));
        controlLanes (control, voices, chunks, runs, from, to, p, in, sh, w);
        for (int k = 0; k < numVoices; ++k)
            w.end[k] = float (runs[k]->end);
        if constexpr (std::is_same_v<V, F8>)
            eightVoiceSources (voices, runs, to - from, from, sh, w); // this path's own
        else if constexpr (std::is_same_v<V, float>)
        {
            if (loneInBlocks)
                loneSources (runs, to - from, from, sh, w);
            else
                packedSources<V> (voices, runs, to - from, from, sh, w);
        }
        else
            packedSources<V> (voices, runs, to - from, from, sh, w);
        finishLanes<V> (voices, chunks, runs, numVoices, from, to, sh, w);
    }
    for (unsigned bits = control.liveBits; bits != 0; bits &= bits - 1)
    {
        const int k = __builtin_ctz (bits);
        scatterLane (control, k, *voices[k], count);
    }

    for (int k = 0; k < numVoices; ++k)
    {
        for (int n = 0; n < sh.numOscs; ++n)
            for (int c = 0; c < sh.copies; ++c)
                voices[k]->oscPhase[sh.oscList[n]][c] = w.phase[n][c][k];
        voices[k]->subPhase = w.subPhase[k];
        if (sh.noiseBand)
            for (int c = 0; c < kNoiseBandChannels; ++c)
                for (int i = 0; i < kNoiseBandSections; ++i)
                    for (int s = 0; s < 2; ++s)
                        voices[k]->noiseBand[c][i][s] = w.noiseBand[c][i][s][k];
    }
}

} // namespace voicecontrol
} // namespace VORN_ISA_NAMESPACE

// Voices [0, numVoices) of a call (five to eight) through the whole chunk in
// eight lanes: each path's instance is made in its own file (Voice.cpp,
// VoiceControlAvx2.cpp) and SourceWork picks one (onPath).
template <typename Isa>
void eightVoiceStretches (Voice* const* voices, VoiceChunk* const* chunks, SourceWork::Run* const* runs, int numVoices,
                          int count, int stretch, const Params& p, const VoiceInputs& in, const SharedSetup& sh,
                          SourceWork& w) noexcept
{
    static_assert (compiledHere<Isa>, "each path's instance is compiled in its own file");
    voicecontrol::runStretches<F8> (voices, chunks, runs, numVoices, count, stretch, p, in, sh, w);
}

extern template void eightVoiceStretches<baseline::Isa> (Voice* const*, VoiceChunk* const*, SourceWork::Run* const*,
                                                         int, int, int, const Params&, const VoiceInputs&,
                                                         const SharedSetup&, SourceWork&) noexcept;
extern template void eightVoiceStretches<avx2::Isa> (Voice* const*, VoiceChunk* const*, SourceWork::Run* const*, int,
                                                     int, int, const Params&, const VoiceInputs&, const SharedSetup&,
                                                     SourceWork&) noexcept;

} // namespace vorn
