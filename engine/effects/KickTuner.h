#pragma once

// Measures the fundamental of one captured kick drum hit (YIN: cumulative mean
// normalised difference, absolute threshold, parabolic interpolation),
// restricted to 30..120 Hz. Runs on the processor's tuner thread on a
// low-passed, decimated capture of about 11 kHz; stateless, any thread.

namespace vorn {

struct KickTuner
{
    static constexpr int kMaxLag = 518; // the working storage holds lags up to this

    // The pitch in Hz of count samples at rate Hz, or 0 when no pitch is found:
    // too short a capture (fewer than two periods of the lowest pitch that fits),
    // a rate so high that 30 Hz would need a lag beyond kMaxLag, a rate too low
    // to hold 120 Hz, or no clear period. Never reads outside samples[0..count).
    static float measure (const float* samples, int count, float rate) noexcept;
};

} // namespace vorn
