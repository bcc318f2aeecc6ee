#include "engine/dsp/Oversampling.h"

#include "engine/dsp/FilterTables.h"

#include "engine/dsp/DspCommon.h"

#include <cmath>

namespace vorn {

// Windowed-sinc half-band kernel: ideal low-pass at a quarter of the rate,
// Blackman window over the whole length, normalised to unity gain at DC.
// Computed in double precision; the taps that are zero in theory are exactly 0.
template <int Taps>
detail::HalfBandKernel<Taps> detail::buildHalfBand()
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
    HalfBandKernel<Taps> k {};
    for (int i = 0; i < Taps; ++i)
        k.taps[i] = float (h[i] / sum);
    for (int i = 0; i <= Taps / 2; ++i)
        k.odd[i] = k.taps[2 * i];
    countTableBuild();
    return k;
}

template detail::HalfBandKernel<HalfBand::kTaps> detail::buildHalfBand<HalfBand::kTaps>();
template detail::HalfBandKernel<ShortHalfBand::kTaps> detail::buildHalfBand<ShortHalfBand::kTaps>();

} // namespace vorn
