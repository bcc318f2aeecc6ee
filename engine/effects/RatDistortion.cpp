/*
 * Distorts audio at twice the sample rate: the input is doubled in level, upsampled, put through
 * tick twice and decimated. The tick method keeps its filter memory in the channel, while the
 * coefficients are shared by both channels and come from setParams, which must run first because
 * they start at zero and would give silence. The make-up grid is measured by running this same
 * code on a saw, and makeUp interpolates in it.
 */
#include "engine/effects/RatDistortion.h"

#include "engine/dsp/Calibration.h"
#include "engine/dsp/DspCommon.h"
#include "engine/dsp/FilterTables.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vorn {

namespace {

// Trapezoidal one-pole low-pass step.
inline float onePole (float& s, float v, float g) noexcept
{
    const float d = (v - s) * g;
    const float lp = s + d;
    // The state moves by twice the step: from 0 with v = 1 and g = 0.25 the output is 0.25 and the
    // state 0.5.
    s = lp + d;
    return lp;
}

} // namespace

// Drive 0, 0.5 and 1 give 0, about 3065 and 100000 ohms; at full drive the amplifier's bandwidth
// falls to about 470 Hz.
void RatDistortion::setParams (float drive, float tone, float sampleRate) noexcept
{
    const float S = 2.0f * sampleRate;
    const float fmax = 0.45f * S;
    auto coef = [S, fmax] (float f) {
        // The cap keeps the tangent's argument below pi / 2, where it would blow up.
        const float t = std::tan (kPi * std::min (fmax, f) / S);
        return t / (1.0f + t);
    };

    // A logarithmic 100 kOhm gain control.
    gainR = drive < 0.0f ? 0.0f : 100000.0f * (std::pow (1000.0f, std::min (1.0f, drive)) - 1.0f) / 999.0f;

    // 560 Ohm with a 60 Hz corner and 47 Ohm with a 1539 Hz corner.
    gRc[0] = coef (60.0f);
    gRc[1] = coef (1539.0f);

    // 1 MHz gain-bandwidth: the more gain, the less bandwidth.
    gAmp = coef (std::clamp (1.0e6f / (1.0f + gainR / 47.0f), 300.0f, 20000.0f));

    // A negative tone gets the same corner as tone 0; tone 1 reaches about 32 kHz.
    const float toneHz = tone < 0.0f ? 475.160309f
                                     : 1.0f / (2.0f * kPi * 3.3e-9f * (1500.0f + (1.0f - std::min (1.0f, tone)) * 100000.0f));
    gTone = coef (toneHz);
}

void RatDistortion::clear() noexcept
{
    for (auto& c : channels)
        c = Channel {};
}

float RatDistortion::tick (Channel& c, float v) const noexcept
{
    float current = 0.0f;
    constexpr float kResistor[2] = { 560.0f, 47.0f };
    for (int n = 0; n < 2; ++n)
    {
        // Input less its low-pass is the high-passed voltage, so a steady offset ends up adding no
        // current.
        const float lp = onePole (c.rc[n], v, gRc[n]);
        current += (v - lp) / kResistor[n];
    }
    const float o = v + onePole (c.amp, current * gainR, gAmp);

    // Soft diode knee at 0.6: o / (1 + |o / 0.6|^2.5)^0.4.
    const float a = std::abs (o / 0.6f);
    // a * a * sqrt(a) is a^2.5. The result stays within +-0.6: o = 6 gives about 0.599.
    const float y = o / std::pow (1.0f + a * a * std::sqrt (a), 0.4f);

    return onePole (c.tone, y, gTone);
}

float RatDistortion::process (float x, int channel) noexcept
{
    Channel& c = channels[channel];
    const float y = c.os.process (2.0f * x, [this, &c] (float v) { return tick (c, v); });
    return 0.6f * y;
}

void RatDistortion::processStereo (float& left, float& right) noexcept
{
    Channel& l = channels[0];
    Channel& r = channels[1];
    float la, lb, ra, rb;
    l.os.upsample (2.0f * left, la, lb);
    r.os.upsample (2.0f * right, ra, rb);
    // Within a channel the first half-sample must go before the second, as tick advances the
    // state; the two channels share none.
    la = tick (l, la);
    ra = tick (r, ra);
    lb = tick (l, lb);
    rb = tick (r, rb);
    left = 0.6f * l.os.decimate (la, lb);
    right = 0.6f * r.os.decimate (ra, rb);
}

// Make-up at 21 drives and 6 tones: a band-limited 110 Hz saw at 48 kHz
// through the distortion, compared by energy after the start-up.
detail::DistortionMakeUpGrid detail::buildDistortionMakeUp()
{
    DistortionMakeUpGrid grid {};
    const float G = float (std::tan (0.09817477) / (1.0 + std::tan (0.09817477))); // 1500 Hz at 48 kHz
    for (int d = 0; d <= 20; ++d)
        for (int j = 0; j <= 5; ++j)
        {
            // A new instance per cell, so no filter state leaks from one measurement into the
            // next.
            RatDistortion dist;
            dist.setParams (float (d) / 20.0f, float (j) / 5.0f, 48000.0f);
            float s = 0.0f;
            const SawEnergies e = measureSaw (
                0.25f, 0.0022916666f, 6000, 2000,
                [&s, G] (float saw) {
                    const float step = (saw - s) * G;
                    const float in = s + step;
                    s += 2.0f * step;
                    return in;
                },
                [&dist] (float x) { return dist.process (x, 0); });
            // The root turns an energy ratio into a gain: four times the energy out gives 0.5. The
            // floor avoids dividing by zero.
            grid[d][j] = float (std::clamp (std::sqrt (e.in / std::max (1.0e-12, e.out)), 0.05, 2.0));
        }
    countTableBuild();
    return grid;
}

float RatDistortion::makeUp (float drive, float tone) noexcept
{
    const auto& grid = detail::filterTables.distortionMakeUp;
    const float x = unitClamp (drive) * 20.0f;
    const float y = unitClamp (tone) * 5.0f;
    // Capped at 19 so that row r + 1 exists: drive 1 gives row 19 with fraction 1, which is
    // exactly row 20.
    const int r = std::min (int (x), 19);
    const int c = std::min (int (y), 4);
    const float fr = x - float (r);
    const float fc = y - float (c);
    return (1.0f - fr) * (grid[r][c] * (1.0f - fc) + grid[r][c + 1] * fc)
        + fr * (grid[r + 1][c] * (1.0f - fc) + grid[r + 1][c + 1] * fc);
}

} // namespace vorn
