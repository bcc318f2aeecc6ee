/*
 * Runs the filter sections of several voices side by side, one mono chain per SIMD lane, with
 * chains of the same kind sharing a pack. run cuts the chunk into segments in which the set of
 * running chains and their kinds stay the same. startSegment copies settings and states from the
 * sections into the lanes, processSample then advances every chain by one sample, and endSegment
 * copies the states back. In between, the lanes hold the current states and the sections' own
 * copies are out of date, so applyUpdates moves the ladder states back and forth around a settings
 * change. Sections that fit no pack are processed through their own methods.
 */
#include "FilterBatch.h"

#include <algorithm>

namespace vorn {

namespace {

// A chain's kind: which path its section takes per sample. Kind 0 runs on its
// own (the state-variable and analog types); the ladder kinds are
// 4 x (1 twice the rate, 2 high quality by two, 3 by four) plus 2 when the
// soft stage is on and 1 when the hard stage is on.
constexpr int kSolo = 0;
// The families start at 1 so that 4 x family can never equal kSolo.
constexpr int kLadder2x = 1;
constexpr int kLadderHq2 = 2;
constexpr int kLadderHq4 = 3;

// Undoes the packing of kindOf: kind 14 is 4 x 3 + 2, so its family is 3 (high quality by four),
// with the soft stage on and the hard stage off.
inline int family (int kind) noexcept { return kind >> 2; }
inline bool preOn (int kind) noexcept { return (kind & 2) != 0; }
inline bool postOn (int kind) noexcept { return (kind & 1) != 0; }

// Only a ladder with a soft stage before it and a hard stage after it has a side-by-side path; any
// other combination is solo. The result depends on settings alone, so it can change only when the
// section is updated.
int kindOf (const FilterSection& s) noexcept
{
    if (s.type != FilterSection::kLadderType || s.preDrive.hard != 0 || s.postDrive.hard == 0)
        return kSolo;
    const int hq = s.ladderHqFactor;
    // A factor of 2 selects the by-four family and any other positive factor the by-two family.
    // Factor 2 with both mixes above 0 gives 4 x 3 + 2 + 1 = 15.
    const int f = hq > 0 ? (hq == 2 ? kLadderHq4 : kLadderHq2) : kLadder2x;
    return 4 * f + (s.preDrive.mix > 0.0f ? 2 : 0) + (s.postDrive.mix > 0.0f ? 1 : 0);
}

inline void setLane (F8& v, int lane, float x) noexcept
{
    // Lanes 0 to 3 live in lo and 4 to 7 in hi, so lane 5 is hi[1].
    if (lane < 4)
        v.lo[lane] = x;
    else
        v.hi[lane - 4] = x;
}

inline float getLane (const F8& v, int lane) noexcept
{
    return lane < 4 ? v.lo[lane] : v.hi[lane - 4];
}

inline void setLane (I8& v, int lane, bool x) noexcept
{
    // A true lane has all bits set, because select and the operators & and ~ work on the masks bit
    // by bit.
    const std::int32_t m = x ? -1 : 0;
    if (lane < 4)
        v.lo[lane] = m;
    else
        v.hi[lane - 4] = m;
}

inline bool getLane (const I8& v, int lane) noexcept
{
    return (lane < 4 ? v.lo[lane] : v.hi[lane - 4]) != 0;
}

// Copies one chain's ring into a lane. The section's ring has its own position while all lanes of
// a pack share one, so the values are read in order through the accessors and laid down again from
// the pack's position.
template <typename Kernel>
void ringToLane (HalfBandRings<Kernel, F8>& dst, int lane, const HalfBandRings<Kernel>& src) noexcept
{
    constexpr int n = HalfBandRings<Kernel>::kLength;
    for (int b = 0; b < n; ++b)
    {
        const int at = dst.inPos + b;
        setLane (dst.in[at], lane, src.input (b));
        // Every value is stored twice, n apart, so that n values in a row can be read from any
        // position without wrapping. With n = 8 and inPos = 5, b = 4 goes to slot 9 and its copy
        // to slot 1.
        setLane (dst.in[at < n ? at + n : at - n], lane, src.input (b));
        const int p = dst.pos + b;
        setLane (dst.mid[p], lane, src.midAt (b));
        setLane (dst.mid[p < n ? p + n : p - n], lane, src.midAt (b));
        setLane (dst.on[p], lane, src.onAt (b));
        setLane (dst.on[p < n ? p + n : p - n], lane, src.onAt (b));
    }
}

// The way back from ringToLane. The section's ring restarts at position 0 with the values in the
// same order, so its position may differ from before although its content carries on.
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

// ---- The per-sample paths, lane for lane those of FilterSection::process ----

// DriveStage::sat of the soft kind.
inline F8 softCurve (const FilterBatch::Pack& k, F8 x) noexcept
{
    return (saturate (k.preGain * x + k.preBias) - k.preBiasOffset) * k.preScale;
}

// DriveStage::sat of the hard kind: the negative half through the scaled curve.
inline F8 hardCurve (const FilterBatch::Pack& k, F8 x) noexcept
{
    const F8 y = k.postGain * x;
    const I8 positive = y >= 0.0f;
    // The scale is multiplied in before the curve and divided out after it, so it moves the point
    // where the negative half bends but not its slope near zero. Both halves are computed for all
    // lanes and select picks one.
    const F8 r = saturate (select (positive, y, y * k.postNegScale));
    return select (positive, r, r / k.postNegScale);
}

// DriveStage::tail: tone one-poles, 8 kHz low-pass, DC blocker.
inline F8 hardTail (FilterBatch::Pack& k, F8 y) noexcept
{
    // The second one-pole takes the first one's new value, so these two lines must keep their
    // order.
    k.tone1 += (y - k.tone1) * k.toneCoef;
    k.tone2 += (k.tone1 - k.tone2) * k.toneCoef;
    const F8 d = k.tone2 - k.ic2;
    const F8 b = k.postA1 * k.ic1 + k.postA2 * d;
    const F8 l = k.ic2 + k.postA2 * k.ic1 + k.postA3 * d;
    k.ic1 = 2.0f * b - k.ic1;
    k.ic2 = 2.0f * l - k.ic2;
    // The output is the change of the input plus a decaying share of the last output: a constant
    // input makes the first term 0, and what remains shrinks by dcCoef per sample.
    const F8 o = (l - k.dcX) + k.dcCoef * k.dcY;
    k.dcX = l;
    k.dcY = o;
    return o;
}

// LadderFilter::tickSimple.
inline F8 ladderSimple (FilterBatch::Pack& k, F8 x) noexcept
{
    // The feedback uses the output of the previous tick, which is why y is part of the state that
    // travels with a chain.
    const F8 u = x * k.comp - k.k * k.y;
    // Each stage moves towards the saturated output of the stage before it, already updated in
    // this tick, less its own from the last tick. The t values save computing each curve twice.
    k.s[0] += k.g * (saturate (u) - k.t[0]);
    k.t[0] = saturate (k.s[0]);
    k.s[1] += k.g * (k.t[0] - k.t[1]);
    k.t[1] = saturate (k.s[1]);
    k.s[2] += k.g * (k.t[1] - k.t[2]);
    k.t[2] = saturate (k.s[2]);
    k.s[3] += k.g * (k.t[2] - k.t[3]);
    k.t[3] = saturate (k.s[3]);
    k.y = k.s[3];
    // Keeps the low-end restore's two low-passes at the current output, as ladderFull does while
    // the restore is flat, so that a later switch to the full tick starts from the same state.
    k.low1 = k.low2 = k.y;
    return k.y;
}

// The ladder's option smoothing: toward target by coef, landing within snap.
inline F8 glide (F8 v, F8 target, F8 coef, float snap) noexcept
{
    // The snap makes the value equal its target exactly, which the == 1.0f and != target tests in
    // ladderFull rely on. From 0.99985 towards 1 with coef 0.5 the step gives 0.999925, which is
    // within 0.0001 and becomes 1.
    const F8 moved = v + (target - v) * coef;
    return select (absLanes (target - moved) < snap, target, moved);
}

// LadderFilter::tickFull. Lanes that could take the simple tick get exactly
// its result here too: their options are neutral, so every extra factor is 1
// and every branch keeps their values.
inline F8 ladderFull (FilterBatch::Pack& k, F8 x) noexcept
{
    const F8 u = (x * k.inputGainS * k.comp - k.k * k.y) * k.drv;
    k.s[0] += k.g * (saturate (u) * k.invDrv - k.t[0]);
    k.t[0] = saturate (k.drv * k.s[0]) * k.invDrv;
    k.s[1] += k.g * (k.t[0] - k.t[1]);
    k.t[1] = saturate (k.drv * k.s[1]) * k.invDrv;
    k.s[2] += k.g * (k.t[1] - k.t[2]);
    k.t[2] = saturate (k.drv * k.s[2]) * k.invDrv;
    k.s[3] += k.g * (k.t[2] - k.t[3]);
    k.t[3] = saturate (k.drv * k.s[3]) * k.invDrv;
    // The feedback always comes from the fourth stage, before slope, restore and match are
    // applied, so those options shape the output without changing the loop.
    k.y = k.s[3];

    // Slope: the chosen stage's output, or the weights' crossfade while they move.
    const I8 slope0 = { k.slope.lo == 0, k.slope.hi == 0 };
    const I8 slope1 = { k.slope.lo == 1, k.slope.hi == 1 };
    const I8 slope2 = ~(slope0 | slope1);
    const F8 one = splat8 (1.0f), zero = splat8 (0.0f);
    const F8 wAtSlope = select (slope0, k.w[0], select (slope1, k.w[1], k.w[2]));
    // A new slope is noticed here without any flag: its weight is not yet 1, so the lane leaves
    // the direct path. From then on fading holds it in the crossfade until all three weights have
    // landed.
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
    // The weights stay close to a sum of 1, so the level holds during the move. Going from slope 2
    // to slope 0 with coef 0.1, the first tick gives 0.1 of s[1] plus 0.9 of s[3].
    const F8 crossfade = w0 * k.s[1] + w1 * k.s[2] + w2 * k.s[3];
    k.w[0] = select (settled, k.w[0], w0);
    k.w[1] = select (settled, k.w[1], w1);
    k.w[2] = select (settled, k.w[2], w2);
    k.fading = { select (settled.lo, k.fading.lo, moving.lo), select (settled.hi, k.fading.hi, moving.hi) };
    F8 o = select (settled, direct, crossfade);

    // Low-end restore.
    const I8 flat = (k.resComp == 1.0f) & (k.resCompS == 1.0f);
    // Adds the part of the output below the two low-passes, scaled by how far the gain is from 1:
    // at resCompS = 1.5 half of the lows is added on top.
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

    // True once nothing is left to glide and the fourth stage alone is heard, which is all the
    // simple tick can produce. Clearing extras then lets refreshFull put the pack back on the
    // simple tick.
    const I8 rests = k.neutral & (k.inputGainS == 1.0f) & (k.matchS == 1.0f) & (k.resCompS == 1.0f)
                   & ~k.fading & (k.w[2] == 1.0f);
    k.extras = k.extras & ~rests;

    return o * k.matchS;
}

inline F8 ladderTick (FilterBatch::Pack& k, F8 x) noexcept
{
    // The choice is made per pack: one lane that needs the full tick takes all the others with it.
    return k.full ? ladderFull (k, x) : ladderSimple (k, x);
}

// LadderHq::step: the soft curve, the ladder and the hard curve at the
// ladder's rate.
template <bool Pre, bool Post>
inline F8 hqStep (FilterBatch::Pack& k, F8 v) noexcept
{
    // The curves need no rings of their own here, since this already runs at the raised rate. They
    // also add no delay, so wet and dry can be mixed directly.
    const F8 a = Pre ? v + (softCurve (k, v) - v) * k.preMix : v;
    const F8 y = ladderTick (k, a);
    return Post ? y + (hardCurve (k, y) - y) * k.postMix : y;
}

// One sample through up to three stages, each with its own trip to twice the rate and back. Pre
// and Post are fixed at compile time, so a stage that is off costs nothing in the loop.
template <bool Pre, bool Post>
inline F8 runLadder2x (FilterBatch::Pack& k, F8 x, const HalfBandTaps& taps) noexcept
{
    F8 a, b;
    if (Pre)
    {
        k.preRing.upsample (taps, x, a, b);
        a = softCurve (k, a);
        b = softCurve (k, b);
        const F8 y = k.preRing.decimate (taps, a, b);
        // The curve's result comes out of the ring late, so the dry signal is taken from the ring
        // with the same delay. Mixing with the undelayed x would cause comb filtering.
        const F8 dry = k.preRing.delayedInput();
        x = dry + (y - dry) * k.preMix;
    }

    k.ladderRing.upsample (taps, x, a, b);
    // The two half-steps must run in this order, as the second continues from the state the first
    // leaves.
    a = ladderTick (k, a);
    b = ladderTick (k, b);
    x = k.ladderRing.decimate (taps, a, b);

    if (Post)
    {
        k.postRing.upsample (taps, x, a, b);
        a = hardCurve (k, a);
        b = hardCurve (k, b);
        const F8 y = k.postRing.decimate (taps, a, b);
        const F8 dry = k.postRing.delayedInput();
        // The tail runs once per sample at the base rate, after decimation. The make-up gain
        // covers the dry share too.
        const F8 o = hardTail (k, y);
        x = (dry + (o - dry) * k.postMix) * k.postMakeUp;
    }
    return x;
}

// Goes up once and stays at the raised rate for soft curve, ladder and hard curve together; only
// the hard stage's tail waits until the signal is back at the base rate.
template <bool Pre, bool Post>
inline F8 runLadderHq (FilterBatch::Pack& k, F8 x, bool four, const HalfBandTaps& taps,
                       const HalfBandTaps& shortTaps) noexcept
{
    F8 a, b;
    k.ladderRing.upsample (taps, x, a, b);
    if (four)
    {
        F8 c, d;
        // One inner ring serves both halves in turn, so a has to go up, through and down again
        // before b enters.
        k.innerRing.upsample (shortTaps, a, c, d);
        c = hqStep<Pre, Post> (k, c);
        d = hqStep<Pre, Post> (k, d);
        a = k.innerRing.decimate (shortTaps, c, d);
        k.innerRing.upsample (shortTaps, b, c, d);
        c = hqStep<Pre, Post> (k, c);
        d = hqStep<Pre, Post> (k, d);
        b = k.innerRing.decimate (shortTaps, c, d);
    }
    else
    {
        a = hqStep<Pre, Post> (k, a);
        b = hqStep<Pre, Post> (k, b);
    }
    F8 r = k.ladderRing.decimate (taps, a, b);
    // The curve itself was already mixed in by hqStep, so only the tail's effect is blended here:
    // at postMix 0 the ladder's output passes unchanged apart from the make-up.
    if (Post)
        r = ((hardTail (k, r) - r) * k.postMix + r) * k.postMakeUp;
    return r;
}

} // namespace

// One lane that is not neutral, or whose options are still settling, is enough for the full tick.
// Spare lanes repeat the first chain and need not be looked at.
void FilterBatch::refreshFull (Pack& pk) noexcept
{
    bool full = false;
    for (int l = 0; l < pk.lanes; ++l)
        full = full || ! getLane (pk.neutral, l) || getLane (pk.extras, l);
    pk.full = full;
}

// Copies what the section's update computed. The ticks never change these values, so there is no
// matching store; both channels of a section load the same ones.
void FilterBatch::loadSettings (Pack& pk, int l) noexcept
{
    const FilterSection& s = *jobs[pk.job[l]].section;
    const DriveStage& pre = s.preDrive;
    const DriveStage& post = s.postDrive;
    const LadderFilter& lad = s.ladder;
    setLane (pk.preGain, l, pre.gain);
    setLane (pk.preBias, l, pre.bias);
    setLane (pk.preBiasOffset, l, pre.biasOffset);
    setLane (pk.preScale, l, pre.scale);
    setLane (pk.preMix, l, pre.mix);
    setLane (pk.postGain, l, post.gain);
    setLane (pk.postNegScale, l, post.negScale);
    setLane (pk.postMix, l, post.mix);
    setLane (pk.postMakeUp, l, post.makeUp);
    setLane (pk.dcCoef, l, post.dcCoef);
    setLane (pk.toneCoef, l, post.toneCoef);
    setLane (pk.postA1, l, post.a1);
    setLane (pk.postA2, l, post.a2);
    setLane (pk.postA3, l, post.a3);
    setLane (pk.g, l, lad.g);
    setLane (pk.k, l, lad.k);
    setLane (pk.comp, l, lad.comp);
    setLane (pk.drv, l, lad.drv);
    setLane (pk.invDrv, l, lad.invDrv);
    setLane (pk.inputGain, l, lad.inputGain);
    setLane (pk.match, l, lad.match);
    setLane (pk.resComp, l, lad.resComp);
    setLane (pk.lowCoef, l, lad.lowCoef);
    setLane (pk.smoothCoef, l, lad.smoothCoef);
    if (l < 4)
    {
        pk.slope.lo[l] = lad.slope;
        pk.neutral.lo[l] = lad.neutral ? -1 : 0;
    }
    else
    {
        pk.slope.hi[l - 4] = lad.slope;
        pk.neutral.hi[l - 4] = lad.neutral ? -1 : 0;
    }
}

// Separate from loadLane because applyUpdates exchanges just these states in the middle of a
// segment.
void FilterBatch::loadLadderState (Pack& pk, int l) noexcept
{
    const LadderFilter::Channel& c = jobs[pk.job[l]].section->ladder.channels[pk.channel[l]];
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
    setLane (pk.fading, l, c.fading != 0);
    setLane (pk.extras, l, c.extras != 0);
}

void FilterBatch::storeLadderState (Pack& pk, int l) noexcept
{
    LadderFilter::Channel& c = jobs[pk.job[l]].section->ladder.channels[pk.channel[l]];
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
    c.fading = getLane (pk.fading, l) ? 1 : 0;
    c.extras = getLane (pk.extras, l) ? 1 : 0;
}

// Needs the lane's job and channel and the pack's kind to be set, and the ring positions to be
// valid, since the rings are written relative to them.
void FilterBatch::loadLane (Pack& pk, int l) noexcept
{
    FilterSection& s = *jobs[pk.job[l]].section;
    const int ch = pk.channel[l];
    loadSettings (pk, l);
    loadLadderState (pk, l);

    const DriveStage::Channel& post = s.postDrive.channels[ch];
    setLane (pk.tone1, l, post.tone1);
    setLane (pk.tone2, l, post.tone2);
    setLane (pk.ic1, l, post.ic1);
    setLane (pk.ic2, l, post.ic2);
    setLane (pk.dcX, l, post.dcX);
    setLane (pk.dcY, l, post.dcY);

    // Each family keeps its history in different rings, so the kind decides which ones are moved,
    // here and in storeLane alike.
    if (family (pk.kind) == kLadder2x)
    {
        ringToLane (pk.preRing, l, s.preDrive.channels[ch].os);
        ringToLane (pk.ladderRing, l, s.ladder.channels[ch].os);
        ringToLane (pk.postRing, l, post.os);
    }
    else
    {
        ringToLane (pk.ladderRing, l, s.ladderHq.channels[ch].outer);
        ringToLane (pk.innerRing, l, s.ladderHq.channels[ch].inner);
    }
}

// Must see the same pk.kind as loadLane did, or the histories would land in the wrong rings. After
// an update changes a section's kind, the pack still has the old one until endSegment has stored
// everything.
void FilterBatch::storeLane (Pack& pk, int l) noexcept
{
    FilterSection& s = *jobs[pk.job[l]].section;
    const int ch = pk.channel[l];
    storeLadderState (pk, l);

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
        laneToRing (s.ladder.channels[ch].os, pk.ladderRing, l);
        laneToRing (post.os, pk.postRing, l);
    }
    else
    {
        laneToRing (s.ladderHq.channels[ch].outer, pk.ladderRing, l);
        laneToRing (s.ladderHq.channels[ch].inner, pk.innerRing, l);
    }
}

// Gives one channel of a section the pack's next free lane and notes the place in the job, where
// applyUpdates looks it up. Output goes back into the input buffer; a mirrored chain also writes
// the right channel while the voice is still mono.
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

// Groups the chains running at sample i and loads their states. It also applies the updates due at
// i, so run must not call applyUpdates for that sample.
void FilterBatch::startSegment (int i, const Params& p, float sampleRate) noexcept
{
    numPacks = 0;
    numSolo = 0;
    for (int j = 0; j < numJobs; ++j)
    {
        Job& job = jobs[j];
        job.numLanes = 0;
        FilterChunk& c = *job.chunk;
        if (i >= c.count)
            continue;

        // What comes before this sample in the section's own order: the
        // settings update, then the parting of the channels.
        if (job.nextUpdate < c.numUpdates && c.updateAt[job.nextUpdate] == i)
            job.section->update (p, c.updates[job.nextUpdate++], sampleRate);
        // Hands the left channel's state to the right one, whose own was not advanced while the
        // voice was mono. Without parts the right channel keeps the state it has.
        if (i == c.stereoFrom && c.parts)
            job.section->copyLeftToRight();

        // Has to come after the update, which may change the kind.
        job.kind = kindOf (*job.section);
        const int chains = i < c.stereoFrom ? 1 : 2;
        int at = -1;
        if (job.kind != kSolo)
        {
            // Both channels of a section go into the same pack. With seven of eight lanes taken, a
            // stereo section needs 7 + 2 = 9 and moves on to another pack, while a mono one still
            // fits.
            for (int k = 0; k < numPacks && at < 0; ++k)
                if (packs[k].kind == job.kind && packs[k].lanes + chains <= kLanes)
                    at = k;
            if (at < 0 && numPacks < kMaxPacks)
            {
                at = numPacks++;
                Pack& pk = packs[at];
                pk.kind = job.kind;
                pk.lanes = 0;
                pk.preRing.inPos = pk.preRing.pos = 0;
                pk.ladderRing.inPos = pk.ladderRing.pos = 0;
                pk.postRing.inPos = pk.postRing.pos = 0;
                pk.innerRing.inPos = pk.innerRing.pos = 0;
            }
        }
        // Reached by the solo kind and also by ladder chains when all packs are in use; the
        // section can process either by itself.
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
            // processSample reads the inputs of all eight lanes, so the spare ones need valid
            // pointers too. Their null outputs are never written, as the writing loop stops at
            // pk.lanes.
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

// Has to run before the next startSegment, which reloads everything from the sections and would
// otherwise pick up old states.
void FilterBatch::endSegment() noexcept
{
    for (int k = 0; k < numPacks; ++k)
        for (int l = 0; l < packs[k].lanes; ++l)
            storeLane (packs[k], l);
    numPacks = 0;
    numSolo = 0;
}

// Applies the updates due at sample i within a running segment and returns true if a section
// changed its kind. It goes through all jobs even then, so no update at i is missed. Only the next
// entry is compared with i, so updateAt must be in rising order.
bool FilterBatch::applyUpdates (int i, const Params& p, float sampleRate) noexcept
{
    bool regroup = false;
    for (int j = 0; j < numJobs; ++j)
    {
        Job& job = jobs[j];
        FilterChunk& c = *job.chunk;
        if (i >= c.count || job.nextUpdate >= c.numUpdates || c.updateAt[job.nextUpdate] != i)
            continue;

        // The update may touch the ladder's smoothed options: the section
        // gets the lanes' current states first and gives them back after.
        for (int n = 0; n < job.numLanes; ++n)
            storeLadderState (packs[job.pack[n]], job.lane[n]);
        // Only the ladder's states are exchanged around this call. The hard stage's states and the
        // rings stay in the lanes, and storeLane later writes them over whatever the section
        // holds.
        job.section->update (p, c.updates[job.nextUpdate++], sampleRate);
        for (int n = 0; n < job.numLanes; ++n)
        {
            Pack& pk = packs[job.pack[n]];
            loadSettings (pk, job.lane[n]);
            loadLadderState (pk, job.lane[n]);
            refreshFull (pk);
        }
        // Solo sections are checked as well: they have no lanes, so both loops above do nothing,
        // but an update may make them fit for a pack.
        if (kindOf (*job.section) != job.kind)
            regroup = true;
    }
    return regroup;
}

// Every running chain must still have a sample at i; run ensures this by ending the segment at the
// smallest count.
void FilterBatch::processSample (int i) noexcept
{
    for (int k = 0; k < numPacks; ++k)
    {
        Pack& pk = packs[k];
        F8 x;
        x.lo = F4 { pk.input[0][i], pk.input[1][i], pk.input[2][i], pk.input[3][i] };
        x.hi = F4 { pk.input[4][i], pk.input[5][i], pk.input[6][i], pk.input[7][i] };

        switch (pk.kind)
        {
            case 4 * kLadder2x: x = runLadder2x<false, false> (pk, x, longTaps); break;
            case 4 * kLadder2x + 1: x = runLadder2x<false, true> (pk, x, longTaps); break;
            case 4 * kLadder2x + 2: x = runLadder2x<true, false> (pk, x, longTaps); break;
            case 4 * kLadder2x + 3: x = runLadder2x<true, true> (pk, x, longTaps); break;
            case 4 * kLadderHq2: x = runLadderHq<false, false> (pk, x, false, longTaps, shortTaps); break;
            case 4 * kLadderHq2 + 1: x = runLadderHq<false, true> (pk, x, false, longTaps, shortTaps); break;
            case 4 * kLadderHq2 + 2: x = runLadderHq<true, false> (pk, x, false, longTaps, shortTaps); break;
            case 4 * kLadderHq2 + 3: x = runLadderHq<true, true> (pk, x, false, longTaps, shortTaps); break;
            case 4 * kLadderHq4: x = runLadderHq<false, false> (pk, x, true, longTaps, shortTaps); break;
            case 4 * kLadderHq4 + 1: x = runLadderHq<false, true> (pk, x, true, longTaps, shortTaps); break;
            case 4 * kLadderHq4 + 2: x = runLadderHq<true, false> (pk, x, true, longTaps, shortTaps); break;
            default: x = runLadderHq<true, true> (pk, x, true, longTaps, shortTaps); break;
        }

        // Only the full tick can clear extras, so a pack on the simple tick needs no check here.
        // The way from simple to full goes through a load, which refreshes the flag itself.
        if (pk.full)
            refreshFull (pk);

        for (int l = 0; l < pk.lanes; ++l)
        {
            const float v = getLane (x, l);
            pk.output[l][i] = v;
            if (pk.mirror[l] != nullptr)
                pk.mirror[l][i] = v;
        }
    }

    for (int n = 0; n < numSolo; ++n)
    {
        const Job& job = jobs[solo[n]];
        FilterChunk& c = *job.chunk;
        // While mono, only channel 0 is advanced and its result is written to both sides.
        if (i < c.stereoFrom)
            c.left[i] = c.right[i] = job.section->process (c.left[i], 0);
        else
            job.section->processStereo (c.left[i], c.right[i]);
    }
}

// Filters the chunks in place. Chunks may differ in length, and sections beyond kMaxSections are
// not processed. If every count is 0, nothing happens.
void FilterBatch::run (FilterSection* const* sections, FilterChunk* const* chunks, int count, const Params& p,
                       float sampleRate) noexcept
{
    numJobs = std::min (count, kMaxSections);
    int length = 0;
    for (int j = 0; j < numJobs; ++j)
    {
        jobs[j] = Job {};
        jobs[j].section = sections[j];
        jobs[j].chunk = chunks[j];
        length = std::max (length, chunks[j]->count);
    }
    longTaps = HalfBand::taps();
    shortTaps = ShortHalfBand::taps();

    int i = 0;
    while (i < length)
    {
        startSegment (i, p, sampleRate);

        // The segment runs until a voice stops or its channels part.
        int end = length;
        // With voice A of 64 samples turning stereo at 20 and a mono voice B of 40 samples, the
        // segments are 0 to 19, 20 to 39 and 40 to 63, unless an update changes a kind in between.
        for (int j = 0; j < numJobs; ++j)
        {
            const FilterChunk& c = *jobs[j].chunk;
            if (i >= c.count)
                continue;
            end = std::min (end, c.count);
            if (i < c.stereoFrom)
                end = std::min (end, c.stereoFrom);
        }

        // The first sample is outside the loop because startSegment has already applied its
        // updates. It also means each segment covers at least one sample, so the outer loop always
        // moves forward.
        processSample (i);
        int s = i + 1;
        for (; s < end; ++s)
        {
            if (applyUpdates (s, p, sampleRate))
                break; // a chain changed its kind: regroup from this sample
            processSample (s);
        }
        endSegment();
        // After a regroup, s is the sample whose updates are done but which is not yet processed.
        // The next segment starts there, and nextUpdate has moved on, so those updates are not
        // applied again.
        i = s;
    }
}

} // namespace vorn
