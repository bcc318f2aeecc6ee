#include "processor/AudioCallback.h"

#include <algorithm>

// The side chain's glue: which channels of the host's buffer are the side
// chain, the engine's Kick source and the meters on the audio thread, and the
// tuner thread that measures the kicks the analysis streams to it.

void AudioCallback::analyseSideChain (const juce::AudioBuffer<float>& buffer, int n) noexcept
{
    // The side chain arrives in the buffer's first channels.
    const auto* bus = shared.processor.getBusCount (true) > 0 ? shared.processor.getBus (true, 0) : nullptr;
    const int channels = (bus != nullptr && bus->isEnabled()) ? std::min (bus->getNumberOfChannels(), buffer.getNumChannels()) : 0;
    sideChain.analyse (buffer.getArrayOfReadPointers(), channels, n, params, kickStream);

    shared.published.sidechainActive.store (sideChain.active());
    engine.kickCurve = sideChain.duckCurve();
    engine.kickRemaining = sideChain.count();
    shared.published.duckMeters[0].raise (sideChain.inputPeak());
    shared.published.duckMeters[1].raise (sideChain.duckLevel());
}

void AudioCallback::resetSideChain (double newSampleRate, int maximumBlockSize)
{
    tunerThread.stopThread (2000);
    sideChain.prepare ((float) newSampleRate, maximumBlockSize);
    kickStream.reset();
    kickTracker.reset (sideChain.streamRate());
    tunerThread.startThread (juce::Thread::Priority::low);
}

void AudioCallback::TunerThread::run()
{
    while (! threadShouldExit())
    {
        if (audio.kickTracker.drain (audio.kickStream))
            audio.shared.published.kickPitch.store (audio.kickTracker.median());
        wait (30);
    }
}
