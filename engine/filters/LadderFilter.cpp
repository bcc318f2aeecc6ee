/*
 * Turns resonance, the ladder options and ready-made exponentials into coefficients, and runs each
 * sample through the ladder inside one or two nested oversamplers. Both channels share the
 * coefficients and the slope, while each keeps its own filter state and rings. LadderHq holds
 * rings only and ticks the states of the LadderFilter passed to it, so the last set() must have
 * been made for the rate its factor selects. The output level match comes from a grid measured by
 * running this same ladder on a saw.
 */
#include "engine/filters/LadderFilter.h"

#include "engine/dsp/Calibration.h"
#include "engine/dsp/FilterTables.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vorn {

void LadderFilter::start() noexcept
{
    for (auto& ch : channels)
        ch = Channel {};
    fresh = 1;
}

void LadderFilter::set (float resonance, const Params& p, int hqFactor, float sampleRate, const Exps& x) noexcept
{
    const float R = rateOf (hqFactor, sampleRate);
    c.g = x.g;
    // At g = 0.06335 and resonance 0.3 this gives k = (0.2534 + 4.5) x 0.3 = 1.426 and comp =
    // 1.713, the values ladderTestLevel() writes in directly.
    c.k = (4.0f * c.g + 4.5f) * unitClamp (resonance);
    c.comp = 0.5f * c.k + 1.0f;

    // The power and the grid lookup run only when an option moved. A first set() at 0 dB without
    // saturation matches the initial members and keeps the values c was built with.
    if (p.f_input != lastDriveDb || p.f_stage_sat != lastSat)
    {
        lastDriveDb = p.f_input;
        lastSat = p.f_stage_sat;
        // Saturation 0 gives drv 1, 0.5 gives 2.5 and 1 gives 4; buildOutputMatch() spaces its
        // columns by the same formula.
        c.drv = p.f_stage_sat < 0.0f ? 1.0f : std::min (1.0f, p.f_stage_sat) * 3.0f + 1.0f;
        c.invDrv = 1.0f / c.drv;
        c.inputGain = p.f_input < -12.0f ? 0.251188636f : std::pow (10.0f, std::min (18.0f, p.f_input) / 20.0f);
        c.match = outputMatch (p.f_input, p.f_stage_sat);
    }

    slope = std::clamp (p.f_slope, 0, 2);
    c.slope0 = slope == 0;
    c.slope1 = slope == 1;

    // At the update that turns the option off, the clamped amount is 0 and resComp becomes exactly
    // 1, so later updates skip this block.
    if (restoresLowEnd (p))
    {
        c.resComp = ((c.k + 1.0f) / (0.5f * c.k + 1.0f) - 1.0f) * unitClamp (p.f_bass_comp) + 1.0f;
        c.lowCoef = x.lowCoef;
    }

    if (R != rate)
    {
        rate = R;
        c.smoothCoef = 1.0f - std::exp (-1.0f / (0.005f * R));
    }

    // Exact comparisons are enough: an option at rest yields exactly 1, the level match included
    // (grid[4][0]).
    c.neutral = c.drv == 1.0f && c.inputGain == 1.0f && c.match == 1.0f && c.resComp == 1.0f && slope == 2;
    // Needs the finished coefficients and slope, and fresh is cleared only after both channels
    // have seen it.
    for (auto& ch : channels)
        snapLadderOptions (ch.st, 0, c, slope, fresh != 0);
    fresh = 0;
}

// Ticks at twice the sample rate, which suits coefficients made with hqFactor 0 or 1; those for 2
// assume four times.
float LadderFilter::process (float x, int channel) noexcept
{
    Channel& ch = channels[channel];
    return ch.os.process (x, [this, &ch] (float v) { return tick (ch, v); });
}

void LadderFilter::processStereo (float& left, float& right) noexcept
{
    processPair (channels[0].os, channels[1].os, left, right,
                 [this] (int channel, float v) { return tick (channels[channel], v); });
}

namespace {

// Output level of the ladder (1 kHz, resonance 0.3, at 96 kHz) for a
// band-limited 55 Hz saw, with the given input gain and stage saturation.
double ladderTestLevel (float inGain, float drv)
{
    LadderFilter ladder;
    ladder.c.g = 0.0633539557f;
    ladder.c.k = 1.42602491f;
    ladder.c.comp = 1.71301246f;
    ladder.slope = 2;
    ladder.c.drv = drv;
    ladder.c.invDrv = 1.0f / drv;
    ladder.c.inputGain = inGain;
    ladder.c.neutral = false;
    LadderFilter::Channel& c = ladder.channels[0];
    // No set() runs here to snap the options, so the gain state is put at its value by hand.
    c.st.inputGainS = inGain;
    c.st.extras = true;

    float low = 0.0f;
    return std::sqrt (measureSaw (
                          0.7f, 0.00114583329f, 8000, 3000, [&low] (float saw) { return low += (saw - low) * 0.0935095549f; },
                          [&ladder, &c] (float x) { return ladder.tick (c, x); })
                          .out);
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
            // The floor keeps a silent measurement from dividing by zero, and the clamp bounds the
            // correction to 1/16 to 8.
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
    // Capped at 9 so that row d + 1 exists: 18 dB gives c = 10, read as row 9 with fraction 1. The
    // cap of 3 on j does the same for full saturation.
    const int d = std::min (int (c), 9);
    const float b = unitClamp (sat) * 4.0f;
    const int j = std::min (int (b), 3);
    const float fc = c - float (d);
    const float fb = b - float (j);
    return (1.0f - fc) * (grid[d][j] * (1.0f - fb) + grid[d][j + 1] * fb)
        + fc * (grid[d + 1][j] * (1.0f - fb) + grid[d + 1][j + 1] * fb);
}

// Leaves the ladder's own states alone; LadderFilter::start() resets those.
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

// The factor is the rate multiple itself, 2 or 4, where set() takes 1 or 2 for the same choices.
// With 4, each call makes two steps, so a base-rate sample takes four.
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
    // With the mix at 0 the tail is not run, so its states stand still, and the make-up gain is
    // not applied either.
    if (post.mix > 0.0f)
        return ((post.tail (r, channel) - r) * post.mix + r) * post.makeUp;
    return r;
}

void LadderHq::processStereo (float& left, float& right, int factor, LadderFilter& ladder,
                              DriveStage& pre, DriveStage& post) noexcept
{
    processPair (channels[0].outer, channels[1].outer, left, right,
                 [&] (int channel, float v) { return inner (ladder, pre, post, channel, factor, v); });
    if (post.mix > 0.0f)
    {
        left = ((post.tail (left, 0) - left) * post.mix + left) * post.makeUp;
        right = ((post.tail (right, 1) - right) * post.mix + right) * post.makeUp;
    }
}

} // namespace vorn
