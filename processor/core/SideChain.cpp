#include "SideChain.h"

#include "engine/effects/KickTuner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace vorn {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr int kMinWorkSamples = 4096;

template <typename State>
bool sameBits (const State& a, const State& b) noexcept
{
    static_assert (std::is_trivially_copyable_v<State>);
    return std::memcmp (&a, &b, sizeof (State)) == 0;
}

// Steps a follower through a silent stretch [i, end) until one sample leaves
// its state bit for bit as it was (and `still` holds): from then on no later
// sample can change it either. Looked at every 16th sample. Returns the
// sample after the one that settled it, or end.
template <typename State, typename Step, typename Still>
int stepUntilSettled (int i, int end, const State& state, Step&& step, Still&& still) noexcept
{
    while (i < end)
    {
        const State before = state;
        step (i++);
        if (sameBits (before, state) && still())
            return i;
        for (const int stop = std::min (end, i + 15); i < stop; ++i)
            step (i);
    }
    return end;
}

} // namespace

void SideChainAnalyser::prepare (float sampleRate, int maxBlock)
{
    rate = sampleRate;
    const auto work = (size_t) std::max (kMinWorkSamples, maxBlock);
    monoBuffer.assign (work, 0.0f);
    duckBuffer.assign (work, 0.0f);
    analysed = 0;
    quietFrom = 0;
    onsetTotal = 0;

    onset = OnsetState {};
    blockPeak = 0.0f;
    onsetHoldCount = 1 << 30;
    duck = DuckState {};
    duckBlockMax = 0.0f;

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
    follow (params, busActive ? &stream : nullptr);
}

void SideChainAnalyser::mixToMono (const float* const* channels, int channelCount) noexcept
{
    float* mono = monoBuffer.data();
    quietFrom = 0;
    if (! busActive)
    {
        std::fill (mono, mono + analysed, 0.0f);
        return;
    }
    // The channels summed in order and scaled, in one pass for the usual
    // one or two channels (the same sums in the same order as the general
    // case).
    const float scale = 1.0f / (float) channelCount;
    const float* const first = channels[0];
    if (channelCount == 1)
    {
        for (int i = 0; i < analysed; ++i)
            mono[i] = first[i] * scale;
    }
    else if (channelCount == 2)
    {
        const float* const second = channels[1];
        for (int i = 0; i < analysed; ++i)
            mono[i] = (first[i] + second[i]) * scale;
    }
    else
    {
        std::copy (first, first + analysed, mono);
        for (int c = 1; c < channelCount; ++c)
            for (int i = 0; i < analysed; ++i)
                mono[i] += channels[c][i];
        for (int i = 0; i < analysed; ++i)
            mono[i] *= scale;
    }

    int q = analysed;
    while (q > 0 && mono[q - 1] == 0.0f)
        --q;
    quietFrom = q;
}

// The three followers, each a recurrence of its own: through the sounding
// part of the block one loop steps them all, so that their steps overlap;
// then each goes through the silent rest on its own (the onsets first: the
// stream marks them).
void SideChainAnalyser::follow (const Params& params, KickStream* stream) noexcept
{
    const float* const mono = monoBuffer.data();

    // Onsets. A hit rises to more than twice the quietest level since
    // re-arming, above 30 % of the recent loudest level and above 0.001; the
    // detector re-arms once the level has fallen below half of the hit's
    // peak and 50 ms have passed.
    const float a250 = 1.0f - std::exp (-kTwoPi * 250.0f / rate);
    const float r30 = 1.0f - std::exp (-1.0f / (0.030f * rate));
    const float d15 = std::exp (-1.0f / (1.5f * rate));
    const int hold = (int) (0.05f * rate);
    onsetTotal = 0;
    // The states in locals and the envelopes' rise-or-fall as selects: the
    // choice follows the waveform.
    OnsetState os = onset;
    float peak = 0.0f;
    int held = onsetHoldCount;
    auto onsetStep = [&] (int i) noexcept {
        const float x = mono[i];
        peak = std::max (peak, std::abs (x));
        os.lowpass[0] += (x - os.lowpass[0]) * a250;
        os.lowpass[1] += (os.lowpass[0] - os.lowpass[1]) * a250;
        const float r = std::abs (os.lowpass[1]);
        const float falling = os.envelope + (r - os.envelope) * r30;
        os.envelope = os.envelope < r ? r : falling;
        os.slowPeak = std::max (os.slowPeak * d15, os.envelope);
        held += held < (1 << 30) ? 1 : 0;

        if (os.armed != 0)
        {
            os.floor = std::min (os.floor, os.envelope);
            if (os.envelope > 0.001f && os.envelope > 0.3f * os.slowPeak && os.envelope > 2.0f * os.floor)
            {
                os.armed = 0;
                os.level = os.envelope;
                held = 0;
                if (onsetTotal < kMaxOnsets)
                    onsetSamples[onsetTotal++] = i;
            }
        }
        else
        {
            os.level = std::max (os.level, os.envelope);
            if (os.envelope < 0.5f * os.level && held >= hold)
            {
                os.armed = 1;
                os.floor = os.envelope;
            }
        }
    };

    // The duck amount: full ducking 12 dB above the threshold, reached within
    // the side-chain attack and release times (-2.2 time constants: about
    // 90 %).
    const float c300 = std::exp (-kTwoPi * 300.0f / rate);
    const float a = 1.0f - c300;
    const float r5 = 1.0f - std::exp (-1.0f / (0.005f * rate));
    const float thr = std::clamp (params.pump_thresh, -60.0f, 0.0f);
    const float thrLin = std::pow (10.0f, thr / 20.0f);
    const float kA = -2.2f / (std::clamp (params.pump_sc_attack, 0.0001f, 0.02f) * rate);
    const float kR = -2.2f / (std::clamp (params.pump_sc_release, 0.02f, 0.5f) * rate);
    const float attack = 1.0f - std::exp (kA), release = 1.0f - std::exp (kR);
    const int duckHold = (int) (0.017f * rate);
    // The block's maximum in a local too: written through members, the
    // states would be read back after every store into the duck buffer, and
    // the peak's rise-or-fall branch follows the kick's waveform, which no
    // predictor guesses.
    DuckState ds = duck;
    float blockMax = 0.0f;
    float* const out = duckBuffer.data();
    // The duck's target is a function of the peak alone: its logarithm is
    // worked out again only when the peak moves (it holds still for 17 ms
    // after each rise).
    float targetFor = -1.0f, peakTarget = 0.0f;
    auto duckStep = [&] (int i) noexcept {
        const float x = mono[i];
        ds.lowpass[0] += (x - ds.lowpass[0]) * a;
        ds.lowpass[1] += (ds.lowpass[0] - ds.lowpass[1]) * a;
        const float r = std::abs (ds.lowpass[1]);
        const bool rises = r >= ds.peak, holding = ds.holdCount > 0;
        const float falling = ds.peak + (r - ds.peak) * r5;
        ds.peak = rises ? r : (holding ? ds.peak : falling);
        ds.holdCount = rises ? duckHold : (holding ? ds.holdCount - 1 : ds.holdCount);
        blockMax = std::max (blockMax, ds.peak);

        if (ds.peak != targetFor)
        {
            targetFor = ds.peak;
            peakTarget = 0.0f;
            if (ds.peak > thrLin && ds.peak > 1.0e-6f)
                peakTarget = std::clamp ((20.0f * std::log10 (ds.peak) - thr) / 12.0f, 0.0f, 1.0f);
        }
        const float target = peakTarget;
        ds.envelope += (target - ds.envelope) * (target > ds.envelope ? attack : release);
        out[i] = ds.envelope;
    };

    // The stream: three low-pass stages at 300 Hz, decimated to about
    // 11 kHz, a marker per hit. The values go to the stream in batches.
    const float b300 = 1.0f - std::exp (-kTwoPi * 300.0f / rate);
    float batch[256];
    int batched = 0;
    auto put = [&] (float v) noexcept {
        batch[batched++] = v;
        if (batched == (int) std::size (batch))
        {
            stream->pushMany (batch, batched);
            batched = 0;
        }
    };
    auto accumulate = [&] (float v) noexcept {
        accumulator += v;
        if (++decimationCount >= decimationFactor)
        {
            put (accumulator / (float) decimationFactor);
            accumulator = 0.0f;
            decimationCount = 0;
        }
    };
    auto streamStep = [&] (int i) noexcept {
        streamLowpass[0] += (mono[i] - streamLowpass[0]) * b300;
        streamLowpass[1] += (streamLowpass[0] - streamLowpass[1]) * b300;
        streamLowpass[2] += (streamLowpass[1] - streamLowpass[2]) * b300;
        accumulate (streamLowpass[2]);
    };
    // A sample with its marker first when a hit starts there (found already:
    // the onsets run ahead of the stream).
    int nextOnset = 0;
    auto streamAt = [&] (int i) noexcept {
        if (nextOnset < onsetTotal && onsetSamples[nextOnset] == i)
        {
            ++nextOnset;
            put (kKickMarker);
            accumulator = 0.0f;
            decimationCount = 0;
        }
        streamStep (i);
    };

    const int sounding = quietFrom;
    if (stream != nullptr)
        for (int i = 0; i < sounding; ++i)
        {
            onsetStep (i);
            streamAt (i);
            duckStep (i);
        }
    else
        for (int i = 0; i < sounding; ++i)
        {
            onsetStep (i);
            duckStep (i);
        }

    // In silence, once a sample leaves the onsets' state as it was (the hold
    // counter aside, which only matters for re-arming), nothing can change
    // any more: armed, no hit can come; disarmed past the hold, none re-arms.
    {
        const int i = stepUntilSettled (sounding, analysed, os, onsetStep, [&] { return os.armed != 0 || held >= hold; });
        onset = os;
        blockPeak = peak;
        onsetHoldCount = (int) std::min<long long> (1 << 30, (long long) held + (analysed - i));
    }

    if (stream != nullptr)
    {
        const int quietAfterHits = onsetTotal > 0 ? std::max (quietFrom, onsetSamples[onsetTotal - 1] + 1) : quietFrom;
        int i = sounding;
        for (; i < quietAfterHits; ++i)
            streamAt (i);

        // Silent and past the last hit: once the low-passes stop moving, each
        // later sample adds the same value, and a whole decimation period from
        // an empty accumulator streams the same value.
        i = stepUntilSettled (i, analysed, streamLowpass, streamStep, [] { return true; });
        const float v = streamLowpass[2];
        float sum = 0.0f;
        for (int k = 0; k < decimationFactor; ++k)
            sum += v;
        const float period = sum / (float) decimationFactor;
        while (i < analysed)
        {
            if (decimationCount == 0 && analysed - i >= decimationFactor)
            {
                put (period);
                i += decimationFactor;
            }
            else
            {
                accumulate (v);
                ++i;
            }
        }
        if (batched > 0)
            stream->pushMany (batch, batched);
    }

    // In silence, a sample that leaves the whole duck state as it was leaves
    // the duck where it is for the rest of the block.
    {
        const int i = stepUntilSettled (sounding, analysed, ds, duckStep, [] { return true; });
        duck = ds;
        duckBlockMax = blockMax;
        std::fill (duckBuffer.begin() + i, duckBuffer.begin() + analysed, ds.envelope);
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
