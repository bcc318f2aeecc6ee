#include "PluginProcessor.h"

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

    publishedValues.sidechainActive.store (sideChain.active());
    engine.kickCurve = sideChain.duckCurve();
    engine.kickRemaining = sideChain.count();
    publishedValues.duckMeters[0].raise (sideChain.inputPeak());
    publishedValues.duckMeters[1].raise (sideChain.duckLevel());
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
            proc.publishedValues.kickPitch.store (proc.kickTracker.median());
        wait (30);
    }
}
