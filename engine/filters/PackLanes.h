#pragma once

// The chains of one pack of FilterBatch in lanes, and their moves: a chain
// of a section into a lane of a pack (its coefficients, states and rings), a
// lane back into its section, and a settings update's coefficients into a
// lane as an event. Part of the packs' passes (FilterBatchPasses.h),
// compiled for each vector path.
//
// A chain's kind is which path its section takes per sample
// (FilterSection::batchPath): 4 x family plus 2 when the soft stage is on
// and 1 when the hard stage is on. Its family's row in the filter kinds'
// table (FilterKinds.h) says how it runs and what it moves.

#include "engine/dsp/LaneFields.h"
#include "engine/dsp/Lanes.h"
#include "engine/filters/FilterBatch.h"
#include "engine/filters/FilterKernels.h"
#include "engine/filters/FilterKinds.h"

namespace vorn {
inline namespace VORN_ISA_NAMESPACE {
namespace filterpasses {

inline int family (int kind) noexcept { return kind >> 2; }
inline bool isLadder (int fam) noexcept { return familyKind (fam).pack == PackKind::ladder; }
inline bool isAnalog (int fam) noexcept { return familyKind (fam).pack == PackKind::analog; }
inline bool softOn (int kind) noexcept { return (kind & 2) != 0; }
inline bool hardOn (int kind) noexcept { return (kind & 1) != 0; }

// The chains of one pack in lanes of T.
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

    // The analog models (their ring is ladderRing) and the state-variable
    // filter, with its second section for "LP 24".
    AnalogCoefs<T> analogCoefs;
    AnalogState<T> analog;
    SvfCoefsOf<T> svfCoefs;
    SvfStateOf<T> svf[2];

    // The segment's signal between stages, sample by sample.
    T buf[FilterBatch::kMaxSamples];
};

// ---- Moving one chain in and out of a lane ----

// How much of a ring's history a chain takes with it into a lane and back,
// the newest first: every value its next steps read, and one more. Each step
// pushes a value first, then reads at most kCentre back in the input and
// interpolated histories and (kCentre + 1) / 2 back in the input-aligned
// one; what lies beyond is never read before a push has overwritten it.
template <typename Kernel>
constexpr int kSpanHistory = HalfBandRings<Kernel>::kOdd;
template <typename Kernel>
constexpr int kAlignedHistory = (Kernel::kCentre + 1) / 2 + 1;

// A chain's history goes into the lane's ring at the ring's positions. A
// whole pack's rings start at position 0 (loadPack): each chain's history
// goes into the first copy of each ring, and the second copy is made for
// every lane at once when all are in (mirrorRing); or, with both set, the
// chain's history goes into both copies at once, which costs less than
// copying whole registers of a pack that holds one or two chains, and is
// how a chain joins a pack whose other chains stay where they are.
template <typename Kernel, typename T>
void ringToLane (HalfBandRings<Kernel, T>& dst, int lane, const HalfBandRings<Kernel>& src, bool both) noexcept
{
    constexpr int n = HalfBandRings<Kernel>::kLength;
    constexpr int mask = HalfBandRings<Kernel>::kMask;
    // The one-chain ring's fields are read directly: its member functions
    // are compiled for the baseline alone.
    for (int b = 0; b < kSpanHistory<Kernel>; ++b)
    {
        const float in = src.in[src.inPos + b], mid = src.mid[src.pos + b];
        const int inAt = (dst.inPos + b) & mask, at = (dst.pos + b) & mask;
        setLane (dst.in[inAt], lane, in);
        setLane (dst.mid[at], lane, mid);
        if (both)
        {
            setLane (dst.in[inAt + n], lane, in);
            setLane (dst.mid[at + n], lane, mid);
        }
    }
    for (int b = 0; b < kAlignedHistory<Kernel>; ++b)
    {
        const float on = src.on[src.pos + b];
        const int at = (dst.pos + b) & mask;
        setLane (dst.on[at], lane, on);
        if (both)
            setLane (dst.on[at + n], lane, on);
    }
}

template <typename Kernel, typename T>
void mirrorRing (HalfBandRings<Kernel, T>& r) noexcept
{
    constexpr int n = HalfBandRings<Kernel>::kLength;
    for (int b = 0; b < n; ++b)
    {
        r.in[b + n] = r.in[b];
        r.mid[b + n] = r.mid[b];
        r.on[b + n] = r.on[b];
    }
}

template <typename Kernel, typename T>
void laneToRing (HalfBandRings<Kernel>& dst, const HalfBandRings<Kernel, T>& src, int lane) noexcept
{
    constexpr int n = HalfBandRings<Kernel>::kLength;
    dst.inPos = 0;
    dst.pos = 0;
    // Both copies written from the lane: copying the first after it is
    // stored would read back a wide load of fresh narrow stores, which stalls.
    for (int b = 0; b < kSpanHistory<Kernel>; ++b)
    {
        dst.in[b] = dst.in[b + n] = getLane (src.in[src.inPos + b], lane);
        dst.mid[b] = dst.mid[b + n] = getLane (src.mid[src.pos + b], lane);
    }
    for (int b = 0; b < kAlignedHistory<Kernel>; ++b)
        dst.on[b] = dst.on[b + n] = getLane (src.on[src.pos + b], lane);
}

using Settings = FilterBatch::Settings;
using Pack = FilterBatch::Pack;
using Segment = FilterBatch::Segment;
using Event = FilterBatch::Event;

// A settings event's moves into lane l: the soft stage's, the hard stage's
// and the filter's coefficients. They run inside the runners' per-sample
// loops, at the samples of events, and melt into them: a call there would
// send the loop's registers to memory and back.
template <typename T>
VORN_LANE_INLINE void applyPre (Lanes<T>& ln, int l, const Settings& st) noexcept
{
    toLane (ln.soft, l, st.soft);
    setLane (ln.preMix, l, st.preMix);
}

template <typename T>
VORN_LANE_INLINE void applyPost (Lanes<T>& ln, int l, const Settings& st) noexcept
{
    toLane (ln.hard, l, st.hard);
    toLane (ln.tailCoefs, l, st.tail);
    setLane (ln.postMix, l, st.postMix);
    setLane (ln.postMakeUp, l, st.postMakeUp);
}

// The filter's coefficients of an analog model (those its tick reads) or a
// state-variable type.
template <int Family, typename T>
VORN_LANE_INLINE void applyFilter (Lanes<T>& ln, int l, const Settings& st) noexcept
{
    constexpr FamilyKind kind = familyKind (Family);
    if constexpr (kind.pack == PackKind::analog)
        toLane<kind.analogFields> (ln.analogCoefs, l, st.analog);
    else
        toLane (ln.svfCoefs, l, st.svf);
}

// The ladder's coefficients, and the same to a lane's states.
template <typename T>
void applyLadder (Lanes<T>& ln, int l, const Settings& st) noexcept
{
    toLane (ln.ladderCoefs, l, st.ladder);
    if (st.ladderSet)
        snapLadderOptions (ln.ladder, l, st.ladder, st.slope, st.fresh);
}

// A chain of the given kind into lane l: its section's coefficients, states
// and rings. With bothCopies the rings' second copies are written too (see
// ringToLane).
template <typename T>
void loadLane (FilterSection& s, int ch, int kind, Lanes<T>& ln, int l, bool bothCopies) noexcept
{
    const int fam = family (kind);
    Settings st = s.settings (false);
    const FilterSection::ChannelStates c = s.channelStates (ch);
    if (! isLadder (fam))
    {
        // The other types move what their path reads alone: the drives'
        // settings and states when they run, and the filter's.
        if (softOn (kind))
        {
            applyPre (ln, l, st);
            ringToLane (ln.preRing, l, c.preRing, bothCopies);
        }
        if (hardOn (kind))
        {
            applyPost (ln, l, st);
            ringToLane (ln.postRing, l, c.postRing, bothCopies);
            toLane (ln.tail, l, c.tail);
        }
        withFamily (fam, [&] (auto family) {
            if constexpr (familyKind (decltype (family)::value).pack != PackKind::ladder)
                applyFilter<decltype (family)::value> (ln, l, st);
        });
        if (isAnalog (fam))
        {
            ringToLane (ln.ladderRing, l, c.analog.os, bothCopies);
            toLane (ln.analog, l, c.analog.st);
        }
        else
        {
            toLane (ln.svf[0], l, c.svf);
            if (familyKind (fam).type == FilterType::lp24)
                toLane (ln.svf[1], l, c.svfSecond);
        }
        return;
    }
    st.ladderSet = false; // the coefficients alone: the channel's states follow
    applyPre (ln, l, st);
    applyPost (ln, l, st);
    applyLadder (ln, l, st);

    toLane (ln.ladder, l, c.ladder);
    toLane (ln.tail, l, c.tail);

    if (familyKind (fam).hqFactor == 0)
    {
        ringToLane (ln.preRing, l, c.preRing, bothCopies);
        ringToLane (ln.ladderRing, l, c.ladderRing, bothCopies);
        ringToLane (ln.postRing, l, c.postRing, bothCopies);
    }
    else
    {
        ringToLane (ln.ladderRing, l, c.hqOuter, bothCopies);
        ringToLane (ln.innerRing, l, c.hqInner, bothCopies);
    }
}

// A lane beyond those in use takes its first chain's coefficients and
// states, but not its rings: its results are dropped, and what its rings hold
// from earlier segments (finite, as every chain's signal is, though their two
// copies need not agree) changes no other lane. The coefficients and states
// it must take: whether the pack runs the ladder's full tick is any lane's
// call. They are lane 0's, copied from `from` on.
template <typename V>
VORN_LANE_INLINE void repeatLaneZero (V& v, int from) noexcept
{
    constexpr int n = int (sizeof (V) / sizeof (float));
    const auto first = getLane (v, 0);
    for (int l = from; l < n; ++l)
        setLane (v, l, first);
}

template <typename T>
void repeatFirstLane (Lanes<T>& ln, int from, int kind) noexcept
{
    if (from >= LaneTraits<T>::kLanes)
        return;
    const int fam = family (kind);
    auto repeat = [from] (auto& v, auto&) { repeatLaneZero (v, from); };
    if (isLadder (fam) || softOn (kind))
    {
        eachField (ln.soft, ln.soft, repeat);
        repeatLaneZero (ln.preMix, from);
    }
    if (isLadder (fam) || hardOn (kind))
    {
        eachField (ln.hard, ln.hard, repeat);
        eachField (ln.tailCoefs, ln.tailCoefs, repeat);
        eachField (ln.tail, ln.tail, repeat);
        repeatLaneZero (ln.postMix, from);
        repeatLaneZero (ln.postMakeUp, from);
    }
    if (isLadder (fam))
    {
        eachField (ln.ladderCoefs, ln.ladderCoefs, repeat);
        eachField (ln.ladder, ln.ladder, repeat);
    }
    else if (isAnalog (fam))
    {
        withFamily (fam, [&] (auto family) {
            eachField<familyKind (decltype (family)::value).analogFields> (ln.analogCoefs, ln.analogCoefs, repeat);
        });
        eachField (ln.analog, ln.analog, repeat);
    }
    else
    {
        eachField (ln.svfCoefs, ln.svfCoefs, repeat);
        eachField (ln.svf[0], ln.svf[0], repeat);
        eachField (ln.svf[1], ln.svf[1], repeat);
    }
}

template <typename T>
void storeLane (FilterSection& s, int ch, int kind, const Lanes<T>& ln, int l) noexcept
{
    const FilterSection::ChannelStates c = s.channelStates (ch);
    const int fam = family (kind);
    if (! isLadder (fam))
    {
        if (softOn (kind))
            laneToRing (c.preRing, ln.preRing, l);
        if (hardOn (kind))
        {
            laneToRing (c.postRing, ln.postRing, l);
            fromLane (ln.tail, l, c.tail);
        }
        if (isAnalog (fam))
        {
            laneToRing (c.analog.os, ln.ladderRing, l);
            fromLane (ln.analog, l, c.analog.st);
        }
        else
        {
            fromLane (ln.svf[0], l, c.svf);
            if (familyKind (fam).type == FilterType::lp24)
                fromLane (ln.svf[1], l, c.svfSecond);
        }
        return;
    }
    fromLane (ln.ladder, l, c.ladder);
    fromLane (ln.tail, l, c.tail);

    if (familyKind (fam).hqFactor == 0)
    {
        laneToRing (c.preRing, ln.preRing, l);
        laneToRing (c.ladderRing, ln.ladderRing, l);
        laneToRing (c.postRing, ln.postRing, l);
    }
    else
    {
        laneToRing (c.hqOuter, ln.ladderRing, l);
        laneToRing (c.hqInner, ln.innerRing, l);
    }
}

} // namespace filterpasses
} // namespace VORN_ISA_NAMESPACE
} // namespace vorn
