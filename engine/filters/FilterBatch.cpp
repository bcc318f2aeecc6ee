#include "engine/filters/FilterBatch.h"

// The baseline's instance of the packs' passes (vorn::baseline).
#include "engine/filters/FilterBatchPasses.h"

#include <algorithm>

namespace vorn {

template const FilterLanePasses& filterLanePasses<baseline::Isa>() noexcept;

namespace {

// A chain's kind: which path its section takes per sample
// (FilterSection::batchPath). Kind 0 runs on its own.
constexpr int kSolo = 0;

// The state-variable types without drives (the families from "LP 12"'s
// on, neither stage on) are the cheapest chains, whose cost is mostly their
// settings updates: they run through their own sections, a voice's two
// channels side by side, which a pack of lanes does not beat by much even
// for eight voices, and a lone voice's would lose. Whether a chain runs in lanes then hangs on its
// own kind alone, never on the other voices: on the AVX2 path, where lanes
// round differently, a voice sounds the same whoever else plays.
bool cheapAlone (int kind) noexcept
{
    return kind != kSolo && familyKind (kind >> 2).pack == PackKind::stateVariable && (kind & 3) == 0;
}

const FilterLanePasses& passesFor (InstructionSet path) noexcept
{
    return onPath (path, [] (auto isa) -> const FilterLanePasses& { return filterLanePasses<decltype (isa)>(); });
}

int kindOf (const FilterSection& s) noexcept
{
    return s.batchPath();
}

using Settings = FilterBatch::Settings;

// What LadderFilter::set does to a channel's state, done again to one given
// back after the set reached only its stale copy.
void applyLadder (LadderState<float>& c, const Settings& st) noexcept
{
    if (st.ladderSet)
        snapLadderOptions (c, 0, st.ladder, st.slope, st.fresh);
}

} // namespace

FilterBatch::FilterBatch (InstructionSet wanted)
{
    setInstructionSet (wanted);
}

FilterBatch::~FilterBatch()
{
    giveBackAll();
    if (passes != nullptr)
        passes->destroy (lanes);
}

void FilterBatch::giveBackChain (int k, int l) noexcept
{
    Resident& r = resident[k];
    passes->store (lanes, k, r, l);
    r.section[l]->lease.holder = nullptr;
    r.section[l] = nullptr;
}

void FilterBatch::giveBack (const FilterSection::Lease& lease) noexcept
{
    for (int k = 0; k < kMaxPacks; ++k)
        for (int l = 0; l < resident[k].lanes; ++l)
            if (resident[k].section[l] != nullptr && &resident[k].section[l]->lease == &lease)
                giveBackChain (k, l);
    lease.holder = nullptr;
}

void FilterBatch::forget (const FilterSection::Lease& lease) noexcept
{
    for (int k = 0; k < kMaxPacks; ++k)
        for (int l = 0; l < resident[k].lanes; ++l)
            if (resident[k].section[l] != nullptr && &resident[k].section[l]->lease == &lease)
                resident[k].section[l] = nullptr;
    lease.holder = nullptr;
}

void FilterBatch::giveBackAll() noexcept
{
    for (int k = 0; k < kMaxPacks; ++k)
    {
        for (int l = 0; l < resident[k].lanes; ++l)
            if (resident[k].section[l] != nullptr)
                giveBackChain (k, l);
        resident[k].lanes = 0;
    }
}

void FilterBatch::setInstructionSet (InstructionSet wanted)
{
    if (passes != nullptr)
        giveBackAll();
    const InstructionSet granted = grantedPath (wanted);
    const FilterLanePasses& next = passesFor (granted);
    void* nextLanes = next.create();
    if (passes != nullptr)
        passes->destroy (lanes);
    passes = &next;
    lanes = nextLanes;
    path = granted;
}

void FilterBatch::addChain (int j, int channel, bool mirrored, int at) noexcept
{
    Pack& pk = seg.packs[at];
    const int l = pk.lanes++;
    FilterChunk& c = *seg.jobs[j].chunk;
    pk.job[l] = j;
    pk.channel[l] = channel;
    pk.input[l] = channel == 0 ? c.left : c.right;
    pk.output[l] = channel == 0 ? c.left : c.right;
    pk.mirror[l] = mirrored ? c.right : nullptr;
    Job& job = seg.jobs[j];
    job.pack[job.numLanes] = at;
    job.lane[job.numLanes] = l;
    ++job.numLanes;
}

void FilterBatch::startSegment (int i, const Params& p, float sampleRate) noexcept
{
    seg.numPacks = 0;
    seg.numEvents = 0;
    numSolo = 0;
    bool parting[kMaxSections] = {};
    for (int j = 0; j < seg.numJobs; ++j)
    {
        Job& job = seg.jobs[j];
        job.numLanes = 0;
        FilterChunk& c = *job.chunk;
        if (i >= c.count || c.filtered)
            continue;

        // What comes before this sample in the section's own order: the
        // settings update, then the parting of the channels (done once the
        // chains are back, below). A held chain takes the update's effect
        // on its states as an event, or, given back, after it.
        if (job.nextUpdate < c.numUpdates && c.updateAt[job.nextUpdate] == i)
        {
            FilterSection& section = *job.section;
            const bool wasFresh = section.ladderStartsFresh();
            section.updateSettings (p, c.updates[job.nextUpdate], sampleRate, exps[j][job.nextUpdate]);
            ++job.nextUpdate;
            if (section.lease.holder == this)
            {
                section.writeSettings (pending[j], wasFresh && ! section.ladderStartsFresh());
                hasPending[j] = true;
            }
        }
        parting[j] = i == c.stereoFrom && c.parts;

        job.kind = kindOf (*job.section);
        const int chains = i < c.stereoFrom ? 1 : 2;
        int at = -1;
        if (job.kind != kSolo && ! cheapAlone (job.kind))
        {
            for (int k = 0; k < seg.numPacks && at < 0; ++k)
                if (seg.packs[k].kind == job.kind && seg.packs[k].lanes + chains <= passes->maxLanes)
                    at = k;
            if (at < 0 && seg.numPacks < kMaxPacks)
            {
                at = seg.numPacks++;
                Pack& pk = seg.packs[at];
                pk.kind = job.kind;
                pk.lanes = 0;
                pk.numEvents = 0;
            }
        }
        if (at < 0)
        {
            solo[numSolo++] = j;
            continue;
        }
        addChain (j, 0, chains == 1, at);
        if (chains == 2)
            addChain (j, 1, false, at);
    }

    // Which chains keep their place, their states in their lanes already.
    for (int k = 0; k < seg.numPacks; ++k)
    {
        Pack& pk = seg.packs[k];
        // Lanes beyond those in use repeat the first chain: they compute
        // what it computes, and their results are dropped.
        pk.width = passes->packWidth (pk.lanes);
        for (int l = pk.lanes; l < pk.width; ++l)
        {
            pk.job[l] = pk.job[0];
            pk.channel[l] = pk.channel[0];
            pk.input[l] = pk.input[0];
            pk.output[l] = nullptr;
            pk.mirror[l] = nullptr;
        }
        const Resident& r = resident[k];
        const bool sameLanes = r.kind == pk.kind && r.width == pk.width;
        pk.whole = true;
        for (int l = 0; l < pk.lanes; ++l)
        {
            const int j = pk.job[l];
            pk.stays[l] = sameLanes && l < r.lanes && r.section[l] == seg.jobs[j].section
                && r.channel[l] == pk.channel[l] && ! parting[j];
            pk.whole = pk.whole && ! pk.stays[l];
        }
    }

    // Every held chain that does not keep its place goes back to its
    // section, with what an update at this sample did to its states.
    bool givenBack[kMaxSections] = {};
    for (int k = 0; k < kMaxPacks; ++k)
    {
        Resident& r = resident[k];
        for (int l = 0; l < r.lanes; ++l)
        {
            if (r.section[l] == nullptr || (k < seg.numPacks && l < seg.packs[k].lanes && seg.packs[k].stays[l]))
                continue;
            for (int j = 0; j < seg.numJobs; ++j)
                givenBack[j] = givenBack[j] || seg.jobs[j].section == r.section[l];
            giveBackChain (k, l);
        }
    }
    for (int j = 0; j < seg.numJobs; ++j)
    {
        if (givenBack[j] && hasPending[j])
            for (int ch = 0; ch < 2; ++ch)
                applyLadder (seg.jobs[j].section->channelStates (ch).ladder, pending[j]);
        if (parting[j])
            seg.jobs[j].section->copyLeftToRight();
    }

    if (seg.numPacks > 0)
        passes->load (lanes, seg);
    holdPacks (i);
}

void FilterBatch::holdPacks (int i) noexcept
{
    // The packs' chains are held from here on; the updates their held
    // chains have not taken yet become events at this sample.
    for (int k = 0; k < seg.numPacks; ++k)
    {
        Pack& pk = seg.packs[k];
        Resident& r = resident[k];
        r.kind = pk.kind;
        r.width = pk.width;
        r.lanes = pk.lanes;
        for (int l = 0; l < pk.lanes; ++l)
        {
            const int j = pk.job[l];
            FilterSection* section = seg.jobs[j].section;
            r.section[l] = section;
            r.channel[l] = pk.channel[l];
            section->lease.holder = this;
            if (! pk.stays[l] || ! hasPending[j])
                continue;
            int index = seg.numEvents;
            for (int n = 0; n < seg.numEvents; ++n)
                if (seg.events[n].job == j)
                    index = n;
            if (index == seg.numEvents)
            {
                Event& e = seg.events[seg.numEvents++];
                e.sample = i;
                e.job = j;
                e.settings = pending[j];
            }
            pk.eventIndex[pk.numEvents] = index;
            pk.eventLane[pk.numEvents] = l;
            ++pk.numEvents;
        }
    }
    for (int k = seg.numPacks; k < kMaxPacks; ++k)
        resident[k].lanes = 0; // given back above
    for (int j = 0; j < seg.numJobs; ++j)
        hasPending[j] = false;
}

int FilterBatch::recordUpdates (int from, int to, const Params& p, float sampleRate) noexcept
{
    // The packed sections' updates after the first sample, applied now in
    // time order (sections in order within a sample) and kept as events. An
    // update that changes a chain's kind ends the segment before its
    // sample. The loop goes from one update's sample to the next, not
    // through every sample.
    constexpr int kNone = FilterChunk::kMaxSamples + 1;
    // The sample of each packed job's next update within the segment.
    auto nextOf = [&] (const Job& job) noexcept {
        const FilterChunk& c = *job.chunk;
        if (job.numLanes == 0 || job.nextUpdate >= c.numUpdates)
            return kNone;
        const int at = c.updateAt[job.nextUpdate];
        return at > from && at < c.count ? at : kNone;
    };
    int next[kMaxSections];
    for (int j = 0; j < seg.numJobs; ++j)
        next[j] = nextOf (seg.jobs[j]);

    // The counts of events in locals, stored once at the end: kept in the
    // segment, each would be read back after every store of an event's
    // fields (ints that may alias them).
    int numEvents = seg.numEvents; // after those of the segment's first sample
    int packEvents[kMaxPacks];
    for (int k = 0; k < seg.numPacks; ++k)
        packEvents[k] = seg.packs[k].numEvents;
    auto finish = [&] (int end) noexcept {
        seg.numEvents = numEvents;
        for (int k = 0; k < seg.numPacks; ++k)
            seg.packs[k].numEvents = packEvents[k];
        return end;
    };

    for (;;)
    {
        int s = kNone;
        for (int j = 0; j < seg.numJobs; ++j)
            s = std::min (s, next[j]);
        if (s >= to)
            return finish (to);

        // All updates of the sample first, then their settings taken: read
        // right after an update, its coefficients would wait for its stores.
        bool fresh[kMaxSections] = {};
        for (int j = 0; j < seg.numJobs; ++j)
        {
            if (next[j] != s)
                continue;
            Job& job = seg.jobs[j];
            FilterSection& section = *job.section;
            const bool wasFresh = section.ladderStartsFresh();
            section.updateSettings (p, job.chunk->updates[job.nextUpdate], sampleRate, exps[j][job.nextUpdate]);
            ++job.nextUpdate;
            fresh[j] = wasFresh && ! section.ladderStartsFresh();
        }
        bool regroup = false;
        for (int j = 0; j < seg.numJobs; ++j)
        {
            if (next[j] != s)
                continue;
            Job& job = seg.jobs[j];
            const FilterSection& section = *job.section;
            next[j] = nextOf (job);
            const int index = numEvents++;
            Event& e = seg.events[index];
            e.sample = s;
            e.job = j;
            section.writeSettings (e.settings, fresh[j]);
            for (int n = 0; n < job.numLanes; ++n)
            {
                const int k = job.pack[n];
                Pack& pk = seg.packs[k];
                const int at = packEvents[k]++;
                pk.eventIndex[at] = index;
                pk.eventLane[at] = job.lane[n];
            }
            regroup = regroup || kindOf (section) != job.kind;
        }
        if (regroup)
            return finish (s);
    }
}

void FilterBatch::endSegment (int end) noexcept
{
    // Updates at the sample the segment stopped before are applied to the
    // sections already (their coefficients); what they do to the held
    // chains' states is left for the next segment's start.
    for (int n = 0; n < seg.numEvents; ++n)
        if (seg.events[n].sample >= end)
        {
            pending[seg.events[n].job] = seg.events[n].settings;
            hasPending[seg.events[n].job] = true;
        }

    seg.numPacks = 0;
    numSolo = 0;
    seg.numEvents = 0;
}

void FilterBatch::runSolo (int j, int from, int to, const Params& p, float sampleRate) noexcept
{
    Job& job = seg.jobs[j];
    FilterChunk& c = *job.chunk;
    FilterSection& section = *job.section;
    for (int s = from; s < to; ++s)
    {
        if (s > from && job.nextUpdate < c.numUpdates && c.updateAt[job.nextUpdate] == s)
        {
            section.updateSettings (p, c.updates[job.nextUpdate], sampleRate, exps[j][job.nextUpdate]);
            ++job.nextUpdate;
        }
        if (s < c.stereoFrom)
            c.left[s] = c.right[s] = section.processHere (c.left[s], 0);
        else
            section.processStereoHere (c.left[s], c.right[s]);
    }
}

void FilterBatch::run (FilterSection* const* sections, FilterChunk* const* chunks, int count, const Params& p,
                       float sampleRate) noexcept
{
    // Sections beyond what the batch holds run on their own.
    for (int j = kMaxSections; j < count; ++j)
        sections[j]->runChunk (*chunks[j], p, sampleRate);

    seg.numJobs = std::min (count, kMaxSections);
    int length = 0;
    for (int j = 0; j < seg.numJobs; ++j)
    {
        seg.jobs[j] = Job {};
        seg.jobs[j].section = sections[j];
        hasPending[j] = false;
        // A section another batch holds gets its states back before this
        // one reads them or updates it.
        if (sections[j]->lease.holder != this)
            sections[j]->settle();
        seg.jobs[j].chunk = chunks[j];
        if (! chunks[j]->filtered)
        {
            length = std::max (length, chunks[j]->count);
            sections[j]->workOutExps (p, chunks[j]->updates, chunks[j]->numUpdates, sampleRate, exps[j], passes->expArrays);
        }
    }
    seg.longTaps = HalfBand::taps();
    seg.shortTaps = ShortHalfBand::taps();

    int i = 0;
    while (i < length)
    {
        startSegment (i, p, sampleRate);

        // The segment runs until a voice stops or its channels part, or
        // until an update changes a packed chain's kind.
        int end = length;
        for (int j = 0; j < seg.numJobs; ++j)
        {
            const FilterChunk& c = *seg.jobs[j].chunk;
            if (i >= c.count || c.filtered)
                continue;
            end = std::min (end, c.count);
            if (i < c.stereoFrom)
                end = std::min (end, c.stereoFrom);
        }
        end = recordUpdates (i, end, p, sampleRate);

        if (seg.numPacks > 0)
            passes->run (lanes, seg, i, end); // the packs, their chains left in their lanes
        for (int n = 0; n < numSolo; ++n)
            runSolo (solo[n], i, end, p, sampleRate);

        endSegment (end);
        i = end;
    }
}

} // namespace vorn
