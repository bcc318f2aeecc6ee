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
// (FilterSection::runChunk), sample for sample. A pack's lane type is chosen
// by its count of chains: on the baseline a pack of up to four chains (one
// or two voices) runs in four lanes, so a lone voice pays one four-lane pass
// rather than an eight-lane one, and up to eight in a pair of four-lane
// registers; on the AVX2 path up to eight run in one eight-lane register
// and up to sixteen (eight voices' two channels) in a pair of them, whose
// two serial chains of saturations run interleaved in about the time of one.
//
// The other filter types' chains are packed the same way, a pack for each
// type: the analog models at twice the rate inside their half-band rings,
// the state-variable types at the sample rate, each with the drive stages
// around it. A pad's eight voices then run their sixteen chains in one or
// two registers instead of one after the other. The state-variable types
// with both drives off are the exception: so short a chain costs less in its
// own section than moved into lanes and back (FilterBatch.cpp).
//
// A chunk is run in segments. At a segment's start the chains are packed by
// kind (the filter type; for the ladder twice the rate, high quality by two
// or by four; drive stages on or off). A segment ends where a voice stops,
// where its channels part, or where a settings update changes a chain's
// kind; every chunk starts a new one. The settings updates of the segment
// (every 8 samples of each voice) are applied to the sections first, in
// order, and their coefficients recorded as events that each stage takes
// up at its sample.
//
// Who holds a chain's states. The coefficients are always the section's
// own (updates are made there, and lanes take them as events). The channel
// states (rings, ladder, filters, the hard stage's tail) live in exactly one
// place: in the section, or, once a pack has taken them, in that pack's
// lane, across segments and across runs, for as long as the chain keeps its
// place: the same section's same channel in the same lane of the same slot,
// whose pack keeps its kind and register width. Only chains whose place
// changes move: at a segment's start every held chain that does not keep
// its place is given back to its section first (a voice that stopped, left
// the run, parts its channels, runs on its own or changes kind, or whose
// lane another chain now takes), then the chains new to a lane are taken
// from their sections. An update at a segment's first sample (or the one
// that ended the segment before) reaches a held chain as an event at that
// sample; a chain given back has the update's effect on its states done
// again after its states came back, as the section's own update did it to
// the stale copy. The section knows it is held (FilterSection::Lease): any
// other access to its states (running on its own, a note start, a copy, its
// destruction) first has them given back or, where they are replaced
// anyway, dropped; a change of vector path and the batch's end give every
// chain back.
//
// Within the segment a pack at twice the rate runs its stages staggered
// (soft drive one sample ahead of the ladder, hard drive one behind), with
// the drives' half-band rings and curves, which do not wait on the ladder,
// slipped in between the ladder's saturations: they run in the time its
// chain of saturations leaves free. The other types run their stages one
// after the other for each sample. Chains whose drives are of an
// unexpected kind run through their own section sample by sample.
//
// The packs run on one of two vector paths (InstructionSet.h), chosen when
// the object is made: the baseline's four-float lanes, bit for bit the
// sections' own arithmetic, or eight-float AVX2 lanes with fused
// multiply-adds (FilterBatchAvx2.cpp), equal to it up to rounding. The packs'
// code is written once (FilterBatchPasses.h) and compiled for each path.
//
// Making the object (or choosing its path) allocates the packs' lanes; run()
// neither allocates nor locks. Keep it on the heap (its buffers are large).

#include "engine/dsp/InstructionSet.h"
#include "engine/dsp/IsaNamespace.h"
#include "engine/filters/FilterSection.h"

namespace vorn {

struct FilterLanePasses;

struct FilterBatch
{
    static constexpr int kMaxSections = 8;
    static constexpr int kLanes = 16;   // chains per pack, at most (FilterLanePasses::maxLanes)
    static constexpr int kMaxPacks = 4; // chains that find no pack run on their own
    static constexpr int kMaxSamples = FilterChunk::kMaxSamples;
    static constexpr int kMaxEvents = kMaxSections * FilterChunk::kMaxUpdates;

    // The packs run on the given path; the AVX2 one is granted only where
    // the processor has it (else the baseline runs).
    explicit FilterBatch (InstructionSet path = ::vorn::instructionSet());
    ~FilterBatch();
    FilterBatch (const FilterBatch&) = delete;
    FilterBatch& operator= (const FilterBatch&) = delete;

    // Runs every section over its chunk, in place, with the chunk's settings
    // updates: the same result as sections[j]->runChunk (*chunks[j], p,
    // sampleRate) for each j (on the AVX2 path up to rounding). Sections
    // beyond kMaxSections run on their own.
    void run (FilterSection* const* sections, FilterChunk* const* chunks, int count, const Params& p,
              float sampleRate) noexcept;

    // A held section's states back into it (it is no longer held), or
    // dropped (its states are being replaced). Sections call these through
    // their lease.
    void giveBack (const FilterSection::Lease& lease) noexcept;
    void forget (const FilterSection::Lease& lease) noexcept;

    // Every held chain back into its section.
    void giveBackAll() noexcept;

    // The path the packs run on, and a change of it (allocates: not on the
    // audio thread; every chain is given back first).
    InstructionSet instructionSet() const noexcept { return path; }
    void setInstructionSet (InstructionSet wanted);

    // A section's coefficients after a settings update, and what the update
    // did to the ladder's smoothed options.
    using Settings = FilterSection::Settings;

    // Which chains a pack holds, and the events its lanes take up.
    struct Pack
    {
        int kind = 0;
        int lanes = 0;        // lanes in use, from 0
        int width = 0;        // lanes of the lane type it runs in (FilterLanePasses::packWidth)
        int job[kLanes] = {}; // section of each lane
        int channel[kLanes] = {};
        const float* input[kLanes] = {};
        float* output[kLanes] = {};
        float* mirror[kLanes] = {}; // also written while the voice's channels are one
        bool stays[kLanes] = {};    // the lane holds its chain's states already
        bool whole = true;          // no lane stays: every ring starts over

        // The segment's events for this pack: event index and lane.
        int numEvents = 0;
        int eventIndex[2 * kMaxEvents];
        int eventLane[2 * kMaxEvents];
    };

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

    // The segment as the packs' passes see it.
    struct Segment
    {
        Job jobs[kMaxSections];
        int numJobs = 0;
        Pack packs[kMaxPacks];
        int numPacks = 0;
        Event events[kMaxEvents];
        int numEvents = 0;
        HalfBandTaps longTaps {}, shortTaps {};
    };

    // The chains whose states a slot's lanes hold, by lane (none where the
    // section is null).
    struct Resident
    {
        int kind = 0;
        int width = 0;
        int lanes = 0;
        FilterSection* section[kLanes] = {};
        int channel[kLanes] = {};
    };

private:
    Segment seg;
    Resident resident[kMaxPacks];
    // An update of a held chain at a segment's first sample, or at the
    // sample that ended the segment before, not yet done to its lanes.
    Settings pending[kMaxSections];
    bool hasPending[kMaxSections] = {};
    int solo[kMaxSections] = {}; // jobs whose sections run on their own this segment
    // Each job's updates' exponentials, worked out for the whole chunk first.
    FilterSection::UpdateExps exps[kMaxSections][FilterChunk::kMaxUpdates];
    int numSolo = 0;
    InstructionSet path = InstructionSet::baseline;
    const FilterLanePasses* passes = nullptr;
    void* lanes = nullptr; // the passes' lanes, made by them

    void startSegment (int i, const Params& p, float sampleRate) noexcept;
    int recordUpdates (int from, int to, const Params& p, float sampleRate) noexcept;
    void endSegment (int end) noexcept;
    void runSolo (int job, int from, int to, const Params& p, float sampleRate) noexcept;
    void addChain (int job, int channel, bool mirrored, int at) noexcept;
    void giveBackChain (int slot, int lane) noexcept;
    void holdPacks (int from) noexcept;
};

// The packs' passes of one vector path (FilterBatchPasses.h): the lanes'
// storage, the chains new to the packs' lanes moved in at a segment's start,
// every pack run over the segment, and a chain moved back to its section.
struct FilterLanePasses
{
    int maxLanes; // chains one pack holds
    int (*packWidth) (int chains) noexcept;
    void* (*create)();
    void (*destroy) (void* lanes) noexcept;
    void (*load) (void* lanes, FilterBatch::Segment& seg) noexcept;
    void (*run) (void* lanes, FilterBatch::Segment& seg, int from, int to) noexcept;
    void (*store) (void* lanes, int slot, const FilterBatch::Resident& r, int lane) noexcept;
    FilterSection::ExpArrays expArrays; // the settings updates' exponentials
};

// The passes of each path: each path's instance is made in its own file
// (FilterBatch.cpp, FilterBatchAvx2.cpp; IsaNamespace.h).
template <typename Isa>
const FilterLanePasses& filterLanePasses() noexcept;
extern template const FilterLanePasses& filterLanePasses<baseline::Isa>() noexcept;
extern template const FilterLanePasses& filterLanePasses<avx2::Isa>() noexcept;

} // namespace vorn
