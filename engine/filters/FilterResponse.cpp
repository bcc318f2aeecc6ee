#include "engine/filters/FilterResponse.h"

#include "engine/filters/AnalogFilter.h"
#include "engine/filters/FilterKinds.h"
#include "engine/filters/FilterType.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

using C = std::complex<double>;
constexpr double kPiDouble = 3.14159265358979323846;

C power (C z, int n) noexcept
{
    C r (1.0, 0.0);
    for (int i = 0; i < n; ++i)
        r *= z;
    return r;
}

// The diode model's output DC blocker.
constexpr double kDiodeHighPassHz = 44.7;

} // namespace

FilterResponse::FilterResponse (const FilterCurveSettings& settings) noexcept : s (settings)
{
    // Out-of-range types draw what the engine plays for them.
    s.type = choiceOf (filterTypeOf (s.type));
    if (s.sampleRate <= 0.0)
        s.sampleRate = 48000.0;
    fs2 = 2.0 * s.sampleRate;

    const auto type = filterTypeOf (s.type);
    if (! isAnalogModel (type))
        return;

    // The diode model's cutoff knob stops being drawn faithfully below 80 Hz,
    // where its loop sits under the DC blocker.
    if (type == FilterType::diode18)
        s.cutoff = std::max (80.0, s.cutoff);

    AnalogFilter model;
    model.setCoefs (type, float (s.cutoff), float (s.resonance), float (s.mode), float (s.sampleRate), s.bandPass);
    g = model.c.g;
    k = model.c.k;
    gc = model.c.comp;
    mode = model.c.mode;
    bandPass = model.c.bandPass;
    const auto constants = AnalogFilter::model (type);
    stages = constants.stages;
    outGain = constants.inScale;
    dcCorner = std::tan (kPiDouble * kDiodeHighPassHz / fs2);
}

double FilterResponse::sweepFrequency (int i, int n) noexcept
{
    return 20.0 * std::pow (1000.0, double (i) / double (n));
}

double FilterResponse::levelDb (double frequency) const noexcept
{
    return 20.0 * std::log10 (std::max (std::abs (at (frequency)), 1.0e-9));
}

C FilterResponse::at (double f) const noexcept
{
    const auto type = filterTypeOf (s.type);

    if (! isAnalogModel (type))
    {
        const C sw (0.0, f / s.cutoff);
        const double q = 14.0 * s.resonance * s.resonance + 0.707;
        const C d = sw * sw + sw / q + 1.0;
        switch (type)
        {
            case FilterType::lp12: return 1.0 / d;
            case FilterType::lp24: return (1.0 / d) * (1.0 / d);
            case FilterType::hp12: return sw * sw / d;
            case FilterType::bandPass: return (sw / q) / d;
            case FilterType::notch: return (sw * sw + 1.0) / d;
            default: break;
        }

        // The ladder: feedback always through all four poles, the output after
        // as many poles as the slope asks, the pass band lifted by 1 + k / 2.
        const double kl = std::min (4.5 * s.resonance, 3.9);
        const C pole = 1.0 / (1.0 + sw);
        const int poles = s.slope < 0 ? 2 : std::clamp (s.slope, 0, 2) + 2;
        C h = (1.0 + 0.5 * kl) * power (pole, poles) / (1.0 + kl * power (pole, 4));
        if (s.hasBassComp && s.bassComp > 0.0)
        {
            // The low-end restore: a two-pole shelf below min(300 Hz, 0.7 x cutoff).
            const double corner = std::min (300.0, 0.7 * s.cutoff) / s.cutoff;
            const C lp = 1.0 / (1.0 + sw / corner);
            const double gain = std::min (1.0, s.bassComp) * ((1.0 + kl) / (1.0 + 0.5 * kl) - 1.0);
            h *= 1.0 + gain * lp * lp;
        }
        return h;
    }

    // The analog models run at twice the rate, bilinear and prewarped.
    const double wd = std::tan (kPiDouble * std::min (0.499 * fs2, f) / fs2);
    const C sx (0.0, wd / g);
    switch (type)
    {
        case FilterType::diode18:
        {
            const C loop = DiodeLadder::loop (wd / g);
            const C jw (0.0, wd);
            return gc * loop / (1.0 + k * loop) * jw / (dcCorner + jw);
        }
        case FilterType::ota24:
        case FilterType::cem24:
        {
            const C pn = power (1.0 / (1.0 + sx), stages);
            return gc * outGain * pn / (1.0 + k * pn);
        }
        case FilterType::svf12Multimode:
        {
            const C ds = sx * sx + k * sx + 1.0;
            if (bandPass)
                return k * sx / ds;
            // Low-pass through notch to high-pass, at unity level throughout.
            return ((1.0 - mode) + mode * sx * sx) / ds / std::max (1.0 - mode, mode);
        }
        default:
            return 1.0 / (sx * sx + (2.0 - k) * sx + 1.0);
    }
}

} // namespace vorn
