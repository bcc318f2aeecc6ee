#pragma once

// A mono delay for a signal that goes around the oversampled stages and is
// then mixed with their output: it takes the same time as they do, so the
// two meet in phase at every sample rate.
//
// The stages (HalfBandRings) delay by a whole number of base-rate samples,
// except the second doubling of the ladder's four-times path, which adds
// five and a half. A delay is therefore given in half samples. The half is
// made by the interpolating phase of the 47-tap half-band kernel, the filter
// the stages themselves interpolate with: linear in phase, exactly half a
// sample, flat wherever the stages pass the signal.
//
// The delay may change from one sample to the next (a drive stage switched
// on or off changes the path's latency); the history always holds the last
// inputs, so a longer delay reads what was really played. Plain data, no
// allocation.

#include "engine/dsp/Oversampling.h"

namespace vorn {

struct AlignDelay
{
    // The longest path: three stages at twice the rate in a row.
    static constexpr int kMaxHalves = 2 * 3 * kHalfBandLatency;
    // A half sample is interpolated from the twelve samples on either side
    // of it, the newest of them kHalfReach and a half samples after it: a
    // delay with a half is at least that long.
    static constexpr int kHalfReach = HalfBand::kCentre / 2;
    static constexpr int kHistory = kMaxHalves / 2 + kHalfReach + 1;
    static constexpr int kMaxBlock = 256;

    // From sample `at` of a block on, the delay is `halves` half samples
    // (0 .. kMaxHalves; an odd one below 2 x kHalfReach + 1 takes that).
    struct Change
    {
        int at;
        int halves;
    };

    float history[kHistory] = {}; // the last inputs, oldest first

    void clear() noexcept;

    // Delays x[0 .. count) in place (count at most kMaxBlock). The first
    // change must be at 0; each lasts until the next.
    void run (float* x, int count, const Change* changes, int numChanges) noexcept;
};

} // namespace vorn
