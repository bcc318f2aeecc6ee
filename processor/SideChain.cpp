#include "PluginProcessor.h"

#include "processor/core/AudioThread.h"

#include <algorithm>

// The side chain's glue: which channels of the host's buffer are the side
// chain, the engine's Kick source and the meters on the audio thread, and the
// tuner thread that measures the kicks the analysis streams to it.

void VornSynthProcessor::analyseSideChain (const juce::AudioBuffer<float>& buffer, int n) noexcept
{
    // The side chain arrives in the buffer's first channels.
    const auto* bus = getBusCount (true) > 0 ? getBus (true, 0) : nullptr;
    const int channels = (bus != nullptr && bus->isEnabled()) ? std::min (bus->getNumberOfChannels(), buffer.getNumChannels()) : 0;
    sideChain.analyse (buffer.getArrayOfReadPointers(), channels, n, params, kickStream);

    sidechainActive.store (sideChain.active(), std::memory_order_relaxed);
    engine.kickCurve = sideChain.duckCurve();
    engine.kickRemaining = sideChain.count();
    vorn::raiseMeter (duckMeters[0], sideChain.inputPeak());
    vorn::raiseMeter (duckMeters[1], sideChain.duckLevel());
}

void VornSynthProcessor::resetSideChain (double newSampleRate, int maximumBlockSize)
{
    tunerThread.stopThread (2000);
    sideChain.prepare ((float) newSampleRate, maximumBlockSize);
    kickStream.reset();
    kickTracker.reset (sideChain.streamRate());
    tunerThread.startThread (juce::Thread::Priority::low);
}

void VornSynthProcessor::TunerThread::run()
{
    while (! threadShouldExit())
    {
        if (proc.kickTracker.drain (proc.kickStream))
            proc.kickPitch.store (proc.kickTracker.median(), std::memory_order_relaxed);
        wait (30);
    }
}
