// The processor's side of the side chain: which channels of the host's buffer
// feed the analysis, and the tuner thread's life. The analysis itself is
// tested in the core tests.

#include "presets/FactoryPatches.h"
#include "support/ProcessorInternals.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<float> kick (double sampleRate, double hz, double seconds)
{
    std::vector<float> x ((size_t) (seconds * sampleRate));
    double phase = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        phase += 2.0 * M_PI * hz / sampleRate;
        x[i] = (float) (0.8 * std::exp (-t / 0.12) * std::sin (phase));
    }
    return x;
}

} // namespace

TEST (SideChainGlue, TheTunerThreadRunsBetweenPrepareAndRelease)
{
    VornSynthProcessor proc;
    for (double rate : { 44100.0, 96000.0 })
    {
        proc.prepareToPlay (rate, 512);
        EXPECT_TRUE (vorntest::internals (proc).tunerRunning()) << rate;
        EXPECT_EQ (vorntest::internals (proc).sideChain().decimation(), rate == 44100.0 ? 4 : 9);
    }
    proc.releaseResources();
    EXPECT_FALSE (vorntest::internals (proc).tunerRunning());
}

TEST (SideChainGlue, TheTunerThreadPublishesTheMedianOfKicksOnTheBus)
{
    vorntest::Rig rig (48000.0, 256);
    vorntest::loadPatch (rig.proc, vorn::initPatch());
    for (double hz : { 48.0, 56.0, 52.0 })
    {
        const auto k = kick (48000.0, hz, 0.5);
        rig.sideChain.insert (rig.sideChain.end(), k.begin(), k.end());
    }
    // The blocks render far faster than real time: let the tuner thread (which
    // a busy machine may starve) empty the stream between kicks, as it keeps
    // up with a real audio thread.
    for (int kickIndex = 0; kickIndex < 3; ++kickIndex)
    {
        rig.run (0.5);
        EXPECT_TRUE (rig.proc.published().sidechainActive());
        for (int i = 0; i < 500 && vorntest::internals (rig.proc).kickStream().size() > 0; ++i)
            juce::Thread::sleep (10);
    }
    rig.run (0.1);
    EXPECT_GT (rig.proc.published().duckMeters[0].take(), 0.5f);

    // The third measurement lands one tuner tick or so after the stream drained.
    for (int i = 0; i < 500 && std::abs (rig.proc.published().kickPitch() - 52.0f) > 0.5f; ++i)
        juce::Thread::sleep (10);
    EXPECT_NEAR (rig.proc.published().kickPitch(), 52.0f, 0.5f) << "the middle of 48, 56 and 52";
}

TEST (SideChainGlue, ADisabledBusStreamsNothingAndTheDuckDecays)
{
    vorntest::Rig rig (44100.0, 512, true);
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::disabled());
    rig.proc.releaseResources();
    ASSERT_TRUE (rig.proc.setBusesLayout (layout));
    rig.proc.prepareToPlay (44100.0, 512);

    rig.sideChain = kick (44100.0, 50.0, 0.4);
    rig.run (0.5);
    EXPECT_FALSE (rig.proc.published().sidechainActive());
    EXPECT_EQ (vorntest::internals (rig.proc).kickStream().pushed(), 0u);
    EXPECT_EQ (vorntest::internals (rig.proc).sideChain().onsetCount(), 0);
    EXPECT_EQ (vorntest::internals (rig.proc).sideChain().duckCurve()[0], 0.0f);
}
