#include "engine/filters/DriveStage.h"

#include "engine/dsp/Calibration.h"
#include "engine/dsp/FilterTables.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vorn {

void DriveStage::clear() noexcept
{
    for (auto& c : channels)
        c = Channel {};
}

void DriveStage::remake (float d, float sampleRate, bool useMakeUpTable) noexcept
{
    lastDrive = d;

    tailCoefs.dcCoef = 1.0f - 50.2654839f / sampleRate; // DC blocker at 8 Hz

    setSvfCoefs (tailCoefs, svfGain (std::min (0.45f * sampleRate, 8000.0f), sampleRate), 1.41421354f); // 8 kHz low-pass

    mix = std::min (1.0f, 10.0f * d); // fades in over the first tenth of the range

    if (hard)
    {
        hardCurveCoefs.gain = 25.0f * d * d + 1.0f;
        hardCurveCoefs.negScale = 1.0f - 0.45f * d;
        makeUp = useMakeUpTable ? postMakeUp (d) : 1.0f;
        return;
    }

    soft.gain = 0.5f * d * d + 1.0f;
    soft.bias = 0.05f * d;
    // Keep the RMS of a 0.7-amplitude ramp: measure the curve's spread over
    // 32 evenly spaced points of it (population variance).
    float values[32];
    float mean = 0.0f;
    soft.biasOffset = saturate (soft.bias);
    const float offset = soft.biasOffset;
    for (int i = 0; i < 32; ++i)
    {
        const float ramp = ((float (i) + 0.5f) / 16.0f - 1.0f) * 0.7f;
        values[i] = saturate (ramp * soft.gain + soft.bias) - offset;
        mean += values[i];
    }
    mean /= 32.0f;
    float variance = 0.0f;
    for (float v : values)
        variance += (v - mean) * (v - mean);
    variance /= 32.0f;
    soft.scale = 0.40414518f / std::sqrt (std::max (1.0e-12f, variance));
}

float DriveStage::finish (float y, int channel) noexcept
{
    const float dry = channels[channel].os.delayedInput();
    if (! hard)
        return dry + (y - dry) * mix;

    const float o = tail (y, channel);
    return (dry + (o - dry) * mix) * makeUp;
}

float DriveStage::process (float x, int channel) noexcept
{
    if (mix <= 0.0f)
        return x;
    return finish (channels[channel].os.process (x, [this] (float u) { return sat (u); }), channel);
}

void DriveStage::processStereo (float& left, float& right) noexcept
{
    if (mix <= 0.0f)
        return;
    processPair (channels[0].os, channels[1].os, left, right, [this] (int, float u) { return sat (u); });
    left = finish (left, 0);
    right = finish (right, 1);
}

// Make-up of the hard stage, measured at 33 drives: a band-limited 110 Hz saw
// at 48 kHz through the stage without make-up, compared by energy after the
// start-up, with 7 % extra to taste.
detail::PostMakeUpGrid detail::buildPostMakeUp()
{
    PostMakeUpGrid grid {};
    for (int i = 0; i <= 32; ++i)
    {
        DriveStage stage = DriveStage::make (true);
        stage.set (float (i) / 32.0f, 48000.0f, false);
        stage.tailCoefs.toneCoef = 0.692136f; // a 9 kHz one-pole at 48 kHz

        float low = 0.0f;
        const SawEnergies e = measureSaw (
            0.7f, 0.0022916666f, 6000, 2000, [&low] (float saw) { return low += (saw - low) * 0.17827505f; },
            [&stage] (float x) { return stage.process (x, 0); });
        const double g = 1.07 * std::sqrt (e.in / std::max (1.0e-12, e.out));
        grid[i] = float (std::clamp (g, 1.0 / 32.0, 2.0));
    }
    countTableBuild();
    return grid;
}

float DriveStage::postMakeUp (float drive) noexcept
{
    const auto& grid = detail::filterTables.postMakeUp;
    const float t = 32.0f * unitClamp (drive);
    const int j = std::min (int (t), 31);
    return grid[j] + (grid[j + 1] - grid[j]) * (t - float (j));
}

} // namespace vorn
