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
#include "params/Params.h"

#include <cstdint>

namespace vorn {

struct LadderFilter
{
    struct Channel
    {
        HalfBandOversampler os;  // the by-two oversampler of process()
        float s[4] {};           // stage states
        float t[4] {};           // each stage's saturated output divided by drv
        float y = 0.0f;          // last stage output, the feedback
        float inputGainS = 1.0f; // smoothed option values
        float matchS = 1.0f;
        float resCompS = 1.0f;
        float low1 = 0.0f, low2 = 0.0f;    // low-end restore filter
        float w[3] = { 0.0f, 0.0f, 1.0f }; // weights of the 2-, 3- and 4-stage outputs
        uint8_t fading = 0;                // weights still moving
        uint8_t extras = 0;                // the full path must run
    };

    float g = 0.1f;    // one-pole coefficient at the ladder's rate
    float k = 0.0f;    // feedback
    float comp = 1.0f; // input gain 1 + k/2
    float drv = 1.0f;  // stage saturation gain 1..4
    float invDrv = 1.0f;
    float lastDriveDb = 0.0f; // option values drv, inputGain and match were made for
    float lastSat = 0.0f;
    float inputGain = 1.0f;
    float match = 1.0f;   // output level match of the input drive
    float resComp = 1.0f; // low-end restore factor
    float lowCoef = 0.0f;
    float smoothCoef = 1.0f; // 5 ms option smoothing at `rate`
    float rate = 0.0f;
    int slope = 2;       // 0 "12 dB", 1 "18 dB", 2 "24 dB"
    uint8_t fresh = 1;   // snap the option smoothers on the next set()
    uint8_t neutral = 1; // all options neutral and 24 dB: the simple path may run

    Channel channels[2];

    // Note start: both channels back to rest, smoothers snap on the next set().
    void start() noexcept;

    // Settings from the modulated cutoff (Hz) and resonance (clamped to 0..1),
    // the voice's cutoff drift walk (-1..1), the ladder options of the patch
    // (f_drift, f_input, f_stage_sat, f_slope, f_bass_comp) and the note's
    // latched high-quality factor (0 off, 1 twice, 2 four times the rate).
    void set (float cutoffHz, float resonance, float driftCutoff, const Params& p,
              int hqFactor, float sampleRate) noexcept;

    // One base-rate sample through the twice-oversampled ladder.
    float process (float x, int channel) noexcept;

    // Both channels of one sample frame, in place: the same result as two
    // process() calls, with the two channels' ticks side by side.
    void processStereo (float& left, float& right) noexcept;

    // One sample at the ladder's own rate.
    float tick (Channel& c, float x) noexcept;

    // Output level match for an input drive in dB (-12..18) and a stage
    // saturation (0..1): interpolated in a grid measured once by simulation.
    static float outputMatch (float driveDb, float sat) noexcept;

private:
    float tickFull (Channel& c, float x) noexcept;
    float tickSimple (Channel& c, float x) noexcept;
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
