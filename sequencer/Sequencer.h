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

// The tempi the sequencer plays, in beats per minute. Slower than the floor
// the tempo-synced rates already keep (a 1/16 step of 0.75 s) is no tempo a
// host plays music at; faster than the ceiling is none a host offers (the
// tempo maps of Ardour and Qtractor stop there), and even there the shortest
// step (1/32T) lasts 5 ms, 240 samples at 48 kHz, so a 4096-sample block
// holds 17 of them, whose 34 note events fit the 64 a block keeps.
constexpr double kMinPlayableBpm = 20.0;
constexpr double kMaxPlayableBpm = 1000.0;
// Positions, in beats, the step and sample arithmetic follows exactly (three
// years at the fastest tempo).
constexpr double kMaxPlayableBeats = 1.0e9;

// A timeline that moves on by more samples than it played is caught up with
// while it is at most this far ahead (a host's rounding corrected): what the
// samples passed over held sounds at once, nothing is cut or chased again;
// further is a jump.
constexpr double kSeqCatchUpSamples = 128.0;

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
// there), or it stands still (`playing` false: the host stopped there).
struct SeqAnchor
{
    int sample = 0;
    double ppq = 0.0;
    double bpm = 120.0;
    bool playing = true;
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
    // `anchors` (in sample order) place the timeline anew within the block;
    // one that stops or starts it does so at its own sample. The tempo is
    // taken within 1 BPM .. kMaxPlayableBpm; a timeline no host plays (not
    // finite, beyond kMaxPlayableBeats) stops the sequencer.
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
    // Steps 4 to 7 of a block that plays from `sample`: the rate and swing,
    // the chain's switch, and the place (chased) when it starts or jumped.
    void beginPlaying (const Params& params, const SeqSong& song, double ppq, int sample, bool jumped,
                       int transpose) noexcept;
    // Ends a sounding note at `sample` and the lane there; the sequencer stands.
    void stopAt (int sample) noexcept;
    // Moves on from `from` to `to`, a little ahead, at `sample`: what lies
    // between sounds at that sample. False when `to` is too far for that.
    bool catchUp (const Params& params, const SeqSong& song, double from, double to, int sample, int transpose) noexcept;
    int squeezed (int sample) const noexcept;
    int squeezeFrom = 0, squeezeTo = 0; // events of these samples land on the first while catching up
};

} // namespace vorn
