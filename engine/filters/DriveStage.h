#pragma once

// The drive stages around every voice's filter: a soft stage in front of it
// (a biased, RMS-normalised saturation that adds even harmonics) and a hard
// stage behind it (a steep asymmetric saturation followed by a tone filter
// that follows the cutoff, an 8 kHz low-pass and a DC blocker). Both run
// their curve at twice the sample rate.
//
// Usage: set() whenever the drive may have changed (it returns at once when it
// has not), then process() one sample per channel. At drive 0 a stage is
// bypassed: the input comes back unchanged and undelayed. Otherwise the
// output is delayed by kHalfBandLatency samples, the dry part included.

#include "engine/dsp/DspCommon.h"
#include "engine/dsp/Oversampling.h"
#include "engine/filters/FilterKernels.h"

#include <algorithm>
#include <cstdint>

namespace vorn {

struct DriveStage
{
    struct Channel
    {
        HalfBandOversampler os;    // input ring and doubled-rate ring
        HardTailState<float> tail; // the hard kind's tone filters, low-pass and DC blocker
    };

    Channel channels[2];

    uint8_t hard = 0; // 0 soft kind, 1 hard kind
    SoftCurveCoefs<float> soft;
    HardCurveCoefs<float> hardCurveCoefs;
    HardTailCoefs<float> tailCoefs; // the voice writes tailCoefs.toneCoef from the cutoff
    float mix = 0.0f;               // 0..1, 0 = bypassed
    float lastDrive = -1.0f;        // the drive the settings were made for
    float makeUp = 1.0f;

    static DriveStage make (bool hardKind) noexcept
    {
        DriveStage s;
        s.hard = hardKind ? 1 : 0;
        return s;
    }

    // Clears both channels' states (note start); keeps the settings.
    void clear() noexcept;

    // Settings for drive 0..1 (clamped). The hard kind takes its make-up gain
    // from postMakeUp() when useMakeUpTable is set, else 1.
    void set (float drive, float sampleRate, bool useMakeUpTable) noexcept
    {
        const float d = unitClamp (drive);
        if (d != lastDrive)
            remake (d, sampleRate, useMakeUpTable);
    }

    // One base-rate sample of channel 0 (left) or 1 (right).
    float process (float x, int channel) noexcept;

    // Both channels of one sample frame, in place: the same result as two
    // process() calls, computed side by side.
    void processStereo (float& left, float& right) noexcept;

    // The stage's curve alone (for the ladder's oversampled high-quality loop).
    float sat (float x) const noexcept
    {
        return hard ? hardCurve (hardCurveCoefs, x) : softCurve (soft, x);
    }

    // The hard kind's base-rate filtering after its curve: the two tone
    // one-poles, the low-pass and the DC blocker.
    float tail (float y, int channel) noexcept { return hardTail (tailCoefs, channels[channel].tail, y); }

    // Make-up gain of the hard kind for a drive (interpolated in a grid that
    // is measured once by simulating the stage).
    static float postMakeUp (float drive) noexcept;

private:
    // The settings for a drive that differs from the last one.
    void remake (float d, float sampleRate, bool useMakeUpTable) noexcept;

    // Dry mix (and for the hard kind the tail and make-up) after the curve.
    float finish (float y, int channel) noexcept;
};

} // namespace vorn
