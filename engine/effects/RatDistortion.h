#pragma once

// The distortion on the sum of the voices: a model of an op-amp distortion
// pedal. Two coupling networks set the current into an amplifier whose gain
// resistance is the drive control and whose bandwidth falls as its gain rises;
// the amplifier's output plus the input meets a soft diode clipper, then a
// one-pole tone control. Runs at twice the sample rate (kHalfBandLatency
// samples of delay); the engine mixes a dry copy delayed by as much.
//
// The engine calls setParams() before every block in which the distortion is
// active, process() per sample and channel, and scales the result by
// makeUp(drive, tone), a grid measured once so the level stays put across the
// drive and tone range.

#include "engine/dsp/Oversampling.h"

namespace vorn {

struct RatDistortion
{
    struct Channel
    {
        HalfBandOversampler os;
        float rc[2] {};    // coupling one-poles
        float amp = 0.0f;  // amplifier band limit
        float tone = 0.0f; // tone one-pole
    };

    Channel channels[2];

    float gRc[2] {}; // one-pole coefficients at twice the sample rate
    float gAmp = 0.0f;
    float gTone = 0.0f;
    float gainR = 0.0f; // gain resistance, 0..100000 ohms

    // Settings for drive and tone 0..1 at twice sampleRate.
    void setParams (float drive, float tone, float sampleRate) noexcept;

    // Clears both channels; keeps the settings.
    void clear() noexcept;

    // One base-rate sample of channel 0 (left) or 1 (right).
    float process (float x, int channel) noexcept;

    // Both channels of one sample frame, in place: the same result as two
    // process() calls, computed side by side.
    void processStereo (float& left, float& right) noexcept;

    // One sample at twice the rate.
    float tick (Channel& c, float v) const noexcept;

    // Make-up gain for drive and tone (bilinear in a grid measured once: the
    // filter tables build it when the library loads, FilterTables.h).
    static float makeUp (float drive, float tone) noexcept;
};

} // namespace vorn
