#pragma once

// A kick routed into the side chain drives the duck, the Kick modulation
// source and the kick-pitch readout.
//
// SideChainAnalyser (audio thread, once per block) sums the side chain to
// mono, follows its level into a duck amount per sample, finds kick onsets
// and streams a low-passed, decimated copy with a marker at every hit to the
// tuner thread. KickPitchTracker (tuner thread) cuts each kick out of that
// stream, measures its pitch and keeps the median of the last three.

#include "SpscFifo.h"
#include "params/Params.h"

#include <array>
#include <vector>

namespace vorn {

// The stream from the audio thread to the tuner thread, about 11 kHz.
using KickStream = SpscFifo<float, 16384>;
constexpr float kKickMarker = 1.0e30f; // a hit; recognised by exact equality

class SideChainAnalyser
{
public:
    static constexpr int kMaxOnsets = 32;          // onsets recorded per block, at most
    static constexpr float kStreamRate = 11025.0f; // the stream's rate, roughly

    // Sizes the work buffers for blocks of up to maxBlock samples (allocates)
    // and puts every follower back to rest. Never while analyse runs.
    void prepare (float sampleRate, int maxBlock);

    // Analyses the first samples of a block: `channels` are the side chain's
    // channels (0 when the bus is off: the signal counts as silence). Writes
    // the stream only while channels arrive; a full stream drops values.
    void analyse (const float* const* channels, int channelCount, int numSamples, const Params& params,
                  KickStream& stream) noexcept;

    // The last block's results. The work buffers hold `count()` samples:
    // the block's length, or less when the block was longer than prepared for.
    int count() const noexcept { return analysed; }
    bool active() const noexcept { return busActive; }
    const float* mono() const noexcept { return monoBuffer.data(); }
    int monoSize() const noexcept { return (int) monoBuffer.size(); }
    const float* duckCurve() const noexcept { return duckBuffer.data(); } // the duck amount 0..1 per sample
    const int* onsets() const noexcept { return onsetSamples; }           // ascending sample offsets
    int onsetCount() const noexcept { return onsetTotal; }
    float inputPeak() const noexcept { return blockPeak; }    // largest absolute side-chain sample
    float duckLevel() const noexcept { return duckBlockMax; } // largest level of the duck follower

    // The stream's decimation factor and rate at the prepared sample rate.
    int decimation() const noexcept { return decimationFactor; }
    float streamRate() const noexcept { return rate / (float) decimationFactor; }

private:
    void mixToMono (const float* const* channels, int channelCount) noexcept;
    // The onsets, the duck and (given a stream) the stream feed.
    void follow (const Params& params, KickStream* stream) noexcept;

    float rate = 44100.0f;
    std::vector<float> monoBuffer, duckBuffer;
    int analysed = 0;
    int quietFrom = 0; // every mono sample from here to the block's end is zero
    bool busActive = false;
    int onsetSamples[kMaxOnsets] = {};
    int onsetTotal = 0;

    // The followers' states as plain values of four bytes each (no padding),
    // so that a silent stretch can tell by comparing bits that a sample left
    // its state as it was: every later silent sample will too, and the rest
    // of the block is known without running it.

    // Onset detector (its hold counter apart: it counts on in silence).
    struct OnsetState
    {
        float lowpass[2] = {}, envelope = 0.0f, slowPeak = 0.0f, level = 0.0f, floor = 0.0f;
        int armed = 1;
    } onset;
    float blockPeak = 0.0f;
    int onsetHoldCount = 1 << 30; // saturates instead of overflowing

    // Duck follower.
    struct DuckState
    {
        float lowpass[2] = {}, peak = 0.0f, envelope = 0.0f;
        int holdCount = 0;
    } duck;
    float duckBlockMax = 0.0f;

    // Stream feed.
    int decimationFactor = 1;
    int decimationCount = 0;
    std::array<float, 3> streamLowpass {};
    float accumulator = 0.0f;
};

class KickPitchTracker
{
public:
    static constexpr int kCaptureSize = 3000;

    // Back to waiting for a hit, with no measurements; streamRate is the
    // stream's sample rate. Only while the tuner thread is stopped.
    void reset (float streamRate) noexcept;

    // Tuner thread: reads everything waiting in the stream and measures each
    // kick it completes. True when there is a new median to publish.
    bool drain (KickStream& stream) noexcept;

    // One measurement in Hz; 0 (no pitch found) is dropped.
    void store (float hz) noexcept;

    float median() const noexcept { return pitchMedian; } // of the last three measurements
    int resultCount() const noexcept { return results; }

private:
    void take (float value) noexcept;
    void measureCapture (int count) noexcept;

    float captureBuffer[kCaptureSize] = {};
    int captureCount = 0;
    int captureState = -1; // -1 waiting for a hit, above 0 samples still to skip, 0 capturing
    float capturePeak = 0.0f;
    float tunerRate = SideChainAnalyser::kStreamRate;
    float pitchHistory[3] = {};
    int pitchHistoryCount = 0;
    float pitchMedian = 0.0f;
    int results = 0, published = 0;
};

} // namespace vorn
