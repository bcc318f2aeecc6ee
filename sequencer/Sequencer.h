#pragma once

// Sample-accurate playback of the pattern bank against a timeline.
//
// Steps are counted globally: step i is the i-th step since beat 0 of the
// timeline, whatever pattern it falls in; it starts at beat i x stepBeats, odd
// steps delayed by the swing. Without the chain the timeline is tiled with the
// cued pattern from beat 0; with it, with the chain's patterns in turn. Once
// per block `process` turns the block's span of the timeline into note events
// (note-offs before note-ons at the same sample) and values of the step
// modulation lane. No allocation, no lock: it runs on the audio thread.

#include "params/Params.h"
#include "sequencer/SeqRecords.h"

#include <cstdint>

namespace vorn {

// Beats per step of the "seq_rate" choices 1/8, 1/16, 1/32, 1/8T, 1/16T, 1/32T.
constexpr int kNumSeqRates = 6;
constexpr double kSeqRateBeats[kNumSeqRates] = { 0.5, 0.25, 0.125, 1.0 / 3.0, 1.0 / 6.0, 1.0 / 12.0 };

// One value of the step modulation lane.
struct SeqModEvent
{
    int sample = 0;        // offset in the block
    float value = 0.0f;    // the step's mod / 100
    float position = 0.0f; // step index / (pattern length - 1), 0 for one-step patterns
};

// The host's timeline placed anew within a block: from `sample` on it stands
// at `ppq` and runs at `bpm` (a tempo or meter change the host reported
// there).
struct SeqAnchor
{
    int sample = 0;
    double ppq = 0.0;
    double bpm = 120.0;
};

struct Sequencer
{
    // Published to the processor after each call.
    int stepInPattern = -1;  // step of the current pattern last played or chased, -1 while stopped
    int currentPattern = -1; // pattern being played, -1 while stopped
    int chainIndex = -1;     // chain entry being played, -1 when the chain is not in use
    SeqModEvent modEvents[kSeqMaxEvents] = {};
    int modCount = 0;

    bool running = false; // the previous block ran
    bool noteSounding = false;
    bool chainActive = false; // chain in use, as seen by the previous block
    double lastEndPpq = 0.0;
    double samplesPerBeat = 1.0;
    double stepBeats = 0.25;
    double swingBeats = 0.0;
    SeqEvent* events = nullptr;
    int eventCount = 0;
    std::int64_t patternStart = 0;     // global step at which the current pattern began
    std::int64_t prevPatternStart = 0; // ... and the previous one
    int prevPattern = 0;
    int nextPattern = -1; // decided follower, -1 while undecided

    // Plays one block of numSamples samples whose first sample sits at `ppq`
    // quarter notes. Writes at most 64 note events into `out`, sorted by
    // sample, and returns their number; the block's modulation values are in
    // modEvents[0..modCount). `playing` false (or "seq_on" off) stops: one
    // note-off at sample 0 if a note sounds, and the lane back to zero.
    // `anchors` (in sample order) place the timeline anew within the block.
    int process (const Params& params, const SeqSong& song, bool playing, double ppq, double bpm,
                 int numSamples, float sampleRate, int transpose, SeqEvent* out, const HostLoop& loop,
                 const SeqAnchor* anchors = nullptr, int anchorCount = 0) noexcept;

    // Places the sequencer at `ppq` (reached at sampleOffset) and chases the
    // step under it when the position lies in the first half of that step.
    void jumpTo (const Params& params, const SeqSong& song, double ppq, int sampleOffset, int transpose) noexcept;

    // Plays samples from..to-1 from `ppq`, wrapping at the host's loop;
    // returns the position reached at `to`.
    double playRange (const Params& params, const SeqSong& song, double ppq, int from, int to, int transpose,
                      const HostLoop& loop) noexcept;

    // Emits the events of samples startSample..endSample-1; ppq is the position of startSample.
    void playSpan (const Params& params, const SeqSong& song, double ppq, int startSample, int endSample,
                   int transpose) noexcept;

    // The step that plays at a global step, and whether a note sounds during it.
    SeqStep stepAt (const SeqSong& song, std::int64_t globalStep) const noexcept;
    bool sounding (const SeqSong& song, std::int64_t globalStep) const noexcept;

private:
    double stepTime (std::int64_t step) const noexcept;
    std::int64_t roundSamples (double beats) const noexcept;
    bool chainInUse (const SeqSong& song) const noexcept;
    int nextChainEntry (const SeqSong& song) const noexcept;
    int followingPattern (const SeqSong& song) const noexcept;
    bool soundingNow() const noexcept;
    void emitNoteOn (int sample, const Params& params, const SeqStep& step, int transpose, bool slide) noexcept;
    void emitNoteOff (int sample) noexcept;
    void appendMod (int sample, float value, float position) noexcept;
    void appendStepMod (int sample, const SeqSong& song, const SeqStep& step, std::int64_t indexInPattern) noexcept;
    void stop() noexcept;
};

} // namespace vorn
