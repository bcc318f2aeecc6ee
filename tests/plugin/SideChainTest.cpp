/*
 * Drives the side-chain analysis with made-up audio and checks the onsets, the duck and the kick
 * pitch that come out. Signals go block by block straight into analyseSideChain, without
 * processBlock, and each block's onsets are gathered as positions in the whole signal. Pitch takes
 * a second step: the analysis fills kickFifo, and draining it leads to kickPitch. Tests that drain
 * by hand first stop tunerThread, which prepareToPlay leaves running; another lets it run and
 * polls for the result.
 */
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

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
        // The phase is summed sample by sample, so the frequency can change without a jump in the
        // wave; with sweep at 0 it stays at hz.
        phase += 2.0 * M_PI * f / sampleRate;
        // The level falls by a factor of e every 0.12 s: after 0.5 s the peak is 0.8 * exp
        // (-4.17), about 0.012, so a kick joined on behind it still has a clear attack.
        x[i] = (float) (0.8 * std::exp (-t / 0.12) * std::sin (phase));
    }
    return x;
}

// Feeds `signal` into the side chain in blocks, collecting onsets as absolute sample positions.
std::vector<int> feed (VornSynthProcessor& proc, const std::vector<float>& signal, int block, int offset = 0)
{
    std::vector<int> onsets;
    juce::AudioBuffer<float> buffer (2, block);
    for (int start = 0; start < (int) signal.size(); start += block)
    {
        // The last block may be short: 22050 samples in blocks of 512 make 43 full blocks and one
        // of 34.
        const int n = std::min (block, (int) signal.size() - start);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, signal[(size_t) (start + i)]);
        proc.analyseSideChain (buffer, n);
        for (int k = 0; k < proc.blockOnsetCount; ++k)
            onsets.push_back (offset + start + proc.blockOnsets[k]);
    }
    return onsets;
}

} // namespace

TEST (SideChain, DecimationFollowsTheSampleRate)
{
    // Each factor equals the rate over 11025 rounded to the nearest whole number: 96000 / 11025 is
    // 8.7, giving 9 and a FIFO rate of 96000 / 9.
    const struct { double rate; int factor; float fifoRate; } cases[] = {
        { 44100.0, 4, 11025.0f }, { 48000.0, 4, 12000.0f }, { 88200.0, 8, 11025.0f }, { 96000.0, 9, 10666.667f },
        { 22050.0, 2, 11025.0f }, { 16000.0, 1, 16000.0f },
    };
    VornSynthProcessor proc;
    for (const auto& c : cases)
    {
        proc.prepareToPlay (c.rate, 512);
        EXPECT_EQ (proc.kickDecimation, c.factor) << c.rate;
        EXPECT_NEAR (proc.kickFifoRate, c.fifoRate, 0.01f) << c.rate;
        EXPECT_TRUE (proc.tunerThread.isThreadRunning());
    }
    proc.releaseResources();
    EXPECT_FALSE (proc.tunerThread.isThreadRunning());
}

TEST (SideChain, AKickIsFoundOnceAndItsPitchMeasured)
{
    VornSynthProcessor proc;
    proc.prepareToPlay (44100.0, 512);
    proc.tunerThread.stopThread (2000); // drained by hand below

    std::vector<float> signal (4410, 0.0f); // 100 ms of silence, then the kick
    const auto k = kick (44100.0, 50.0);
    signal.insert (signal.end(), k.begin(), k.end());
    const auto onsets = feed (proc, signal, 512);

    ASSERT_EQ (onsets.size(), 1u);
    EXPECT_NEAR (onsets[0], 4410, 64);
    EXPECT_TRUE (proc.sidechainActive.load());
    EXPECT_GT (proc.duckMeters[0].load(), 0.5f);

    proc.drainKickFifo();
    EXPECT_NEAR (proc.kickPitch.load(), 50.0f, 0.5f);
}

TEST (SideChain, TheTunerThreadPublishesTheMedianOfThreeKicks)
{
    VornSynthProcessor proc;
    proc.prepareToPlay (48000.0, 256);
    std::vector<float> signal;
    for (double hz : { 48.0, 56.0, 52.0 })
    {
        const auto k = kick (48000.0, hz, 0.5);
        signal.insert (signal.end(), k.begin(), k.end());
    }
    const auto onsets = feed (proc, signal, 256);
    EXPECT_EQ (onsets.size(), 3u);

    // The first nonzero pitch may rest on fewer than three kicks: 48 alone, or 56 as the higher of
    // 48 and 56. The extra 100 ms below leaves time for the rest to be measured.
    for (int i = 0; i < 100 && proc.kickPitch.load() < 1.0f; ++i)
        juce::Thread::sleep (10);
    juce::Thread::sleep (100);
    EXPECT_NEAR (proc.kickPitch.load(), 52.0f, 0.5f) << "the middle of 48, 56 and 52";
}

TEST (SideChain, MedianRule)
{
    VornSynthProcessor proc;
    proc.storeKickMeasurement (50.0f);
    EXPECT_EQ (proc.pitchMedian, 50.0f);
    proc.storeKickMeasurement (52.0f);
    EXPECT_EQ (proc.pitchMedian, 52.0f) << "of two, the higher";
    proc.storeKickMeasurement (0.0f);
    EXPECT_EQ (proc.resultCount, 2) << "no pitch found changes nothing";
    proc.storeKickMeasurement (51.0f);
    EXPECT_EQ (proc.pitchMedian, 51.0f);
    // The median covers the last three results, so 40 pushes out the 50; the zero above took no
    // place among them.
    proc.storeKickMeasurement (40.0f);
    EXPECT_EQ (proc.pitchMedian, 51.0f) << "52, 51, 40";
}

TEST (SideChain, ASustainedToneFiresOnceAndTheDuckFollowsItsLevel)
{
    VornSynthProcessor proc;
    proc.prepareToPlay (44100.0, 512);
    proc.apvts.getRawParameterValue ("pump_thresh")->store (-24.0f);
    proc.applyBindings();

    std::vector<float> tone (44100);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * (float) std::sin (2.0 * M_PI * 60.0 * (double) i / 44100.0);
    const auto onsets = feed (proc, tone, 512);
    EXPECT_EQ (onsets.size(), 1u);
    // About -6 dB: 18 dB above a -24 dB threshold is beyond the 12 dB of full ducking.
    EXPECT_NEAR (proc.duckCurve[511], 1.0f, 1e-3f);

    std::vector<float> silence (44100, 0.0f);
    // The same processor goes on from full ducking, so a low value here shows the release at work.
    feed (proc, silence, 512);
    EXPECT_LT (proc.duckCurve[511], 1e-3f) << "the duck releases on silence";
}

TEST (SideChain, ADisabledBusStreamsNothingAndTheDuckDecays)
{
    VornSynthProcessor proc;
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::disabled());
    ASSERT_TRUE (proc.setBusesLayout (layout));
    proc.prepareToPlay (44100.0, 512);

    // The same kick fires an onset when the bus is enabled, so the empty result comes from the
    // layout.
    const auto onsets = feed (proc, kick (44100.0, 50.0), 512);
    EXPECT_TRUE (onsets.empty());
    EXPECT_FALSE (proc.sidechainActive.load());
    EXPECT_EQ (proc.kickFifo.writeIndex.load(), 0u);
    EXPECT_EQ (proc.duckCurve[0], 0.0f);
}

TEST (SideChain, AStalledTunerOverflowsInsteadOfBlocking)
{
    VornSynthProcessor proc;
    proc.prepareToPlay (44100.0, 4096);
    proc.tunerThread.stopThread (2000);
    std::vector<float> noise (44100 * 8);
    juce::Random rng (1);
    for (auto& x : noise)
        x = rng.nextFloat() - 0.5f;
    feed (proc, noise, 4096);
    EXPECT_TRUE (proc.kickFifo.overflow.load());
    // The indices run on freely and are not folded to the buffer size; their unsigned difference
    // is the fill level, here exactly full.
    EXPECT_EQ ((juce::uint32) (proc.kickFifo.writeIndex.load() - proc.kickFifo.readIndex.load()),
               (juce::uint32) VornSynthProcessor::kKickFifoSize);
    proc.drainKickFifo();
    EXPECT_FALSE (proc.kickFifo.overflow.load());
    EXPECT_EQ (proc.kickFifo.writeIndex.load(), proc.kickFifo.readIndex.load());

    // Indices near the 32-bit wrap keep working.
    proc.kickFifo.writeIndex.store (0xfffffff0u);
    proc.kickFifo.readIndex.store (0xfffffff0u);
    // Both indices start 16 below the wrap. At a decimation of 4 the 4096 samples add 1024 values,
    // so the write index ends near 1008.
    feed (proc, std::vector<float> (4096, 0.0f), 4096);
    EXPECT_LT (proc.kickFifo.writeIndex.load(), 0x1000u) << "wrapped past zero";
    proc.drainKickFifo();
    EXPECT_EQ (proc.kickFifo.writeIndex.load(), proc.kickFifo.readIndex.load());
}
