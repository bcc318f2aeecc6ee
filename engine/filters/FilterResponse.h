#pragma once

// The magnitude response of the voice filter, as the editor's filter page
// draws it. The simple types (up to the ladder) are analog prototypes of
// their own; the analog models take their coefficients from AnalogFilter
// itself (and the diode ladder's loop from DiodeLadder), so the curve moves
// whenever the engine's tuning of those models does.
//
// It only reads the filter tables, which are built when the library loads.

#include <complex>

namespace vorn {

// The filter settings a curve is drawn for: the raw parameter values.
struct FilterCurveSettings
{
    int type = 1;           // f_type, as stored (not clamped)
    double cutoff = 1000.0; // Hz
    double resonance = 0.0;
    double mode = 0.0; // SVF morph
    int bandPass = 0;
    int slope = -1; // f_slope choice; -1 when the patch has none (two poles)
    bool hasBassComp = false;
    double bassComp = 0.0;
    double sampleRate = 0.0; // the host's rate; 0 or below draws at 48 kHz
};

class FilterResponse
{
public:
    explicit FilterResponse (const FilterCurveSettings& settings) noexcept;

    // The complex response at `frequency` Hz.
    std::complex<double> at (double frequency) const noexcept;

    // The level in dB at `frequency`, with zeros floored at 1e-9 (-180 dB).
    double levelDb (double frequency) const noexcept;

    // The frequency of point i of a sweep of n + 1 points from 20 Hz to
    // 20 kHz, spaced evenly in log frequency. n must be at least 1: there is
    // no sweep of a single point.
    static double sweepFrequency (int i, int n) noexcept;

private:
    FilterCurveSettings s;
    double fs2 = 96000.0; // the analog models' rate
    // Coefficients of the analog models, read from the engine's own filter.
    double g = 1.0, k = 0.0, gc = 1.0, mode = 0.0, outGain = 1.0, dcCorner = 0.0;
    int stages = 2;
    bool bandPass = false;
};

} // namespace vorn
