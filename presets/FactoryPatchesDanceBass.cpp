#include "FactoryPatchKit.h"

#include "engine/dsp/Waves.h"
#include "engine/filters/FilterType.h"
#include "engine/modulation/Lfo.h"
#include "engine/modulation/ModSources.h"

// Basses for the dance floor: short notes under a four-on-the-floor kick.
// Most are mono with a sub that bypasses the filter; the short ones are
// louder at their peak so the loudest stretch matches the held sounds.

namespace vorn {

using namespace factory;

namespace {

constexpr int ft (FilterType t) { return choiceOf (t); }

} // namespace

// 152 Rolling Sixteen: a saw and sub; velocity and the wheel open the filter.
Params rollingSixteenPatch()
{
    Params p;
    p.osc[0].level = 0.7f;
    p.sub_level = 0.7f;
    p.f_cutoff = 250.0f;
    p.f_res = 0.35f;
    p.f_env = 0.45f;
    p.env[0] = { 0.001f, 0.15f, 0.6f, 0.05f };
    p.env[1] = { 0.001f, 0.12f, 0.15f, 0.08f };
    p.matrix[0] = { kSrcVelocity, kDstCutoff, 0.55f };
    p.matrix[1] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.voice_mode = voice::mono;
    p.master = 0.7f;
    return p;
}

// 153 Rumble Floor: sine and triangle into a dark reverb that reaches the low
// end, roughened and ducked on every beat.
Params rumbleFloorPatch()
{
    Params p;
    p.osc[0].wave = kWaveSine;
    p.osc[0].level = 0.8f;
    p.osc[1].wave = kWaveTriangle;
    p.osc[1].level = 0.4f;
    p.osc[1].semi = -12;
    p.f_type = ft (FilterType::lp12);
    p.f_cutoff = 300.0f;
    p.f_res = 0.1f;
    p.env[0] = { 0.003f, 0.5f, 0.9f, 1.5f };
    p.dist_on = 1;
    p.dist_drive = 0.3f;
    p.dist_mix = 0.5f;
    p.rev_on = 1;
    p.rev_decay = 3.0f;
    p.rev_damp = 0.8f;
    p.rev_locut = 20.0f;
    p.rev_mix = 0.3f;
    p.fx_lowcut = 20.0f;
    p.eq_on = 1;
    p.eq_hi_freq = 1000.0f;
    p.eq_hi_gain = -12.0f;
    p.pump_on = 1;
    p.pump_depth = 0.7f;
    p.voice_mode = voice::mono;
    p.master = 0.34f;
    return p;
}

// 154 Stab Driver: saws and an octave-and-fifth square, gone in a fifth of a second.
Params stabDriverPatch()
{
    Params p;
    p.osc[0].level = 0.8f;
    p.osc[1].level = 0.65f;
    p.osc[1].semi = 12;
    p.osc[1].cents = 6.0f;
    p.osc[2].wave = kWaveSquare;
    p.osc[2].level = 0.3f;
    p.osc[2].semi = 19;
    p.f_type = ft (FilterType::ota24);
    p.f_cutoff = 400.0f;
    p.f_res = 0.3f;
    p.f_env = 0.55f;
    p.env[0] = { 0.001f, 0.22f, 0.0f, 0.06f };
    p.env[1] = { 0.001f, 0.15f, 0.1f, 0.06f };
    p.matrix[0] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.master = 2.2f;
    return p;
}

// 155 Iron Grit: a square and a low saw through the distortion, bright on top.
Params ironGritPatch()
{
    Params p;
    p.osc[0].wave = kWaveSquare;
    p.osc[0].level = 0.6f;
    p.osc[0].pw = 0.4f;
    p.osc[1].level = 0.5f;
    p.osc[1].semi = -12;
    p.sub_level = 0.6f;
    p.f_cutoff = 500.0f;
    p.f_env = 0.3f;
    p.f_drive = 0.4f;
    p.env[0] = { 0.001f, 0.4f, 0.85f, 0.08f };
    p.env[1] = { 0.001f, 0.22f, 0.4f, 0.1f };
    p.matrix[0] = { kSrcModWheel, kDstDrive, 0.6f };
    p.dist_on = 1;
    p.dist_drive = 0.7f;
    p.dist_tone = 0.6f;
    p.dist_mix = 0.8f;
    p.voice_mode = voice::mono;
    p.master = 0.56f;
    return p;
}

// 156 Hypnotic Loop: a resonant two-pole that a two-bar LFO moves slowly, with a dotted echo.
Params hypnoticLoopPatch()
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.4f;
    p.osc[1].pw = 0.3f;
    p.sub_level = 0.5f;
    p.f_type = ft (FilterType::lp12);
    p.f_cutoff = 350.0f;
    p.f_res = 0.75f;
    p.f_key = 0.6f;
    p.env[0] = { 0.001f, 0.3f, 0.7f, 0.08f };
    p.lfo[0].shape = kLfoTriangle;
    p.lfo[0].sync = sync::bars2;
    p.matrix[0] = { kSrcLfo1, kDstCutoff, 0.45f };
    p.matrix[1] = { kSrcModWheel, kDstResonance, 0.5f };
    p.dly_on = 1;
    p.dly_fb = 0.3f;
    p.dly_mix = 0.18f;
    p.fx_lowcut = 250.0f;
    p.voice_mode = voice::mono;
    p.master = 0.38f;
    return p;
}

// 157 Offbeat Engine: bright detuned saws ducked on every beat, so notes between the kicks bloom.
Params offbeatEnginePatch()
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[0].cents = -8.0f;
    p.osc[1].level = 0.6f;
    p.osc[1].cents = 8.0f;
    p.sub_level = 0.5f;
    p.f_cutoff = 900.0f;
    p.f_env = 0.3f;
    p.env[0] = { 0.001f, 0.22f, 0.5f, 0.05f };
    p.env[1] = { 0.001f, 0.1f, 0.3f, 0.08f };
    p.pump_on = 1;
    p.pump_depth = 0.8f;
    p.pump_release = 0.5f;
    p.voice_mode = voice::mono;
    p.master = 0.92f;
    return p;
}

// 158 Black Cellar: a triangle and a low square, dark and a little driven.
Params blackCellarPatch()
{
    Params p;
    p.osc[0].wave = kWaveTriangle;
    p.osc[0].level = 0.7f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.3f;
    p.osc[1].semi = -12;
    p.sub_level = 0.6f;
    p.f_type = ft (FilterType::lp12);
    p.f_cutoff = 220.0f;
    p.f_drive = 0.35f;
    p.env[0] = { 0.002f, 0.4f, 0.9f, 0.2f };
    p.eq_on = 1;
    p.eq_hi_freq = 2000.0f;
    p.eq_hi_gain = -10.0f;
    p.voice_mode = voice::mono;
    p.master = 0.7f;
    return p;
}

// 159 Warehouse Burn: saturated ladder stages, driven input and resonance.
Params warehouseBurnPatch()
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[1].level = 0.5f;
    p.osc[1].semi = -12;
    p.osc[1].cents = -10.0f;
    p.f_type = ft (FilterType::ladder24);
    p.f_cutoff = 450.0f;
    p.f_res = 0.6f;
    p.f_env = 0.35f;
    p.f_drive = 0.4f;
    p.f_stage_sat = 0.6f;
    p.f_input = 6.0f;
    p.env[0] = { 0.001f, 0.4f, 0.85f, 0.1f };
    p.env[1] = { 0.001f, 0.3f, 0.3f, 0.1f };
    p.matrix[0] = { kSrcModWheel, kDstDrive, 0.75f };
    p.voice_mode = voice::mono;
    p.master = 0.79f;
    return p;
}

// 160 Deep Pluck: a soft triangle and saw that the filter and the level let go of slowly.
Params deepPluckPatch()
{
    Params p;
    p.osc[0].wave = kWaveTriangle;
    p.osc[0].level = 0.6f;
    p.osc[1].level = 0.4f;
    p.sub_level = 0.6f;
    p.f_cutoff = 200.0f;
    p.f_env = 0.5f;
    p.env[0] = { 0.003f, 0.6f, 0.3f, 0.2f };
    p.env[1] = { 0.001f, 0.3f, 0.0f, 0.15f };
    p.matrix[0] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.chorus_on = 1;
    p.chorus_mix = 0.2f;
    p.fx_lowcut = 250.0f;
    p.master = 1.5f;
    return p;
}

// 161 Classic Organ Bass: sines at three footages and a six-millisecond key click.
Params classicOrganBassPatch()
{
    Params p;
    p.osc[0].wave = kWaveSine;
    p.osc[0].level = 0.7f;
    p.osc[1].wave = kWaveSine;
    p.osc[1].level = 0.45f;
    p.osc[1].semi = 12;
    p.osc[2].wave = kWaveSine;
    p.osc[2].level = 0.25f;
    p.osc[2].semi = 19;
    p.osc[3].wave = kWaveSquare;
    p.osc[3].semi = 24;
    p.f_type = ft (FilterType::lp12);
    p.f_cutoff = 3000.0f;
    p.f_res = 0.0f;
    p.env[0] = { 0.002f, 0.3f, 1.0f, 0.04f };
    p.env[2] = { 0.001f, 0.006f, 0.0f, 0.005f };
    p.matrix[0] = { kSrcEnv1, kDstOscLevel1 + 3, 0.6f };
    p.vel_amount = 0.3f;
    p.master = 0.38f;
    return p;
}

// 162 Tech Pluck: a deep, quick filter envelope on a saw and a thin square, gone in 160 ms.
Params techPluckPatch()
{
    Params p;
    p.osc[0].level = 0.85f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.4f;
    p.osc[1].semi = 12;
    p.osc[1].pw = 0.2f;
    p.sub_level = 0.7f;
    p.f_type = ft (FilterType::svf12Multimode);
    p.f_cutoff = 400.0f;
    p.f_res = 0.4f;
    p.f_env = 0.7f;
    p.env[0] = { 0.001f, 0.25f, 0.0f, 0.04f };
    p.env[1] = { 0.001f, 0.08f, 0.0f, 0.04f };
    p.matrix[0] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.voice_mode = voice::mono;
    p.master = 2.3f;
    return p;
}

// 163 Slap Funk: a pitch flick and a noise click at the front of a bright four-pole envelope.
Params slapFunkPatch()
{
    Params p;
    p.osc[0].wave = kWaveSquare;
    p.osc[0].level = 0.6f;
    p.osc[0].pw = 0.35f;
    p.osc[1].level = 0.3f;
    p.osc[1].semi = 12;
    p.osc[2].wave = kWaveNoise;
    p.sub_level = 0.5f;
    p.f_type = ft (FilterType::ota24);
    p.f_cutoff = 400.0f;
    p.f_res = 0.45f;
    p.f_env = 0.65f;
    p.env[0] = { 0.001f, 0.3f, 0.6f, 0.07f };
    p.env[1] = { 0.001f, 0.1f, 0.2f, 0.08f };
    p.env[2] = { 0.001f, 0.02f, 0.0f, 0.02f };
    p.env[3] = { 0.001f, 0.01f, 0.0f, 0.01f };
    p.matrix[0] = { kSrcEnv1, kDstPitch, 0.15f };
    p.matrix[1] = { kSrcEnv2, kDstOscLevel1 + 2, 0.4f };
    p.matrix[2] = { kSrcModWheel, kDstResonance, 0.5f };
    p.voice_mode = voice::mono;
    p.master = 0.84f;
    return p;
}

// 164 Garage Punch: a square and a sine that bend up two semitones into each
// note through a driven four-pole.
Params garagePunchPatch()
{
    Params p;
    p.osc[0].wave = kWaveSquare;
    p.osc[0].level = 0.55f;
    p.osc[0].pw = 0.45f;
    p.osc[1].wave = kWaveSine;
    p.osc[1].level = 0.6f;
    p.f_type = ft (FilterType::cem24);
    p.f_cutoff = 350.0f;
    p.f_env = 0.4f;
    p.f_drive = 0.3f;
    p.env[0] = { 0.001f, 0.4f, 0.85f, 0.1f };
    p.env[1] = { 0.001f, 0.25f, 0.3f, 0.1f };
    p.env[2] = { 0.001f, 0.12f, 0.0f, 0.05f };
    p.matrix[0] = { kSrcEnv1, kDstPitch, -0.3f };
    p.matrix[1] = { kSrcModWheel, kDstDrive, 0.6f };
    p.voice_mode = voice::mono;
    p.master = 0.62f;
    return p;
}

// 165 Octave Disco: a square LFO on the pitch jumps an octave every sixteenth,
// starting low, with a slow phaser above the low end.
Params octaveDiscoPatch()
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.3f;
    p.osc[1].pw = 0.3f;
    p.osc[1].cents = 5.0f;
    p.f_cutoff = 1100.0f;
    p.f_res = 0.3f;
    p.f_env = 0.3f;
    p.env[0] = { 0.001f, 0.3f, 0.9f, 0.08f };
    p.env[1] = { 0.001f, 0.1f, 0.4f, 0.08f };
    p.lfo[0].shape = kLfoSquare;
    p.lfo[0].sync = sync::eighth;
    p.lfo[0].phase = 0.5f;
    p.lfo[0].uni = 1;
    p.matrix[0] = { kSrcLfo1, kDstPitch, 0.7071f }; // +12 semitones on the high half
    p.ph_on = 1;
    p.ph_rate = 0.3f;
    p.ph_mix = 0.35f;
    p.fx_lowcut = 250.0f;
    p.voice_mode = voice::mono;
    p.master = 0.53f;
    return p;
}

// 166 Offbeat Roller: a very short saw with a sixteenth echo above the low end.
Params offbeatRollerPatch()
{
    Params p;
    p.osc[0].level = 0.9f;
    p.sub_level = 0.8f;
    p.f_type = ft (FilterType::ladder24);
    p.f_cutoff = 350.0f;
    p.f_res = 0.3f;
    p.f_env = 0.5f;
    p.f_bass_comp = 0.5f;
    p.env[0] = { 0.001f, 0.18f, 0.0f, 0.03f };
    p.env[1] = { 0.001f, 0.09f, 0.0f, 0.05f };
    p.matrix[0] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.dly_on = 1;
    p.dly_div = delayDiv::sixteenth;
    p.dly_fb = 0.25f;
    p.dly_locut = 300.0f;
    p.dly_mix = 0.2f;
    p.fx_lowcut = 250.0f;
    p.voice_mode = voice::mono;
    p.master = 2.6f;
    return p;
}

// 167 Psy Tight: a 90 ms saw burst with a snap of filter envelope.
Params psyTightPatch()
{
    Params p;
    p.osc[0].level = 0.9f;
    p.osc[1].level = 0.55f;
    p.osc[1].cents = 7.0f;
    p.f_type = ft (FilterType::cem24);
    p.f_cutoff = 250.0f;
    p.f_res = 0.35f;
    p.f_env = 0.6f;
    p.f_drive = 0.3f;
    p.drift = 0.1f;
    p.env[0] = { 0.001f, 0.12f, 0.0f, 0.02f };
    p.env[1] = { 0.001f, 0.07f, 0.0f, 0.03f };
    p.voice_mode = voice::mono;
    p.master = 3.0f;
    return p;
}

// 168 Uplift Saw: five detuned saws and their octave, open and wide above a mono low end.
Params upliftSawPatch()
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[1].level = 0.3f;
    p.osc[1].semi = 12;
    p.sub_level = 0.5f;
    p.f_cutoff = 1400.0f;
    p.f_env = 0.25f;
    p.env[0] = { 0.001f, 0.5f, 0.7f, 0.1f };
    p.env[1] = { 0.001f, 0.3f, 0.5f, 0.1f };
    p.uni_voices = 5;
    p.uni_detune = 18.0f;
    p.uni_width = 0.7f;
    p.bass_mono = 1;
    p.bass_mono_freq = 150.0f;
    p.master = 0.7f;
    return p;
}

// 169 Warm Progress: a triangle between two detuned saws through the four-pole, lightly chorused.
Params warmProgressPatch()
{
    Params p;
    p.osc[0].wave = kWaveTriangle;
    p.osc[0].level = 0.6f;
    p.osc[0].semi = -12;
    p.osc[1].level = 0.4f;
    p.osc[1].cents = -7.0f;
    p.osc[2].level = 0.3f;
    p.osc[2].cents = 7.0f;
    p.sub_level = 0.5f;
    p.f_type = ft (FilterType::ota24);
    p.f_cutoff = 400.0f;
    p.f_res = 0.25f;
    p.f_env = 0.3f;
    p.env[0] = { 0.005f, 0.5f, 0.85f, 0.15f };
    p.env[1] = { 0.003f, 0.4f, 0.4f, 0.15f };
    p.chorus_on = 1;
    p.chorus_mix = 0.2f;
    p.fx_lowcut = 300.0f;
    p.voice_mode = voice::mono;
    p.master = 1.06f;
    return p;
}

// 170 Trance Hammer: a saw and a low square hit the distortion hard and short, then the compressor.
Params tranceHammerPatch()
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.5f;
    p.osc[1].semi = -12;
    p.sub_level = 0.5f;
    p.f_cutoff = 600.0f;
    p.f_res = 0.3f;
    p.f_env = 0.5f;
    p.env[0] = { 0.001f, 0.15f, 0.5f, 0.06f };
    p.env[1] = { 0.001f, 0.08f, 0.2f, 0.06f };
    p.matrix[0] = { kSrcModWheel, kDstDrive, 0.6f };
    p.dist_on = 1;
    p.dist_drive = 0.55f;
    p.dist_tone = 0.45f;
    p.dist_mix = 0.7f;
    p.comp_on = 1;
    p.comp_ratio = 4.0f;
    p.voice_mode = voice::mono;
    p.master = 0.91f;
    return p;
}

// 171 Dark Growl: a slow LFO walks the ladder's cutoff while a fast one makes it growl.
Params darkGrowlPatch()
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[1].level = 0.5f;
    p.osc[1].semi = -12;
    p.osc[1].cents = 10.0f;
    p.sub_level = 0.6f;
    p.f_type = ft (FilterType::ladder24);
    p.f_cutoff = 300.0f;
    p.f_res = 0.5f;
    p.f_drive = 0.5f;
    p.env[0] = { 0.003f, 0.4f, 0.9f, 0.15f };
    p.lfo[0].shape = kLfoTriangle;
    p.lfo[0].sync = sync::bar1;
    p.lfo[1].rate = 22.0f;
    p.lfo[1].depth = 0.2f;
    p.matrix[0] = { kSrcLfo1, kDstCutoff, 0.5f };
    p.matrix[1] = { kSrcLfo1 + 1, kDstCutoff, 0.5f };
    p.matrix[2] = { kSrcModWheel, kDstLfoDepth1 + 1, 0.8f };
    p.eq_on = 1;
    p.eq_hi_freq = 3000.0f;
    p.eq_hi_gain = -8.0f;
    p.voice_mode = voice::mono;
    p.master = 0.7f;
    return p;
}

} // namespace vorn
