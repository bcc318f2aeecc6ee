#pragma once

// A pattern, or a run of patterns, played once through an engine of its own
// and collected in memory: the sound of the WAV render. It feeds the engine
// exactly as the audio callback does (the sequencer's modulation and notes at
// their samples, then the pump on each finished block), so the file sounds
// like the live instrument at the same tempo; only the pump has no side chain
// and no kick and follows the tempo alone.
//
// Runs on a worker thread with nothing shared: the job is a copy.

#include "params/Params.h"
#include "sequencer/SeqRecords.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace vorn {

struct OfflineRenderJob
{
    Params sound;                     // the patch; the sequencer is switched on for the render
    std::vector<SeqPattern> patterns; // played once each, in order
    double tempo = 120.0;             // BPM
    double sampleRate = 48000.0;
    int transpose = 0; // key transposition applied to the sequencer's notes
};

// The lengths a job renders at most, in samples.
struct OfflineRenderPlan
{
    double samplesPerBeat = 0.0;
    std::int64_t patternSamples = 0; // the patterns, to the end of their last step
    std::int64_t tailLimit = 0;      // at most this much release tail after them
    std::int64_t silenceLimit = 0;   // the tail ends once more than this has been quiet
};

constexpr int kOfflineBlock = 256;           // samples per block, as on the audio thread
constexpr float kOfflineQuietPeak = 3.0e-5f; // a tail block below this peak counts as quiet

OfflineRenderPlan planOfflineRender (const OfflineRenderJob& job) noexcept;

struct OfflineRenderResult
{
    std::vector<float> left, right;
    bool cancelled = false; // `cancel` was raised: the audio is incomplete
};

// Renders the job. Polls `cancel` (when given) once per block.
OfflineRenderResult renderOffline (const OfflineRenderJob& job, const std::atomic<bool>* cancel = nullptr);

} // namespace vorn
