#include "engine/dsp/AlignDelay.h"
#include "engine/dsp/FilterTables.h"
#include "engine/dsp/Oversampling.h"
#include "support/FilterProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace vorntest;

namespace {

// Runs a signal through a by-two oversampler whose stage passes the
// doubled-rate samples through unchanged (or records them).
template <typename Rings>
std::vector<float> throughIdentity (const std::vector<float>& in, std::vector<float>* doubled = nullptr)
{
    Rings rings;
    std::vector<float> out (in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = rings.process (in[i], [doubled] (float v) {
            if (doubled != nullptr)
                doubled->push_back (v);
            return v;
        });
    return out;
}

} // namespace

TEST (Oversampling, ImpulseComesOutAfterTheStatedLatencyWithLinearPhase)
{
    std::vector<float> impulse (64, 0.0f);
    impulse[0] = 1.0f;

    const auto longOut = throughIdentity<vorn::HalfBandOversampler> (impulse);
    EXPECT_EQ (peakIndex (longOut), size_t (vorn::kHalfBandLatency));
    EXPECT_EQ (peakIndex (longOut), 23u);
    for (int j = 1; j <= 23; ++j) // symmetric about the peak: a pure delay in phase
        EXPECT_NEAR (longOut[23 - j], longOut[23 + j], 1.0e-6f) << j;

    // The 23-tap filter delays by 11 samples of the rate it runs at.
    const auto shortOut = throughIdentity<vorn::ShortHalfBandOversampler> (impulse);
    EXPECT_EQ (peakIndex (shortOut), 11u);
    for (int j = 1; j <= 11; ++j)
        EXPECT_NEAR (shortOut[11 - j], shortOut[11 + j], 1.0e-6f) << j;
}

TEST (Oversampling, DryCopyFromTheInputRingLinesUpWithTheProcessedPath)
{
    // A 1 kHz sine through the path and the dry copy read from the input ring
    // differ only by the filters' passband ripple: no half-sample offset.
    const auto in = sine (1000.0, 48000.0, 0.5f, 4800);
    vorn::HalfBandOversampler rings;
    std::vector<float> diff;
    for (size_t i = 0; i < in.size(); ++i)
    {
        const float y = rings.process (in[i], [] (float v) { return v; });
        if (i >= 200)
            diff.push_back (y - rings.delayedInput());
    }
    EXPECT_LT (toDb (rms (diff) / rms (in)), -80.0);
}

TEST (Oversampling, PassbandIsFlat)
{
    struct Case
    {
        const char* filter;
        double rate;
        double f;
        double maxDeviationDb;
    };
    const Case cases[] = {
        { "47", 48000.0, 50.0, 0.02 },
        { "47", 48000.0, 1000.0, 0.02 },
        { "47", 48000.0, 8000.0, 0.02 },
        { "47", 48000.0, 15000.0, 0.02 },
        { "47", 48000.0, 18000.0, 0.02 },
        { "47", 48000.0, 20000.0, 0.3 },
        { "47", 44100.0, 16000.0, 0.02 },
        { "47", 96000.0, 20000.0, 0.02 },
        // The 23-tap filter runs on the doubled rate, where the audio band is
        // at most a quarter of its input rate.
        { "23", 96000.0, 100.0, 0.02 },
        { "23", 96000.0, 5000.0, 0.02 },
        { "23", 96000.0, 12000.0, 0.02 },
        { "23", 96000.0, 20000.0, 0.02 },
        { "23", 88200.0, 20000.0, 0.05 },
    };
    for (const auto& c : cases)
    {
        const bool isLong = c.filter[0] == '4';
        vorn::HalfBandOversampler longRings;
        vorn::ShortHalfBandOversampler shortRings;
        auto f = [&] (float x) {
            auto identity = [] (float v) { return v; };
            return isLong ? longRings.process (x, identity) : shortRings.process (x, identity);
        };
        const double gain = measuredGainDb (f, c.f, c.rate, 0.25f);
        EXPECT_NEAR (gain, 0.0, c.maxDeviationDb) << c.filter << " taps at " << c.f << " Hz, rate " << c.rate;
    }
}

TEST (Oversampling, ImagesAndFoldedComponentsAreRejected)
{
    // Upsampling: a tone at f leaves an image at rate - f in the doubled-rate
    // stream. Decimation: a doubled-rate tone at rate - f would fold onto f.
    struct Case
    {
        const char* filter;
        double f;
        double minRejectionDb;
    };
    const Case cases[] = {
        { "47", 1000.0, 100.0 },
        { "47", 5000.0, 90.0 },
        { "47", 10000.0, 88.0 },
        { "47", 15000.0, 77.0 },
        { "47", 18000.0, 75.0 },
        { "23", 1000.0, 85.0 },
        { "23", 5000.0, 80.0 },
        { "23", 10000.0, 78.0 },
    };
    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        const bool isLong = c.filter[0] == '4';
        const auto in = sine (c.f, rate, 0.25f, 16384);
        std::vector<float> doubled;
        if (isLong)
            throughIdentity<vorn::HalfBandOversampler> (in, &doubled);
        else
            throughIdentity<vorn::ShortHalfBandOversampler> (in, &doubled);
        const double image = magnitudeAt (doubled, rate - c.f, 2.0 * rate, 8192)
            / magnitudeAt (doubled, c.f, 2.0 * rate, 8192);
        EXPECT_LT (toDb (image), -c.minRejectionDb) << c.filter << " taps, image of " << c.f << " Hz";

        size_t m = 0;
        auto tone = [&m, &c, rate] (float) { return float (0.25 * std::sin (2.0 * M_PI * (rate - c.f) * double (m++) / (2.0 * rate))); };
        std::vector<float> out (16384);
        vorn::HalfBandOversampler longRings;
        vorn::ShortHalfBandOversampler shortRings;
        for (auto& y : out)
            y = isLong ? longRings.process (0.0f, tone) : shortRings.process (0.0f, tone);
        EXPECT_LT (toDb (magnitudeAt (out, c.f, rate, 8192) / 0.25), -c.minRejectionDb)
            << c.filter << " taps, " << rate - c.f << " Hz folding onto " << c.f << " Hz";
    }
}

TEST (Oversampling, KernelsHaveUnityGainAtDc)
{
    // A constant comes out at its own level once the rings have filled.
    for (const bool isLong : { true, false })
    {
        const std::vector<float> in (128, 0.5f);
        const auto out = isLong ? throughIdentity<vorn::HalfBandOversampler> (in)
                                : throughIdentity<vorn::ShortHalfBandOversampler> (in);
        EXPECT_NEAR (out.back(), 0.5f, 1.0e-5f) << (isLong ? 47 : 23);
    }
}

TEST (Oversampling, ClearForgetsThePast)
{
    vorn::HalfBandOversampler rings;
    for (int i = 0; i < 100; ++i)
        rings.process (1.0f, [] (float v) { return v; });
    rings.clear();
    EXPECT_EQ (rings.process (0.0f, [] (float v) { return v; }), 0.0f);
    EXPECT_EQ (rings.delayedInput(), 0.0f);
}

// ---- The delay around the oversampled paths ------------------------------

namespace {

// A signal through the delay in blocks of up to 256 samples, with one delay
// throughout.
std::vector<float> throughDelay (const std::vector<float>& in, int halves)
{
    vorn::AlignDelay delay;
    std::vector<float> out = in;
    const vorn::AlignDelay::Change change { 0, halves };
    for (size_t at = 0; at < out.size(); at += 256)
        delay.run (out.data() + at, int (std::min<size_t> (256, out.size() - at)), &change, 1);
    return out;
}

} // namespace

// A signal that goes around oversampled stages meets their output in phase:
// the delay is as long as the stages' and as flat as they are where they
// pass the audio, whole samples and the half of the four-times path alike.
TEST (AlignDelay, LinesUpWithTheOversampledPathsItGoesAround)
{
    vorn::prepareFilterTables();
    const auto identity = [] (float v) { return v; };
    struct Path
    {
        const char* name;
        int halves;
        std::function<float (float)> stages;
    };
    vorn::HalfBandOversampler one, a, b, c, outer;
    vorn::ShortHalfBandOversampler inner;
    const Path paths[] = {
        { "one stage", 2 * vorn::kHalfBandLatency, [&] (float x) { return one.process (x, identity); } },
        { "three stages", 6 * vorn::kHalfBandLatency,
          [&] (float x) { return c.process (b.process (a.process (x, identity), identity), identity); } },
        { "four times", 2 * vorn::kHalfBandLatency + vorn::kShortHalfBandLatency,
          [&] (float x) { return outer.process (x, [&] (float v) { return inner.process (v, identity); }); } },
    };
    const double rate = 48000.0;
    for (const Path& path : paths)
        for (const double f : { 100.0, 1000.0, 5000.0, 12000.0 })
        {
            for (auto* r : { &one, &a, &b, &c, &outer })
                r->clear();
            inner.clear();
            const auto in = sine (f, rate, 0.5f, 8192);
            const auto around = throughDelay (in, path.halves);
            const auto through = mapSamples (in, path.stages);
            std::vector<float> diff (in.size());
            for (size_t i = 0; i < in.size(); ++i)
                diff[i] = around[i] - through[i];
            EXPECT_LT (toDb (rms (diff, 1024) / rms (in, 1024)), -60.0) << path.name << " at " << f << " Hz";
        }
}

// The path's latency changes where a drive stage is switched on or off; the
// delay follows from that sample on and reads what was really played then,
// also across blocks.
TEST (AlignDelay, ChangesFromOneSampleToTheNextAndReadsThePast)
{
    std::vector<float> ramp (400);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 0.001f * float (i + 1);
    vorn::AlignDelay delay;
    std::vector<float> out = ramp;
    for (int at = 0; at < 400; at += 64)
    {
        // 69 samples from sample 100 to 199, none before and after.
        const int n = std::min (64, 400 - at);
        vorn::AlignDelay::Change changes[3];
        int count = 0;
        changes[count++] = { 0, at >= 100 && at < 200 ? 138 : 0 };
        if (100 > at && 100 < at + n)
            changes[count++] = { 100 - at, 138 };
        if (200 > at && 200 < at + n)
            changes[count++] = { 200 - at, 0 };
        delay.run (out.data() + at, n, changes, count);
    }
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], i >= 100 && i < 200 ? ramp[i - 69] : ramp[i]) << "sample " << i;
}
