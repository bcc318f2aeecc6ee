#pragma once

// The filter sections of all sounding voices, run side by side.
//
// One voice's ladder is a strictly serial chain: each stage's saturation
// waits for the one before, twice per sample at the doubled rate, so a
// single chain leaves most of the processor idle. FilterBatch gathers the
// chains (a voice's left channel, and its right one once the channels part)
// into packs of lanes (Lanes.h) and runs them in lock-step through the same
// kernels (FilterKernels.h) that a section runs on its own, so each lane does
// exactly the arithmetic of FilterSection::process for its chain: the result
// is the same as running each voice's section on its own
// (FilterSection::runChunk), sample for sample. A pack of up to four chains
// (one or two voices) runs in four lanes, so a lone voice pays one
// four-lane pass rather than an eight-lane one.
//
// A chunk is run in segments. At a segment's start the chains are packed by
// kind (ladder at twice the rate, high-quality by two or by four, drive
// stages on or off) and their states copied from the sections into the
// packs; at its end they are copied back. A segment ends where a voice
// stops, where its channels part, or where a settings update changes a
// chain's kind. The settings updates of the segment (every 8 samples of each
// voice) are applied to the sections first, in order, and their
// coefficients recorded as events that each stage takes up at its sample.
// Within the segment a pack at twice the rate runs its stages staggered
// (soft drive one sample ahead of the ladder, hard drive one behind), with
// the drives' half-band rings and curves, which do not wait on the ladder,
// slipped in between the ladder's saturations: they run in the time its
// chain of saturations leaves free. Chains of the other filter types run
// through their own section sample by sample.
//
// Plain data of fixed size; run() neither allocates nor locks. The object is
// large (its rings and buffers): keep it on the heap.

#include "engine/dsp/Lanes.h"
#include "engine/filters/FilterKernels.h"
#include "engine/filters/FilterSection.h"

namespace vorn {

struct FilterBatch
{
    static constexpr int kMaxSections = 8;
    static constexpr int kLanes = 8;    // chains per pack, at most
    static constexpr int kMaxPacks = 4; // chains that find no pack run on their own
    static constexpr int kMaxSamples = FilterChunk::kMaxSamples;
    static constexpr int kMaxEvents = kMaxSections * FilterChunk::kMaxUpdates;

    // Runs every section over its chunk, in place, with the chunk's settings
    // updates: the same result as sections[j]->runChunk (*chunks[j], p,
    // sampleRate) for each j. Sections beyond kMaxSections run on their own.
    void run (FilterSection* const* sections, FilterChunk* const* chunks, int count, const Params& p,
              float sampleRate) noexcept;

    // A section's coefficients after a settings update, and what the update
    // did to the ladder's smoothed options.
    using Settings = FilterSection::Settings;

    // The chains of one kind in lanes of T: F4 when four lanes hold them
    // (a lone voice's two channels cost one four-lane pass), else F8.
    template <typename T>
    struct Lanes
    {
        // Rings: the drives' and the ladder's at twice the rate; the
        // high-quality path uses ladderRing as its outer ring.
        HalfBandRings<HalfBand, T> preRing, ladderRing, postRing;
        HalfBandRings<ShortHalfBand, T> innerRing;

        LadderState<T> ladder;
        HardTailState<T> tail;

        // Coefficients of each lane's section.
        SoftCurveCoefs<T> soft;
        T preMix;
        HardCurveCoefs<T> hard;
        HardTailCoefs<T> tailCoefs;
        T postMix, postMakeUp;
        LadderCoefs<T> ladderCoefs;

        // The segment's signal between stages, sample by sample.
        T buf[kMaxSamples];
    };

    // Which chains a pack holds, and the events its lanes take up.
    struct Pack
    {
        int kind = 0;
        int lanes = 0;        // lanes in use, from 0
        bool narrow = false;  // runs in Lanes<F4>
        int job[kLanes] = {}; // section of each lane
        int channel[kLanes] = {};
        const float* input[kLanes] = {};
        float* output[kLanes] = {};
        float* mirror[kLanes] = {}; // also written while the voice's channels are one

        // The segment's events for this pack: event index and lane.
        int numEvents = 0;
        int eventIndex[2 * kMaxEvents];
        int eventLane[2 * kMaxEvents];
    };

private:
    struct Job
    {
        FilterSection* section = nullptr;
        FilterChunk* chunk = nullptr;
        int kind = 0;
        int nextUpdate = 0;
        int numLanes = 0; // 0 while the section runs on its own
        int pack[2] = {};
        int lane[2] = {};
    };

    struct Event
    {
        int sample;
        int job;
        Settings settings;
    };

    Job jobs[kMaxSections];
    int numJobs = 0;
    Pack packs[kMaxPacks];
    Lanes<F8> wide[kMaxPacks];
    Lanes<F4> narrow[kMaxPacks];
    int numPacks = 0;
    int solo[kMaxSections] = {}; // jobs whose sections run on their own this segment
    int numSolo = 0;
    Event events[kMaxEvents];
    int numEvents = 0;
    HalfBandTaps longTaps {}, shortTaps {};

    void startSegment (int i, const Params& p, float sampleRate) noexcept;
    int recordUpdates (int from, int to, const Params& p, float sampleRate) noexcept;
    void endSegment (int end) noexcept;
    void runSolo (Job& job, int from, int to, const Params& p, float sampleRate) noexcept;
    void addChain (int job, int channel, bool mirrored, int at) noexcept;

    template <typename T>
    void runPack (const Pack& pk, Lanes<T>& ln, int from, int to) noexcept;
    template <typename T, bool Pre, bool Post>
    void runLadder2x (const Pack& pk, Lanes<T>& ln, int from, int to) noexcept;
    template <typename T, bool Pre, bool Post>
    void runLadderHq (const Pack& pk, Lanes<T>& ln, int from, int to, bool four) noexcept;
    template <typename T>
    void loadLane (const Pack& pk, Lanes<T>& ln, int lane) noexcept;
    template <typename T>
    void storeLane (const Pack& pk, const Lanes<T>& ln, int lane) noexcept;
};

} // namespace vorn
