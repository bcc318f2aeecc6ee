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
    if (s.type != FilterType::ladder24 || s.preDrive.hard != 0 || s.postDrive.hard == 0)
        return kSolo;
    const int hq = s.ladderHqFactor;
    const int f = hq > 0 ? (hq == 2 ? kLadderHq4 : kLadderHq2) : kLadder2x;
    return 4 * f + (s.preDrive.mix > 0.0f ? 2 : 0) + (s.postDrive.mix > 0.0f ? 1 : 0);
}

inline void setLane (F8& v, int lane, float x) noexcept
{
    if (lane < 4)
        v.lo[lane] = x;
    else
        v.hi[lane - 4] = x;
}

inline float getLane (const F8& v, int lane) noexcept
{
    return lane < 4 ? v.lo[lane] : v.hi[lane - 4];
}

inline void setLane (I8& v, int lane, std::int32_t x) noexcept
{
    if (lane < 4)
        v.lo[lane] = x;
    else
        v.hi[lane - 4] = x;
}

inline std::int32_t getLane (const I8& v, int lane) noexcept
{
    return lane < 4 ? v.lo[lane] : v.hi[lane - 4];
}

template <typename Kernel>
void ringToLane (HalfBandRings<Kernel, F8>& dst, int lane, const HalfBandRings<Kernel>& src) noexcept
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

template <typename Kernel>
void laneToRing (HalfBandRings<Kernel>& dst, const HalfBandRings<Kernel, F8>& src, int lane) noexcept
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

Settings settingsOf (const FilterSection& s, bool fresh) noexcept
{
    const DriveStage& pre = s.preDrive;
    const DriveStage& post = s.postDrive;
    const LadderFilter& lad = s.ladder;
    Settings st;
    st.preGain = pre.gain;
    st.preBias = pre.bias;
    st.preBiasOffset = pre.biasOffset;
    st.preScale = pre.scale;
    st.preMix = pre.mix;
    st.postGain = post.gain;
    st.postNegScale = post.negScale;
    st.postMix = post.mix;
    st.postMakeUp = post.makeUp;
    st.dcCoef = post.dcCoef;
    st.toneCoef = post.toneCoef;
    st.postA1 = post.a1;
    st.postA2 = post.a2;
    st.postA3 = post.a3;
    st.g = lad.g;
    st.k = lad.k;
    st.comp = lad.comp;
    st.drv = lad.drv;
    st.invDrv = lad.invDrv;
    st.inputGain = lad.inputGain;
    st.match = lad.match;
    st.resComp = lad.resComp;
    st.lowCoef = lad.lowCoef;
    st.smoothCoef = lad.smoothCoef;
    st.slope = lad.slope;
    st.neutral = lad.neutral != 0;
    st.ladderSet = s.type == FilterType::ladder24;
    st.fresh = fresh;
    return st;
}

void applyPre (Pack& pk, int l, const Settings& st) noexcept
{
    setLane (pk.preGain, l, st.preGain);
    setLane (pk.preBias, l, st.preBias);
    setLane (pk.preBiasOffset, l, st.preBiasOffset);
    setLane (pk.preScale, l, st.preScale);
    setLane (pk.preMix, l, st.preMix);
}

void applyPost (Pack& pk, int l, const Settings& st) noexcept
{
    setLane (pk.postGain, l, st.postGain);
    setLane (pk.postNegScale, l, st.postNegScale);
    setLane (pk.postMix, l, st.postMix);
    setLane (pk.postMakeUp, l, st.postMakeUp);
    setLane (pk.dcCoef, l, st.dcCoef);
    setLane (pk.toneCoef, l, st.toneCoef);
    setLane (pk.postA1, l, st.postA1);
    setLane (pk.postA2, l, st.postA2);
    setLane (pk.postA3, l, st.postA3);
}

// The ladder's coefficients, and what LadderFilter::set does to a channel:
// the first settings of a note snap the smoothed options to their targets,
// and options away from neutral make the full tick run.
void applyLadder (Pack& pk, int l, const Settings& st) noexcept
{
    setLane (pk.g, l, st.g);
    setLane (pk.k, l, st.k);
    setLane (pk.comp, l, st.comp);
    setLane (pk.drv, l, st.drv);
    setLane (pk.invDrv, l, st.invDrv);
    setLane (pk.inputGain, l, st.inputGain);
    setLane (pk.match, l, st.match);
    setLane (pk.resComp, l, st.resComp);
    setLane (pk.lowCoef, l, st.lowCoef);
    setLane (pk.smoothCoef, l, st.smoothCoef);
    setLane (pk.slope, l, st.slope);
    setLane (pk.neutral, l, st.neutral ? -1 : 0);
    if (st.ladderSet && st.fresh)
    {
        setLane (pk.inputGainS, l, st.inputGain);
        setLane (pk.matchS, l, st.match);
        setLane (pk.resCompS, l, st.resComp);
        for (int i = 0; i < 3; ++i)
            setLane (pk.w[i], l, i == st.slope ? 1.0f : 0.0f);
        setLane (pk.fading, l, 0);
    }
    if (st.ladderSet && ! st.neutral)
        setLane (pk.extras, l, -1);
}

// The same for a section's own channel.
void applyLadder (LadderFilter::Channel& c, const Settings& st) noexcept
{
    if (st.ladderSet && st.fresh)
    {
        c.inputGainS = st.inputGain;
        c.matchS = st.match;
        c.resCompS = st.resComp;
        for (int i = 0; i < 3; ++i)
            c.w[i] = i == st.slope ? 1.0f : 0.0f;
        c.fading = 0;
    }
    if (st.ladderSet && ! st.neutral)
        c.extras = 1;
}

void refreshFull (Pack& pk) noexcept
{
    bool full = false;
    for (int l = 0; l < pk.lanes; ++l)
        full = full || getLane (pk.neutral, l) == 0 || getLane (pk.extras, l) != 0;
    pk.full = full;
}

// ---- The per-sample paths, lane for lane those of FilterSection::process ----

// DriveStage::sat of the soft kind.
VORN_LANE_INLINE F8 softCurve (const FilterBatch::Pack& k, F8 x) noexcept
{
    return (saturate (k.preGain * x + k.preBias) - k.preBiasOffset) * k.preScale;
}

// DriveStage::sat of the hard kind: the negative half through the scaled curve.
VORN_LANE_INLINE F8 hardCurve (const FilterBatch::Pack& k, F8 x) noexcept
{
    const F8 y = k.postGain * x;
    const I8 positive = y >= 0.0f;
    const F8 r = saturate (select (positive, y, y * k.postNegScale));
    return select (positive, r, r / k.postNegScale);
}

// DriveStage::tail: tone one-poles, 8 kHz low-pass, DC blocker.
VORN_LANE_INLINE F8 hardTail (FilterBatch::Pack& k, F8 y) noexcept
{
    k.tone1 += (y - k.tone1) * k.toneCoef;
    k.tone2 += (k.tone1 - k.tone2) * k.toneCoef;
    const F8 d = k.tone2 - k.ic2;
    const F8 b = k.postA1 * k.ic1 + k.postA2 * d;
    const F8 l = k.ic2 + k.postA2 * k.ic1 + k.postA3 * d;
    k.ic1 = 2.0f * b - k.ic1;
    k.ic2 = 2.0f * l - k.ic2;
    const F8 o = (l - k.dcX) + k.dcCoef * k.dcY;
    k.dcX = l;
    k.dcY = o;
    return o;
}

// Work a tick's caller slips in between the tick's saturations (slot 0 after
// the input's, 1 to 4 after each stage's): work that does not wait on the
// ladder runs while the saturations wait on each other.
struct NoFill
{
    template <typename Slot>
    void operator() (Slot) const noexcept
    {
    }
};

template <int N>
using FillSlot = std::integral_constant<int, N>;

// LadderFilter::tickSimple.
template <typename Fill = NoFill>
VORN_LANE_INLINE F8 ladderSimple (FilterBatch::Pack& k, F8 x, Fill&& fill = {}) noexcept
{
    const F8 u = x * k.comp - k.k * k.y;
    const F8 in = saturate (u);
    fill (FillSlot<0> {});
    k.s[0] += k.g * (in - k.t[0]);
    k.t[0] = saturate (k.s[0]);
    fill (FillSlot<1> {});
    k.s[1] += k.g * (k.t[0] - k.t[1]);
    k.t[1] = saturate (k.s[1]);
    fill (FillSlot<2> {});
    k.s[2] += k.g * (k.t[1] - k.t[2]);
    k.t[2] = saturate (k.s[2]);
    fill (FillSlot<3> {});
    k.s[3] += k.g * (k.t[2] - k.t[3]);
    k.t[3] = saturate (k.s[3]);
    fill (FillSlot<4> {});
    k.y = k.s[3];
    k.low1 = k.low2 = k.y;
    return k.y;
}

// The ladder's option smoothing: toward target by coef, landing within snap.
VORN_LANE_INLINE F8 glide (F8 v, F8 target, F8 coef, float snap) noexcept
{
    const F8 moved = v + (target - v) * coef;
    return select (absLanes (target - moved) < snap, target, moved);
}

// LadderFilter::tickFull. Lanes that could take the simple tick get exactly
// its result here too: their options are neutral, so every extra factor is 1
// and every branch keeps their values.
template <typename Fill = NoFill>
VORN_LANE_INLINE F8 ladderFull (FilterBatch::Pack& k, F8 x, Fill&& fill = {}) noexcept
{
    const F8 u = (x * k.inputGainS * k.comp - k.k * k.y) * k.drv;
    const F8 in = saturate (u);
    fill (FillSlot<0> {});
    k.s[0] += k.g * (in * k.invDrv - k.t[0]);
    k.t[0] = saturate (k.drv * k.s[0]) * k.invDrv;
    fill (FillSlot<1> {});
    k.s[1] += k.g * (k.t[0] - k.t[1]);
    k.t[1] = saturate (k.drv * k.s[1]) * k.invDrv;
    fill (FillSlot<2> {});
    k.s[2] += k.g * (k.t[1] - k.t[2]);
    k.t[2] = saturate (k.drv * k.s[2]) * k.invDrv;
    fill (FillSlot<3> {});
    k.s[3] += k.g * (k.t[2] - k.t[3]);
    k.t[3] = saturate (k.drv * k.s[3]) * k.invDrv;
    fill (FillSlot<4> {});
    k.y = k.s[3];

    // Slope: the chosen stage's output, or the weights' crossfade while they move.
    const I8 slope0 = { k.slope.lo == 0, k.slope.hi == 0 };
    const I8 slope1 = { k.slope.lo == 1, k.slope.hi == 1 };
    const I8 slope2 = ~(slope0 | slope1);
    const F8 one = splat8 (1.0f), zero = splat8 (0.0f);
    const F8 wAtSlope = select (slope0, k.w[0], select (slope1, k.w[1], k.w[2]));
    const I8 settled = ~k.fading & (wAtSlope == 1.0f);
    const F8 direct = select (slope0, k.s[1], select (slope1, k.s[2], k.s[3]));
    const F8 target0 = select (slope0, one, zero);
    const F8 target1 = select (slope1, one, zero);
    const F8 target2 = select (slope2, one, zero);
    const F8 w0 = glide (k.w[0], target0, k.smoothCoef, 0.0001f);
    const F8 w1 = glide (k.w[1], target1, k.smoothCoef, 0.0001f);
    const F8 w2 = glide (k.w[2], target2, k.smoothCoef, 0.0001f);
    const I8 moving = { (w0.lo != target0.lo) | (w1.lo != target1.lo) | (w2.lo != target2.lo),
                        (w0.hi != target0.hi) | (w1.hi != target1.hi) | (w2.hi != target2.hi) };
    const F8 crossfade = w0 * k.s[1] + w1 * k.s[2] + w2 * k.s[3];
    k.w[0] = select (settled, k.w[0], w0);
    k.w[1] = select (settled, k.w[1], w1);
    k.w[2] = select (settled, k.w[2], w2);
    k.fading = { select (settled.lo, k.fading.lo, moving.lo), select (settled.hi, k.fading.hi, moving.hi) };
    F8 o = select (settled, direct, crossfade);

    // Low-end restore.
    const I8 flat = (k.resComp == 1.0f) & (k.resCompS == 1.0f);
    const F8 low1 = k.low1 + (o - k.low1) * k.lowCoef;
    const F8 low2 = k.low2 + (low1 - k.low2) * k.lowCoef;
    const F8 resCompS = glide (k.resCompS, k.resComp, k.smoothCoef, 0.00001f);
    const F8 restored = o + (resCompS - 1.0f) * low2;
    k.low1 = select (flat, o, low1);
    k.low2 = select (flat, o, low2);
    k.resCompS = select (flat, k.resCompS, resCompS);
    o = select (flat, o, restored);

    k.inputGainS = glide (k.inputGainS, k.inputGain, k.smoothCoef, 0.00001f);
    k.matchS = glide (k.matchS, k.match, k.smoothCoef, 0.00001f);

    const I8 rests = k.neutral & (k.inputGainS == 1.0f) & (k.matchS == 1.0f) & (k.resCompS == 1.0f)
        & ~k.fading & (k.w[2] == 1.0f);
    k.extras = k.extras & ~rests;

    return o * k.matchS;
}

VORN_LANE_INLINE F8 ladderTick (FilterBatch::Pack& k, F8 x) noexcept
{
    return k.full ? ladderFull (k, x) : ladderSimple (k, x);
}

// LadderHq::step: the soft curve, the ladder and the hard curve at the
// ladder's rate.
template <bool Pre, bool Post>
VORN_LANE_INLINE F8 hqStep (FilterBatch::Pack& k, F8 v) noexcept
{
    const F8 a = Pre ? v + (softCurve (k, v) - v) * k.preMix : v;
    const F8 y = ladderTick (k, a);
    return Post ? y + (hardCurve (k, y) - y) * k.postMix : y;
}

} // namespace

void FilterBatch::loadLane (Pack& pk, int l) noexcept
{
    FilterSection& s = *jobs[pk.job[l]].section;
    const int ch = pk.channel[l];
    Settings st = settingsOf (s, false);
    st.ladderSet = false; // the coefficients alone: the channel's states follow
    applyPre (pk, l, st);
    applyPost (pk, l, st);
    applyLadder (pk, l, st);

    const LadderFilter::Channel& c = s.ladder.channels[ch];
    for (int i = 0; i < 4; ++i)
    {
        setLane (pk.s[i], l, c.s[i]);
        setLane (pk.t[i], l, c.t[i]);
    }
    setLane (pk.y, l, c.y);
    setLane (pk.inputGainS, l, c.inputGainS);
    setLane (pk.matchS, l, c.matchS);
    setLane (pk.resCompS, l, c.resCompS);
    setLane (pk.low1, l, c.low1);
    setLane (pk.low2, l, c.low2);
    for (int i = 0; i < 3; ++i)
        setLane (pk.w[i], l, c.w[i]);
    setLane (pk.fading, l, c.fading != 0 ? -1 : 0);
    setLane (pk.extras, l, c.extras != 0 ? -1 : 0);

    const DriveStage::Channel& post = s.postDrive.channels[ch];
    setLane (pk.tone1, l, post.tone1);
    setLane (pk.tone2, l, post.tone2);
    setLane (pk.ic1, l, post.ic1);
    setLane (pk.ic2, l, post.ic2);
    setLane (pk.dcX, l, post.dcX);
    setLane (pk.dcY, l, post.dcY);

    if (family (pk.kind) == kLadder2x)
    {
        ringToLane (pk.preRing, l, s.preDrive.channels[ch].os);
        ringToLane (pk.ladderRing, l, c.os);
        ringToLane (pk.postRing, l, post.os);
    }
    else
    {
        ringToLane (pk.ladderRing, l, s.ladderHq.channels[ch].outer);
        ringToLane (pk.innerRing, l, s.ladderHq.channels[ch].inner);
    }
}

void FilterBatch::storeLane (Pack& pk, int l) noexcept
{
    FilterSection& s = *jobs[pk.job[l]].section;
    const int ch = pk.channel[l];

    LadderFilter::Channel& c = s.ladder.channels[ch];
    for (int i = 0; i < 4; ++i)
    {
        c.s[i] = getLane (pk.s[i], l);
        c.t[i] = getLane (pk.t[i], l);
    }
    c.y = getLane (pk.y, l);
    c.inputGainS = getLane (pk.inputGainS, l);
    c.matchS = getLane (pk.matchS, l);
    c.resCompS = getLane (pk.resCompS, l);
    c.low1 = getLane (pk.low1, l);
    c.low2 = getLane (pk.low2, l);
    for (int i = 0; i < 3; ++i)
        c.w[i] = getLane (pk.w[i], l);
    c.fading = getLane (pk.fading, l) != 0 ? 1 : 0;
    c.extras = getLane (pk.extras, l) != 0 ? 1 : 0;

    DriveStage::Channel& post = s.postDrive.channels[ch];
    post.tone1 = getLane (pk.tone1, l);
    post.tone2 = getLane (pk.tone2, l);
    post.ic1 = getLane (pk.ic1, l);
    post.ic2 = getLane (pk.ic2, l);
    post.dcX = getLane (pk.dcX, l);
    post.dcY = getLane (pk.dcY, l);

    if (family (pk.kind) == kLadder2x)
    {
        laneToRing (s.preDrive.channels[ch].os, pk.preRing, l);
        laneToRing (c.os, pk.ladderRing, l);
        laneToRing (post.os, pk.postRing, l);
    }
    else
    {
        laneToRing (s.ladderHq.channels[ch].outer, pk.ladderRing, l);
        laneToRing (s.ladderHq.channels[ch].inner, pk.innerRing, l);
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
                pk.preRing.inPos = pk.preRing.pos = 0;
                pk.ladderRing.inPos = pk.ladderRing.pos = 0;
                pk.postRing.inPos = pk.postRing.pos = 0;
                pk.innerRing.inPos = pk.innerRing.pos = 0;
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
        for (int l = 0; l < kLanes; ++l)
            loadLane (pk, l);
        refreshFull (pk);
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
            const bool wasFresh = section.ladder.fresh != 0;
            section.update (p, c.updates[job.nextUpdate++], sampleRate);
            Event& e = events[numEvents++];
            e.sample = s;
            e.job = j;
            e.settings = settingsOf (section, wasFresh && section.ladder.fresh == 0);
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
            storeLane (packs[k], l);

    // Updates at the sample the segment stopped before are applied to the
    // sections already; what they did to the ladders' channels is done
    // again over the states just stored.
    for (int n = 0; n < numEvents; ++n)
        if (events[n].sample >= end)
            for (auto& c : jobs[events[n].job].section->ladder.channels)
                applyLadder (c, events[n].settings);

    numPacks = 0;
    numSolo = 0;
    numEvents = 0;
}

// The soft stage of one sample, in place.
VORN_LANE_INLINE void preStage (Pack& pk, F8& x, const HalfBandTaps& taps) noexcept
{
    F8 a, b;
    pk.preRing.upsample (taps, x, a, b);
    a = softCurve (pk, a);
    b = softCurve (pk, b);
    const F8 y = pk.preRing.decimate (taps, a, b);
    const F8 dry = pk.preRing.delayedInput();
    x = dry + (y - dry) * pk.preMix;
}

// The hard stage of one sample, in place.
VORN_LANE_INLINE void postStage (Pack& pk, F8& x, const HalfBandTaps& taps) noexcept
{
    F8 a, b;
    pk.postRing.upsample (taps, x, a, b);
    a = hardCurve (pk, a);
    b = hardCurve (pk, b);
    const F8 y = pk.postRing.decimate (taps, a, b);
    const F8 dry = pk.postRing.delayedInput();
    const F8 o = hardTail (pk, y);
    x = (dry + (o - dry) * pk.postMix) * pk.postMakeUp;
}

template <bool Pre, bool Post>
void FilterBatch::runLadder2x (Pack& pk, int from, int to) noexcept
{
    // The three stages run staggered: while the ladder ticks on sample s,
    // its ring decimates sample s - 1, the soft stage takes sample s + 1 and
    // the hard stage finishes sample s - 1. That work, which does not wait
    // on the ticks, is slipped in between their saturations, so it runs
    // while they wait on each other.
    const HalfBandTaps taps = longTaps;
    int preEvent = 0, ladderEvent = 0, postEvent = 0;
    auto takePre = [&] (int s) {
        for (; preEvent < pk.numEvents && events[pk.eventIndex[preEvent]].sample == s; ++preEvent)
            applyPre (pk, pk.eventLane[preEvent], events[pk.eventIndex[preEvent]].settings);
    };
    auto takePost = [&] (int s) {
        for (; postEvent < pk.numEvents && events[pk.eventIndex[postEvent]].sample == s; ++postEvent)
            applyPost (pk, pk.eventLane[postEvent], events[pk.eventIndex[postEvent]].settings);
    };

    if (Pre)
    {
        takePre (from);
        preStage (pk, pk.buf[from], taps);
    }
    F8 upA, upB; // the ladder's two doubled-rate inputs of the current sample
    pk.ladderRing.upsample (taps, pk.buf[from], upA, upB);
    F8 lastA {}, lastB {}; // its two outputs of the sample before, still to be decimated

    for (int s = from; s < to; ++s)
    {
        if (ladderEvent < pk.numEvents && events[pk.eventIndex[ladderEvent]].sample == s)
        {
            for (; ladderEvent < pk.numEvents && events[pk.eventIndex[ladderEvent]].sample == s; ++ladderEvent)
                applyLadder (pk, pk.eventLane[ladderEvent], events[pk.eventIndex[ladderEvent]].settings);
            refreshFull (pk);
        }
        const bool next = s + 1 < to;
        const bool previous = s > from;
        if (Pre && next)
            takePre (s + 1);
        if (Post && previous)
            takePost (s - 1);

        F8 preA {}, preB {}, postA {}, postB {}, nextA {}, nextB {};
        auto fillFirst = [&] (auto slot) {
            constexpr int n = decltype (slot)::value;
            if constexpr (n == 0)
            {
                if (previous)
                    pk.buf[s - 1] = pk.ladderRing.decimate (taps, lastA, lastB);
            }
            else if constexpr (Pre && n == 1)
            {
                if (next)
                    pk.preRing.upsample (taps, pk.buf[s + 1], preA, preB);
            }
            else if constexpr (Pre && n == 2)
            {
                if (next)
                {
                    preA = softCurve (pk, preA);
                    preB = softCurve (pk, preB);
                }
            }
            else if constexpr (Pre && n == 3)
            {
                if (next)
                {
                    const F8 y = pk.preRing.decimate (taps, preA, preB);
                    const F8 dry = pk.preRing.delayedInput();
                    pk.buf[s + 1] = dry + (y - dry) * pk.preMix;
                }
            }
            else if constexpr (Post && n == 4)
            {
                if (previous)
                    pk.postRing.upsample (taps, pk.buf[s - 1], postA, postB);
            }
        };
        auto fillSecond = [&] (auto slot) {
            constexpr int n = decltype (slot)::value;
            if constexpr (Post && n == 0)
            {
                if (previous)
                {
                    postA = hardCurve (pk, postA);
                    postB = hardCurve (pk, postB);
                }
            }
            else if constexpr (Post && n == 1)
            {
                if (previous)
                {
                    const F8 y = pk.postRing.decimate (taps, postA, postB);
                    const F8 dry = pk.postRing.delayedInput();
                    const F8 o = hardTail (pk, y);
                    pk.buf[s - 1] = (dry + (o - dry) * pk.postMix) * pk.postMakeUp;
                }
            }
            else if constexpr (n == 2)
            {
                if (next)
                    pk.ladderRing.upsample (taps, pk.buf[s + 1], nextA, nextB);
            }
        };

        F8 a, b;
        if (pk.full)
        {
            a = ladderFull (pk, upA, fillFirst);
            b = ladderFull (pk, upB, fillSecond);
            refreshFull (pk);
        }
        else
        {
            a = ladderSimple (pk, upA, fillFirst);
            b = ladderSimple (pk, upB, fillSecond);
        }
        lastA = a;
        lastB = b;
        upA = nextA;
        upB = nextB;
    }
    pk.buf[to - 1] = pk.ladderRing.decimate (taps, lastA, lastB);

    if (Post)
    {
        takePost (to - 1);
        postStage (pk, pk.buf[to - 1], taps);
    }
}

template <bool Pre, bool Post>
void FilterBatch::runLadderHq (Pack& pk, int from, int to, bool four) noexcept
{
    const HalfBandTaps taps = longTaps;
    const HalfBandTaps inner = shortTaps;
    int e = 0;
    for (int s = from; s < to; ++s)
    {
        if (e < pk.numEvents && events[pk.eventIndex[e]].sample == s)
        {
            for (; e < pk.numEvents && events[pk.eventIndex[e]].sample == s; ++e)
            {
                const Settings& st = events[pk.eventIndex[e]].settings;
                applyPre (pk, pk.eventLane[e], st);
                applyLadder (pk, pk.eventLane[e], st);
                applyPost (pk, pk.eventLane[e], st);
            }
            refreshFull (pk);
        }

        F8 a, b;
        pk.ladderRing.upsample (taps, pk.buf[s], a, b);
        if (four)
        {
            F8 c, d;
            pk.innerRing.upsample (inner, a, c, d);
            c = hqStep<Pre, Post> (pk, c);
            d = hqStep<Pre, Post> (pk, d);
            a = pk.innerRing.decimate (inner, c, d);
            pk.innerRing.upsample (inner, b, c, d);
            c = hqStep<Pre, Post> (pk, c);
            d = hqStep<Pre, Post> (pk, d);
            b = pk.innerRing.decimate (inner, c, d);
        }
        else
        {
            a = hqStep<Pre, Post> (pk, a);
            b = hqStep<Pre, Post> (pk, b);
        }
        if (pk.full)
            refreshFull (pk);
        F8 r = pk.ladderRing.decimate (taps, a, b);
        if (Post)
            r = ((hardTail (pk, r) - r) * pk.postMix + r) * pk.postMakeUp;
        pk.buf[s] = r;
    }
}

void FilterBatch::runPack (Pack& pk, int from, int to) noexcept
{
    for (int s = from; s < to; ++s)
    {
        pk.buf[s].lo = F4 { pk.input[0][s], pk.input[1][s], pk.input[2][s], pk.input[3][s] };
        pk.buf[s].hi = F4 { pk.input[4][s], pk.input[5][s], pk.input[6][s], pk.input[7][s] };
    }

    switch (pk.kind)
    {
        case 4 * kLadder2x: runLadder2x<false, false> (pk, from, to); break;
        case 4 * kLadder2x + 1: runLadder2x<false, true> (pk, from, to); break;
        case 4 * kLadder2x + 2: runLadder2x<true, false> (pk, from, to); break;
        case 4 * kLadder2x + 3: runLadder2x<true, true> (pk, from, to); break;
        case 4 * kLadderHq2: runLadderHq<false, false> (pk, from, to, false); break;
        case 4 * kLadderHq2 + 1: runLadderHq<false, true> (pk, from, to, false); break;
        case 4 * kLadderHq2 + 2: runLadderHq<true, false> (pk, from, to, false); break;
        case 4 * kLadderHq2 + 3: runLadderHq<true, true> (pk, from, to, false); break;
        case 4 * kLadderHq4: runLadderHq<false, false> (pk, from, to, true); break;
        case 4 * kLadderHq4 + 1: runLadderHq<false, true> (pk, from, to, true); break;
        case 4 * kLadderHq4 + 2: runLadderHq<true, false> (pk, from, to, true); break;
        default: runLadderHq<true, true> (pk, from, to, true); break;
    }

    for (int l = 0; l < pk.lanes; ++l)
    {
        float* out = pk.output[l];
        float* mirror = pk.mirror[l];
        for (int s = from; s < to; ++s)
            out[s] = getLane (pk.buf[s], l);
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
            runPack (packs[k], i, end);
        for (int n = 0; n < numSolo; ++n)
            runSolo (jobs[solo[n]], i, end, p, sampleRate);

        endSegment (end);
        i = end;
    }
}

} // namespace vorn
