/*
 * Filters one voice through a drive stage, then a ladder, analog model or state-variable filter,
 * then a second drive stage, for up to two channels. A settings update has two steps: the
 * exponentials are worked out, singly in exps or for a whole chunk in workOutExps, and
 * updateSettings turns them into coefficients. The channel states may be out in a FilterBatch's
 * lanes, which the lease records. Code that goes on from those states therefore settles first,
 * while code that discards them tells the holder to forget them.
 */
#include "engine/filters/FilterSection.h"

#include "engine/dsp/ExactExp.h"
#include "engine/filters/FilterBatch.h"

#include <algorithm>
#include <cmath>

namespace vorn {

void FilterSvf::clear() noexcept
{
    for (auto& s : st)
        s = SvfStateOf<float> {};
}

void FilterSvf::set (float cutoffHz, float resonance, float sampleRate) noexcept
{
    // The test is written so that a NaN cutoff also lands on 20 Hz. The upper limit depends on the
    // rate: 20000 Hz at 48 kHz, but 19845 Hz at 44.1 kHz.
    const float f = cutoffHz >= 20.0f ? std::min (cutoffHz, std::min (0.45f * sampleRate, 20000.0f)) : 20.0f;
    const float r = unitClamp (resonance);
    g = svfGain (f, sampleRate);
    // Q rises with the square of the resonance, from 0.707 at 0 to 14.707 at 1; the coefficients
    // take its reciprocal as the damping.
    const float q = 14.0f * r * r + 0.707f;
    setSvfCoefs (c, g, 1.0f / q);
}

float FilterSvf::process (FilterType filterType, float x, int channel) noexcept
{
    // Each channel owns two neighbouring states, so channel 1 uses st[2] and st[3]. Only "LP 24"
    // advances the second one.
    SvfStateOf<float>& first = st[2 * channel];
    SvfStateOf<float>& second = st[2 * channel + 1];
    switch (filterType)
    {
        case FilterType::lp12: return svfTypeTick<FilterType::lp12> (c, first, second, x);
        case FilterType::lp24: return svfTypeTick<FilterType::lp24> (c, first, second, x);
        case FilterType::hp12: return svfTypeTick<FilterType::hp12> (c, first, second, x);
        case FilterType::bandPass: return svfTypeTick<FilterType::bandPass> (c, first, second, x);
        default: return svfTypeTick<FilterType::notch> (c, first, second, x);
    }
}

float FilterSection::cutoffHz (const Params& p, const FilterModulation& m) noexcept
{
    // One at a time the library's exp2f is as quick as the inline one (it
    // fuses where the baseline cannot); many at once take the arrays.
    return p.f_cutoff * std::exp2 (cutoffOctaves (p, m));
}

FilterSection::Lease::Lease (const Lease& other) noexcept
{
    // The source's states are brought home so that its section is current. The holder is not taken
    // over, because the batch's lanes belong to the source's lease and not to the copy.
    if (other.holder != nullptr)
        other.holder->giveBack (other);
}

FilterSection::Lease& FilterSection::Lease::operator= (const Lease& other) noexcept
{
    // Without this test, a self-assignment would forget the section's own states while they are
    // still needed.
    if (this == &other)
        return *this;
    // This section's states are about to be replaced: those in lanes are
    // dropped. The source's are brought back for the copy to take.
    if (holder != nullptr)
        holder->forget (*this);
    if (other.holder != nullptr)
        other.holder->giveBack (other);
    return *this;
}

FilterSection::Lease::~Lease()
{
    // The states end with the section, so they are dropped and not stored; the batch must not keep
    // a section that is gone.
    if (holder != nullptr)
        holder->forget (*this);
}

void FilterSection::settleHeld() noexcept
{
    // The holder is used unchecked, so call this only while a batch holds the section.
    lease.holder->giveBack (lease);
}

int FilterSection::start (const Params& p) noexcept
{
    // Every state is cleared: whatever a batch holds of them is dropped.
    if (lease.holder != nullptr)
        lease.holder->forget (lease);
    // All filters are cleared, not just the chosen one, since a later update may switch the type
    // without passing through here.
    svf.clear();
    ladder.start();
    preDrive.clear();
    postDrive.clear();
    ladderHq.clear();
    analog.clear();
    type = filterTypeOf (p.f_type);

    // The quality factor is fixed here until the next start; updates change the type but leave the
    // factor alone. A negative f_hq gives 0 and anything above 2 gives 2.
    if (p.f_type == choiceOf (FilterType::ladder24) && p.f_hq >= 0)
        ladderHqFactor = std::min (p.f_hq, 2);
    else
        ladderHqFactor = 0;

    if (ladderHqFactor == 2)
        return 34;
    return latencyHalves (p, FilterModulation {}) / 2;
}

int FilterSection::latencyHalves (const Params& p, const FilterModulation& m) const noexcept
{
    // Counted in half samples. The high-quality ladder runs both drive stages inside its own
    // oversampling, so they add nothing there. Otherwise an oversampled filter counts once and
    // active drives twice: a driven ladder gives 6 * kHalfBandLatency halves, which start halves
    // to three latencies.
    const FilterType t = filterTypeOf (p.f_type);
    if (t == FilterType::ladder24 && ladderHqFactor > 0)
        return 2 * kHalfBandLatency + (ladderHqFactor == 2 ? kShortHalfBandLatency : 0);
    const int oversampledFilter = filterKind (t).pack != PackKind::stateVariable ? 1 : 0;
    const int drives = driveOf (p, m) > 0.0f ? 2 : 0;
    return 2 * kHalfBandLatency * (oversampledFilter + drives);
}

namespace {

// The diode's cutoff stays at 80 Hz or above.
float withFloor (bool diode, float fc) noexcept
{
    return diode ? std::max (80.0f, fc) : fc;
}

// The exponent of the hard stage's tone one-poles: its brightness stays
// within about two and a half octaves above the cutoff.
float toneExponent (float fc, float sampleRate) noexcept
{
    // At 48 kHz a 1000 Hz cutoff puts the tone at 6000 Hz: the exponent is about -0.785 and the
    // coefficient 1 - exp of it about 0.544. From 3600 Hz up, the 21600 Hz limit takes over.
    return -2.0f * kPi * std::min (0.45f * sampleRate, 6.0f * fc) / sampleRate;
}

} // namespace

FilterSection::UpdateExps FilterSection::exps (const Params& p, const FilterModulation& m, float sampleRate) const noexcept
{
    UpdateExps x;
    // The floored cutoff comes first because the tone and ladder exponentials are derived from it.
    x.cutoff = withFloor (filterTypeOf (p.f_type) == FilterType::diode18, cutoffHz (p, m));
    x.toneCoef = 1.0f - std::exp (toneExponent (x.cutoff, sampleRate));
    if (filterTypeOf (p.f_type) == FilterType::ladder24)
        x.ladder = LadderFilter::exps (x.cutoff, m.driftCutoff, p, ladderHqFactor, sampleRate, ladder.restoresLowEnd (p));
    else
        x.ladder = { 0.0f, 0.0f };
    return x;
}

namespace {
constexpr FilterSection::ExpArrays kBaselineExpArrays { &exactExp2Array, &exactExpArray };
}

const FilterSection::ExpArrays& FilterSection::baselineExpArrays() noexcept
{
    return kBaselineExpArrays;
}

void FilterSection::workOutExps (const Params& p, const FilterModulation* m, int count, float sampleRate,
                                 UpdateExps* out, const ExpArrays& arrays) const noexcept
{
    // The arithmetic around the exponentials one update at a time, as
    // exps() does it; the exponentials of all updates in a few array calls
    // (padded to eights). The ladder's are left out for the other types,
    // and the low-end restore's while the restore is off: it then stays off
    // for the chunk, whose patch does not change.
    constexpr int kMax = FilterChunk::kMaxUpdates;
    static_assert (kMax % 8 == 0, "the arrays are taken in eights");
    count = std::clamp (count, 0, kMax);
    // Rounds up to a multiple of eight, so 5 becomes 8 and 9 becomes 16. As kMax is itself such a
    // multiple, n stays within the arrays.
    const int n = (count + 7) & ~7;
    const bool ladderType = filterTypeOf (p.f_type) == FilterType::ladder24;
    const bool lowEnd = ladderType && ladder.restoresLowEnd (p);
    alignas (32) float octaves[kMax], tone[kMax], g[kMax], low[kMax];

    for (int u = 0; u < count; ++u)
        octaves[u] = cutoffOctaves (p, m[u]);
    // The padding is filled so that the array calls never read uninitialised values; its results
    // are not used.
    for (int u = count; u < n; ++u)
        octaves[u] = 0.0f;
    arrays.exp2 (octaves, octaves, n);

    const float R = LadderFilter::rateOf (ladderHqFactor, sampleRate);
    const float patchCutoff = p.f_cutoff;
    const bool diode = filterTypeOf (p.f_type) == FilterType::diode18;
    const float drift = p.f_drift;
    for (int u = 0; u < count; ++u)
    {
        const float fc = withFloor (diode, patchCutoff * octaves[u]);
        out[u].cutoff = fc;
        const float fl = LadderFilter::driftedCutoff (fc, m[u].driftCutoff, drift);
        tone[u] = toneExponent (fc, sampleRate);
        g[u] = ladderType ? LadderFilter::gExponent (fl, R, sampleRate) : 0.0f;
        low[u] = lowEnd ? LadderFilter::lowExponent (fl, R) : 0.0f;
    }
    for (int u = count; u < n; ++u)
        tone[u] = g[u] = low[u] = 0.0f;
    arrays.exp (tone, tone, n);
    if (ladderType)
        arrays.exp (g, g, n);
    if (lowEnd)
        arrays.exp (low, low, n);
    for (int u = 0; u < count; ++u)
    {
        out[u].toneCoef = 1.0f - tone[u];
        // Exponentials that were skipped become 0 here, not 1 - 0, which would be a full
        // coefficient.
        out[u].ladder = { ladderType ? 1.0f - g[u] : 0.0f, lowEnd ? 1.0f - low[u] : 0.0f };
    }
}

void FilterSection::update (const Params& p, const FilterModulation& m, float sampleRate) noexcept
{
    update (p, m, sampleRate, exps (p, m, sampleRate));
}

// x must have been worked out from the same settings, modulation and rate, as its values are used
// unchecked. Only the filter of the current type gets new coefficients.
void FilterSection::updateSettings (const Params& p, const FilterModulation& m, float sampleRate,
                                    const UpdateExps& x) noexcept
{
    type = filterTypeOf (p.f_type);

    const float fc = x.cutoff;
    cutoff = fc;

    const float r = p.f_res + m.resonanceMod;
    const float d = driveOf (p, m);

    preDrive.set (d, sampleRate, true);
    postDrive.set (d, sampleRate, true);
    postDrive.tailCoefs.toneCoef = x.toneCoef;

    if (type == FilterType::ladder24)
        ladder.set (r, p, ladderHqFactor, sampleRate, x.ladder);
    else if (isAnalogModel (type))
        analog.setCoefs (type, fc, r, p.f_mode, sampleRate, p.f_bp);
    else
        svf.set (fc, r, sampleRate);
}

float FilterSection::process (float x, int channel) noexcept
{
    settle();
    return processHere (x, channel);
}

void FilterSection::processStereo (float& left, float& right) noexcept
{
    settle();
    processStereoHere (left, right);
}

float FilterSection::processHere (float x, int channel) noexcept
{
    // This path must return early: the ladder is handed both drive stages and applies them itself,
    // so going on would drive the signal twice.
    if (type == FilterType::ladder24 && ladderHqFactor > 0)
        return ladderHq.process (x, channel, ladderHqFactor == 2 ? 4 : 2, ladder, preDrive, postDrive);

    float y = preDrive.process (x, channel);
    if (type == FilterType::ladder24)
        y = ladder.process (y, channel);
    else if (isAnalogModel (type))
        y = analog.process (y, channel);
    else
        y = svf.process (type, y, channel);
    return postDrive.process (y, channel);
}

void FilterSection::processStereoHere (float& left, float& right) noexcept
{
    if (type == FilterType::ladder24 && ladderHqFactor > 0)
    {
        ladderHq.processStereo (left, right, ladderHqFactor == 2 ? 4 : 2, ladder, preDrive, postDrive);
        return;
    }

    preDrive.processStereo (left, right);
    if (type == FilterType::ladder24)
    {
        ladder.processStereo (left, right);
    }
    else if (isAnalogModel (type))
    {
        analog.processStereo (left, right);
    }
    else
    {
        left = svf.process (type, left, 0);
        right = svf.process (type, right, 1);
    }
    postDrive.processStereo (left, right);
}

void FilterSection::copyLeftToRight() noexcept
{
    // The copy reads the section's own states, so any held in lanes must come back first. Every
    // filter's state is copied, whatever the current type.
    settle();
    svf.st[2] = svf.st[0];
    svf.st[3] = svf.st[1];
    preDrive.channels[1] = preDrive.channels[0];
    postDrive.channels[1] = postDrive.channels[0];
    ladder.channels[1] = ladder.channels[0];
    ladderHq.channels[1] = ladderHq.channels[0];
    analog.channels[1] = analog.channels[0];
}

void FilterSection::runChunk (FilterChunk& c, const Params& p, float sampleRate) noexcept
{
    if (c.filtered)
        return;
    // Settling once is enough for the chunk, since processHere and processStereoHere do not check
    // the lease.
    settle();
    UpdateExps exps[FilterChunk::kMaxUpdates];
    workOutExps (p, c.updates, c.numUpdates, sampleRate, exps);
    int u = 0;
    for (int i = 0; i < c.count; ++i)
    {
        // Updates take effect before their sample is filtered, and several may share one sample.
        // Their positions must ascend from 0: one that is out of order would never match and would
        // hold up all those after it.
        while (u < c.numUpdates && c.updateAt[u] == i)
        {
            updateSettings (p, c.updates[u], sampleRate, exps[u]);
            ++u;
        }
        if (i < c.stereoFrom)
        {
            // Up to stereoFrom only the left channel is filtered and its result goes to both
            // sides; the right input is ignored.
            c.left[i] = c.right[i] = processHere (c.left[i], 0);
        }
        else
        {
            // The right channel's states have stood still during the mono part, so they take over
            // the left's just before the first stereo sample. With stereoFrom 16, samples 0 to 15
            // run mono and the copy happens at 16.
            if (i == c.stereoFrom && c.parts)
                copyLeftToRight();
            processStereoHere (c.left[i], c.right[i]);
        }
    }
}

FilterSection::ChannelStates FilterSection::channelStates (int channel) noexcept
{
    // The values are matched by position, so their order must follow the fields of ChannelStates.
    return { preDrive.channels[channel].os, ladder.channels[channel].os, postDrive.channels[channel].os,
             ladderHq.channels[channel].outer, ladderHq.channels[channel].inner, analog.channels[channel],
             svf.st[2 * channel], svf.st[2 * channel + 1],
             ladder.channels[channel].st, postDrive.channels[channel].tail };
}

} // namespace vorn
