#pragma once

// Plays a patch the way a musician first hears it in a host, without JUCE:
// one held key through the note handler, or the patch's own pattern with the
// host playing from beat 0, rendered in blocks with the sequencer's events,
// the pump at the end of each block and denormals flushed, as the audio
// callback does. Then the measurements the sound design is judged by: level
// over time, the loudest stretch, the share of energy below a frequency.

#include "engine/Engine.h"
#include "processor/core/BlockRenderer.h"
#include "processor/core/NoteHandler.h"
#include "sequencer/Sequencer.h"
#include "support/Signal.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vorntest {

struct Rendered
{
    std::vector<float> left, right;
    float rate = 48000.0f;
    double playedSeconds = 0.0; // how long the key was held or the pattern ran

    size_t size() const { return left.size(); }
    double seconds() const { return double (left.size()) / rate; }
};

namespace detail {

// One render: with `pattern` the sequencer plays the patch's steps, otherwise
// `note` is held from sample 0 for holdSeconds. Either way the whole render
// lasts totalSeconds at 120 BPM (the patch's tempo field).
inline Rendered play (const vorn::Params& patch, bool pattern, int note, int velocity, double holdSeconds,
                      double totalSeconds, float rate)
{
    const ScopedFlushDenormals flush;
    constexpr int kBlock = 256;

    vorn::Params p = patch;
    auto engine = std::make_unique<vorn::Engine>();
    engine->prepare (rate);
    vorn::NoteHandler notes (*engine, p);
    vorn::BlockRenderer renderer (*engine, notes);
    auto sequencer = std::make_unique<vorn::Sequencer>();

    vorn::SeqPattern steps;
    std::copy (std::begin (p.steps), std::end (p.steps), std::begin (steps.steps));
    steps.len = p.seq_len;
    vorn::SeqSong song;
    song.patterns = &steps;
    song.count = 1;

    Rendered out;
    out.rate = rate;
    out.playedSeconds = holdSeconds;
    const auto total = size_t (totalSeconds * rate + 0.5);
    const auto release = size_t (holdSeconds * rate + 0.5);
    out.left.resize (total);
    out.right.resize (total);

    const double bpm = p.tempo;
    const double beatsPerSample = bpm / (60.0 * rate);
    double ppq = 0.0;
    vorn::SeqEvent events[vorn::kSeqMaxEvents];
    for (size_t start = 0; start < total; start += kBlock)
    {
        const int n = int (std::min<size_t> (kBlock, total - start));
        float* l = out.left.data() + start;
        float* r = out.right.data() + start;
        notes.followModes (p.seq_on != 0, vorn::keyModeFrom (p.seq_keys));
        const int count = pattern ? sequencer->process (p, song, true, ppq, bpm, n, rate, 0, events, vorn::HostLoop {}) : 0;
        renderer.begin (l, r, events, count, sequencer->modEvents, pattern ? sequencer->modCount : 0, -1);
        if (! pattern)
        {
            const std::uint8_t on[] = { 0x90, std::uint8_t (note), std::uint8_t (velocity) };
            const std::uint8_t off[] = { 0x80, std::uint8_t (note), 0 };
            if (start == 0)
                notes.handle (on, 3);
            if (release >= start && release < start + size_t (n))
            {
                renderer.renderUpTo (int (release - start), p);
                notes.handle (off, 3);
            }
        }
        renderer.renderUpTo (n, p);
        engine->applyPump (l, r, n, ppq, beatsPerSample, p, nullptr, 0, nullptr, nullptr, 0);
        ppq += n * beatsPerSample;
    }
    return out;
}

} // namespace detail

// A key held from the start for holdSeconds, then released, with a tail.
inline Rendered renderHeldNote (const vorn::Params& patch, int note, int velocity, double holdSeconds,
                                double tailSeconds, float rate = 48000.0f)
{
    return detail::play (patch, false, note, velocity, holdSeconds, holdSeconds + tailSeconds, rate);
}

// The patch's own steps for a number of bars, the host playing from beat 0.
inline Rendered renderPattern (const vorn::Params& patch, int bars, float rate = 48000.0f)
{
    const double seconds = bars * 4.0 * 60.0 / patch.tempo;
    return detail::play (patch, true, 0, 0, seconds, seconds, rate);
}

// Level of both channels together (their mean power), in dB of full scale
// per window of `window` seconds, every `hop` seconds; window k starts at k x hop.
inline std::vector<double> levelOverTime (const Rendered& r, double window, double hop)
{
    const auto w = size_t (window * r.rate + 0.5), h = std::max<size_t> (1, size_t (hop * r.rate + 0.5));
    std::vector<double> levels;
    for (size_t a = 0; a + w <= r.size(); a += h)
    {
        double power = 0.0;
        for (size_t i = a; i < a + w; ++i)
            power += double (r.left[i]) * r.left[i] + double (r.right[i]) * r.right[i];
        levels.push_back (10.0 * std::log10 (std::max (power / double (2 * w), 1e-30)));
    }
    return levels;
}

// The loudest stretch of `window` seconds, in dB of full scale.
inline double loudestDb (const Rendered& r, double window = 0.4)
{
    const auto levels = levelOverTime (r, window, 0.01);
    return levels.empty() ? -300.0 : *std::max_element (levels.begin(), levels.end());
}

inline double peakOf (const Rendered& r)
{
    return std::max (peak (r.left), peak (r.right));
}

inline bool finite (const Rendered& r)
{
    return allFinite (r.left) && allFinite (r.right);
}

// How bright a stretch of one channel is: the RMS frequency of its slope's
// spectrum, from the energy of the second difference against the first. The
// slope weights the harmonics over the fundamental, so a loud sub does not
// hide what the filter or an attack layer does above it.
inline double brightnessHz (const std::vector<float>& x, float rate, double from, double length)
{
    const size_t a = std::max<size_t> (2, size_t (from * rate)), b = std::min (x.size(), a + size_t (length * rate));
    double slope = 0.0, curve = 0.0;
    for (size_t i = a; i < b; ++i)
    {
        const double d1 = double (x[i]) - x[i - 1], d0 = double (x[i - 1]) - x[i - 2];
        slope += d1 * d1;
        curve += (d1 - d0) * (d1 - d0);
    }
    return rate / (2.0 * M_PI) * std::sqrt (curve / std::max (slope, 1e-30));
}

// In-place radix-2 FFT; the size must be a power of two.
inline void fft (std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const auto step = std::polar (1.0, -2.0 * M_PI / double (len));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < len / 2; ++k, w *= step)
            {
                const auto a = x[i + k], b = x[i + k + len / 2] * w;
                x[i + k] = a + b;
                x[i + k + len / 2] = a - b;
            }
        }
    }
}

// Share (0..1) of the energy of both channels between `from` and `to`
// seconds that lies below `hz`, from a Hann-windowed spectrum.
inline double shareBelow (const Rendered& r, double hz, double from, double to)
{
    const auto a = size_t (from * r.rate), b = std::min (r.size(), size_t (to * r.rate));
    if (b <= a + 2)
        return 0.0;
    size_t n = 1;
    while (n < b - a)
        n <<= 1;
    double below = 0.0, all = 0.0;
    for (const auto* channel : { &r.left, &r.right })
    {
        std::vector<std::complex<double>> x (n);
        for (size_t i = a; i < b; ++i)
        {
            const double hann = 0.5 - 0.5 * std::cos (2.0 * M_PI * double (i - a) / double (b - a - 1));
            x[i - a] = hann * (*channel)[i];
        }
        fft (x);
        for (size_t k = 1; k < n / 2; ++k) // DC left out: it is no sound
        {
            const double e = std::norm (x[k]);
            all += e;
            if (double (k) * r.rate / double (n) < hz)
                below += e;
        }
    }
    return all > 0.0 ? below / all : 0.0;
}

// Levels in dB of the third-octave bands from 100 Hz to 10 kHz of one
// channel, from a Hann-windowed spectrum of `length` seconds from `from`.
inline std::vector<double> bandLevelsDb (const std::vector<float>& x, float rate, double from, double length)
{
    const auto a = std::min (x.size(), size_t (from * rate)), b = std::min (x.size(), a + size_t (length * rate));
    size_t n = 1;
    while (n < b - a)
        n <<= 1;
    std::vector<std::complex<double>> spectrum (n);
    for (size_t i = a; i < b; ++i)
        spectrum[i - a] = (0.5 - 0.5 * std::cos (2.0 * M_PI * double (i - a) / double (b - a - 1))) * x[i];
    fft (spectrum);
    std::vector<double> bands;
    for (double low = 100.0; low < 10000.0; low *= std::pow (2.0, 1.0 / 3.0))
    {
        const double high = low * std::pow (2.0, 1.0 / 3.0);
        double e = 0.0;
        for (auto k = size_t (std::ceil (low * double (n) / rate)); double (k) < high * double (n) / rate && k < n / 2; ++k)
            e += std::norm (spectrum[k]);
        bands.push_back (10.0 * std::log10 (std::max (e, 1e-30)));
    }
    return bands;
}

// How much a sound moves over a stretch: the mean distance, in dB per band,
// of its short spectra (100 ms every 100 ms, each channel on its own) from
// their average, with every band floored 60 dB below the loudest. A steady
// tone reads near 0; LFOs, envelopes, unison, chorus and pans move it.
inline double spectralMovementDb (const Rendered& r, double from, double to, double frame = 0.1)
{
    std::vector<std::vector<double>> frames;
    for (const auto* channel : { &r.left, &r.right })
        for (double t = from; t + frame <= to + 1e-9; t += frame)
            frames.push_back (bandLevelsDb (*channel, r.rate, t, frame));
    if (frames.empty())
        return 0.0;
    double loudest = -300.0;
    for (const auto& f : frames)
        loudest = std::max (loudest, *std::max_element (f.begin(), f.end()));
    std::vector<double> mean (frames.front().size(), 0.0);
    for (auto& f : frames)
        for (size_t k = 0; k < f.size(); ++k)
        {
            f[k] = std::max (f[k], loudest - 60.0);
            mean[k] += f[k] / double (frames.size());
        }
    double distance = 0.0;
    for (const auto& f : frames)
        for (size_t k = 0; k < f.size(); ++k)
            distance += std::abs (f[k] - mean[k]);
    return distance / double (frames.size() * mean.size());
}

// Writes a render as a 32-bit float stereo WAV file, to look at its level
// and spectrum with other tools. Returns false when the file cannot be written.
inline bool writeWav (const std::string& path, const Rendered& r)
{
    std::FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const auto frames = std::uint32_t (r.size());
    const std::uint32_t dataBytes = frames * 8, rate = std::uint32_t (r.rate), byteRate = rate * 8;
    const std::uint32_t riffSize = 36 + dataBytes, fmtSize = 16;
    const std::uint16_t format = 3, channels = 2, align = 8, bits = 32;
    auto put = [f] (const void* d, size_t n) { std::fwrite (d, 1, n, f); };
    put ("RIFF", 4);
    put (&riffSize, 4);
    put ("WAVE", 4);
    put ("fmt ", 4);
    put (&fmtSize, 4);
    put (&format, 2);
    put (&channels, 2);
    put (&rate, 4);
    put (&byteRate, 4);
    put (&align, 2);
    put (&bits, 2);
    put ("data", 4);
    put (&dataBytes, 4);
    for (size_t i = 0; i < r.size(); ++i)
    {
        put (&r.left[i], 4);
        put (&r.right[i], 4);
    }
    return std::fclose (f) == 0;
}

} // namespace vorntest
