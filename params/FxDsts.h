/*
 * Describes the modulated effect parameters as a compile-time table and gives each row a named
 * index. The enum, the table and the matrix destinations run in step: row r is destination
 * kFirstFxDst + r. rowsInEnumOrder() compares table and enum during compilation, and fxDsts()
 * hands the table to code that needs a name, a range or a Params member by row.
 */
#pragma once

#include "Params.h"

#include <array>
#include <cstddef>

// The 36 effect and pump parameters that matrix destinations 45..80 modulate,
// in destination order. The engine averages the voices' modulation of them into
// one value per row; the matrix destination list takes its names from here.

namespace vorn {

// The rows, in destination order: indices into fxDsts() and into the
// engine's per-row values.
enum FxRow : int
{
    // Counts from 0, so this row is destination 45 and kFxDelayMix, row 11, is destination 56.
    kFxChorusMix,
    kFxChorusWidth,
    kFxPhaserRate,
    kFxPhaserDepth,
    kFxPhaserFeedback,
    kFxPhaserMix,
    kFxDelayTime,
    kFxDelayFeedback,
    kFxDelayLowCut,
    kFxDelayHighCut,
    kFxDelayDucking,
    kFxDelayMix,
    kFxReverbSize,
    kFxReverbDecay,
    kFxReverbPreDelay,
    kFxReverbDamping,
    kFxReverbLowCut,
    kFxReverbWarp,
    kFxReverbMix,
    kFxEqLowFreq,
    kFxEqLowGain,
    kFxEqMidFreq,
    kFxEqMidGain,
    kFxEqMidQ,
    kFxEqHighFreq,
    kFxEqHighGain,
    kFxEqMix,
    kFxCompThreshold,
    kFxCompRatio,
    kFxCompAttack,
    kFxCompRelease,
    kFxCompMakeup,
    kFxCompMix,
    kFxLowCut,
    // Stands apart from the other phaser rows. Moving it up behind kFxPhaserMix would shift rows 6
    // to 33 by one, and with them the destinations that presets store by number.
    kFxPhaserStereo,
    kFxPumpDepth,
    // Has to stay last: its value is the row count, 36, which sizes the table. A new row goes
    // directly before it.
    kNumFxDsts
};

// Equals the number of entries dstNames() builds ahead of the effect rows: 2 + 8 + 8 + 7 + 4 + 4 +
// 4 + 8 = 45. An entry added there changes this value too.
constexpr int kFirstFxDst = 45; // the matrix destination of the first row

struct FxDst
{
    // Repeats the row's own index, which gives the compile-time check something to compare with
    // the position.
    FxRow row;
    const char* id;
    const char* name;
    // A pointer to member, not an address: for a Params object p the value is p.*field, so one
    // constant table serves every Params object.
    float Params::*field;
    float min;
    float max;
    bool exponential; // depth in octaves per unit of modulation
    // For ph_rate the depth 4 means 2^4 = 16 per unit of modulation, so 0.5 would become 8. Where
    // exponential is false it is on the scale of min and max.
    float depth;
};

namespace detail {

// constexpr lets the static_assert below read the rows; inline makes all source files that include
// this header share one object.
inline constexpr std::array<FxDst, kNumFxDsts> kFxDstRows { {
    { kFxChorusMix, "chorus_mix", "Chorus Mix", &Params::chorus_mix, 0.0f, 1.0f, false, 1.0f },
    { kFxChorusWidth, "chorus_width", "Chorus Width", &Params::chorus_width, 0.0f, 1.0f, false, 1.0f },
    { kFxPhaserRate, "ph_rate", "Phaser Rate", &Params::ph_rate, 0.02f, 10.0f, true, 4.0f },
    { kFxPhaserDepth, "ph_depth", "Phaser Depth", &Params::ph_depth, 0.0f, 1.0f, false, 1.0f },
    { kFxPhaserFeedback, "ph_fb", "Phaser Feedback", &Params::ph_fb, -1.0f, 1.0f, false, 1.0f },
    { kFxPhaserMix, "ph_mix", "Phaser Mix", &Params::ph_mix, 0.0f, 1.0f, false, 1.0f },
    { kFxDelayTime, "dly_time", "Delay Time", &Params::dly_time, 0.01f, 2.0f, true, 2.0f },
    { kFxDelayFeedback, "dly_fb", "Delay Feedback", &Params::dly_fb, 0.0f, 0.95f, false, 1.0f },
    { kFxDelayLowCut, "dly_locut", "Delay Low Cut", &Params::dly_locut, 20.0f, 2000.0f, true, 4.0f },
    { kFxDelayHighCut, "dly_hicut", "Delay High Cut", &Params::dly_hicut, 1000.0f, 20000.0f, true, 4.0f },
    { kFxDelayDucking, "dly_duck", "Delay Ducking", &Params::dly_duck, 0.0f, 1.0f, false, 1.0f },
    { kFxDelayMix, "dly_mix", "Delay Mix", &Params::dly_mix, 0.0f, 1.0f, false, 1.0f },
    { kFxReverbSize, "rev_size", "Reverb Size", &Params::rev_size, 0.0f, 1.0f, false, 1.0f },
    { kFxReverbDecay, "rev_decay", "Reverb Decay", &Params::rev_decay, 0.2f, 60.0f, true, 3.0f },
    { kFxReverbPreDelay, "rev_pre", "Reverb Pre-delay", &Params::rev_pre, 0.0f, 0.25f, false, 0.25f },
    { kFxReverbDamping, "rev_damp", "Reverb Damping", &Params::rev_damp, 0.0f, 1.0f, false, 1.0f },
    { kFxReverbLowCut, "rev_locut", "Reverb Low Cut", &Params::rev_locut, 20.0f, 1000.0f, true, 4.0f },
    { kFxReverbWarp, "rev_warp", "Reverb Warp", &Params::rev_warp, 0.0f, 1.0f, false, 1.0f },
    { kFxReverbMix, "rev_mix", "Reverb Mix", &Params::rev_mix, 0.0f, 1.0f, false, 1.0f },
    { kFxEqLowFreq, "eq_lo_freq", "EQ Low Freq", &Params::eq_lo_freq, 20.0f, 500.0f, true, 3.0f },
    { kFxEqLowGain, "eq_lo_gain", "EQ Low Gain", &Params::eq_lo_gain, -18.0f, 18.0f, false, 18.0f },
    { kFxEqMidFreq, "eq_mid_freq", "EQ Mid Freq", &Params::eq_mid_freq, 100.0f, 10000.0f, true, 3.0f },
    { kFxEqMidGain, "eq_mid_gain", "EQ Mid Gain", &Params::eq_mid_gain, -18.0f, 18.0f, false, 18.0f },
    { kFxEqMidQ, "eq_mid_q", "EQ Mid Q", &Params::eq_mid_q, 0.3f, 6.0f, true, 2.0f },
    { kFxEqHighFreq, "eq_hi_freq", "EQ High Freq", &Params::eq_hi_freq, 1000.0f, 16000.0f, true, 3.0f },
    { kFxEqHighGain, "eq_hi_gain", "EQ High Gain", &Params::eq_hi_gain, -18.0f, 18.0f, false, 18.0f },
    { kFxEqMix, "eq_mix", "EQ Mix", &Params::eq_mix, 0.0f, 1.0f, false, 1.0f },
    { kFxCompThreshold, "comp_thresh", "Comp Threshold", &Params::comp_thresh, -48.0f, 0.0f, false, 24.0f },
    { kFxCompRatio, "comp_ratio", "Comp Ratio", &Params::comp_ratio, 1.0f, 20.0f, false, 10.0f },
    { kFxCompAttack, "comp_attack", "Comp Attack", &Params::comp_attack, 0.0005f, 0.1f, true, 3.0f },
    { kFxCompRelease, "comp_release", "Comp Release", &Params::comp_release, 0.01f, 1.0f, true, 3.0f },
    { kFxCompMakeup, "comp_makeup", "Comp Makeup", &Params::comp_makeup, 0.0f, 24.0f, false, 12.0f },
    { kFxCompMix, "comp_mix", "Comp Mix", &Params::comp_mix, 0.0f, 1.0f, false, 1.0f },
    { kFxLowCut, "fx_lowcut", "FX Low Cut", &Params::fx_lowcut, 20.0f, 1000.0f, true, 3.0f },
    { kFxPhaserStereo, "ph_stereo", "Phaser Stereo", &Params::ph_stereo, 0.0f, 1.0f, false, 1.0f },
    { kFxPumpDepth, "pump_depth", "Duck Amount", &Params::pump_depth, 0.0f, 1.0f, false, 1.0f },
} };

// Also catches a row left out: the rows after it move up by one, and the unfilled last element is
// zero-initialised, so its row reads 0 where 35 is expected.
constexpr bool rowsInEnumOrder() noexcept
{
    for (int i = 0; i < kNumFxDsts; ++i)
        if (kFxDstRows[std::size_t (i)].row != i)
            return false;
    return true;
}

// Stops the build when enum and table disagree, before a wrong row could modulate the wrong
// parameter.
static_assert (rowsInEnumOrder(), "every row of the table sits at its own index");

} // namespace detail

inline const std::array<FxDst, kNumFxDsts>& fxDsts() noexcept { return detail::kFxDstRows; }

} // namespace vorn
