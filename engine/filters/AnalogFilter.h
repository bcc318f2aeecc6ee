#pragma once

// Analog-style filter models of the voice's filter types 6 to 10:
//   6 "Diode 18 (Acid)"   a four-pole diode ladder with coupled stages; its
//                         cutoff is the frequency at which it self-oscillates,
//                         and full resonance stops at 97 % of that feedback
//   7 "OTA 24 (Poly)"     four one-poles with a saturated input
//   8 "CEM-Style 24"      four one-poles, every stage saturated
//   9 "SVF 12 Multimode"  saturating state-variable filter, low-pass to notch
//                         to high-pass morph, or band-pass
//  10 "Scream 12"         two-pole with saturated feedback
//
// All run at twice the sample rate inside the half-band oversampler
// (kHalfBandLatency samples of delay). The voice calls setCoefs() every 8
// samples and process() once per sample and channel; the editor's response
// plot calls setCoefs() on an instance of its own and reads its coefficients, with model() and DiodeLadder::loop() for the curve.

#include "engine/dsp/Oversampling.h"
#include "engine/filters/FilterKernels.h"
#include "engine/filters/FilterType.h"

#include <complex>
#include <cstdint>
#include <utility>

namespace vorn {

// The continuous-time diode ladder that tunes the diode model.
struct DiodeLadder
{
    // Response from input to last stage at normalised angular frequency w
    // (stage gain 1), in double precision.
    static std::complex<double> loop (double w) noexcept;

    // (w180, kCrit): the frequency at which the loop's phase reaches 180
    // degrees and the feedback at which the ladder oscillates there. Read
    // from the filter tables (FilterTables.h), which are built at load.
    static std::pair<double, double> shape() noexcept;
};

struct AnalogFilter
{
    struct Model
    {
        int stages;
        float fcScale;    // cutoff scale so the parameter lands where the model rings
        float kMax;       // feedback at full resonance
        float compFactor; // output gain per unit of feedback
        float inScale;    // input scale
    };

    struct Channel
    {
        HalfBandOversampler os;
        AnalogState<float> st;
    };

    FilterType type = FilterType::ota24;
    AnalogCoefs<float> c; // at twice the sample rate

    Channel channels[2];

    // Constants of a model; any type but the first four models gets the Scream's.
    static Model model (FilterType type) noexcept;

    // Coefficients of an analog model running at 2 x sampleRate, for a cutoff in
    // Hz (20 Hz up to min(0.4 x sampleRate, 18 kHz)), resonance 0..1
    // (clamped), the SVF's mode 0..1 and band-pass switch.
    void setCoefs (FilterType type, float cutoffHz, float resonance, float mode,
                   float sampleRate, int bandPass) noexcept;

    // Clears both channels (note start); keeps the coefficients.
    void clear() noexcept;

    // One base-rate sample through the twice-oversampled model.
    float process (float x, int channel) noexcept;

    // Both channels of one sample frame, in place: the same result as two
    // process() calls, with the two channels' ticks side by side.
    void processStereo (float& left, float& right) noexcept;

    // One sample at twice the rate; changes only the channel's states.
    float tick (Channel& ch, float x) noexcept;

private:
    template <typename Tick>
    void runStereo (float& left, float& right, Tick&& tick) noexcept;
};

} // namespace vorn
