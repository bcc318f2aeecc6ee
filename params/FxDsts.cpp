/*
 * Writes out the effect parameters the modulation matrix can reach, one row each with id, display
 * name, Params member, range, scaling flag and depth. Position carries meaning: the first row
 * belongs to destination 45 and the last, the 36th, to destination 80. A row's place is therefore
 * as much part of its data as its values, and a new row belongs at the end, where it leaves the
 * earlier destinations unchanged.
 */
#include "FxDsts.h"

namespace vorn {

const std::array<FxDst, kNumFxDsts>& fxDsts()
{
    // The flag decides how the depth reads. Where it is true the depth is in octaves: with 3 for
    // rev_decay, one unit of modulation is a factor of 2^3 = 8, enough to take 2 to 16. Those rows
    // all have a minimum above zero, which scaling by a factor needs, since no factor moves a
    // value away from 0. Rows with false may start at or below zero, such as ph_fb at -1, and
    // their depth compares directly with the range: 0.25 for rev_pre equals all of 0..0.25, and 24
    // for comp_thresh half of -48..0.
    static const std::array<FxDst, kNumFxDsts> rows { {
        { "chorus_mix", "Chorus Mix", &Params::chorus_mix, 0.0f, 1.0f, false, 1.0f },
        { "chorus_width", "Chorus Width", &Params::chorus_width, 0.0f, 1.0f, false, 1.0f },
        { "ph_rate", "Phaser Rate", &Params::ph_rate, 0.02f, 10.0f, true, 4.0f },
        { "ph_depth", "Phaser Depth", &Params::ph_depth, 0.0f, 1.0f, false, 1.0f },
        { "ph_fb", "Phaser Feedback", &Params::ph_fb, -1.0f, 1.0f, false, 1.0f },
        { "ph_mix", "Phaser Mix", &Params::ph_mix, 0.0f, 1.0f, false, 1.0f },
        { "dly_time", "Delay Time", &Params::dly_time, 0.01f, 2.0f, true, 2.0f },
        { "dly_fb", "Delay Feedback", &Params::dly_fb, 0.0f, 0.95f, false, 1.0f },
        { "dly_locut", "Delay Low Cut", &Params::dly_locut, 20.0f, 2000.0f, true, 4.0f },
        { "dly_hicut", "Delay High Cut", &Params::dly_hicut, 1000.0f, 20000.0f, true, 4.0f },
        { "dly_duck", "Delay Ducking", &Params::dly_duck, 0.0f, 1.0f, false, 1.0f },
        { "dly_mix", "Delay Mix", &Params::dly_mix, 0.0f, 1.0f, false, 1.0f },
        { "rev_size", "Reverb Size", &Params::rev_size, 0.0f, 1.0f, false, 1.0f },
        { "rev_decay", "Reverb Decay", &Params::rev_decay, 0.2f, 60.0f, true, 3.0f },
        { "rev_pre", "Reverb Pre-delay", &Params::rev_pre, 0.0f, 0.25f, false, 0.25f },
        { "rev_damp", "Reverb Damping", &Params::rev_damp, 0.0f, 1.0f, false, 1.0f },
        { "rev_locut", "Reverb Low Cut", &Params::rev_locut, 20.0f, 1000.0f, true, 4.0f },
        { "rev_warp", "Reverb Warp", &Params::rev_warp, 0.0f, 1.0f, false, 1.0f },
        { "rev_mix", "Reverb Mix", &Params::rev_mix, 0.0f, 1.0f, false, 1.0f },
        { "eq_lo_freq", "EQ Low Freq", &Params::eq_lo_freq, 20.0f, 500.0f, true, 3.0f },
        { "eq_lo_gain", "EQ Low Gain", &Params::eq_lo_gain, -18.0f, 18.0f, false, 18.0f },
        { "eq_mid_freq", "EQ Mid Freq", &Params::eq_mid_freq, 100.0f, 10000.0f, true, 3.0f },
        { "eq_mid_gain", "EQ Mid Gain", &Params::eq_mid_gain, -18.0f, 18.0f, false, 18.0f },
        { "eq_mid_q", "EQ Mid Q", &Params::eq_mid_q, 0.3f, 6.0f, true, 2.0f },
        { "eq_hi_freq", "EQ High Freq", &Params::eq_hi_freq, 1000.0f, 16000.0f, true, 3.0f },
        { "eq_hi_gain", "EQ High Gain", &Params::eq_hi_gain, -18.0f, 18.0f, false, 18.0f },
        { "eq_mix", "EQ Mix", &Params::eq_mix, 0.0f, 1.0f, false, 1.0f },
        { "comp_thresh", "Comp Threshold", &Params::comp_thresh, -48.0f, 0.0f, false, 24.0f },
        { "comp_ratio", "Comp Ratio", &Params::comp_ratio, 1.0f, 20.0f, false, 10.0f },
        { "comp_attack", "Comp Attack", &Params::comp_attack, 0.0005f, 0.1f, true, 3.0f },
        { "comp_release", "Comp Release", &Params::comp_release, 0.01f, 1.0f, true, 3.0f },
        { "comp_makeup", "Comp Makeup", &Params::comp_makeup, 0.0f, 24.0f, false, 12.0f },
        { "comp_mix", "Comp Mix", &Params::comp_mix, 0.0f, 1.0f, false, 1.0f },
        { "fx_lowcut", "FX Low Cut", &Params::fx_lowcut, 20.0f, 1000.0f, true, 3.0f },
        { "ph_stereo", "Phaser Stereo", &Params::ph_stereo, 0.0f, 1.0f, false, 1.0f },
        { "pump_depth", "Duck Amount", &Params::pump_depth, 0.0f, 1.0f, false, 1.0f },
    } };
    return rows;
}

} // namespace vorn
