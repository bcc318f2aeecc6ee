#include "processor/core/SideChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include <xmmintrin.h>

namespace {

// A kick: a decaying sine with a quick downward sweep, as drum machines make them.
std::vector<float> kick (double sampleRate, double hz, double seconds = 0.4, double sweep = 0.0)
{
    std::vector<float> x ((size_t) (seconds * sampleRate));
    double phase = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        const double f = hz + sweep * std::exp (-t / 0.01);
        phase += 2.0 * M_PI * f / sampleRate;
        x[i] = (float) (0.8 * std::exp (-t / 0.12) * std::sin (phase));
    }
    return x;
}

// The analyser, its stream and the tuner's tracker, prepared at a rate.
struct SideChainRig
{
    vorn::SideChainAnalyser analyser;
    vorn::KickStream stream;
    vorn::KickPitchTracker tracker;
    vorn::Params params;
    float inputPeak = 0.0f; // max-hold over every block, as the meter

    SideChainRig (float sampleRate, int maxBlock)
    {
        analyser.prepare (sampleRate, maxBlock);
        tracker.reset (analyser.streamRate());
    }

    // Feeds `signal` in blocks into both side-chain channels (none with
    // channels 0), collecting onsets as absolute sample positions.
    std::vector<int> feed (const std::vector<float>& signal, int block, int channels = 2)
    {
        std::vector<int> onsets;
        std::vector<float> in ((size_t) block);
        const float* chans[2] = { in.data(), in.data() };
        for (int start = 0; start < (int) signal.size(); start += block)
        {
            const int n = std::min (block, (int) signal.size() - start);
            std::copy (signal.begin() + start, signal.begin() + start + n, in.begin());
            analyser.analyse (chans, channels, n, params, stream);
            inputPeak = std::max (inputPeak, analyser.inputPeak());
            for (int k = 0; k < analyser.onsetCount(); ++k)
                onsets.push_back (start + analyser.onsets()[k]);
        }
        return onsets;
    }
};

} // namespace

TEST (SideChain, DecimationFollowsTheSampleRate)
{
    const struct
    {
        float rate;
        int factor;
        float streamRate;
    } cases[] = {
        { 44100.0f, 4, 11025.0f },
        { 48000.0f, 4, 12000.0f },
        { 88200.0f, 8, 11025.0f },
        { 96000.0f, 9, 10666.667f },
        { 22050.0f, 2, 11025.0f },
        { 16000.0f, 1, 16000.0f },
    };
    vorn::SideChainAnalyser analyser;
    for (const auto& c : cases)
    {
        analyser.prepare (c.rate, 512);
        EXPECT_EQ (analyser.decimation(), c.factor) << c.rate;
        EXPECT_NEAR (analyser.streamRate(), c.streamRate, 0.01f) << c.rate;
    }
}

TEST (SideChain, AKickIsFoundOnceAndItsPitchMeasured)
{
    SideChainRig rig (44100.0f, 512);
    std::vector<float> signal (4410, 0.0f); // 100 ms of silence, then the kick
    const auto k = kick (44100.0, 50.0);
    signal.insert (signal.end(), k.begin(), k.end());
    const auto onsets = rig.feed (signal, 512);

    ASSERT_EQ (onsets.size(), 1u);
    EXPECT_NEAR (onsets[0], 4410, 64);
    EXPECT_TRUE (rig.analyser.active());
    EXPECT_GT (rig.inputPeak, 0.5f);

    EXPECT_TRUE (rig.tracker.drain (rig.stream)) << "a new measurement to publish";
    EXPECT_NEAR (rig.tracker.median(), 50.0f, 0.5f);
    EXPECT_FALSE (rig.tracker.drain (rig.stream)) << "nothing new the second time";
}

// The hand-off itself: the audio thread streams while the tuner thread drains
// at its own pace (under ThreadSanitizer in scripts/test.sh).
TEST (SideChain, ATunerThreadMeasuresWhileTheAudioThreadStreams)
{
    SideChainRig rig (48000.0f, 256);
    std::vector<float> signal;
    for (double hz : { 48.0, 56.0, 52.0 })
    {
        const auto k = kick (48000.0, hz, 0.5);
        signal.insert (signal.end(), k.begin(), k.end());
    }

    std::atomic<bool> stop { false };
    std::atomic<float> published { 0.0f };
    std::thread tuner ([&] {
        for (;;)
        {
            const bool last = stop.load();
            if (rig.tracker.drain (rig.stream))
                published.store (rig.tracker.median(), std::memory_order_relaxed);
            if (last)
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });
    std::vector<int> onsets;
    for (int start = 0; start < (int) signal.size(); start += 256)
    {
        // A real audio thread runs at the stream's pace; this one only keeps
        // the ring from filling, however slowly the tuner thread is scheduled.
        while (rig.stream.size() > vorn::KickStream::kSize / 2)
            std::this_thread::yield();
        const std::vector<float> piece (signal.begin() + start, signal.begin() + std::min ((int) signal.size(), start + 256));
        for (int o : rig.feed (piece, 256))
            onsets.push_back (start + o);
        // A real audio thread streams in real time; this loop runs far faster,
        // so it waits while the ring is half full instead of overrunning a
        // tuner thread that a busy machine starves.
        while (rig.stream.size() > 8192u)
            std::this_thread::yield();
    }
    stop.store (true);
    tuner.join();

    EXPECT_EQ (onsets.size(), 3u);
    EXPECT_NEAR (published.load(), 52.0f, 0.5f) << "the middle of 48, 56 and 52";
}

TEST (SideChain, MedianRule)
{
    vorn::KickPitchTracker tracker;
    tracker.reset (11025.0f);
    tracker.store (50.0f);
    EXPECT_EQ (tracker.median(), 50.0f);
    tracker.store (52.0f);
    EXPECT_EQ (tracker.median(), 52.0f) << "of two, the higher";
    tracker.store (0.0f);
    EXPECT_EQ (tracker.resultCount(), 2) << "no pitch found changes nothing";
    tracker.store (51.0f);
    EXPECT_EQ (tracker.median(), 51.0f);
    tracker.store (40.0f);
    EXPECT_EQ (tracker.median(), 51.0f) << "52, 51, 40";
}

TEST (SideChain, ASustainedToneFiresOnceAndTheDuckFollowsItsLevel)
{
    SideChainRig rig (44100.0f, 512);
    rig.params.pump_thresh = -24.0f;

    std::vector<float> tone (44100);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * (float) std::sin (2.0 * M_PI * 60.0 * (double) i / 44100.0);
    const auto onsets = rig.feed (tone, 512);
    EXPECT_EQ (onsets.size(), 1u);
    // About -6 dB: 18 dB above a -24 dB threshold is beyond the 12 dB of full ducking.
    EXPECT_NEAR (rig.analyser.duckCurve()[511], 1.0f, 1e-3f);

    std::vector<float> silence (44100, 0.0f);
    rig.feed (silence, 512);
    EXPECT_LT (rig.analyser.duckCurve()[511], 1e-3f) << "the duck releases on silence";
}

TEST (SideChain, WithoutChannelsNothingStreamsAndTheDuckStaysAtRest)
{
    SideChainRig rig (44100.0f, 512);
    const auto onsets = rig.feed (kick (44100.0, 50.0), 512, 0);
    EXPECT_TRUE (onsets.empty());
    EXPECT_FALSE (rig.analyser.active());
    EXPECT_EQ (rig.stream.pushed(), 0u);
    EXPECT_EQ (rig.analyser.duckCurve()[0], 0.0f);
}

TEST (SideChain, ABlockLongerThanPreparedIsAnalysedOnlyAsFarAsTheWorkBuffersReach)
{
    SideChainRig rig (44100.0f, 512); // work buffers of 4096
    rig.feed (std::vector<float> (9000, 0.25f), 9000);
    EXPECT_EQ (rig.analyser.count(), 4096);

    vorn::SideChainAnalyser unprepared;
    const std::vector<float> in (512, 0.25f);
    const float* chans[1] = { in.data() };
    unprepared.analyse (chans, 1, 512, rig.params, rig.stream);
    EXPECT_EQ (unprepared.count(), 0) << "before prepare nothing is analysed";
    EXPECT_EQ (unprepared.onsetCount(), 0);
}

TEST (SideChain, AStalledTunerOverflowsInsteadOfBlocking)
{
    SideChainRig rig (44100.0f, 4096);
    std::vector<float> noise (44100 * 8);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    for (auto& x : noise)
        x = uniform (rng);
    rig.feed (noise, 4096);
    EXPECT_EQ (rig.stream.size(), (std::uint32_t) vorn::KickStream::kSize);
    EXPECT_TRUE (rig.stream.takeOverflow());
    rig.feed (noise, 4096);
    rig.tracker.drain (rig.stream);
    EXPECT_FALSE (rig.stream.takeOverflow()) << "the tuner took the flag";
    EXPECT_EQ (rig.stream.size(), 0u);

    // Indices near the 32-bit wrap keep working.
    rig.stream.reset (0xfffffff0u);
    rig.feed (std::vector<float> (4096, 0.0f), 4096);
    EXPECT_LT (rig.stream.pushed(), 0x1000u) << "wrapped past zero";
    EXPECT_GT (rig.stream.size(), 0u);
    rig.tracker.drain (rig.stream);
    EXPECT_EQ (rig.stream.size(), 0u);
}

namespace {

// Everything the analyser hands on, gathered over a whole signal: the duck
// curve, the onsets, the block peaks and the stream as the tuner reads it.
struct AnalysisRecord
{
    std::vector<float> duck, stream, peaks, duckLevels;
    std::vector<int> onsets;
};

AnalysisRecord analyseInBlocks (const std::vector<float>& signal, float rate, int block, int channels,
                                float threshold, float release)
{
    vorn::SideChainAnalyser analyser;
    analyser.prepare (rate, block);
    vorn::KickStream stream;
    vorn::Params params;
    params.pump_thresh = threshold;
    params.pump_sc_release = release;
    AnalysisRecord r;
    const float* chans[2] = { nullptr, nullptr };
    for (int start = 0; start < (int) signal.size(); start += block)
    {
        const int n = std::min (block, (int) signal.size() - start);
        chans[0] = chans[1] = signal.data() + start;
        analyser.analyse (channels > 0 ? chans : nullptr, channels, n, params, stream);
        r.duck.insert (r.duck.end(), analyser.duckCurve(), analyser.duckCurve() + n);
        for (int k = 0; k < analyser.onsetCount(); ++k)
            r.onsets.push_back (start + analyser.onsets()[k]);
        r.peaks.push_back (analyser.inputPeak());
        r.duckLevels.push_back (analyser.duckLevel());
        stream.drain ([&r] (float v) { r.stream.push_back (v); });
    }
    return r;
}

bool sameBits (float a, float b)
{
    std::uint32_t x, y;
    std::memcpy (&x, &a, 4);
    std::memcpy (&y, &b, 4);
    return x == y;
}

// The first index where two series differ bit for bit, or -1.
int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return (int) std::min (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (! sameBits (a[i], b[i]))
            return (int) i;
    return -1;
}

struct QuietCase
{
    const char* name;
    float rate;
    int channels;
    bool flushDenormals; // as the audio callback runs
    float threshold;
    float release; // of the duck, seconds
};

void PrintTo (const QuietCase& c, std::ostream* os)
{
    *os << c.name;
}

class SideChainSilence : public ::testing::TestWithParam<QuietCase>
{
};

} // namespace

// Kicks, long silences and a very quiet tail: cut into blocks of 512 (where a
// silent stretch may be settled without running it) the analysis must give
// bit for bit what it gives a sample at a time, including the stream the
// tuner reads and the followers' state carried into the next kick.
TEST_P (SideChainSilence, ASettledSilenceGivesWhatRunningItWouldHave)
{
    const QuietCase c = GetParam();
    const unsigned int savedCsr = _mm_getcsr();
    if (c.flushDenormals)
        _mm_setcsr (savedCsr | 0x8040u); // flush to zero, denormals are zero

    std::vector<float> signal;
    auto silence = [&signal] (double seconds, float rate) { signal.insert (signal.end(), (size_t) (seconds * rate), 0.0f); };
    auto add = [&signal] (const std::vector<float>& x) { signal.insert (signal.end(), x.begin(), x.end()); };
    silence (0.05, c.rate);
    add (kick (c.rate, 50.0, 0.3));
    silence (1.7, c.rate); // the slow followers die away to nothing, or to where they stick
    add (kick (c.rate, 60.0, 0.2, 40.0));
    silence (0.02, c.rate); // a kick right after the hold, while the detector is disarmed
    add (kick (c.rate, 45.0, 0.1));
    silence (0.6, c.rate);
    std::vector<float> whisper (2000);
    for (size_t i = 0; i < whisper.size(); ++i)
        whisper[i] = 1.0e-30f * (float) std::sin (0.05 * (double) i);
    add (whisper);
    silence (3.0, c.rate);
    add (kick (c.rate, 50.0, 0.3));
    silence (1.0, c.rate);

    const AnalysisRecord each = analyseInBlocks (signal, c.rate, 1, c.channels, c.threshold, c.release);
    const AnalysisRecord blocks = analyseInBlocks (signal, c.rate, 512, c.channels, c.threshold, c.release);
    _mm_setcsr (savedCsr);

    EXPECT_EQ (firstDifference (each.duck, blocks.duck), -1) << "duck curve";
    EXPECT_EQ (firstDifference (each.stream, blocks.stream), -1) << "stream";
    EXPECT_EQ (each.onsets, blocks.onsets);
    EXPECT_EQ (*std::max_element (each.peaks.begin(), each.peaks.end()), *std::max_element (blocks.peaks.begin(), blocks.peaks.end()));
    EXPECT_EQ (*std::max_element (each.duckLevels.begin(), each.duckLevels.end()),
               *std::max_element (blocks.duckLevels.begin(), blocks.duckLevels.end()));
    if (c.channels > 0)
        EXPECT_EQ (each.onsets.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P (
    SideChain, SideChainSilence,
    ::testing::Values (QuietCase { "Stereo48k", 48000.0f, 2, false, -30.0f, 0.1f },
                       QuietCase { "Stereo48kFlushingDenormals", 48000.0f, 2, true, -30.0f, 0.02f },
                       QuietCase { "Mono44k1FlushingDenormals", 44100.0f, 1, true, -12.0f, 0.5f },
                       QuietCase { "Mono96kLowThreshold", 96000.0f, 1, false, -60.0f, 0.02f },
                       QuietCase { "Stereo96kFlushingDenormals", 96000.0f, 2, true, -40.0f, 0.02f },
                       QuietCase { "BusOff", 48000.0f, 0, true, -30.0f, 0.02f }),
    [] (const ::testing::TestParamInfo<QuietCase>& param) { return std::string (param.param.name); });
