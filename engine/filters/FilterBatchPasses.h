#pragma once

// The packs' passes of FilterBatch, written once and compiled for each vector
// path: FilterBatch.cpp includes this for the baseline, FilterBatchAvx2.cpp
// for AVX2 with FMA (namespace avx2, Lanes.h's eight-float register and its
// pair). Only those two files include it.
//
// A pass moves the chains new to a pack into their lanes (the section's
// states and settings), runs the pack through the same kernels
// (FilterKernels.h) that a section runs on its own, and moves a chain back
// when FilterBatch gives it back (its header says when). The sections and the
// segment are plain data that both paths share; the kernels and the lanes
// are the path's own.
//
//   PackLanes.h     a pack's lanes, and the moves of chains in and out
//   PackRunners.h   the per-sample runners of each kind
//   here            the lanes of every pack of a path, and its passes

#include "engine/dsp/ExactExp.h"
#include "engine/dsp/Lanes.h"
#include "engine/filters/FilterBatch.h"
#include "engine/filters/PackLanes.h"
#include "engine/filters/PackRunners.h"

#include <new>

namespace vorn {
inline namespace VORN_ISA_NAMESPACE {
namespace filterpasses {

// ---- A path's passes ----

// The lanes of every pack, by the lane type its count of chains picks
// (packWidth). On the baseline a pack of up to four chains (a lone voice's
// two channels) runs in one four-lane register, a larger one in F8, a pair
// of them. With one eight-float register a pack of four chains costs what a
// pack of eight does, so there up to eight run in F8 (and F4, the same
// vector type as the baseline's, is never instantiated: see Lanes.h), and
// up to sixteen in F16, a pair of eight-float registers, whose two serial
// chains of saturations interleave: sixteen chains for about the time of
// eight.
#if VORN_NATIVE_F8
using SingleLanes = F8;
using PairLanes = F16;
#else
using SingleLanes = F4;
using PairLanes = F8;
#endif

struct PathLanes
{
    Lanes<SingleLanes> single[FilterBatch::kMaxPacks];
    Lanes<PairLanes> pair[FilterBatch::kMaxPacks];
};

constexpr int kSingleLanes = LaneTraits<SingleLanes>::kLanes;
constexpr int kMaxLanes = 2 * kSingleLanes;
static_assert (kMaxLanes <= FilterBatch::kLanes, "a pack's lanes must fit its record");

inline int packWidth (int chains) noexcept
{
    return chains <= kSingleLanes ? kSingleLanes : kMaxLanes;
}

// f (lanes) with the pack's lanes, of the type its width picks.
template <typename F>
VORN_LANE_INLINE void withPackLanes (PathLanes& pl, int k, const Pack& pk, F&& f) noexcept
{
    if (pk.width <= kSingleLanes)
        f (pl.single[k]);
    else
        f (pl.pair[k]);
}

inline void* createLanes()
{
    return new PathLanes;
}

inline void destroyLanes (void* lanes) noexcept
{
    delete static_cast<PathLanes*> (lanes);
}

template <typename T>
void loadPack (const Segment& seg, const Pack& pk, Lanes<T>& ln) noexcept
{
    auto section = [&] (int l) -> FilterSection& { return *seg.jobs[pk.job[l]].section; };
    if (! pk.whole)
    {
        // Some chains stay where they are: the others join them at the
        // rings' positions, into both copies.
        bool loaded = false;
        for (int l = 0; l < pk.lanes; ++l)
            if (! pk.stays[l])
            {
                loadLane (section (l), pk.channel[l], pk.kind, ln, l, true);
                loaded = true;
            }
        if (loaded)
            repeatFirstLane (ln, pk.lanes, pk.kind);
        return;
    }
    ln.preRing.inPos = ln.preRing.pos = ln.ladderRing.inPos = ln.ladderRing.pos = 0;
    ln.postRing.inPos = ln.postRing.pos = ln.innerRing.inPos = ln.innerRing.pos = 0;
    // One or two chains write their rings' second copies themselves; more
    // have them copied for all lanes at once.
    const bool few = pk.lanes <= 2;
    for (int l = 0; l < pk.lanes; ++l)
        loadLane (section (l), pk.channel[l], pk.kind, ln, l, few);
    // The lanes beyond those in use repeat the first chain (startSegment):
    // what loading it again would put there is what its lane holds now.
    repeatFirstLane (ln, pk.lanes, pk.kind);
    if (few)
        return;
    const int fam = family (pk.kind);
    if (! isLadder (fam))
    {
        if (softOn (pk.kind))
            mirrorRing (ln.preRing);
        if (isAnalog (fam))
            mirrorRing (ln.ladderRing);
        if (hardOn (pk.kind))
            mirrorRing (ln.postRing);
    }
    else if (familyKind (fam).hqFactor == 0)
    {
        mirrorRing (ln.preRing);
        mirrorRing (ln.ladderRing);
        mirrorRing (ln.postRing);
    }
    else
    {
        mirrorRing (ln.ladderRing);
        mirrorRing (ln.innerRing);
    }
}

inline void loadPacks (void* lanes, Segment& seg) noexcept
{
    PathLanes& pl = *static_cast<PathLanes*> (lanes);
    for (int k = 0; k < seg.numPacks; ++k)
        withPackLanes (pl, k, seg.packs[k], [&] (auto& ln) { loadPack (seg, seg.packs[k], ln); });
}

inline void runPacks (void* lanes, Segment& seg, int from, int to) noexcept
{
    PathLanes& pl = *static_cast<PathLanes*> (lanes);
    for (int k = 0; k < seg.numPacks; ++k)
        withPackLanes (pl, k, seg.packs[k], [&] (auto& ln) { runPack (seg, seg.packs[k], ln, from, to); });
}

inline void storeChain (void* lanes, int k, const FilterBatch::Resident& r, int l) noexcept
{
    PathLanes& pl = *static_cast<PathLanes*> (lanes);
    if (r.width <= kSingleLanes)
        storeLane (*r.section[l], r.channel[l], r.kind, pl.single[k], l);
    else
        storeLane (*r.section[l], r.channel[l], r.kind, pl.pair[k], l);
}

constexpr FilterLanePasses kPasses { kMaxLanes, &packWidth, &createLanes, &destroyLanes, &loadPacks, &runPacks, &storeChain, { &exactExp2Array, &exactExpArray } };

} // namespace filterpasses
} // namespace VORN_ISA_NAMESPACE

template <typename Isa>
const FilterLanePasses& filterLanePasses() noexcept
{
    static_assert (compiledHere<Isa>, "each path's instance is compiled in its own file");
    return filterpasses::kPasses;
}

} // namespace vorn
