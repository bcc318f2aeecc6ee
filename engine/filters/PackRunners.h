#pragma once

// The per-sample runners of FilterBatch's packs, lane for lane the paths of
// FilterSection::process: the ladder's at twice the rate (its stages run
// staggered) and high quality, and the analog models' and state-variable
// types' between the drive stages, each sample's settings updates taken
// before it. Part of the packs' passes (FilterBatchPasses.h), compiled for
// each vector path.

#include "engine/filters/PackLanes.h"

#include <type_traits>
#include <utility>

namespace vorn {
inline namespace VORN_ISA_NAMESPACE {
namespace filterpasses {

// ---- The per-sample paths, lane for lane those of FilterSection::process ----

// LadderHq::step: the soft curve, the ladder and the hard curve at the
// ladder's rate.
template <typename T, bool Pre, bool Post>
VORN_LANE_INLINE T hqStep (Lanes<T>& ln, bool full, T v) noexcept
{
    const T a = Pre ? v + (softCurve (ln.soft, v) - v) * ln.preMix : v;
    const T y = full ? ladderFull (ln.ladderCoefs, ln.ladder, a) : ladderSimple (ln.ladderCoefs, ln.ladder, a);
    return Post ? y + (hardCurve (ln.hard, y) - y) * ln.postMix : y;
}

// The soft stage of one sample, in place.
template <typename T>
VORN_LANE_INLINE void preStage (Lanes<T>& ln, T& x, const HalfBandTaps& taps) noexcept
{
    T a, b;
    ln.preRing.upsample (taps, x, a, b);
    a = softCurve (ln.soft, a);
    b = softCurve (ln.soft, b);
    const T y = ln.preRing.decimate (taps, a, b);
    const T dry = ln.preRing.delayedInput();
    x = dry + (y - dry) * ln.preMix;
}

// The hard stage of one sample, in place.
template <typename T>
VORN_LANE_INLINE void postStage (Lanes<T>& ln, T& x, const HalfBandTaps& taps) noexcept
{
    T a, b;
    ln.postRing.upsample (taps, x, a, b);
    a = hardCurve (ln.hard, a);
    b = hardCurve (ln.hard, b);
    const T y = ln.postRing.decimate (taps, a, b);
    const T dry = ln.postRing.delayedInput();
    const T o = hardTail (ln.tailCoefs, ln.tail, y);
    x = (dry + (o - dry) * ln.postMix) * ln.postMakeUp;
}

template <typename T>
VORN_LANE_INLINE T gatherInput (const Pack& pk, int s) noexcept
{
    T v {};
    for (int l = 0; l < LaneTraits<T>::kLanes; ++l)
        setLane (v, l, pk.input[l][s]);
    return v;
}

template <typename T, bool Pre, bool Post>
void runLadder2x (const Segment& seg, const Pack& pk, Lanes<T>& ln, int from, int to) noexcept
{
    // The three stages run staggered: while the ladder ticks on sample s,
    // its ring decimates sample s - 1, the soft stage takes sample s + 1 and
    // the hard stage finishes sample s - 1. That work, which does not wait
    // on the ticks, is slipped in between their saturations, so it runs
    // while they wait on each other.
    const HalfBandTaps taps = seg.longTaps;
    bool full = ladderNeedsFull (ln.ladderCoefs, ln.ladder);
    // Each stage's next event and the sample it falls on, so that a sample
    // without one costs a compare of registers.
    int preEvent = 0, ladderEvent = 0, postEvent = 0;
    auto sampleOf = [&] (int e) noexcept { return e < pk.numEvents ? seg.events[pk.eventIndex[e]].sample : -1; };
    int preAt = sampleOf (0), ladderAt = preAt, postAt = preAt;
    auto takePre = [&] (int s) {
        if (preAt != s)
            return;
        for (; preEvent < pk.numEvents && seg.events[pk.eventIndex[preEvent]].sample == s; ++preEvent)
            applyPre (ln, pk.eventLane[preEvent], seg.events[pk.eventIndex[preEvent]].settings);
        preAt = sampleOf (preEvent);
    };
    auto takePost = [&] (int s) {
        if (postAt != s)
            return;
        for (; postEvent < pk.numEvents && seg.events[pk.eventIndex[postEvent]].sample == s; ++postEvent)
            applyPost (ln, pk.eventLane[postEvent], seg.events[pk.eventIndex[postEvent]].settings);
        postAt = sampleOf (postEvent);
    };

    if (Pre)
    {
        takePre (from);
        preStage (ln, ln.buf[from], taps);
    }
    T upA, upB; // the ladder's two doubled-rate inputs of the current sample
    ln.ladderRing.upsample (taps, ln.buf[from], upA, upB);
    T lastA {}, lastB {}; // its two outputs of the sample before, still to be decimated

    for (int s = from; s < to; ++s)
    {
        if (ladderAt == s)
        {
            for (; ladderEvent < pk.numEvents && seg.events[pk.eventIndex[ladderEvent]].sample == s; ++ladderEvent)
                applyLadder (ln, pk.eventLane[ladderEvent], seg.events[pk.eventIndex[ladderEvent]].settings);
            ladderAt = sampleOf (ladderEvent);
            full = ladderNeedsFull (ln.ladderCoefs, ln.ladder);
        }
        const bool next = s + 1 < to;
        const bool previous = s > from;
        if (Pre && next)
            takePre (s + 1);
        if (Post && previous)
            takePost (s - 1);

        T preA {}, preB {}, postA {}, postB {}, nextA {}, nextB {};
        auto fillFirst = [&] (auto slot) {
            constexpr int n = decltype (slot)::value;
            if constexpr (n == 0)
            {
                if (previous)
                    ln.buf[s - 1] = ln.ladderRing.decimate (taps, lastA, lastB);
            }
            else if constexpr (Pre && n == 1)
            {
                if (next)
                    ln.preRing.upsample (taps, ln.buf[s + 1], preA, preB);
            }
            else if constexpr (Pre && n == 2)
            {
                if (next)
                {
                    preA = softCurve (ln.soft, preA);
                    preB = softCurve (ln.soft, preB);
                }
            }
            else if constexpr (Pre && n == 3)
            {
                if (next)
                {
                    const T y = ln.preRing.decimate (taps, preA, preB);
                    const T dry = ln.preRing.delayedInput();
                    ln.buf[s + 1] = dry + (y - dry) * ln.preMix;
                }
            }
            else if constexpr (Post && n == 4)
            {
                if (previous)
                    ln.postRing.upsample (taps, ln.buf[s - 1], postA, postB);
            }
        };
        auto fillSecond = [&] (auto slot) {
            constexpr int n = decltype (slot)::value;
            if constexpr (Post && n == 0)
            {
                if (previous)
                {
                    postA = hardCurve (ln.hard, postA);
                    postB = hardCurve (ln.hard, postB);
                }
            }
            else if constexpr (Post && n == 1)
            {
                if (previous)
                {
                    const T y = ln.postRing.decimate (taps, postA, postB);
                    const T dry = ln.postRing.delayedInput();
                    const T o = hardTail (ln.tailCoefs, ln.tail, y);
                    ln.buf[s - 1] = (dry + (o - dry) * ln.postMix) * ln.postMakeUp;
                }
            }
            else if constexpr (n == 2)
            {
                if (next)
                    ln.ladderRing.upsample (taps, ln.buf[s + 1], nextA, nextB);
            }
        };

        T a, b;
        if (full)
        {
            a = ladderFull (ln.ladderCoefs, ln.ladder, upA, fillFirst);
            b = ladderFull (ln.ladderCoefs, ln.ladder, upB, fillSecond);
            full = ladderNeedsFull (ln.ladderCoefs, ln.ladder);
        }
        else
        {
            a = ladderSimple (ln.ladderCoefs, ln.ladder, upA, fillFirst);
            b = ladderSimple (ln.ladderCoefs, ln.ladder, upB, fillSecond);
        }
        lastA = a;
        lastB = b;
        upA = nextA;
        upB = nextB;
    }
    ln.buf[to - 1] = ln.ladderRing.decimate (taps, lastA, lastB);

    if (Post)
    {
        takePost (to - 1);
        postStage (ln, ln.buf[to - 1], taps);
    }
}

template <typename T, bool Pre, bool Post>
void runLadderHq (const Segment& seg, const Pack& pk, Lanes<T>& ln, int from, int to, bool four) noexcept
{
    const HalfBandTaps taps = seg.longTaps;
    const HalfBandTaps inner = seg.shortTaps;
    bool full = ladderNeedsFull (ln.ladderCoefs, ln.ladder);
    int e = 0;
    for (int s = from; s < to; ++s)
    {
        if (e < pk.numEvents && seg.events[pk.eventIndex[e]].sample == s)
        {
            for (; e < pk.numEvents && seg.events[pk.eventIndex[e]].sample == s; ++e)
            {
                const Settings& st = seg.events[pk.eventIndex[e]].settings;
                applyPre (ln, pk.eventLane[e], st);
                applyLadder (ln, pk.eventLane[e], st);
                applyPost (ln, pk.eventLane[e], st);
            }
            full = ladderNeedsFull (ln.ladderCoefs, ln.ladder);
        }

        T a, b;
        ln.ladderRing.upsample (taps, ln.buf[s], a, b);
        if (four)
        {
            T c, d;
            ln.innerRing.upsample (inner, a, c, d);
            c = hqStep<T, Pre, Post> (ln, full, c);
            d = hqStep<T, Pre, Post> (ln, full, d);
            a = ln.innerRing.decimate (inner, c, d);
            ln.innerRing.upsample (inner, b, c, d);
            c = hqStep<T, Pre, Post> (ln, full, c);
            d = hqStep<T, Pre, Post> (ln, full, d);
            b = ln.innerRing.decimate (inner, c, d);
        }
        else
        {
            a = hqStep<T, Pre, Post> (ln, full, a);
            b = hqStep<T, Pre, Post> (ln, full, b);
        }
        if (full)
            full = ladderNeedsFull (ln.ladderCoefs, ln.ladder);
        T r = ln.ladderRing.decimate (taps, a, b);
        if (Post)
            r = ((hardTail (ln.tailCoefs, ln.tail, r) - r) * ln.postMix + r) * ln.postMakeUp;
        ln.buf[s] = r;
    }
}

// The filter of one sample of the analog models (at twice the rate, as
// AnalogFilter::process) and of the state-variable types (FilterSvf::process).
template <int Family, typename T>
VORN_LANE_INLINE T filterStage (Lanes<T>& ln, T x, const HalfBandTaps& taps) noexcept
{
    constexpr FamilyKind kind = familyKind (Family);
    if constexpr (kind.pack == PackKind::analog)
    {
        T a, b;
        ln.ladderRing.upsample (taps, x, a, b);
        a = analogModelTick<kind.type> (ln.analogCoefs, ln.analog, a * ln.analogCoefs.inScale);
        b = analogModelTick<kind.type> (ln.analogCoefs, ln.analog, b * ln.analogCoefs.inScale);
        return ln.ladderRing.decimate (taps, a, b);
    }
    else
        return svfTypeTick<kind.type> (ln.svfCoefs, ln.svf[0], ln.svf[1], x);
}

// The soft stage, the filter and the hard stage of the analog models and
// the state-variable types, sample by sample, each sample's settings
// updates taken before it.
template <typename T, int Family, bool Pre, bool Post>
void runChain (const Segment& seg, const Pack& pk, Lanes<T>& ln, int from, int to) noexcept
{
    const HalfBandTaps taps = seg.longTaps;
    int e = 0;
    int at = pk.numEvents > 0 ? seg.events[pk.eventIndex[0]].sample : -1;
    for (int s = from; s < to; ++s)
    {
        if (at == s)
        {
            for (; e < pk.numEvents && seg.events[pk.eventIndex[e]].sample == s; ++e)
            {
                const Settings& st = seg.events[pk.eventIndex[e]].settings;
                const int l = pk.eventLane[e];
                if (Pre)
                    applyPre (ln, l, st);
                applyFilter<Family> (ln, l, st);
                if (Post)
                    applyPost (ln, l, st);
            }
            at = e < pk.numEvents ? seg.events[pk.eventIndex[e]].sample : -1;
        }
        T x = ln.buf[s];
        if (Pre)
            preStage (ln, x, taps);
        x = filterStage<Family> (ln, x, taps);
        if (Post)
            postStage (ln, x, taps);
        ln.buf[s] = x;
    }
}

// f (Pre, Post) with the drive stages a kind runs, as constants.
template <typename F>
VORN_LANE_INLINE void withDrives (int kind, F&& f) noexcept
{
    switch (kind & 3)
    {
        case 0: f (std::false_type {}, std::false_type {}); break;
        case 1: f (std::false_type {}, std::true_type {}); break;
        case 2: f (std::true_type {}, std::false_type {}); break;
        default: f (std::true_type {}, std::true_type {}); break;
    }
}

// A pack of one family's chains over samples [from, to), by the family's row
// in the filter kinds' table.
template <typename T, int Family>
void runFamily (const Segment& seg, const Pack& pk, Lanes<T>& ln, int from, int to) noexcept
{
    constexpr FamilyKind kind = familyKind (Family);
    withDrives (pk.kind, [&] (auto pre, auto post) {
        constexpr bool Pre = decltype (pre)::value, Post = decltype (post)::value;
        if constexpr (kind.pack != PackKind::ladder)
            runChain<T, Family, Pre, Post> (seg, pk, ln, from, to);
        else if constexpr (kind.hqFactor == 0)
            runLadder2x<T, Pre, Post> (seg, pk, ln, from, to);
        else
            runLadderHq<T, Pre, Post> (seg, pk, ln, from, to, kind.hqFactor == 2);
    });
}

template <typename T>
void runPack (const Segment& seg, const Pack& pk, Lanes<T>& ln, int from, int to) noexcept
{
    if (pk.lanes >= LaneTraits<T>::kLanes)
    {
        for (int s = from; s < to; ++s)
            ln.buf[s] = gatherInput<T> (pk, s);
    }
    else
    {
        // A pack with lanes to spare (a lone voice's one or two chains):
        // the first chain's input in every lane, as the spare lanes repeat
        // it, and the other chains' put into their lanes after.
        const float* in = pk.input[0];
        for (int s = from; s < to; ++s)
            ln.buf[s] = splat<T> (in[s]);
        for (int l = 1; l < pk.lanes; ++l)
        {
            const float* other = pk.input[l];
            for (int s = from; s < to; ++s)
                setLane (ln.buf[s], l, other[s]);
        }
    }

    withFamily (family (pk.kind), [&] (auto fam) { runFamily<T, decltype (fam)::value> (seg, pk, ln, from, to); });

    for (int l = 0; l < pk.lanes; ++l)
    {
        float* out = pk.output[l];
        float* mirror = pk.mirror[l];
        for (int s = from; s < to; ++s)
            out[s] = getLane (ln.buf[s], l);
        if (mirror != nullptr)
            for (int s = from; s < to; ++s)
                mirror[s] = out[s];
    }
}

} // namespace filterpasses
} // namespace VORN_ISA_NAMESPACE
} // namespace vorn
