#pragma once

// The packs' passes of FilterBatch, written once and compiled for each vector
// path: FilterBatch.cpp includes this for the baseline, FilterBatchAvx2.cpp
// for AVX2 with FMA (namespace avx2, Lanes.h's eight-float register and its
// pair). Only
// those two files include it.
//
// A pass moves the chains new to a pack into their lanes (the section's
// states and settings), runs the pack through the same kernels
// (FilterKernels.h) that a section runs on its own, and moves a chain back
// when FilterBatch gives it back (its header says when). The sections and the
// segment are plain data that both paths share; the kernels and the lanes
// are the path's own.

#include "engine/dsp/ExactExp.h"
#include "engine/dsp/Lanes.h"
#include "engine/filters/FilterBatch.h"
#include "engine/filters/FilterKernels.h"

#include <new>
#include <type_traits>

namespace vorn {
inline namespace VORN_ISA_NAMESPACE {
namespace filterpasses {

// A chain's kind: which path its section takes per sample
// (FilterSection::batchPath): 4 x family plus 2 when the soft stage is on
// and 1 when the hard stage is on. The analog models' families and the
// state-variable types' follow their types' order.
constexpr int kLadder2x = FilterSection::batchFamily (FilterType::ladder24);
constexpr int kLadderHq2 = FilterSection::batchFamily (FilterType::ladder24, 1);
constexpr int kLadderHq4 = FilterSection::batchFamily (FilterType::ladder24, 2);
constexpr int kDiode = FilterSection::batchFamily (FilterType::diode18);
constexpr int kOta = FilterSection::batchFamily (FilterType::ota24);
constexpr int kCem = FilterSection::batchFamily (FilterType::cem24);
constexpr int kSvfMultimode = FilterSection::batchFamily (FilterType::svf12Multimode);
constexpr int kScream = FilterSection::batchFamily (FilterType::scream12);
constexpr int kLp12 = FilterSection::batchFamily (FilterType::lp12);
constexpr int kLp24 = FilterSection::batchFamily (FilterType::lp24);
constexpr int kHp12 = FilterSection::batchFamily (FilterType::hp12);
constexpr int kBandPass = FilterSection::batchFamily (FilterType::bandPass);
constexpr int kNotch = FilterSection::batchFamily (FilterType::notch);

inline int family (int kind) noexcept { return kind >> 2; }
inline bool isLadder (int fam) noexcept { return fam <= kLadderHq4; }
inline bool isAnalog (int fam) noexcept { return fam >= kDiode && fam <= kScream; }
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

// Each field of a lane structure with the same field of its one-chain twin.
template <typename T, typename S, typename F>
void eachField (SoftCurveCoefs<T>& v, S& s, F&& f) noexcept
{
    f (v.gain, s.gain);
    f (v.bias, s.bias);
    f (v.biasOffset, s.biasOffset);
    f (v.scale, s.scale);
}

template <typename T, typename S, typename F>
void eachField (HardCurveCoefs<T>& v, S& s, F&& f) noexcept
{
    f (v.gain, s.gain);
    f (v.negScale, s.negScale);
}

template <typename T, typename S, typename F>
void eachField (HardTailCoefs<T>& v, S& s, F&& f) noexcept
{
    f (v.toneCoef, s.toneCoef);
    f (v.a1, s.a1);
    f (v.a2, s.a2);
    f (v.a3, s.a3);
    f (v.dcCoef, s.dcCoef);
}

template <typename T, typename S, typename F>
void eachField (HardTailState<T>& v, S& s, F&& f) noexcept
{
    f (v.tone1, s.tone1);
    f (v.tone2, s.tone2);
    f (v.ic1, s.ic1);
    f (v.ic2, s.ic2);
    f (v.dcX, s.dcX);
    f (v.dcY, s.dcY);
}

template <typename T, typename S, typename F>
void eachField (LadderCoefs<T>& v, S& s, F&& f) noexcept
{
    f (v.g, s.g);
    f (v.k, s.k);
    f (v.comp, s.comp);
    f (v.drv, s.drv);
    f (v.invDrv, s.invDrv);
    f (v.inputGain, s.inputGain);
    f (v.match, s.match);
    f (v.resComp, s.resComp);
    f (v.lowCoef, s.lowCoef);
    f (v.smoothCoef, s.smoothCoef);
    f (v.slope0, s.slope0);
    f (v.slope1, s.slope1);
    f (v.neutral, s.neutral);
}

template <typename T, typename S, typename F>
void eachField (LadderState<T>& v, S& s, F&& f) noexcept
{
    for (int i = 0; i < 4; ++i)
    {
        f (v.s[i], s.s[i]);
        f (v.t[i], s.t[i]);
    }
    f (v.y, s.y);
    f (v.inputGainS, s.inputGainS);
    f (v.matchS, s.matchS);
    f (v.resCompS, s.resCompS);
    f (v.low1, s.low1);
    f (v.low2, s.low2);
    for (int i = 0; i < 3; ++i)
        f (v.w[i], s.w[i]);
    f (v.fading, s.fading);
    f (v.extras, s.extras);
}

template <typename T, typename S, typename F>
void eachField (AnalogState<T>& v, S& s, F&& f) noexcept
{
    for (int i = 0; i < 4; ++i)
        f (v.s[i], s.s[i]);
    f (v.h, s.h);
    f (v.dc, s.dc);
}

template <typename T, typename S, typename F>
void eachField (SvfCoefsOf<T>& v, S& s, F&& f) noexcept
{
    f (v.k, s.k);
    f (v.a1, s.a1);
    f (v.a2, s.a2);
    f (v.a3, s.a3);
}

template <typename T, typename S, typename F>
void eachField (SvfStateOf<T>& v, S& s, F&& f) noexcept
{
    f (v.ic1, s.ic1);
    f (v.ic2, s.ic2);
}

// The coefficients an analog model's tick reads, and no others: they are
// moved into lanes at every settings update.
template <typename T, typename S, typename F>
void eachAnalogField (int fam, AnalogCoefs<T>& v, S& s, F&& f) noexcept
{
    f (v.inScale, s.inScale);
    f (v.k, s.k);
    switch (fam)
    {
        case kDiode:
            f (v.comp, s.comp);
            for (int i = 0; i < 4; ++i)
            {
                f (v.cp[i], s.cp[i]);
                f (v.inv[i], s.inv[i]);
                f (v.sub[i], s.sub[i]);
                f (v.resp[i], s.resp[i]);
            }
            f (v.dcCoef, s.dcCoef);
            f (v.fbCoef, s.fbCoef);
            break;
        case kOta:
        case kCem:
            f (v.G, s.G);
            f (v.comp, s.comp);
            break;
        case kSvfMultimode:
            f (v.a1, s.a1);
            f (v.a2, s.a2);
            f (v.a3, s.a3);
            f (v.mode, s.mode);
            f (v.modeNorm, s.modeNorm);
            f (v.bandPass, s.bandPass);
            break;
        default:
            f (v.G, s.G);
            f (v.c0, s.c0);
            f (v.c1, s.c1);
            f (v.c2, s.c2);
            break;
    }
}

// The one-chain structure s into a lane of v, and back.
template <typename V, typename S>
void toLane (V& v, int lane, const S& s) noexcept
{
    eachField (v, s, [lane] (auto& vv, const auto& x) { setLane (vv, lane, x); });
}

template <typename V, typename S>
void fromLane (const V& v, int lane, S& s) noexcept
{
    eachField (const_cast<V&> (v), s, [lane] (auto& vv, auto& x) { x = getLane (vv, lane); });
}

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

template <typename T>
void applyPre (Lanes<T>& ln, int l, const Settings& st) noexcept
{
    toLane (ln.soft, l, st.soft);
    setLane (ln.preMix, l, st.preMix);
}

template <typename T>
void applyPost (Lanes<T>& ln, int l, const Settings& st) noexcept
{
    toLane (ln.hard, l, st.hard);
    toLane (ln.tailCoefs, l, st.tail);
    setLane (ln.postMix, l, st.postMix);
    setLane (ln.postMakeUp, l, st.postMakeUp);
}

// The ladder's coefficients, and the same to a lane's states.
template <typename T>
void applyLadder (Lanes<T>& ln, int l, const Settings& st) noexcept
{
    toLane (ln.ladderCoefs, l, st.ladder);
    LadderState<T>& c = ln.ladder;
    if (st.ladderSet && st.fresh)
    {
        setLane (c.inputGainS, l, st.ladder.inputGain);
        setLane (c.matchS, l, st.ladder.match);
        setLane (c.resCompS, l, st.ladder.resComp);
        for (int i = 0; i < 3; ++i)
            setLane (c.w[i], l, i == st.slope ? 1.0f : 0.0f);
        setLane (c.fading, l, false);
    }
    if (st.ladderSet && ! st.ladder.neutral)
        setLane (c.extras, l, true);
}

// The filter's coefficients of an analog model or a state-variable type.
template <typename T>
void applyFilter (Lanes<T>& ln, int l, int fam, const Settings& st) noexcept
{
    if (isAnalog (fam))
        eachAnalogField (fam, ln.analogCoefs, st.analog, [l] (auto& vv, const auto& x) { setLane (vv, l, x); });
    else
        toLane (ln.svfCoefs, l, st.svf);
}

// ---- The per-sample paths, lane for lane those of FilterSection::process ----

// LadderHq::step: the soft curve, the ladder and the hard curve at the
// ladder's rate.
template <typename T, bool Pre, bool Post>
VORN_LANE_INLINE T hqStep (Lanes<T>& k, bool full, T v) noexcept
{
    const T a = Pre ? v + (softCurve (k.soft, v) - v) * k.preMix : v;
    const T y = full ? ladderFull (k.ladderCoefs, k.ladder, a) : ladderSimple (k.ladderCoefs, k.ladder, a);
    return Post ? y + (hardCurve (k.hard, y) - y) * k.postMix : y;
}

// The soft stage of one sample, in place.
template <typename T>
VORN_LANE_INLINE void preStage (Lanes<T>& k, T& x, const HalfBandTaps& taps) noexcept
{
    T a, b;
    k.preRing.upsample (taps, x, a, b);
    a = softCurve (k.soft, a);
    b = softCurve (k.soft, b);
    const T y = k.preRing.decimate (taps, a, b);
    const T dry = k.preRing.delayedInput();
    x = dry + (y - dry) * k.preMix;
}

// The hard stage of one sample, in place.
template <typename T>
VORN_LANE_INLINE void postStage (Lanes<T>& k, T& x, const HalfBandTaps& taps) noexcept
{
    T a, b;
    k.postRing.upsample (taps, x, a, b);
    a = hardCurve (k.hard, a);
    b = hardCurve (k.hard, b);
    const T y = k.postRing.decimate (taps, a, b);
    const T dry = k.postRing.delayedInput();
    const T o = hardTail (k.tailCoefs, k.tail, y);
    x = (dry + (o - dry) * k.postMix) * k.postMakeUp;
}

template <typename T>
VORN_LANE_INLINE T gatherInput (const Pack& pk, int s) noexcept
{
    T v {};
    for (int l = 0; l < LaneTraits<T>::kLanes; ++l)
        setLane (v, l, pk.input[l][s]);
    return v;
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
        applyFilter (ln, l, fam, st);
        if (isAnalog (fam))
        {
            ringToLane (ln.ladderRing, l, c.analog.os, bothCopies);
            toLane (ln.analog, l, c.analog.st);
        }
        else
        {
            toLane (ln.svf[0], l, c.svf);
            if (fam == kLp24)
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

    if (family (kind) == kLadder2x)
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
        eachAnalogField (fam, ln.analogCoefs, ln.analogCoefs, repeat);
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
            if (fam == kLp24)
                fromLane (ln.svf[1], l, c.svfSecond);
        }
        return;
    }
    fromLane (ln.ladder, l, c.ladder);
    fromLane (ln.tail, l, c.tail);

    if (family (kind) == kLadder2x)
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
    if constexpr (Family >= kDiode && Family <= kScream)
    {
        T a, b;
        ln.ladderRing.upsample (taps, x, a, b);
        constexpr FilterType model = FilterType (int (FilterType::diode18) + Family - kDiode);
        a = analogModelTick<model> (ln.analogCoefs, ln.analog, a * ln.analogCoefs.inScale);
        b = analogModelTick<model> (ln.analogCoefs, ln.analog, b * ln.analogCoefs.inScale);
        return ln.ladderRing.decimate (taps, a, b);
    }
    else
    {
        constexpr FilterType type = FilterType (int (FilterType::lp12) + Family - kLp12);
        return svfTypeTick<type> (ln.svfCoefs, ln.svf[0], ln.svf[1], x);
    }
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
                applyFilter (ln, l, Family, st);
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

template <typename T, int Family>
void runChainKind (const Segment& seg, const Pack& pk, Lanes<T>& ln, int from, int to) noexcept
{
    switch (pk.kind & 3)
    {
        case 0: runChain<T, Family, false, false> (seg, pk, ln, from, to); break;
        case 1: runChain<T, Family, false, true> (seg, pk, ln, from, to); break;
        case 2: runChain<T, Family, true, false> (seg, pk, ln, from, to); break;
        default: runChain<T, Family, true, true> (seg, pk, ln, from, to); break;
    }
}

template <typename T>
void runLadderPack (const Segment& seg, const Pack& pk, Lanes<T>& ln, int from, int to) noexcept;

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

    switch (family (pk.kind))
    {
        case kDiode: runChainKind<T, kDiode> (seg, pk, ln, from, to); break;
        case kOta: runChainKind<T, kOta> (seg, pk, ln, from, to); break;
        case kCem: runChainKind<T, kCem> (seg, pk, ln, from, to); break;
        case kSvfMultimode: runChainKind<T, kSvfMultimode> (seg, pk, ln, from, to); break;
        case kScream: runChainKind<T, kScream> (seg, pk, ln, from, to); break;
        case kLp12: runChainKind<T, kLp12> (seg, pk, ln, from, to); break;
        case kLp24: runChainKind<T, kLp24> (seg, pk, ln, from, to); break;
        case kHp12: runChainKind<T, kHp12> (seg, pk, ln, from, to); break;
        case kBandPass: runChainKind<T, kBandPass> (seg, pk, ln, from, to); break;
        case kNotch: runChainKind<T, kNotch> (seg, pk, ln, from, to); break;
        default: runLadderPack (seg, pk, ln, from, to); break;
    }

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

template <typename T>
void runLadderPack (const Segment& seg, const Pack& pk, Lanes<T>& ln, int from, int to) noexcept
{
    switch (pk.kind)
    {
        case 4 * kLadder2x: runLadder2x<T, false, false> (seg, pk, ln, from, to); break;
        case 4 * kLadder2x + 1: runLadder2x<T, false, true> (seg, pk, ln, from, to); break;
        case 4 * kLadder2x + 2: runLadder2x<T, true, false> (seg, pk, ln, from, to); break;
        case 4 * kLadder2x + 3: runLadder2x<T, true, true> (seg, pk, ln, from, to); break;
        case 4 * kLadderHq2: runLadderHq<T, false, false> (seg, pk, ln, from, to, false); break;
        case 4 * kLadderHq2 + 1: runLadderHq<T, false, true> (seg, pk, ln, from, to, false); break;
        case 4 * kLadderHq2 + 2: runLadderHq<T, true, false> (seg, pk, ln, from, to, false); break;
        case 4 * kLadderHq2 + 3: runLadderHq<T, true, true> (seg, pk, ln, from, to, false); break;
        case 4 * kLadderHq4: runLadderHq<T, false, false> (seg, pk, ln, from, to, true); break;
        case 4 * kLadderHq4 + 1: runLadderHq<T, false, true> (seg, pk, ln, from, to, true); break;
        case 4 * kLadderHq4 + 2: runLadderHq<T, true, false> (seg, pk, ln, from, to, true); break;
        default: runLadderHq<T, true, true> (seg, pk, ln, from, to, true); break;
    }
}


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

struct PackLanes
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
VORN_LANE_INLINE void withPackLanes (PackLanes& pl, int k, const Pack& pk, F&& f) noexcept
{
    if (pk.width <= kSingleLanes)
        f (pl.single[k]);
    else
        f (pl.pair[k]);
}

inline void* createLanes()
{
    return new PackLanes;
}

inline void destroyLanes (void* lanes) noexcept
{
    delete static_cast<PackLanes*> (lanes);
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
    else if (fam == kLadder2x)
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
    PackLanes& pl = *static_cast<PackLanes*> (lanes);
    for (int k = 0; k < seg.numPacks; ++k)
        withPackLanes (pl, k, seg.packs[k], [&] (auto& ln) { loadPack (seg, seg.packs[k], ln); });
}

inline void runPacks (void* lanes, Segment& seg, int from, int to) noexcept
{
    PackLanes& pl = *static_cast<PackLanes*> (lanes);
    for (int k = 0; k < seg.numPacks; ++k)
        withPackLanes (pl, k, seg.packs[k], [&] (auto& ln) { runPack (seg, seg.packs[k], ln, from, to); });
}

inline void storeChain (void* lanes, int k, const FilterBatch::Resident& r, int l) noexcept
{
    PackLanes& pl = *static_cast<PackLanes*> (lanes);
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
