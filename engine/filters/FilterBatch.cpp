#include "engine/filters/FilterBatch.h"

#include <algorithm>
#include <type_traits>

namespace vorn {

namespace {

// A chain's kind: which path its section takes per sample. Kind 0 runs on its
// own (the state-variable and analog types); the ladder kinds are
// 4 x (1 twice the rate, 2 high quality by two, 3 by four) plus 2 when the
// soft stage is on and 1 when the hard stage is on.
constexpr int kSolo = 0;
constexpr int kLadder2x = 1;
constexpr int kLadderHq2 = 2;
constexpr int kLadderHq4 = 3;

inline int family (int kind) noexcept { return kind >> 2; }

int kindOf (const FilterSection& s) noexcept
{
    return s.ladderPath();
}

// ---- Moving one chain in and out of a lane ----

template <typename V>
VORN_LANE_INLINE void put (V& v, int lane, float x) noexcept
{
    setLane (v, lane, x);
}
VORN_LANE_INLINE void put (I4& m, int lane, bool x) noexcept { setMaskLane (m, lane, x); }
VORN_LANE_INLINE void put (I8& m, int lane, bool x) noexcept { setMaskLane (m, lane, x); }
template <typename V>
VORN_LANE_INLINE void take (const V& v, int lane, float& x) noexcept
{
    x = getLane (v, lane);
}
VORN_LANE_INLINE void take (const I4& m, int lane, bool& x) noexcept { x = maskLane (m, lane); }
VORN_LANE_INLINE void take (const I8& m, int lane, bool& x) noexcept { x = maskLane (m, lane); }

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

// The one-chain structure s into a lane of v, and back.
template <typename V, typename S>
void toLane (V& v, int lane, const S& s) noexcept
{
    eachField (v, s, [lane] (auto& vv, const auto& x) { put (vv, lane, x); });
}

template <typename V, typename S>
void fromLane (const V& v, int lane, S& s) noexcept
{
    eachField (const_cast<V&> (v), s, [lane] (auto& vv, auto& x) { take (vv, lane, x); });
}

template <typename Kernel, typename T>
void ringToLane (HalfBandRings<Kernel, T>& dst, int lane, const HalfBandRings<Kernel>& src) noexcept
{
    constexpr int n = HalfBandRings<Kernel>::kLength;
    for (int b = 0; b < n; ++b)
    {
        const int at = dst.inPos + b;
        setLane (dst.in[at], lane, src.input (b));
        setLane (dst.in[at < n ? at + n : at - n], lane, src.input (b));
        const int p = dst.pos + b;
        setLane (dst.mid[p], lane, src.midAt (b));
        setLane (dst.mid[p < n ? p + n : p - n], lane, src.midAt (b));
        setLane (dst.on[p], lane, src.onAt (b));
        setLane (dst.on[p < n ? p + n : p - n], lane, src.onAt (b));
    }
}

template <typename Kernel, typename T>
void laneToRing (HalfBandRings<Kernel>& dst, const HalfBandRings<Kernel, T>& src, int lane) noexcept
{
    constexpr int n = HalfBandRings<Kernel>::kLength;
    dst.inPos = 0;
    dst.pos = 0;
    for (int b = 0; b < n; ++b)
    {
        dst.in[b] = dst.in[b + n] = getLane (src.in[src.inPos + b], lane);
        dst.mid[b] = dst.mid[b + n] = getLane (src.mid[src.pos + b], lane);
        dst.on[b] = dst.on[b + n] = getLane (src.on[src.pos + b], lane);
    }
}

using Settings = FilterBatch::Settings;
using Pack = FilterBatch::Pack;

template <typename T>
void applyPre (FilterBatch::Lanes<T>& ln, int l, const Settings& st) noexcept
{
    toLane (ln.soft, l, st.soft);
    setLane (ln.preMix, l, st.preMix);
}

template <typename T>
void applyPost (FilterBatch::Lanes<T>& ln, int l, const Settings& st) noexcept
{
    toLane (ln.hard, l, st.hard);
    toLane (ln.tailCoefs, l, st.tail);
    setLane (ln.postMix, l, st.postMix);
    setLane (ln.postMakeUp, l, st.postMakeUp);
}

// What LadderFilter::set does to a channel: the first settings of a note
// snap the smoothed options to their targets, and options away from neutral
// make the full tick run.
void applyLadder (LadderState<float>& c, const Settings& st) noexcept
{
    if (st.ladderSet && st.fresh)
    {
        c.inputGainS = st.ladder.inputGain;
        c.matchS = st.ladder.match;
        c.resCompS = st.ladder.resComp;
        for (int i = 0; i < 3; ++i)
            c.w[i] = i == st.slope ? 1.0f : 0.0f;
        c.fading = false;
    }
    if (st.ladderSet && ! st.ladder.neutral)
        c.extras = true;
}

// The ladder's coefficients, and the same to a lane's states.
template <typename T>
void applyLadder (FilterBatch::Lanes<T>& ln, int l, const Settings& st) noexcept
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
        setMaskLane (c.fading, l, false);
    }
    if (st.ladderSet && ! st.ladder.neutral)
        setMaskLane (c.extras, l, true);
}

// ---- The per-sample paths, lane for lane those of FilterSection::process ----

// LadderHq::step: the soft curve, the ladder and the hard curve at the
// ladder's rate.
template <typename T, bool Pre, bool Post>
VORN_LANE_INLINE T hqStep (FilterBatch::Lanes<T>& k, bool full, T v) noexcept
{
    const T a = Pre ? v + (softCurve (k.soft, v) - v) * k.preMix : v;
    const T y = full ? ladderFull (k.ladderCoefs, k.ladder, a) : ladderSimple (k.ladderCoefs, k.ladder, a);
    return Post ? y + (hardCurve (k.hard, y) - y) * k.postMix : y;
}

// The soft stage of one sample, in place.
template <typename T>
VORN_LANE_INLINE void preStage (FilterBatch::Lanes<T>& k, T& x, const HalfBandTaps& taps) noexcept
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
VORN_LANE_INLINE void postStage (FilterBatch::Lanes<T>& k, T& x, const HalfBandTaps& taps) noexcept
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

} // namespace

template <typename T>
void FilterBatch::loadLane (const Pack& pk, Lanes<T>& ln, int l) noexcept
{
    FilterSection& s = *jobs[pk.job[l]].section;
    const int ch = pk.channel[l];
    Settings st = s.settings (false);
    st.ladderSet = false; // the coefficients alone: the channel's states follow
    applyPre (ln, l, st);
    applyPost (ln, l, st);
    applyLadder (ln, l, st);

    const FilterSection::ChannelStates c = s.channelStates (ch);
    toLane (ln.ladder, l, c.ladder);
    toLane (ln.tail, l, c.tail);

    if (family (pk.kind) == kLadder2x)
    {
        ringToLane (ln.preRing, l, c.preRing);
        ringToLane (ln.ladderRing, l, c.ladderRing);
        ringToLane (ln.postRing, l, c.postRing);
    }
    else
    {
        ringToLane (ln.ladderRing, l, c.hqOuter);
        ringToLane (ln.innerRing, l, c.hqInner);
    }
}

template <typename T>
void FilterBatch::storeLane (const Pack& pk, const Lanes<T>& ln, int l) noexcept
{
    FilterSection& s = *jobs[pk.job[l]].section;
    const int ch = pk.channel[l];

    const FilterSection::ChannelStates c = s.channelStates (ch);
    fromLane (ln.ladder, l, c.ladder);
    fromLane (ln.tail, l, c.tail);

    if (family (pk.kind) == kLadder2x)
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

void FilterBatch::addChain (int j, int channel, bool mirrored, int at) noexcept
{
    Pack& pk = packs[at];
    const int l = pk.lanes++;
    FilterChunk& c = *jobs[j].chunk;
    pk.job[l] = j;
    pk.channel[l] = channel;
    pk.input[l] = channel == 0 ? c.left : c.right;
    pk.output[l] = channel == 0 ? c.left : c.right;
    pk.mirror[l] = mirrored ? c.right : nullptr;
    Job& job = jobs[j];
    job.pack[job.numLanes] = at;
    job.lane[job.numLanes] = l;
    ++job.numLanes;
}

void FilterBatch::startSegment (int i, const Params& p, float sampleRate) noexcept
{
    numPacks = 0;
    numSolo = 0;
    for (int j = 0; j < numJobs; ++j)
    {
        Job& job = jobs[j];
        job.numLanes = 0;
        FilterChunk& c = *job.chunk;
        if (i >= c.count || c.filtered)
            continue;

        // What comes before this sample in the section's own order: the
        // settings update, then the parting of the channels.
        if (job.nextUpdate < c.numUpdates && c.updateAt[job.nextUpdate] == i)
            job.section->update (p, c.updates[job.nextUpdate++], sampleRate);
        if (i == c.stereoFrom && c.parts)
            job.section->copyLeftToRight();

        job.kind = kindOf (*job.section);
        const int chains = i < c.stereoFrom ? 1 : 2;
        int at = -1;
        if (job.kind != kSolo)
        {
            for (int k = 0; k < numPacks && at < 0; ++k)
                if (packs[k].kind == job.kind && packs[k].lanes + chains <= kLanes)
                    at = k;
            if (at < 0 && numPacks < kMaxPacks)
            {
                at = numPacks++;
                Pack& pk = packs[at];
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

    for (int k = 0; k < numPacks; ++k)
    {
        Pack& pk = packs[k];
        // Lanes beyond those in use repeat the first chain: they compute
        // what it computes, and their results are dropped.
        for (int l = pk.lanes; l < kLanes; ++l)
        {
            pk.job[l] = pk.job[0];
            pk.channel[l] = pk.channel[0];
            pk.input[l] = pk.input[0];
            pk.output[l] = nullptr;
            pk.mirror[l] = nullptr;
        }
        pk.narrow = pk.lanes <= 4;
        if (pk.narrow)
        {
            Lanes<F4>& ln = narrow[k];
            ln.preRing.inPos = ln.preRing.pos = ln.ladderRing.inPos = ln.ladderRing.pos = 0;
            ln.postRing.inPos = ln.postRing.pos = ln.innerRing.inPos = ln.innerRing.pos = 0;
            for (int l = 0; l < 4; ++l)
                loadLane (pk, ln, l);
        }
        else
        {
            Lanes<F8>& ln = wide[k];
            ln.preRing.inPos = ln.preRing.pos = ln.ladderRing.inPos = ln.ladderRing.pos = 0;
            ln.postRing.inPos = ln.postRing.pos = ln.innerRing.inPos = ln.innerRing.pos = 0;
            for (int l = 0; l < kLanes; ++l)
                loadLane (pk, ln, l);
        }
    }
}

int FilterBatch::recordUpdates (int from, int to, const Params& p, float sampleRate) noexcept
{
    // The packed sections' updates after the first sample, applied now in
    // time order and kept as events. An update that changes a chain's kind
    // ends the segment before its sample.
    numEvents = 0;
    for (int s = from + 1; s < to; ++s)
    {
        bool regroup = false;
        for (int j = 0; j < numJobs; ++j)
        {
            Job& job = jobs[j];
            FilterChunk& c = *job.chunk;
            if (job.numLanes == 0 || s >= c.count || job.nextUpdate >= c.numUpdates || c.updateAt[job.nextUpdate] != s)
                continue;
            FilterSection& section = *job.section;
            const bool wasFresh = section.ladderStartsFresh();
            section.update (p, c.updates[job.nextUpdate++], sampleRate);
            Event& e = events[numEvents++];
            e.sample = s;
            e.job = j;
            e.settings = section.settings (wasFresh && ! section.ladderStartsFresh());
            for (int n = 0; n < job.numLanes; ++n)
            {
                Pack& pk = packs[job.pack[n]];
                pk.eventIndex[pk.numEvents] = numEvents - 1;
                pk.eventLane[pk.numEvents++] = job.lane[n];
            }
            regroup = regroup || kindOf (section) != job.kind;
        }
        if (regroup)
            return s;
    }
    return to;
}

void FilterBatch::endSegment (int end) noexcept
{
    for (int k = 0; k < numPacks; ++k)
        for (int l = 0; l < packs[k].lanes; ++l)
        {
            if (packs[k].narrow)
                storeLane (packs[k], narrow[k], l);
            else
                storeLane (packs[k], wide[k], l);
        }

    // Updates at the sample the segment stopped before are applied to the
    // sections already; what they did to the ladders' channels is done
    // again over the states just stored.
    for (int n = 0; n < numEvents; ++n)
        if (events[n].sample >= end)
            for (int ch = 0; ch < 2; ++ch)
                applyLadder (jobs[events[n].job].section->channelStates (ch).ladder, events[n].settings);

    numPacks = 0;
    numSolo = 0;
    numEvents = 0;
}

template <typename T, bool Pre, bool Post>
void FilterBatch::runLadder2x (const Pack& pk, Lanes<T>& ln, int from, int to) noexcept
{
    // The three stages run staggered: while the ladder ticks on sample s,
    // its ring decimates sample s - 1, the soft stage takes sample s + 1 and
    // the hard stage finishes sample s - 1. That work, which does not wait
    // on the ticks, is slipped in between their saturations, so it runs
    // while they wait on each other.
    const HalfBandTaps taps = longTaps;
    bool full = ladderNeedsFull (ln.ladderCoefs, ln.ladder);
    int preEvent = 0, ladderEvent = 0, postEvent = 0;
    auto takePre = [&] (int s) {
        for (; preEvent < pk.numEvents && events[pk.eventIndex[preEvent]].sample == s; ++preEvent)
            applyPre (ln, pk.eventLane[preEvent], events[pk.eventIndex[preEvent]].settings);
    };
    auto takePost = [&] (int s) {
        for (; postEvent < pk.numEvents && events[pk.eventIndex[postEvent]].sample == s; ++postEvent)
            applyPost (ln, pk.eventLane[postEvent], events[pk.eventIndex[postEvent]].settings);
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
        if (ladderEvent < pk.numEvents && events[pk.eventIndex[ladderEvent]].sample == s)
        {
            for (; ladderEvent < pk.numEvents && events[pk.eventIndex[ladderEvent]].sample == s; ++ladderEvent)
                applyLadder (ln, pk.eventLane[ladderEvent], events[pk.eventIndex[ladderEvent]].settings);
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
void FilterBatch::runLadderHq (const Pack& pk, Lanes<T>& ln, int from, int to, bool four) noexcept
{
    const HalfBandTaps taps = longTaps;
    const HalfBandTaps inner = shortTaps;
    bool full = ladderNeedsFull (ln.ladderCoefs, ln.ladder);
    int e = 0;
    for (int s = from; s < to; ++s)
    {
        if (e < pk.numEvents && events[pk.eventIndex[e]].sample == s)
        {
            for (; e < pk.numEvents && events[pk.eventIndex[e]].sample == s; ++e)
            {
                const Settings& st = events[pk.eventIndex[e]].settings;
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

template <typename T>
void FilterBatch::runPack (const Pack& pk, Lanes<T>& ln, int from, int to) noexcept
{
    for (int s = from; s < to; ++s)
        ln.buf[s] = gatherInput<T> (pk, s);

    switch (pk.kind)
    {
        case 4 * kLadder2x: runLadder2x<T, false, false> (pk, ln, from, to); break;
        case 4 * kLadder2x + 1: runLadder2x<T, false, true> (pk, ln, from, to); break;
        case 4 * kLadder2x + 2: runLadder2x<T, true, false> (pk, ln, from, to); break;
        case 4 * kLadder2x + 3: runLadder2x<T, true, true> (pk, ln, from, to); break;
        case 4 * kLadderHq2: runLadderHq<T, false, false> (pk, ln, from, to, false); break;
        case 4 * kLadderHq2 + 1: runLadderHq<T, false, true> (pk, ln, from, to, false); break;
        case 4 * kLadderHq2 + 2: runLadderHq<T, true, false> (pk, ln, from, to, false); break;
        case 4 * kLadderHq2 + 3: runLadderHq<T, true, true> (pk, ln, from, to, false); break;
        case 4 * kLadderHq4: runLadderHq<T, false, false> (pk, ln, from, to, true); break;
        case 4 * kLadderHq4 + 1: runLadderHq<T, false, true> (pk, ln, from, to, true); break;
        case 4 * kLadderHq4 + 2: runLadderHq<T, true, false> (pk, ln, from, to, true); break;
        default: runLadderHq<T, true, true> (pk, ln, from, to, true); break;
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

void FilterBatch::runSolo (Job& job, int from, int to, const Params& p, float sampleRate) noexcept
{
    FilterChunk& c = *job.chunk;
    FilterSection& section = *job.section;
    for (int s = from; s < to; ++s)
    {
        if (s > from && job.nextUpdate < c.numUpdates && c.updateAt[job.nextUpdate] == s)
            section.update (p, c.updates[job.nextUpdate++], sampleRate);
        if (s < c.stereoFrom)
            c.left[s] = c.right[s] = section.process (c.left[s], 0);
        else
            section.processStereo (c.left[s], c.right[s]);
    }
}

void FilterBatch::run (FilterSection* const* sections, FilterChunk* const* chunks, int count, const Params& p,
                       float sampleRate) noexcept
{
    // Sections beyond what the batch holds run on their own.
    for (int j = kMaxSections; j < count; ++j)
        sections[j]->runChunk (*chunks[j], p, sampleRate);

    numJobs = std::min (count, kMaxSections);
    int length = 0;
    for (int j = 0; j < numJobs; ++j)
    {
        jobs[j] = Job {};
        jobs[j].section = sections[j];
        jobs[j].chunk = chunks[j];
        if (! chunks[j]->filtered)
            length = std::max (length, chunks[j]->count);
    }
    longTaps = HalfBand::taps();
    shortTaps = ShortHalfBand::taps();

    int i = 0;
    while (i < length)
    {
        startSegment (i, p, sampleRate);

        // The segment runs until a voice stops or its channels part, or
        // until an update changes a packed chain's kind.
        int end = length;
        for (int j = 0; j < numJobs; ++j)
        {
            const FilterChunk& c = *jobs[j].chunk;
            if (i >= c.count || c.filtered)
                continue;
            end = std::min (end, c.count);
            if (i < c.stereoFrom)
                end = std::min (end, c.stereoFrom);
        }
        end = recordUpdates (i, end, p, sampleRate);

        for (int k = 0; k < numPacks; ++k)
        {
            if (packs[k].narrow)
                runPack (packs[k], narrow[k], i, end);
            else
                runPack (packs[k], wide[k], i, end);
        }
        for (int n = 0; n < numSolo; ++n)
            runSolo (jobs[solo[n]], i, end, p, sampleRate);

        endSegment (end);
        i = end;
    }
}

} // namespace vorn
