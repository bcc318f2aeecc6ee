#pragma once

// Measurements for DSP tests: level, pitch, spectrum, clicks, denormals.
// Tests measure the signal a unit produces, never a copy of its formulas.

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace vorntest {

// Flushes denormals to zero for its lifetime, as the audio callback does.
struct ScopedFlushDenormals
{
#if defined(__SSE__) || defined(__x86_64__)
    unsigned int saved = _mm_getcsr();
    ScopedFlushDenormals() { _mm_setcsr (saved | 0x8040); } // FTZ | DAZ
    ~ScopedFlushDenormals() { _mm_setcsr (saved); }
#endif
};

inline double rms (const float* x, size_t n)
{
    double s = 0.0;
    for (size_t i = 0; i < n; ++i)
        s += double (x[i]) * x[i];
    return n > 0 ? std::sqrt (s / double (n)) : 0.0;
}
inline double rms (const std::vector<float>& x, size_t from = 0, size_t to = size_t (-1))
{
    to = std::min (to, x.size());
    return from < to ? rms (x.data() + from, to - from) : 0.0;
}

inline double peak (const std::vector<float>& x, size_t from = 0, size_t to = size_t (-1))
{
    to = std::min (to, x.size());
    double p = 0.0;
    for (size_t i = from; i < to; ++i)
        p = std::max (p, double (std::abs (x[i])));
    return p;
}

inline double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1e-30)); }

inline bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}

// True when a non-zero sample is smaller than the smallest normal float.
inline bool hasDenormals (const std::vector<float>& x)
{
    return std::any_of (x.begin(), x.end(), [] (float v) { return v != 0.0f && std::fpclassify (v) == FP_SUBNORMAL; });
}

// Frequency from rising zero crossings, interpolated between samples.
inline double zeroCrossingFrequency (const std::vector<float>& x, double sampleRate, size_t from = 0, size_t to = size_t (-1))
{
    to = std::min (to, x.size());
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = double (i - 1) + double (-x[i - 1]) / double (x[i] - x[i - 1]);
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    return crossings > 0 ? sampleRate * crossings / (last - first) : 0.0;
}

// Magnitude of one frequency (Goertzel over a Hann window), normalised so a
// sine of amplitude A reads A.
inline double magnitudeAt (const std::vector<float>& x, double frequency, double sampleRate,
                           size_t from = 0, size_t to = size_t (-1))
{
    to = std::min (to, x.size());
    const size_t n = to - from;
    if (n < 2)
        return 0.0;
    const double w = 2.0 * M_PI * frequency / sampleRate;
    std::complex<double> acc = 0.0;
    double windowSum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos (2.0 * M_PI * double (i) / double (n - 1));
        acc += hann * double (x[from + i]) * std::polar (1.0, -w * double (i));
        windowSum += hann;
    }
    return 2.0 * std::abs (acc) / windowSum;
}

// Gain in dB of a linear system at one frequency: feed a sine, compare levels
// after the transient.
template <typename Process>
double sineGainDb (Process&& process, double frequency, double sampleRate, size_t length = 16384, size_t settle = 8192)
{
    std::vector<float> in (length), out (length);
    for (size_t i = 0; i < length; ++i)
        in[i] = float (0.25 * std::sin (2.0 * M_PI * frequency * double (i) / sampleRate));
    for (size_t i = 0; i < length; ++i)
        out[i] = process (in[i]);
    return toDb (rms (out, settle) / rms (in, settle));
}

// Largest jump between neighbouring samples: a click stands out against the
// signal's own slope.
inline double largestStep (const std::vector<float>& x, size_t from = 1, size_t to = size_t (-1))
{
    to = std::min (to, x.size());
    double step = 0.0;
    for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
        step = std::max (step, double (std::abs (x[i] - x[i - 1])));
    return step;
}

} // namespace vorntest
