#pragma once

// Drives a vorn::Engine the way the processor does: voices started, retriggered
// and released directly, sequencer notes through seqNoteOn, and blocks split
// at each event's sample position. Collects the stereo output, and measures
// pitch over time from the signal.

#include "engine/Engine.h"
#include "support/Signal.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace vorntest {

// A patch that lets one oscillator through unchanged: open low-pass, no
// drive, no drift, no velocity or envelope shaping, effects off.
inline vorn::Params cleanPatch (int wave = vorn::kWaveSine)
{
    vorn::Params p;
    p.osc[0].wave = wave;
    p.osc[0].level = 1.0f;
    p.sub_level = 0.0f;
    p.f_type = vorn::choiceOf (vorn::FilterType::lp12);
    p.f_cutoff = 20000.0f;
    p.f_res = 0.0f;
    p.f_drive = 0.0f;
    p.drift = 0.0f;
    p.vel_amount = 0.0f;
    p.env[0] = { 0.001f, 0.001f, 1.0f, 0.05f };
    p.master = 0.5f;
    return p;
}

// The clean patch with the master stage kept linear (tanh of a tenth of the
// signal), for level measurements.
inline vorn::Params linearPatch (int wave = vorn::kWaveSine)
{
    vorn::Params p = cleanPatch (wave);
    p.master = 0.05f;
    return p;
}

struct EngineRig
{
    std::unique_ptr<vorn::Engine> engine = std::make_unique<vorn::Engine>();
    vorn::Params p;
    float rate;
    std::vector<float> left, right;

    explicit EngineRig (const vorn::Params& params, float sampleRate = 48000.0f) : p (params), rate (sampleRate)
    {
        engine->prepare (sampleRate);
    }

    vorn::Engine& e() { return *engine; }
    vorn::Voice& voice (int k) { return engine->voices[k]; }
    size_t now() const { return left.size(); }
    double seconds() const { return double (left.size()) / rate; }

    // A keyboard note on a given voice, as the processor's poly allocation starts it.
    void noteOn (int k, int note, float velocity = 1.0f)
    {
        ++engine->startCounter;
        engine->voices[k].start (note, velocity, engine->startCounter, p, engine->sampleRate);
        if (engine->voices[k].accented)
            engine->accentTrigger = true;
    }

    void noteOff (int k) { engine->voices[k].release(); }

    // Renders n samples in pieces of at most blockSize.
    void render (size_t n, int blockSize = 512)
    {
        std::vector<float> l (static_cast<size_t> (blockSize)), r (static_cast<size_t> (blockSize));
        for (size_t done = 0; done < n;)
        {
            const int len = int (std::min<size_t> (size_t (blockSize), n - done));
            engine->render (l.data(), r.data(), len, p);
            engine->updateReadouts (p); // as the audio callback does after each block
            left.insert (left.end(), l.begin(), l.begin() + len);
            right.insert (right.end(), r.begin(), r.begin() + len);
            done += size_t (len);
        }
    }

    void renderSeconds (double s, int blockSize = 512) { render (size_t (s * rate + 0.5), blockSize); }
};

// A timeline of events at sample positions; run() renders it in blocks of a
// given size, splitting each block at the events inside it as the audio
// callback does.
struct Timeline
{
    struct Event
    {
        size_t at;
        std::function<void (EngineRig&)> action;
    };
    std::vector<Event> events;

    void add (size_t at, std::function<void (EngineRig&)> action) { events.push_back ({ at, std::move (action) }); }

    void run (EngineRig& rig, size_t length, int blockSize)
    {
        std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.at < b.at; });
        size_t next = 0;
        for (size_t blockStart = 0; blockStart < length; blockStart += size_t (blockSize))
        {
            const size_t blockEnd = std::min (length, blockStart + size_t (blockSize));
            size_t pos = blockStart;
            while (pos < blockEnd)
            {
                while (next < events.size() && events[next].at <= pos)
                    events[next++].action (rig);
                size_t until = blockEnd;
                if (next < events.size())
                    until = std::min (until, events[next].at);
                rig.render (until - pos, int (until - pos));
                pos = until;
            }
        }
    }
};

// Frequency of every cycle (between rising zero crossings), with the time of
// its middle in seconds.
struct PitchPoint
{
    double time;
    double hz;
};

inline std::vector<PitchPoint> pitchTrack (const std::vector<float>& x, double sampleRate, size_t from = 0,
                                           size_t to = size_t (-1))
{
    to = std::min (to, x.size());
    std::vector<PitchPoint> track;
    double last = -1.0;
    for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = double (i - 1) + double (-x[i - 1]) / double (x[i] - x[i - 1]);
            if (last >= 0.0)
                track.push_back ({ 0.5 * (t + last) / sampleRate, sampleRate / (t - last) });
            last = t;
        }
    return track;
}

// The tracked frequency nearest to a time.
inline double pitchAt (const std::vector<PitchPoint>& track, double time)
{
    double best = 0.0, distance = 1e9;
    for (const PitchPoint& p : track)
        if (std::abs (p.time - time) < distance)
        {
            distance = std::abs (p.time - time);
            best = p.hz;
        }
    return best;
}

inline double semitones (double hz, double reference) { return 12.0 * std::log2 (hz / reference); }

inline double noteHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

// RMS over a window of seconds.
inline double rmsAt (const std::vector<float>& x, double sampleRate, double from, double length)
{
    const size_t a = size_t (from * sampleRate);
    return rms (x, a, a + size_t (length * sampleRate));
}

} // namespace vorntest
