#pragma once

// Signals and measurements for the filter, drive and distortion tests:
// test waves, the response a filter prototype should have, and the level of
// aliased components in a spectrum.

#include "Signal.h"

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace vorntest {

inline std::vector<float> sine (double frequency, double sampleRate, float amplitude, size_t n)
{
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = float (amplitude * std::sin (2.0 * M_PI * frequency * double (i) / sampleRate));
    return x;
}

// Naive saw of the given amplitude, optionally through a one-pole low-pass.
inline std::vector<float> saw (double frequency, double sampleRate, float amplitude, size_t n, double lowPassHz = 0.0)
{
    std::vector<float> x (n);
    double phase = 0.0;
    float state = 0.0f;
    const float coef = lowPassHz > 0.0 ? float (1.0 - std::exp (-2.0 * M_PI * lowPassHz / sampleRate)) : 1.0f;
    for (size_t i = 0; i < n; ++i)
    {
        const float v = float (amplitude * (2.0 * phase - 1.0));
        phase += frequency / sampleRate;
        if (phase >= 1.0)
            phase -= 1.0;
        state += (v - state) * coef;
        x[i] = state;
    }
    return x;
}

// Uniform white noise in [-amplitude, amplitude), reproducible.
inline std::vector<float> noise (float amplitude, size_t n, unsigned seed = 1)
{
    std::vector<float> x (n);
    unsigned s = seed;
    for (size_t i = 0; i < n; ++i)
    {
        s = s * 1664525u + 1013904223u;
        x[i] = amplitude * (float (s >> 8) * (1.0f / 8388608.0f) - 1.0f);
    }
    return x;
}

inline std::vector<float> mapSamples (const std::vector<float>& in, const std::function<float (float)>& f)
{
    std::vector<float> out (in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = f (in[i]);
    return out;
}

// Gain in dB at one frequency, from the steady part of the response to a sine.
inline double measuredGainDb (const std::function<float (float)>& f, double frequency, double sampleRate,
                              float amplitude = 0.05f, size_t n = 32768, size_t settle = 12000)
{
    const auto in = sine (frequency, sampleRate, amplitude, n);
    const auto out = mapSamples (in, f);
    return toDb (magnitudeAt (out, frequency, sampleRate, settle) / magnitudeAt (in, frequency, sampleRate, settle));
}

// Bilinear frequency mapping: the analog prototype's normalised frequency
// that a digital filter prewarped to cutoff fc shows at frequency f.
inline double warped (double f, double fc, double rate)
{
    return std::tan (M_PI * f / rate) / std::tan (M_PI * fc / rate);
}

// Aliasing of a driven sine: the strongest and the summed power of the
// components at whole multiples of `grid` Hz below maxHz that are not
// harmonics of the fundamental, in dB relative to the fundamental.
struct AliasLevel
{
    double worstDb;
    double totalDb;
};

inline AliasLevel aliasLevel (const std::vector<float>& out, double fundamental, double sampleRate,
                              size_t from, double maxHz = 20000.0, double grid = 1000.0)
{
    const double fund = magnitudeAt (out, fundamental, sampleRate, from);
    double worst = 0.0, sum = 0.0;
    for (double f = grid; f < maxHz; f += grid)
    {
        const double h = f / fundamental;
        if (std::abs (h - std::round (h)) < 1.0e-9)
            continue;
        const double m = magnitudeAt (out, f, sampleRate, from);
        worst = std::max (worst, m);
        sum += m * m;
    }
    return { toDb (worst / fund), 10.0 * std::log10 (std::max (sum, 1.0e-300) / (fund * fund)) };
}

// Index of the sample with the largest magnitude.
inline size_t peakIndex (const std::vector<float>& x)
{
    size_t best = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}

} // namespace vorntest
