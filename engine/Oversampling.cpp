#include "Oversampling.h"

#include "FilterTables.h"

#include "DspCommon.h"

#include <cmath>

namespace vorn {

namespace {

template <int Taps>
struct Kernel
{
    std::array<float, Taps> taps;
    alignas (16) float odd[Taps / 2 + 1]; // taps[0], taps[2], ...
};

// Windowed-sinc half-band kernel: ideal low-pass at a quarter of the rate,
// Blackman window over the whole length, normalised to unity gain at DC.
// Computed in double precision; the taps that are zero in theory are exactly 0.
template <int Taps>
Kernel<Taps> buildHalfBand()
{
    constexpr int centre = Taps / 2;
    const double span = double (Taps - 1);
    double h[Taps];
    double sum = 0.0;
    for (int i = 0; i < Taps; ++i)
    {
        const int n = i - centre;
        double ideal = 0.5;
        if (n != 0)
            ideal = (n % 2 == 0) ? 0.0 : std::sin (kPiD * n / 2.0) / (kPiD * n);
        const double window = 0.42 - 0.5 * std::cos (2.0 * kPiD * i / span) + 0.08 * std::cos (4.0 * kPiD * i / span);
        h[i] = ideal * window;
        sum += h[i];
    }
    Kernel<Taps> k {};
    for (int i = 0; i < Taps; ++i)
        k.taps[i] = float (h[i] / sum);
    for (int i = 0; i <= Taps / 2; ++i)
        k.odd[i] = k.taps[2 * i];
    detail::countTableBuild();
    return k;
}

const Kernel<HalfBand::kTaps>& longKernel() noexcept
{
    static const Kernel<HalfBand::kTaps> kernel = buildHalfBand<HalfBand::kTaps>();
    return kernel;
}

const Kernel<ShortHalfBand::kTaps>& shortKernel() noexcept
{
    static const Kernel<ShortHalfBand::kTaps> kernel = buildHalfBand<ShortHalfBand::kTaps>();
    return kernel;
}

} // namespace

const std::array<float, HalfBand::kTaps>& HalfBand::get() noexcept { return longKernel().taps; }
const float* HalfBand::oddTaps() noexcept { return longKernel().odd; }

const std::array<float, ShortHalfBand::kTaps>& ShortHalfBand::get() noexcept { return shortKernel().taps; }
const float* ShortHalfBand::oddTaps() noexcept { return shortKernel().odd; }

} // namespace vorn
