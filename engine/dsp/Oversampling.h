#pragma once

// By-two oversampling through windowed half-band filters.
//
// The nonlinear stages (drive stages, ladder and analog filters, distortion)
// run at twice the sample rate so that the harmonics they create above the
// base-rate Nyquist are filtered out instead of folding back. Each channel of
// such a stage keeps its recent input and its recent doubled-rate output; the
// kernels are built once per process with the other filter tables
// (FilterTables.h) and then only read.
//
// Latency: the 47-tap path delays a signal by exactly kHalfBandLatency base-rate
// samples, so a dry signal that is mixed with it is read that far back
// (delayedInput). The 23-tap path delays by 11 samples of the rate it runs at.

#include "engine/dsp/IsaNamespace.h"

#include <array>
#include <cstddef>

namespace vorn {

namespace detail {

template <int Taps>
struct HalfBandKernel
{
    std::array<float, static_cast<std::size_t> (Taps)> taps;
    alignas (16) float odd[static_cast<std::size_t> (Taps / 2 + 1)]; // taps[0], taps[2], ...
};

// Builds a kernel (Oversampling.cpp). The two kernels in use live at
// namespace scope, filled by prepareFilterTables() (FilterTables.h), so the
// rings' per-sample reads of them are plain loads.
template <int Taps>
HalfBandKernel<Taps> buildHalfBand();

extern HalfBandKernel<47> longHalfBandKernel;
extern HalfBandKernel<23> shortHalfBandKernel;

} // namespace detail

// The rings are plain data and templates outside the instruction-set
// namespace: a voice's filter section holds one-channel rings, and it must be
// the same type on both vector paths. Lane code compiled for AVX2 only
// instantiates them on its own eight-float type (Lanes.h).

template <int Taps>
inline const ::vorn::detail::HalfBandKernel<Taps>& halfBandKernel() noexcept
{
    static_assert (Taps == 47 || Taps == 23, "only the two kernels in use are built");
    if constexpr (Taps == 47)
        return ::vorn::detail::longHalfBandKernel;
    else
        return ::vorn::detail::shortHalfBandKernel;
}


// The kernel's taps a ring needs: the odd-distance ones and the centre one.
// Fetched once per block by code that runs many rings, so the per-sample
// calls do not go back to the static for them.
struct HalfBandTaps
{
    const float* odd;
    float centre;
};

// 47-tap half-band low-pass at a quarter of the doubled rate (Blackman window,
// unity gain at DC). Taps at an even, non-zero distance from the centre are 0.
struct HalfBand
{
    static constexpr int kTaps = 47;
    static constexpr int kCentre = 23;
    static const std::array<float, kTaps>& get() noexcept { return halfBandKernel<kTaps>().taps; }
    // The taps at an odd distance from the centre, taps[0], taps[2], ... :
    // the only ones besides the centre that are not 0.
    static const float* oddTaps() noexcept { return halfBandKernel<kTaps>().odd; }
    static HalfBandTaps taps() noexcept { return { oddTaps(), get()[kCentre] }; }
};

// The same design with 23 taps, for the second doubling of the ladder's
// high-quality four-times path.
struct ShortHalfBand
{
    static constexpr int kTaps = 23;
    static constexpr int kCentre = 11;
    static const std::array<float, kTaps>& get() noexcept { return halfBandKernel<kTaps>().taps; }
    static const float* oddTaps() noexcept { return halfBandKernel<kTaps>().odd; }
    static HalfBandTaps taps() noexcept { return { oddTaps(), get()[kCentre] }; }
};

// Base-rate samples of delay through a 47-tap oversampled stage.
constexpr int kHalfBandLatency = 23;

// Samples of delay, at the rate it runs at, through a 23-tap stage.
constexpr int kShortHalfBandLatency = 11;

// One channel of a by-two oversampler. process() takes one input sample,
// hands the two doubled-rate samples to the stage's per-sample function in
// time order, and returns the decimated result; upsample() and decimate() are
// its two halves, for stages that run several channels side by side.
//
// The doubled-rate stream alternates between interpolated samples (halfway
// between two inputs) and samples aligned with the inputs, so it is kept as
// two histories, one per phase. With the zero taps of a half-band kernel left
// out, interpolation and decimation are then each one contiguous dot product
// with the kernel's odd-distance taps, plus one centre-tap product.
//
// T is the sample: a float for one channel, or a vector of lanes (Lanes.h)
// for as many channels side by side, each lane doing exactly the arithmetic
// of the one-channel ring.
template <typename Kernel, typename T = float>
struct HalfBandRings
{
    using KernelType = Kernel;
    static constexpr int kCentre = Kernel::kCentre;
    static constexpr int kOdd = kCentre + 1; // odd-distance taps (and input history needed)
    static constexpr int kLength = 32;       // ring length; each ring is stored twice over
    static constexpr int kMask = kLength - 1;
    static_assert (kOdd <= kLength, "history must fit the ring");

    T in[2 * kLength] {};  // input samples, newest at inPos
    T mid[2 * kLength] {}; // processed interpolated samples, newest at pos
    T on[2 * kLength] {};  // processed input-aligned samples, newest at pos
    int inPos = 0;
    int pos = 0;

    void clear() noexcept { *this = HalfBandRings {}; }

    // x[n - back] for back 0 .. kLength - 1, with back 0 the newest input.
    T input (int back) const noexcept { return in[inPos + back]; }

    // The input delayed by the whole path's latency: what a dry signal mixed
    // with the stage's output must be.
    T delayedInput() const noexcept { return input (kCentre); }

    // The processed histories, newest first, back 0 .. kLength - 1.
    T midAt (int back) const noexcept { return mid[pos + back]; }
    T onAt (int back) const noexcept { return on[pos + back]; }

    // Pushes x and returns the two doubled-rate samples in time order: the
    // interpolated one half a sample before x[n - kCentre/2], then
    // x[n - kCentre/2] itself. The newest value of each history is taken
    // from its register rather than read back from the ring just written
    // (a wide read of a fresh narrow store stalls).
    void upsample (const HalfBandTaps& taps, T x, T& a, T& b) noexcept
    {
        inPos = (inPos - 1) & kMask;
        in[inPos] = in[inPos + kLength] = x;
        a = 2.0f * (taps.odd[0] * x + dot (taps.odd + 1, in + inPos + 1));
        b = 2.0f * taps.centre * input (kCentre / 2);
    }

    void upsample (T x, T& a, T& b) noexcept { upsample (Kernel::taps(), x, a, b); }

    // Stores the two processed doubled-rate samples and returns the
    // decimated output. It is centred on the input-aligned sample before the
    // newest one, so the whole path delays by a whole number of base-rate
    // samples (kCentre) and a dry copy lines up.
    T decimate (const HalfBandTaps& taps, T a, T b) noexcept
    {
        pos = (pos - 1) & kMask;
        mid[pos] = mid[pos + kLength] = a;
        on[pos] = on[pos + kLength] = b;
        return taps.odd[0] * a + dot (taps.odd + 1, mid + pos + 1) + taps.centre * on[pos + (kCentre + 1) / 2];
    }

    T decimate (T a, T b) noexcept { return decimate (Kernel::taps(), a, b); }

    // One base-rate sample through a stage that runs at the doubled rate.
    template <typename Stage>
    T process (T x, Stage&& stage) noexcept
    {
        const HalfBandTaps taps = Kernel::taps();
        T a, b;
        upsample (taps, x, a, b);
        a = stage (a);
        b = stage (b);
        return decimate (taps, a, b);
    }

private:
    // Dot product of the taps after the first with the history after the
    // newest sample; four running sums, so it runs four lanes at a time.
    // (The sums are separate variables rather than an array, so that with
    // lanes they stay in registers.)
    static T dot (const float* taps, const T* x) noexcept
    {
        constexpr int n = kOdd - 1;
        T s0 {}, s1 {}, s2 {}, s3 {};
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            s0 += taps[i] * x[i];
            s1 += taps[i + 1] * x[i + 1];
            s2 += taps[i + 2] * x[i + 2];
            s3 += taps[i + 3] * x[i + 3];
        }
        for (; i < n; ++i)
            s0 += taps[i] * x[i];
        return (s0 + s1) + (s2 + s3);
    }
};

// Two channels of one frame, each through its own ring, with the stage's
// per-sample function called as stage (channel, sample): the same result as
// two process() calls, with the channels' work side by side.
template <typename Ring, typename Stage>
inline void processPair (Ring& left, Ring& right, float& l, float& r, Stage&& stage) noexcept
{
    const HalfBandTaps taps = Ring::KernelType::taps();
    float la, lb, ra, rb;
    left.upsample (taps, l, la, lb);
    right.upsample (taps, r, ra, rb);
    la = stage (0, la);
    ra = stage (1, ra);
    lb = stage (0, lb);
    rb = stage (1, rb);
    l = left.decimate (taps, la, lb);
    r = right.decimate (taps, ra, rb);
}

using HalfBandOversampler = HalfBandRings<HalfBand>;
using ShortHalfBandOversampler = HalfBandRings<ShortHalfBand>;

} // namespace vorn
