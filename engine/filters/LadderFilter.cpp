#include "engine/filters/LadderFilter.h"

#include "engine/dsp/FilterTables.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vorn {

namespace {

// Moves v toward target by coef, landing on it once within snap.
inline void glide (float& v, float target, float coef, float snap) noexcept
{
    v += (target - v) * coef;
    if (std::abs (target - v) < snap)
        v = target;
}

inline float unitClamp (float v) noexcept
{
    return v > 0.0f ? std::min (v, 1.0f) : 0.0f; // NaN counts as 0
}

} // namespace

void LadderFilter::start() noexcept
{
    for (auto& c : channels)
        c = Channel {};
    fresh = 1;
}

void LadderFilter::set (float cutoffHz, float resonance, float driftCutoff, const Params& p,
                        int hqFactor, float sampleRate) noexcept
{
    float fc = cutoffHz;
    if (p.f_drift > 0.0f)
        fc = cutoffHz * (1.0f + std::min (0.02f, p.f_drift) * driftCutoff);

    const float R = (hqFactor == 2 ? 4.0f : 2.0f) * sampleRate;
    const float f = fc >= 20.0f ? std::min (fc, std::min (0.4f * sampleRate, 18000.0f)) : 20.0f;
    g = 1.0f - std::exp (-2.0f * kPi * f / R);
    k = (4.0f * g + 4.5f) * unitClamp (resonance);
    comp = 0.5f * k + 1.0f;

    if (p.f_input != lastDriveDb || p.f_stage_sat != lastSat)
    {
        lastDriveDb = p.f_input;
        lastSat = p.f_stage_sat;
        drv = p.f_stage_sat < 0.0f ? 1.0f : std::min (1.0f, p.f_stage_sat) * 3.0f + 1.0f;
        invDrv = 1.0f / drv;
        inputGain = p.f_input < -12.0f ? 0.251188636f : std::pow (10.0f, std::min (18.0f, p.f_input) / 20.0f);
        match = outputMatch (p.f_input, p.f_stage_sat);
    }

    slope = std::clamp (p.f_slope, 0, 2);

    if (p.f_bass_comp > 0.0f || resComp != 1.0f)
    {
        resComp = ((k + 1.0f) / (0.5f * k + 1.0f) - 1.0f) * unitClamp (p.f_bass_comp) + 1.0f;
        lowCoef = 1.0f - std::exp (-2.0f * kPi * std::min (300.0f, 0.7f * fc) / R);
    }

    if (R != rate)
    {
        rate = R;
        smoothCoef = 1.0f - std::exp (-1.0f / (0.005f * R));
    }

    if (fresh)
    {
        fresh = 0;
        for (auto& c : channels)
        {
            c.inputGainS = inputGain;
            c.matchS = match;
            c.resCompS = resComp;
            for (int i = 0; i < 3; ++i)
                c.w[i] = i == slope ? 1.0f : 0.0f;
            c.fading = 0;
        }
    }

    if (drv == 1.0f && inputGain == 1.0f && match == 1.0f && resComp == 1.0f)
    {
        neutral = slope == 2 ? 1 : 0;
        if (slope < 2)
            for (auto& c : channels)
                c.extras = 1;
    }
    else
    {
        neutral = 0;
        for (auto& c : channels)
            c.extras = 1;
    }
}

float LadderFilter::tickSimple (Channel& c, float x) noexcept
{
    const float u = x * comp - k * c.y;
    c.s[0] += g * (saturate (u) - c.t[0]);
    c.t[0] = saturate (c.s[0]);
    c.s[1] += g * (c.t[0] - c.t[1]);
    c.t[1] = saturate (c.s[1]);
    c.s[2] += g * (c.t[1] - c.t[2]);
    c.t[2] = saturate (c.s[2]);
    c.s[3] += g * (c.t[2] - c.t[3]);
    c.t[3] = saturate (c.s[3]);
    c.y = c.s[3];
    c.low1 = c.low2 = c.y; // as the full path leaves them with neutral options
    return c.y;
}

float LadderFilter::tickFull (Channel& c, float x) noexcept
{
    const float u = (x * c.inputGainS * comp - k * c.y) * drv;
    c.s[0] += g * (saturate (u) * invDrv - c.t[0]);
    c.t[0] = saturate (drv * c.s[0]) * invDrv;
    c.s[1] += g * (c.t[0] - c.t[1]);
    c.t[1] = saturate (drv * c.s[1]) * invDrv;
    c.s[2] += g * (c.t[1] - c.t[2]);
    c.t[2] = saturate (drv * c.s[2]) * invDrv;
    c.s[3] += g * (c.t[2] - c.t[3]);
    c.t[3] = saturate (drv * c.s[3]) * invDrv;
    c.y = c.s[3];

    float o;
    if (! c.fading && c.w[slope] == 1.0f)
    {
        o = c.s[slope + 1]; // 12, 18 or 24 dB per octave
    }
    else
    {
        bool moving = false;
        for (int i = 0; i < 3; ++i)
        {
            glide (c.w[i], i == slope ? 1.0f : 0.0f, smoothCoef, 0.0001f);
            moving = moving || c.w[i] != (i == slope ? 1.0f : 0.0f);
        }
        c.fading = moving ? 1 : 0;
        o = c.w[0] * c.s[1] + c.w[1] * c.s[2] + c.w[2] * c.s[3];
    }

    if (resComp == 1.0f && c.resCompS == 1.0f)
    {
        c.low1 = c.low2 = o;
    }
    else
    {
        c.low1 += (o - c.low1) * lowCoef;
        c.low2 += (c.low1 - c.low2) * lowCoef;
        glide (c.resCompS, resComp, smoothCoef, 0.00001f);
        o += (c.resCompS - 1.0f) * c.low2;
    }

    glide (c.inputGainS, inputGain, smoothCoef, 0.00001f);
    glide (c.matchS, match, smoothCoef, 0.00001f);

    if (neutral && c.inputGainS == 1.0f && c.matchS == 1.0f && c.resCompS == 1.0f
        && ! c.fading && c.w[2] == 1.0f)
        c.extras = 0;

    return o * c.matchS;
}

float LadderFilter::tick (Channel& c, float x) noexcept
{
    if (neutral && ! c.extras)
        return tickSimple (c, x);
    return tickFull (c, x);
}

float LadderFilter::process (float x, int channel) noexcept
{
    Channel& c = channels[channel];
    return c.os.process (x, [this, &c] (float v) { return tick (c, v); });
}

void LadderFilter::processStereo (float& left, float& right) noexcept
{
    Channel& l = channels[0];
    Channel& r = channels[1];
    float la, lb, ra, rb;
    l.os.upsample (left, la, lb);
    r.os.upsample (right, ra, rb);
    if (neutral && ! l.extras && ! r.extras)
    {
        la = tickSimple (l, la);
        ra = tickSimple (r, ra);
        lb = tickSimple (l, lb);
        rb = tickSimple (r, rb);
    }
    else
    {
        la = tick (l, la);
        ra = tick (r, ra);
        lb = tick (l, lb);
        rb = tick (r, rb);
    }
    left = l.os.decimate (la, lb);
    right = r.os.decimate (ra, rb);
}

namespace {

// Output level of the ladder (1 kHz, resonance 0.3, at 96 kHz) for a
// band-limited 55 Hz saw, with the given input gain and stage saturation.
double ladderTestLevel (float inGain, float drv)
{
    LadderFilter ladder;
    ladder.g = 0.0633539557f;
    ladder.k = 1.42602491f;
    ladder.comp = 1.71301246f;
    ladder.slope = 2;
    ladder.drv = drv;
    ladder.invDrv = 1.0f / drv;
    ladder.inputGain = inGain;
    ladder.neutral = 0;
    LadderFilter::Channel& c = ladder.channels[0];
    c.inputGainS = inGain;
    c.extras = 1;

    float phase = 0.0f;
    float low = 0.0f;
    double energy = 0.0;
    for (int n = 0; n < 8000; ++n)
    {
        const float saw = 0.7f * (2.0f * phase - 1.0f);
        phase += 0.00114583329f;
        if (phase >= 1.0f)
            phase -= 1.0f;
        low += (saw - low) * 0.0935095549f;
        const float out = ladder.tick (c, low);
        if (n >= 3000)
            energy += double (out) * out;
    }
    return std::sqrt (energy);
}

} // namespace

detail::OutputMatchGrid detail::buildOutputMatch()
{
    OutputMatchGrid grid {};
    const double reference = ladderTestLevel (1.0f, 1.0f);
    for (int e = 0; e <= 10; ++e)
    {
        const float inGain = float (std::pow (10.0, (3.0 * e - 12.0) / 20.0));
        for (int j = 0; j <= 4; ++j)
        {
            const float drv = 1.0f + 3.0f * 0.25f * float (j);
            const double level = ladderTestLevel (inGain, drv);
            grid[e][j] = float (std::clamp (reference / std::max (1.0e-6, level), 1.0 / 16.0, 8.0));
        }
    }
    grid[4][0] = 1.0f; // 0 dB without saturation is the reference itself
    countTableBuild();
    return grid;
}

float LadderFilter::outputMatch (float driveDb, float sat) noexcept
{
    const auto& grid = detail::filterTables.outputMatch;
    const float c = driveDb < -12.0f ? 0.0f : (std::min (18.0f, driveDb) + 12.0f) / 3.0f;
    const int d = std::min (int (c), 9);
    const float b = unitClamp (sat) * 4.0f;
    const int j = std::min (int (b), 3);
    const float fc = c - float (d);
    const float fb = b - float (j);
    return (1.0f - fc) * (grid[d][j] * (1.0f - fb) + grid[d][j + 1] * fb)
        + fc * (grid[d + 1][j] * (1.0f - fb) + grid[d + 1][j + 1] * fb);
}

void LadderHq::clear() noexcept
{
    for (auto& c : channels)
        c = Channel {};
}

float LadderHq::step (LadderFilter& ladder, const DriveStage& pre, const DriveStage& post,
                      int channel, float v) noexcept
{
    const float a = pre.mix > 0.0f ? v + (pre.sat (v) - v) * pre.mix : v;
    const float y = ladder.tick (ladder.channels[channel], a);
    return post.mix > 0.0f ? y + (post.sat (y) - y) * post.mix : y;
}

float LadderHq::inner (LadderFilter& ladder, DriveStage& pre, DriveStage& post,
                       int channel, int factor, float x) noexcept
{
    if (factor == 4)
        return channels[channel].inner.process (x, [&] (float v) { return step (ladder, pre, post, channel, v); });
    return step (ladder, pre, post, channel, x);
}

float LadderHq::process (float x, int channel, int factor, LadderFilter& ladder,
                         DriveStage& pre, DriveStage& post) noexcept
{
    const float r = channels[channel].outer.process (x, [&] (float v) {
        return inner (ladder, pre, post, channel, factor, v);
    });
    if (post.mix > 0.0f)
        return ((post.tail (r, channel) - r) * post.mix + r) * post.makeUp;
    return r;
}

void LadderHq::processStereo (float& left, float& right, int factor, LadderFilter& ladder,
                              DriveStage& pre, DriveStage& post) noexcept
{
    auto& l = channels[0];
    auto& r = channels[1];

    // One doubled-rate sample of each channel through the inner path.
    auto innerPair = [&] (float& vl, float& vr) {
        if (factor != 4)
        {
            vl = step (ladder, pre, post, 0, vl);
            vr = step (ladder, pre, post, 1, vr);
            return;
        }
        float la, lb, ra, rb;
        l.inner.upsample (vl, la, lb);
        r.inner.upsample (vr, ra, rb);
        la = step (ladder, pre, post, 0, la);
        ra = step (ladder, pre, post, 1, ra);
        lb = step (ladder, pre, post, 0, lb);
        rb = step (ladder, pre, post, 1, rb);
        vl = l.inner.decimate (la, lb);
        vr = r.inner.decimate (ra, rb);
    };

    float la, lb, ra, rb;
    l.outer.upsample (left, la, lb);
    r.outer.upsample (right, ra, rb);
    innerPair (la, ra);
    innerPair (lb, rb);
    left = l.outer.decimate (la, lb);
    right = r.outer.decimate (ra, rb);

    if (post.mix > 0.0f)
    {
        left = ((post.tail (left, 0) - left) * post.mix + left) * post.makeUp;
        right = ((post.tail (right, 1) - right) * post.mix + right) * post.makeUp;
    }
}

} // namespace vorn
