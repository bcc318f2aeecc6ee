#pragma once

// The four-stage nonlinear ladder low-pass of filter type "Ladder 24", with
// its options: input drive with an automatic output level match, stage
// saturation, 12/18/24 dB slopes (crossfaded when switched), a low-end restore
// against the bass loss that resonance causes, and cutoff drift.
//
// LadderFilter::process runs the ladder at twice the sample rate inside the
// half-band oversampler (kHalfBandLatency samples of delay). LadderHq is the
// high-quality option: the voice's two drive stages move inside the
// oversampled loop, at two or four times the rate.
//
// Per voice: start() at note start, set() every 8 samples, then process()
// (or LadderHq::process) once per sample and channel.

#include "engine/dsp/Oversampling.h"
#include "engine/filters/DriveStage.h"
#include "engine/filters/FilterKernels.h"
#include "params/Params.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn {

struct LadderFilter
{
    struct Channel
    {
        HalfBandOversampler os; // the by-two oversampler of process()
        LadderState<float> st;  // stages, smoothed options, low-end restore, slope weights
    };

    LadderCoefs<float> c;     // at the ladder's rate
    float lastDriveDb = 0.0f; // option values drv, inputGain and match were made for
    float lastSat = 0.0f;
    float rate = 0.0f;
    int slope = 2;     // 0 "12 dB", 1 "18 dB", 2 "24 dB"
    uint8_t fresh = 1; // snap the option smoothers on the next set()

    Channel channels[2];

    // Note start: both channels back to rest, smoothers snap on the next set().
    void start() noexcept;

    // The coefficients of set() that take an exponential: they follow from
    // the cutoff, the drift walk, the patch and the rate alone, so a caller
    // can work out many updates' at once (FilterSection::workOutExps).
    struct Exps
    {
        float g;       // the stages' one-pole coefficient
        float lowCoef; // the low-end restore's, used while it is on (restoresLowEnd)
    };

    // Whether set() with these options takes the low-end restore's
    // coefficient: while the option is on, and at the update that turns it
    // off. Off, it stays off for updates with the same options.
    bool restoresLowEnd (const Params& p) const noexcept { return p.f_bass_comp > 0.0f || c.resComp != 1.0f; }
    // lowCoef is left 0 unless lowEnd (see restoresLowEnd).
    static Exps exps (float cutoffHz, float driftCutoff, const Params& p, int hqFactor, float sampleRate,
                      bool lowEnd) noexcept
    {
        const float fc = driftedCutoff (cutoffHz, driftCutoff, p.f_drift);
        const float R = rateOf (hqFactor, sampleRate);
        return { 1.0f - std::exp (gExponent (fc, R, sampleRate)), lowEnd ? 1.0f - std::exp (lowExponent (fc, R)) : 0.0f };
    }

    // The parts of exps(): the cutoff after the drift option, and the
    // exponents of the one-poles at the ladder's rate R.
    static float driftedCutoff (float cutoffHz, float driftCutoff, float driftOption) noexcept
    {
        if (driftOption > 0.0f)
            return cutoffHz * (1.0f + std::min (0.02f, driftOption) * driftCutoff);
        return cutoffHz;
    }
    static float gExponent (float fc, float R, float sampleRate) noexcept
    {
        const float f = fc >= 20.0f ? std::min (fc, std::min (0.4f * sampleRate, 18000.0f)) : 20.0f;
        return -2.0f * kPi * f / R;
    }
    static float lowExponent (float fc, float R) noexcept
    {
        return -2.0f * kPi * std::min (300.0f, 0.7f * fc) / R;
    }

    // Settings from the modulated cutoff (Hz) and resonance (clamped to 0..1),
    // the voice's cutoff drift walk (-1..1), the ladder options of the patch
    // (f_drift, f_input, f_stage_sat, f_slope, f_bass_comp) and the note's
    // latched high-quality factor (0 off, 1 twice, 2 four times the rate).
    void set (float cutoffHz, float resonance, float driftCutoff, const Params& p,
              int hqFactor, float sampleRate) noexcept
    {
        set (resonance, p, hqFactor, sampleRate,
             exps (cutoffHz, driftCutoff, p, hqFactor, sampleRate, restoresLowEnd (p)));
    }

    // The same with the exponentials worked out already.
    void set (float resonance, const Params& p, int hqFactor, float sampleRate, const Exps& x) noexcept;

    // The ladder's rate.
    static float rateOf (int hqFactor, float sampleRate) noexcept
    {
        return (hqFactor == 2 ? 4.0f : 2.0f) * sampleRate;
    }

    // One base-rate sample through the twice-oversampled ladder.
    float process (float x, int channel) noexcept;

    // Both channels of one sample frame, in place: the same result as two
    // process() calls, with the two channels' ticks side by side.
    void processStereo (float& left, float& right) noexcept;

    // One sample at the ladder's own rate: the simple tick while every
    // option rests, else the full one.
    float tick (Channel& ch, float x) noexcept
    {
        return ladderNeedsFull (c, ch.st) ? ladderFull (c, ch.st, x) : ladderSimple (c, ch.st, x);
    }

    // Output level match for an input drive in dB (-12..18) and a stage
    // saturation (0..1): interpolated in a grid measured once by simulation.
    static float outputMatch (float driveDb, float sat) noexcept;
};

// The high-quality path of the ladder: up by two (47-tap half-band), the soft
// drive's curve, the ladder and the hard drive's curve at that rate (or, with
// factor 4, up again by two with the 23-tap half-band and all three at four
// times the rate), down again, then the hard stage's base-rate tail and
// make-up. Delay: 23 samples with factor 2, 28.5 with factor 4.
struct LadderHq
{
    struct Channel
    {
        HalfBandOversampler outer;      // base-rate input ring, 2x output ring
        ShortHalfBandOversampler inner; // 2x input ring, 4x output ring
    };

    Channel channels[2];

    void clear() noexcept;

    float process (float x, int channel, int factor, LadderFilter& ladder,
                   DriveStage& pre, DriveStage& post) noexcept;

    float inner (LadderFilter& ladder, DriveStage& pre, DriveStage& post,
                 int channel, int factor, float x) noexcept;

    // Both channels of one frame, in place: the same result as two process()
    // calls, with the channels computed side by side.
    void processStereo (float& left, float& right, int factor, LadderFilter& ladder,
                        DriveStage& pre, DriveStage& post) noexcept;

private:
    // The soft curve, the ladder and the hard curve on one sample at the
    // ladder's rate.
    static float step (LadderFilter& ladder, const DriveStage& pre, const DriveStage& post,
                       int channel, float v) noexcept;
};

} // namespace vorn
