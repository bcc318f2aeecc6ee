#include "SideChain.h"

#include "engine/effects/KickTuner.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vorn {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr int kMinWorkSamples = 4096;

} // namespace

void SideChainAnalyser::prepare (float sampleRate, int maxBlock)
{
    rate = sampleRate;
    const auto work = (size_t) std::max (kMinWorkSamples, maxBlock);
    monoBuffer.assign (work, 0.0f);
    duckBuffer.assign (work, 0.0f);
    analysed = 0;
    onsetTotal = 0;

    std::fill (std::begin (onsetLowpass), std::end (onsetLowpass), 0.0f);
    onsetEnvelope = onsetSlowPeak = onsetLevel = onsetFloor = blockPeak = 0.0f;
    onsetHoldCount = 1 << 30;
    onsetArmed = true;
    std::fill (std::begin (duckLowpass), std::end (duckLowpass), 0.0f);
    duckPeak = duckEnvelope = duckBlockMax = 0.0f;
    duckHoldCount = 0;

    decimationCount = 0;
    std::fill (std::begin (streamLowpass), std::end (streamLowpass), 0.0f);
    accumulator = 0.0f;
    const int f = (int) std::lround (sampleRate / kStreamRate);
    decimationFactor = f >= 2 ? f : 1;
}

void SideChainAnalyser::analyse (const float* const* channels, int channelCount, int numSamples, const Params& params,
                                 KickStream& stream) noexcept
{
    analysed = std::clamp (numSamples, 0, (int) monoBuffer.size());
    busActive = channels != nullptr && channelCount > 0;
    mixToMono (channels, channelCount);
    findOnsets();
    if (busActive)
        feedStream (stream);
    followDuck (params);
}

void SideChainAnalyser::mixToMono (const float* const* channels, int channelCount) noexcept
{
    float* mono = monoBuffer.data();
    std::fill (mono, mono + analysed, 0.0f);
    if (! busActive)
        return;
    for (int c = 0; c < channelCount; ++c)
        for (int i = 0; i < analysed; ++i)
            mono[i] += channels[c][i];
    const float scale = 1.0f / (float) channelCount;
    for (int i = 0; i < analysed; ++i)
        mono[i] *= scale;
}

// A hit rises to more than twice the quietest level since re-arming, above
// 30 % of the recent loudest level and above 0.001; the detector re-arms once
// the level has fallen below half of the hit's peak and 50 ms have passed.
void SideChainAnalyser::findOnsets() noexcept
{
    const float a250 = 1.0f - std::exp (-kTwoPi * 250.0f / rate);
    const float r30 = 1.0f - std::exp (-1.0f / (0.030f * rate));
    const float d15 = std::exp (-1.0f / (1.5f * rate));
    const int hold = (int) (0.05f * rate);
    blockPeak = 0.0f;
    onsetTotal = 0;

    for (int i = 0; i < analysed; ++i)
    {
        const float x = monoBuffer[(size_t) i];
        blockPeak = std::max (blockPeak, std::abs (x));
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
                if (onsetTotal < kMaxOnsets)
                    onsetSamples[onsetTotal++] = i;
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
}

// Three low-pass stages at 300 Hz, decimated to about 11 kHz, a marker per hit.
void SideChainAnalyser::feedStream (KickStream& stream) noexcept
{
    const float b300 = 1.0f - std::exp (-kTwoPi * 300.0f / rate);
    int nextOnset = 0;
    for (int i = 0; i < analysed; ++i)
    {
        if (nextOnset < onsetTotal && onsetSamples[nextOnset] == i)
        {
            ++nextOnset;
            stream.push (kKickMarker);
            accumulator = 0.0f;
            decimationCount = 0;
        }
        streamLowpass[0] += (monoBuffer[(size_t) i] - streamLowpass[0]) * b300;
        streamLowpass[1] += (streamLowpass[0] - streamLowpass[1]) * b300;
        streamLowpass[2] += (streamLowpass[1] - streamLowpass[2]) * b300;
        accumulator += streamLowpass[2];
        if (++decimationCount >= decimationFactor)
        {
            stream.push (accumulator / (float) decimationFactor);
            accumulator = 0.0f;
            decimationCount = 0;
        }
    }
}

// The duck amount: full ducking 12 dB above the threshold, reached within the
// side-chain attack and release times (-2.2 time constants: about 90 %).
void SideChainAnalyser::followDuck (const Params& params) noexcept
{
    const float c300 = std::exp (-kTwoPi * 300.0f / rate);
    const float a = 1.0f - c300;
    const float r5 = 1.0f - std::exp (-1.0f / (0.005f * rate));
    const float thr = std::clamp (params.pump_thresh, -60.0f, 0.0f);
    const float thrLin = std::pow (10.0f, thr / 20.0f);
    const float kA = -2.2f / (std::clamp (params.pump_sc_attack, 0.0001f, 0.02f) * rate);
    const float kR = -2.2f / (std::clamp (params.pump_sc_release, 0.02f, 0.5f) * rate);
    const float attack = 1.0f - std::exp (kA), release = 1.0f - std::exp (kR);
    const int duckHold = (int) (0.017f * rate);
    duckBlockMax = 0.0f;

    for (int i = 0; i < analysed; ++i)
    {
        const float x = monoBuffer[(size_t) i];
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
            target = std::clamp ((20.0f * std::log10 (duckPeak) - thr) / 12.0f, 0.0f, 1.0f);
        duckEnvelope += (target - duckEnvelope) * (target > duckEnvelope ? attack : release);
        duckBuffer[(size_t) i] = duckEnvelope;
    }
}

void KickPitchTracker::reset (float streamRate) noexcept
{
    std::fill (std::begin (captureBuffer), std::end (captureBuffer), 0.0f);
    captureCount = 0;
    captureState = -1;
    capturePeak = 0.0f;
    std::fill (std::begin (pitchHistory), std::end (pitchHistory), 0.0f);
    pitchHistoryCount = 0;
    pitchMedian = 0.0f;
    results = published = 0;
    tunerRate = streamRate;
}

void KickPitchTracker::store (float hz) noexcept
{
    if (! (hz > 0.0f))
        return; // no pitch found: the readout keeps its median
    pitchHistory[pitchHistoryCount % 3] = hz;
    ++pitchHistoryCount;
    ++results;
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

void KickPitchTracker::measureCapture (int count) noexcept
{
    store (KickTuner::measure (captureBuffer, count, tunerRate));
}

bool KickPitchTracker::drain (KickStream& stream) noexcept
{
    if (stream.takeOverflow())
    {
        captureCount = 0;
        captureState = -1; // the kick in progress is abandoned
    }

    stream.drain ([this] (float v) noexcept { take (v); });

    if (results == published)
        return false;
    published = results;
    return true;
}

// Waits for a hit, skips its first 40 ms, then captures until the kick has
// faded 30 dB below its peak for eight samples, or 300 ms, or the next hit.
void KickPitchTracker::take (float v) noexcept
{
    const int skipAfterHit = (int) (tunerRate * 0.04f);
    const int minimumCapture = (int) (tunerRate * 0.03f);
    const int maximumCapture = std::min ((int) (tunerRate * 0.3f), kCaptureSize);

    if (v == kKickMarker)
    {
        if (captureState == 0 && captureCount > 0)
            measureCapture (captureCount);
        captureState = skipAfterHit;
        captureCount = 0;
        capturePeak = 0.0f;
        return;
    }

    if (captureState > 0)
    {
        --captureState;
        return;
    }
    if (captureState < 0)
        return;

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
        measureCapture (captured);
        captureState = -1;
    }
}

} // namespace vorn
