#include "PluginProcessor.h"

#include "AudioThread.h"
#include "engine/KickTuner.h"

#include <algorithm>
#include <cmath>

// A kick routed into the side chain drives the duck, the Kick modulation
// source and the kick-pitch readout. The render thread follows its level,
// finds its onsets and streams a low-passed, decimated copy with a marker at
// every hit to the tuner thread, which measures each kick's pitch.

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

} // namespace

void VornSynthProcessor::pushToKickFifo (float value) noexcept
{
    const auto write = kickFifo.writeIndex.load (std::memory_order_relaxed);
    const auto read = kickFifo.readIndex.load (std::memory_order_acquire);
    if ((juce::uint32) (write - read) >= (juce::uint32) kKickFifoSize)
    {
        kickFifo.overflow.store (true);
        return;
    }
    kickFifo.data[write & (kKickFifoSize - 1)] = value;
    kickFifo.writeIndex.store (write + 1, std::memory_order_release);
}

void VornSynthProcessor::analyseSideChain (const juce::AudioBuffer<float>& buffer, int n)
{
    const float sr = (float) sampleRate;
    const int count = std::min (n, (int) sideChainMono.size());

    // 1-2. Sum the side chain (the buffer's first channels) to mono.
    const auto* bus = getBusCount (true) > 0 ? getBus (true, 0) : nullptr;
    const int channels = (bus != nullptr && bus->isEnabled()) ? std::min (bus->getNumberOfChannels(), buffer.getNumChannels()) : 0;
    const bool active = channels > 0;
    sidechainActive.store (active, std::memory_order_relaxed);

    if (active && count > 0)
    {
        std::fill (sideChainMono.begin(), sideChainMono.begin() + count, 0.0f);
        for (int c = 0; c < channels; ++c)
        {
            const float* in = buffer.getReadPointer (c);
            for (int i = 0; i < count; ++i)
                sideChainMono[(size_t) i] += in[i];
        }
        const float scale = 1.0f / (float) channels;
        for (int i = 0; i < count; ++i)
            sideChainMono[(size_t) i] *= scale;
    }
    else if (count > 0)
    {
        std::fill (sideChainMono.begin(), sideChainMono.begin() + count, 0.0f);
    }

    // 3. Onsets: a hit rises to more than twice the quietest level since
    // re-arming, above 30 % of the recent loudest level and above 0.001.
    const float a250 = 1.0f - std::exp (-kTwoPi * 250.0f / sr);
    const float r30 = 1.0f - std::exp (-1.0f / (0.030f * sr));
    const float d15 = std::exp (-1.0f / (1.5f * sr));
    const int hold = (int) (0.05f * sr);
    sideChainBlockPeak = 0.0f;
    blockOnsetCount = 0;

    for (int i = 0; i < count; ++i)
    {
        const float x = sideChainMono[(size_t) i];
        sideChainBlockPeak = std::max (sideChainBlockPeak, std::abs (x));
        onsetLowpass[0] += (x - onsetLowpass[0]) * a250;
        onsetLowpass[1] += (onsetLowpass[0] - onsetLowpass[1]) * a250;
        const float r = std::abs (onsetLowpass[1]);
        if (onsetEnvelope < r)
            onsetEnvelope = r;
        else
            onsetEnvelope += (r - onsetEnvelope) * r30;
        onsetSlowPeak = std::max (onsetSlowPeak * d15, onsetEnvelope);
        if (onsetHoldCount < (1 << 30))
            ++onsetHoldCount;

        if (onsetArmed)
        {
            onsetFloor = std::min (onsetFloor, onsetEnvelope);
            if (onsetEnvelope > 0.001f && onsetEnvelope > 0.3f * onsetSlowPeak && onsetEnvelope > 2.0f * onsetFloor)
            {
                onsetArmed = false;
                onsetLevel = onsetEnvelope;
                onsetHoldCount = 0;
                if (blockOnsetCount < kMaxOnsets)
                    blockOnsets[blockOnsetCount++] = i;
            }
        }
        else
        {
            onsetLevel = std::max (onsetLevel, onsetEnvelope);
            if (onsetEnvelope < 0.5f * onsetLevel && onsetHoldCount >= hold)
            {
                onsetArmed = true;
                onsetFloor = onsetEnvelope;
            }
        }
    }

    // 4. The FIFO: three low-pass stages at 300 Hz, decimated, a marker per hit.
    if (active)
    {
        const float b300 = 1.0f - std::exp (-kTwoPi * 300.0f / sr);
        int nextOnset = 0;
        for (int i = 0; i < count; ++i)
        {
            if (nextOnset < blockOnsetCount && blockOnsets[nextOnset] == i)
            {
                ++nextOnset;
                pushToKickFifo (kKickMarker);
                kickAccumulator = 0.0f;
                kickDecimationCount = 0;
            }
            kickLowpass[0] += (sideChainMono[(size_t) i] - kickLowpass[0]) * b300;
            kickLowpass[1] += (kickLowpass[0] - kickLowpass[1]) * b300;
            kickLowpass[2] += (kickLowpass[1] - kickLowpass[2]) * b300;
            kickAccumulator += kickLowpass[2];
            if (++kickDecimationCount >= kickDecimation)
            {
                pushToKickFifo (kickAccumulator / (float) kickDecimation);
                kickAccumulator = 0.0f;
                kickDecimationCount = 0;
            }
        }
    }

    // 5. The duck amount: full ducking 12 dB above the threshold.
    const float c300 = std::exp (-kTwoPi * 300.0f / sr);
    const float a = 1.0f - c300;
    const float r5 = 1.0f - std::exp (-1.0f / (0.005f * sr));
    const float thr = juce::jlimit (-60.0f, 0.0f, params.pump_thresh);
    const float thrLin = std::pow (10.0f, thr / 20.0f);
    const float kA = -2.2f / (juce::jlimit (0.0001f, 0.02f, params.pump_sc_attack) * sr);
    const float kR = -2.2f / (juce::jlimit (0.02f, 0.5f, params.pump_sc_release) * sr);
    const float attack = 1.0f - std::exp (kA), release = 1.0f - std::exp (kR);
    const int duckHold = (int) (0.017f * sr);
    duckBlockMax = 0.0f;

    for (int i = 0; i < count; ++i)
    {
        const float x = sideChainMono[(size_t) i];
        duckLowpass[0] += (x - duckLowpass[0]) * a;
        duckLowpass[1] += (duckLowpass[0] - duckLowpass[1]) * a;
        const float r = std::abs (duckLowpass[1]);
        if (r >= duckPeak)
        {
            duckPeak = r;
            duckHoldCount = duckHold;
        }
        else if (duckHoldCount > 0)
            --duckHoldCount;
        else
            duckPeak += (r - duckPeak) * r5;
        duckBlockMax = std::max (duckBlockMax, duckPeak);

        float target = 0.0f;
        if (duckPeak > thrLin && duckPeak > 1.0e-6f)
            target = juce::jlimit (0.0f, 1.0f, (20.0f * std::log10 (duckPeak) - thr) / 12.0f);
        duckEnvelope += (target - duckEnvelope) * (target > duckEnvelope ? attack : release);
        duckCurve[(size_t) i] = duckEnvelope;
    }

    // 6. The meters (the caller hands duckCurve to the engine's Kick source).
    vornaudio::raiseMeter (duckMeters[0], sideChainBlockPeak);
    vornaudio::raiseMeter (duckMeters[1], duckBlockMax);
}

void VornSynthProcessor::resetSideChain (double newSampleRate)
{
    const float sr = (float) newSampleRate;
    std::fill (std::begin (onsetLowpass), std::end (onsetLowpass), 0.0f);
    onsetEnvelope = onsetSlowPeak = onsetLevel = onsetFloor = sideChainBlockPeak = 0.0f;
    onsetHoldCount = 1 << 30;
    onsetArmed = true;
    std::fill (std::begin (duckLowpass), std::end (duckLowpass), 0.0f);
    duckPeak = duckEnvelope = duckBlockMax = 0.0f;
    duckHoldCount = 0;

    tunerThread.stopThread (2000);

    kickFifo.writeIndex.store (0);
    kickFifo.readIndex.store (0);
    kickFifo.overflow.store (false);
    kickDecimationCount = 0;
    std::fill (std::begin (kickLowpass), std::end (kickLowpass), 0.0f);
    kickAccumulator = 0.0f;
    const int f = (int) std::lround (sr / 11025.0f);
    kickDecimation = f >= 2 ? f : 1;
    kickFifoRate = sr / (float) kickDecimation;

    std::fill (std::begin (captureBuffer), std::end (captureBuffer), 0.0f);
    captureCount = 0;
    captureState = -1;
    capturePeak = 0.0f;
    std::fill (std::begin (pitchHistory), std::end (pitchHistory), 0.0f);
    pitchHistoryCount = 0;
    pitchMedian = 0.0f;
    resultCount = publishedCount = 0;
    tunerRate = kickFifoRate;

    tunerThread.startThread (juce::Thread::Priority::low);
}

void VornSynthProcessor::storeKickMeasurement (float hz)
{
    if (! (hz > 0.0f))
        return; // no pitch found: the readout keeps its median
    pitchHistory[pitchHistoryCount % 3] = hz;
    ++pitchHistoryCount;
    ++resultCount;
    const int k = std::min (pitchHistoryCount, 3);
    float sorted[3];
    for (int i = 0; i < k; ++i) // insertion sort of at most three values
    {
        int j = i;
        for (; j > 0 && sorted[j - 1] > pitchHistory[i]; --j)
            sorted[j] = sorted[j - 1];
        sorted[j] = pitchHistory[i];
    }
    pitchMedian = sorted[k / 2];
}

void VornSynthProcessor::drainKickFifo()
{
    if (kickFifo.overflow.exchange (false))
    {
        captureCount = 0;
        captureState = -1; // the kick in progress is abandoned
    }

    const int skipAfterHit = (int) (tunerRate * 0.04f);
    const int minimumCapture = (int) (tunerRate * 0.03f);
    const int maximumCapture = std::min ((int) (tunerRate * 0.3f), kCaptureSize);

    auto read = kickFifo.readIndex.load (std::memory_order_relaxed);
    const auto write = kickFifo.writeIndex.load (std::memory_order_acquire);
    while (read != write)
    {
        const float v = kickFifo.data[read & (kKickFifoSize - 1)];
        ++read;
        kickFifo.readIndex.store (read, std::memory_order_release);

        if (v == kKickMarker)
        {
            if (captureState == 0 && captureCount > 0)
                storeKickMeasurement (vorn::KickTuner::measure (captureBuffer, captureCount, tunerRate));
            captureState = skipAfterHit;
            captureCount = 0;
            capturePeak = 0.0f;
            continue;
        }

        if (captureState > 0)
        {
            --captureState;
            continue;
        }
        if (captureState < 0)
            continue;

        capturePeak = std::max (capturePeak, std::abs (v));
        const int j = captureCount;
        captureBuffer[captureCount++] = v;

        bool ended = false;
        if (j >= minimumCapture && j >= 7)
        {
            ended = true;
            const float floor = capturePeak * 0.0316f; // -30 dB
            for (int b = j - 7; b <= j && ended; ++b)
                ended = std::abs (captureBuffer[b]) < floor;
        }
        if (ended || captureCount >= maximumCapture)
        {
            const int captured = captureCount;
            captureCount = 0;
            storeKickMeasurement (vorn::KickTuner::measure (captureBuffer, captured, tunerRate));
            captureState = -1;
        }
    }

    if (resultCount != publishedCount)
    {
        publishedCount = resultCount;
        kickPitch.store (pitchMedian, std::memory_order_relaxed);
    }
}

void VornSynthProcessor::TunerThread::run()
{
    while (! threadShouldExit())
    {
        proc.drainKickFifo();
        wait (30);
    }
}
