#include "FactoryPatchKit.h"

#include "engine/dsp/Waves.h"
#include "engine/filters/FilterType.h"
#include "engine/modulation/Lfo.h"
#include "engine/modulation/ModSources.h"

// The pads: chords that swell in over most of a second or more and keep moving
// while they are held, through unison, slow LFOs and multi-stage envelopes,
// chorus, phaser, delay and reverb. Each is heard at C3 and held; its loudest
// stretch lands near the level of the start-up bass, so browsing does not jump.

namespace vorn {

using namespace factory;

namespace {

constexpr int ft (FilterType t) { return choiceOf (t); }
constexpr int fxDst (FxRow row) { return kFirstFxDst + row; }

} // namespace

// 25 Sci-Fi Unison Drone: two saws an octave apart, eight copies each, under a
// dark low-pass that a smooth random LFO moves.
Params sciFiUnisonDronePatch()
{
    Params p;
    p.osc[0].level = 0.7f;
    p.osc[1].level = 0.5f;
    p.osc[1].semi = -12;
    p.osc[1].cents = 5.0f;
    p.uni_voices = 8;
    p.uni_detune = 32.0f;
    p.uni_width = 1.0f;
    p.f_cutoff = 700.0f;
    p.f_res = 0.3f;
    p.f_key = 0.3f;
    p.drift = 0.4f;
    p.env[0].a = 1.5f;
    p.env[0].d = 1.0f;
    p.env[0].s = 0.9f;
    p.env[0].r = 3.0f;
    p.lfo[0].shape = kLfoSmoothRandom;
    p.lfo[0].rate = 0.15f;
    p.matrix[0] = { kSrcLfo1, kDstCutoff, 0.45f };
    p.matrix[1] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.rev_on = 1;
    p.rev_size = 0.8f;
    p.rev_decay = 4.5f;
    p.rev_mix = 0.3f;
    p.master = 0.23f;
    return p;
}

// 57 Wide Horizon: saws spread left and right with an octave above, a slow sine
// on the cutoff, a long attack and a big hall.
Params wideHorizonPatch()
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[0].cents = -8.0f;
    p.osc[1].level = 0.6f;
    p.osc[1].cents = 8.0f;
    p.osc[2].level = 0.3f;
    p.osc[2].semi = 12;
    p.uni_voices = 3;
    p.uni_detune = 12.0f;
    p.spread = 0.8f;
    p.f_type = ft (FilterType::lp12);
    p.f_cutoff = 2200.0f;
    p.f_res = 0.15f;
    p.env[0].a = 1.8f;
    p.env[0].s = 1.0f;
    p.env[0].r = 2.5f;
    p.lfo[0].rate = 0.12f;
    p.matrix[0] = { kSrcLfo1, kDstCutoff, 0.35f };
    p.matrix[1] = { kSrcModWheel, kDstCutoff, 0.55f };
    p.rev_on = 1;
    p.rev_size = 0.95f;
    p.rev_decay = 6.0f;
    p.rev_pre = 0.04f;
    p.rev_mix = 0.35f;
    p.master = 0.33f;
    return p;
}

// 77 Progressive Pad: a saw, a pulse and a saw below through the four-pole
// whose envelope opens it over two and a half seconds, with a gentle chorus.
Params progressivePadPatch()
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.4f;
    p.osc[1].cents = 6.0f;
    p.osc[1].pw = 0.35f;
    p.osc[2].level = 0.3f;
    p.osc[2].semi = -12;
    p.f_type = ft (FilterType::cem24);
    p.f_cutoff = 500.0f;
    p.f_env = 0.4f;
    p.env[0].a = 0.5f;
    p.env[0].s = 0.9f;
    p.env[0].r = 1.5f;
    p.env[1].a = 2.5f;
    p.env[1].d = 2.0f;
    p.env[1].s = 0.7f;
    p.env[1].r = 2.0f;
    p.matrix[0] = { kSrcModWheel, kDstCutoff, 0.5f };
    p.chorus_on = 1;
    p.chorus_mix = 0.4f;
    p.master = 0.67f;
    return p;
}

// 97 Aurora Drift: two detuned saws whose tuning and cutoff a smooth random LFO
// moves, and a sine two octaves up that shimmers under a fast LFO on its level.
Params auroraDriftPatch()
{
    Params p;
    p.osc[0].level = 0.55f;
    p.osc[0].cents = -10.0f;
    p.osc[1].level = 0.55f;
    p.osc[1].cents = 10.0f;
    p.osc[2].wave = kWaveSine;
    p.osc[2].level = 0.2f;
    p.osc[2].semi = 24;
    p.drift = 0.6f;
    p.f_type = ft (FilterType::lp12);
    p.f_cutoff = 4000.0f;
    p.env[0].a = 1.2f;
    p.env[0].s = 1.0f;
    p.env[0].r = 3.0f;
    p.lfo[0].shape = kLfoSmoothRandom;
    p.lfo[0].rate = 0.2f;
    p.lfo[1].rate = 5.5f;
    p.matrix[0] = { kSrcLfo1, kDstOscPitch1 + 1, 0.08f };
    p.matrix[1] = { kSrcLfo1, kDstCutoff, 0.3f };
    p.matrix[2] = { kSrcLfo1 + 1, kDstOscLevel1 + 2, 0.35f };
    p.matrix[3] = { kSrcModWheel, kDstLfoRate1, 0.6f };
    p.eq_on = 1;
    p.eq_hi_gain = 4.0f;
    p.rev_on = 1;
    p.rev_size = 1.0f;
    p.rev_decay = 7.0f;
    p.rev_mix = 0.35f;
    p.master = 0.41f;
    return p;
}

// 98 Glass Tide: sine and triangle partials, two of them a little off, with a
// slow LFO on the level of the whole and another on the upper partials.
Params glassTidePatch()
{
    Params p;
    p.osc[0].wave = kWaveSine;
    p.osc[0].level = 0.6f;
    p.osc[1].wave = kWaveTriangle;
    p.osc[1].level = 0.35f;
    p.osc[1].semi = 12;
    p.osc[2].wave = kWaveSine;
    p.osc[2].level = 0.25f;
    p.osc[2].semi = 19;
    p.osc[2].cents = 4.0f;
    p.osc[3].wave = kWaveSine;
    p.osc[3].level = 0.18f;
    p.osc[3].semi = 24;
    p.osc[3].cents = -3.0f;
    p.env[0].a = 0.9f;
    p.env[0].s = 1.0f;
    p.env[0].r = 2.5f;
    p.lfo[0].rate = 0.25f;
    p.lfo[0].depth = 0.35f;
    p.lfo[1].rate = 0.17f;
    p.matrix[0] = { kSrcLfo1, kDstAmp, 0.8f };
    p.matrix[1] = { kSrcLfo1 + 1, kDstOscLevel1 + 2, 0.4f };
    p.matrix[2] = { kSrcLfo1 + 1, kDstOscLevel1 + 3, -0.4f };
    p.matrix[3] = { kSrcModWheel, kDstLfoDepth1, 0.8f };
    p.rev_on = 1;
    p.rev_type = reverb::plate;
    p.rev_decay = 4.0f;
    p.rev_mix = 0.3f;
    p.master = 0.085f;
    return p;
}

// 99 Phase Cathedral: saws on the root, the fifth and the octave below through
// an eight-stage phaser turning once every twelve seconds, into the massive reverb.
Params phaseCathedralPatch()
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[1].level = 0.4f;
    p.osc[1].semi = 7;
    p.osc[2].level = 0.4f;
    p.osc[2].semi = -12;
    p.uni_voices = 4;
    p.env[0].a = 1.2f;
    p.env[0].s = 1.0f;
    p.env[0].r = 3.0f;
    p.f_cutoff = 4000.0f;
    p.matrix[0] = { kSrcModWheel, fxDst (kFxPhaserDepth), 0.7f };
    p.ph_on = 1;
    p.ph_stages = 1;
    p.ph_rate = 0.08f;
    p.ph_depth = 0.5f;
    p.ph_fb = 0.5f;
    p.rev_on = 1;
    p.rev_type = reverb::massive;
    p.rev_size = 0.9f;
    p.rev_decay = 8.0f;
    p.rev_warp = 0.5f;
    p.rev_mix = 0.35f;
    p.master = 0.62f;
    return p;
}

// 100 Dust Choir: a triangle and a soft saw an octave up in unison, a breath of
// noise that an envelope brings in with the attack, under a dark low-pass.
Params dustChoirPatch()
{
    Params p;
    p.osc[0].wave = kWaveTriangle;
    p.osc[0].level = 0.6f;
    p.osc[1].level = 0.25f;
    p.osc[1].semi = 12;
    p.osc[1].cents = 6.0f;
    p.osc[2].wave = kWaveNoise;
    p.osc[2].level = 0.06f;
    p.uni_voices = 3;
    p.uni_detune = 10.0f;
    p.f_type = ft (FilterType::lp12);
    p.f_cutoff = 1100.0f;
    p.f_res = 0.35f;
    p.env[0].a = 0.8f;
    p.env[0].s = 1.0f;
    p.env[0].r = 2.0f;
    p.env[2].a = 0.3f;
    p.env[2].d = 0.8f;
    p.env[2].s = 0.0f;
    p.lfo[0].rate = 4.8f;
    p.lfo[0].fade = 1.0f;
    p.matrix[0] = { kSrcEnv1, kDstOscLevel1 + 2, 0.6f };
    p.matrix[1] = { kSrcLfo1, kDstPitch, 0.07f };
    p.matrix[2] = { kSrcModWheel, kDstOscLevel1 + 2, 0.5f };
    p.chorus_on = 1;
    p.rev_on = 1;
    p.rev_mix = 0.3f;
    p.master = 0.45f;
    return p;
}

// 101 Ocean Floor: a saw an octave down, a triangle and the sub under a ladder
// low-pass that a very slow sine moves; the notes take four seconds to fade.
Params oceanFloorPatch()
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[0].semi = -12;
    p.osc[1].wave = kWaveTriangle;
    p.osc[1].level = 0.5f;
    p.osc[1].cents = 7.0f;
    p.sub_level = 0.5f;
    p.f_type = ft (FilterType::ladder24);
    p.f_cutoff = 380.0f;
    p.f_res = 0.35f;
    p.env[0].a = 1.5f;
    p.env[0].s = 1.0f;
    p.env[0].r = 4.0f;
    p.lfo[0].rate = 0.06f;
    p.matrix[0] = { kSrcLfo1, kDstCutoff, 0.5f };
    p.matrix[1] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.rev_on = 1;
    p.rev_decay = 5.0f;
    p.rev_damp = 0.7f;
    p.rev_mix = 0.3f;
    p.master = 0.5f;
    return p;
}

// 102 Prism Orbit: four saws in pairs, each pair swung across the stereo field
// in opposite directions by its own LFO, the second a quarter turn behind.
Params prismOrbitPatch()
{
    Params p;
    p.osc[0].level = 0.5f;
    p.osc[1].level = 0.5f;
    p.osc[1].cents = 9.0f;
    p.osc[2].level = 0.3f;
    p.osc[2].semi = 12;
    p.osc[3].level = 0.3f;
    p.osc[3].semi = 12;
    p.osc[3].cents = -9.0f;
    p.uni_voices = 2;
    p.uni_detune = 8.0f;
    p.f_type = ft (FilterType::lp12);
    p.f_cutoff = 5000.0f;
    p.env[0].a = 0.9f;
    p.env[0].s = 1.0f;
    p.env[0].r = 2.0f;
    p.lfo[0].rate = 0.3f;
    p.lfo[1].rate = 0.3f;
    p.lfo[1].phase = 0.25f;
    p.matrix[0] = { kSrcLfo1, kDstOscPan1, 0.9f };
    p.matrix[1] = { kSrcLfo1, kDstOscPan1 + 1, -0.9f };
    p.matrix[2] = { kSrcLfo1 + 1, kDstOscPan1 + 2, 0.9f };
    p.matrix[3] = { kSrcLfo1 + 1, kDstOscPan1 + 3, -0.9f };
    p.matrix[4] = { kSrcModWheel, kDstLfoRate1, 0.6f };
    p.matrix[5] = { kSrcModWheel, kDstLfoRate1 + 1, 0.6f };
    p.rev_on = 1;
    p.rev_mix = 0.25f;
    p.master = 0.53f;
    return p;
}

// 103 Rust Bloom: saws and a pulse below, driven into the OTA low-pass and a
// little distortion; the filter envelope takes two seconds to open.
Params rustBloomPatch()
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.4f;
    p.osc[1].semi = -12;
    p.osc[1].pw = 0.4f;
    p.osc[2].level = 0.4f;
    p.osc[2].cents = 12.0f;
    p.f_type = ft (FilterType::ota24);
    p.f_cutoff = 300.0f;
    p.f_res = 0.35f;
    p.f_env = 0.5f;
    p.f_drive = 0.45f;
    p.env[0].a = 0.7f;
    p.env[0].s = 1.0f;
    p.env[0].r = 2.0f;
    p.env[1].a = 2.0f;
    p.env[1].d = 1.5f;
    p.env[1].s = 0.6f;
    p.env[1].r = 2.0f;
    p.matrix[0] = { kSrcModWheel, kDstDrive, 0.7f };
    p.dist_on = 1;
    p.dist_drive = 0.3f;
    p.dist_mix = 0.35f;
    p.rev_on = 1;
    p.rev_mix = 0.2f;
    p.master = 0.5f;
    return p;
}

// 104 Pulse Garden: three pulses whose widths a slow triangle moves, and an
// eighth-note sine on the level that makes the pad breathe in time.
Params pulseGardenPatch()
{
    Params p;
    p.osc[0].wave = kWaveSquare;
    p.osc[0].level = 0.55f;
    p.osc[0].pw = 0.3f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.35f;
    p.osc[1].semi = 12;
    p.osc[1].cents = 5.0f;
    p.osc[1].pw = 0.6f;
    p.osc[2].wave = kWaveSquare;
    p.osc[2].level = 0.3f;
    p.osc[2].semi = -12;
    p.f_cutoff = 2500.0f;
    p.env[0].a = 0.6f;
    p.env[0].s = 1.0f;
    p.env[0].r = 1.5f;
    p.lfo[0].shape = kLfoTriangle;
    p.lfo[0].rate = 0.35f;
    p.lfo[0].depth = 0.4f;
    p.lfo[1].sync = sync::eighth;
    p.matrix[0] = { kSrcLfo1, kDstPulseWidth, 0.8f };
    p.matrix[1] = { kSrcLfo1 + 1, kDstAmp, 0.45f };
    p.matrix[2] = { kSrcModWheel, kDstLfoDepth1, 0.75f };
    p.dly_on = 1;
    p.dly_div = delayDiv::eighth;
    p.dly_mix = 0.2f;
    p.master = 0.33f;
    return p;
}

// 105 Frozen Bloom: a triangle, sines on the octave and the twelfth and a thin
// saw two octaves up; a slow attack and a long plate that keeps its highs.
Params frozenBloomPatch()
{
    Params p;
    p.osc[0].wave = kWaveTriangle;
    p.osc[0].level = 0.6f;
    p.osc[1].wave = kWaveSine;
    p.osc[1].level = 0.4f;
    p.osc[1].semi = 12;
    p.osc[2].level = 0.12f;
    p.osc[2].semi = 24;
    p.osc[2].cents = 7.0f;
    p.osc[3].wave = kWaveSine;
    p.osc[3].level = 0.2f;
    p.osc[3].semi = 19;
    p.f_type = ft (FilterType::lp12);
    p.f_cutoff = 3000.0f;
    p.f_key = 0.3f;
    p.env[0].a = 1.6f;
    p.env[0].s = 1.0f;
    p.env[0].r = 3.0f;
    p.matrix[0] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.rev_on = 1;
    p.rev_type = reverb::plate;
    p.rev_size = 0.9f;
    p.rev_decay = 8.0f;
    p.rev_damp = 0.05f;
    p.rev_mix = 0.4f;
    p.master = 0.44f;
    return p;
}

// 106 Comet Tail: unison saws under a resonant low-pass that the filter
// envelope sweeps up and lets fall, into a quarter-note ping-pong delay.
Params cometTailPatch()
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[1].level = 0.35f;
    p.osc[1].semi = 12;
    p.osc[1].cents = 10.0f;
    p.uni_voices = 3;
    p.f_cutoff = 300.0f;
    p.f_res = 0.45f;
    p.f_env = 0.55f;
    p.env[0].a = 0.6f;
    p.env[0].d = 2.5f;
    p.env[0].s = 0.6f;
    p.env[0].r = 2.5f;
    p.env[1].a = 1.2f;
    p.env[1].d = 2.5f;
    p.env[1].s = 0.3f;
    p.env[1].r = 1.5f;
    p.matrix[0] = { kSrcModWheel, fxDst (kFxDelayTime), 0.7f };
    p.dly_on = 1;
    p.dly_mode = 1;
    p.dly_div = delayDiv::quarter;
    p.dly_fb = 0.6f;
    p.dly_mix = 0.35f;
    p.rev_on = 1;
    p.rev_mix = 0.2f;
    p.master = 0.24f;
    return p;
}

// 133 Nebula Veil: sines in five-voice unison, an octave above them, and a
// little noise, under a low-pass that a smooth random LFO moves.
Params nebulaVeilPatch()
{
    Params p;
    p.osc[0].wave = kWaveSine;
    p.osc[0].level = 0.5f;
    p.osc[1].wave = kWaveSine;
    p.osc[1].level = 0.3f;
    p.osc[1].semi = 12;
    p.osc[1].cents = 7.0f;
    p.osc[2].wave = kWaveNoise;
    p.osc[2].level = 0.08f;
    p.uni_voices = 5;
    p.uni_detune = 20.0f;
    p.f_type = ft (FilterType::lp12);
    p.f_cutoff = 2500.0f;
    p.f_res = 0.25f;
    p.env[0].a = 2.0f;
    p.env[0].s = 1.0f;
    p.env[0].r = 3.0f;
    p.lfo[0].shape = kLfoSmoothRandom;
    p.lfo[0].rate = 0.1f;
    p.matrix[0] = { kSrcLfo1, kDstCutoff, 0.4f };
    p.matrix[1] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.chorus_on = 1;
    p.rev_on = 1;
    p.rev_mix = 0.35f;
    p.master = 0.47f;
    return p;
}

// 134 Polar Dawn: a saw, a triangle above and a thin saw on the twelfth,
// under a low-pass that a multi-stage envelope opens over four seconds.
Params polarDawnPatch()
{
    Params p;
    p.osc[0].level = 0.5f;
    p.osc[1].wave = kWaveTriangle;
    p.osc[1].level = 0.4f;
    p.osc[1].semi = 12;
    p.osc[2].level = 0.15f;
    p.osc[2].semi = 19;
    p.osc[2].cents = 6.0f;
    p.f_type = ft (FilterType::ota24);
    p.f_cutoff = 250.0f;
    p.f_res = 0.25f;
    p.env[0].a = 1.0f;
    p.env[0].s = 1.0f;
    p.env[0].r = 2.5f;
    auto& dawn = p.mseg[0];
    dawn.stages = 2;
    dawn.sus = 2;
    dawn.len = 4.0f;
    dawn.level[0] = 0.6f;
    dawn.level[1] = 1.0f;
    dawn.curve[0] = 0.3f;
    dawn.curve[1] = -0.3f;
    p.matrix[0] = { kSrcMseg1, kDstCutoff, 0.8f };
    p.rev_on = 1;
    p.rev_type = reverb::plate;
    p.rev_decay = 5.0f;
    p.rev_mix = 0.3f;
    p.eq_on = 1;
    p.eq_hi_gain = 3.0f;
    p.master = 0.29f;
    return p;
}

// 135 Drift Lattice: four oscillators, each moved by its own slow LFO at rates
// that never line up: one bends a pitch, two swell levels, one the cutoff.
Params driftLatticePatch()
{
    Params p;
    p.osc[0].level = 0.5f;
    p.osc[1].wave = kWaveTriangle;
    p.osc[1].level = 0.4f;
    p.osc[1].semi = 7;
    p.osc[2].level = 0.3f;
    p.osc[2].semi = 12;
    p.osc[3].wave = kWaveSine;
    p.osc[3].level = 0.3f;
    p.osc[3].semi = -12;
    p.f_type = ft (FilterType::lp12);
    p.f_cutoff = 3500.0f;
    p.env[0].a = 1.0f;
    p.env[0].s = 1.0f;
    p.env[0].r = 2.5f;
    p.lfo[0].rate = 0.21f;
    p.lfo[1].shape = kLfoTriangle;
    p.lfo[1].rate = 0.13f;
    p.lfo[2].rate = 0.17f;
    p.lfo[3].shape = kLfoSmoothRandom;
    p.lfo[3].rate = 0.09f;
    p.matrix[0] = { kSrcLfo1, kDstOscPitch1 + 1, 0.07f };
    p.matrix[1] = { kSrcLfo1 + 1, kDstOscLevel1, 0.6f };
    p.matrix[2] = { kSrcLfo1 + 2, kDstOscLevel1 + 2, 0.6f };
    p.matrix[3] = { kSrcLfo1 + 3, kDstCutoff, 0.3f };
    p.matrix[4] = { kSrcModWheel, kDstLfoRate1, 0.5f };
    p.matrix[5] = { kSrcModWheel, kDstLfoRate1 + 1, 0.5f };
    p.matrix[6] = { kSrcModWheel, kDstLfoRate1 + 2, 0.5f };
    p.rev_on = 1;
    p.rev_mix = 0.3f;
    p.master = 0.34f;
    return p;
}

// 136 Ember Haze: a saw, a detuned triangle and a saw below, softly driven into
// a warm low-pass, with the slow chorus.
Params emberHazePatch()
{
    Params p;
    p.osc[0].level = 0.5f;
    p.osc[1].wave = kWaveTriangle;
    p.osc[1].level = 0.6f;
    p.osc[1].cents = -8.0f;
    p.osc[2].level = 0.3f;
    p.osc[2].semi = -12;
    p.f_cutoff = 1200.0f;
    p.f_res = 0.1f;
    p.f_drive = 0.35f;
    p.f_key = 0.3f;
    p.drift = 0.3f;
    p.uni_voices = 2;
    p.uni_detune = 9.0f;
    p.env[0].a = 0.8f;
    p.env[0].s = 1.0f;
    p.env[0].r = 2.0f;
    p.lfo[0].rate = 0.1f;
    p.matrix[0] = { kSrcLfo1, kDstCutoff, 0.3f };
    p.chorus_on = 1;
    p.chorus_mix = 0.6f;
    p.rev_on = 1;
    p.rev_mix = 0.2f;
    p.master = 0.6f;
    return p;
}

// 137 Halo Engine: saws and a pulse on the twelfth that pulse in eighths, swing
// around the stereo field once a bar, through a phaser synced to the bar.
Params haloEnginePatch()
{
    Params p;
    p.osc[0].level = 0.5f;
    p.osc[1].level = 0.35f;
    p.osc[1].semi = 12;
    p.osc[1].cents = 5.0f;
    p.osc[2].wave = kWaveSquare;
    p.osc[2].level = 0.15f;
    p.osc[2].semi = 19;
    p.env[0].a = 0.7f;
    p.env[0].s = 1.0f;
    p.env[0].r = 2.0f;
    p.lfo[0].sync = sync::eighth;
    p.lfo[1].sync = sync::bar1;
    p.matrix[0] = { kSrcLfo1, kDstAmp, 0.5f };
    p.matrix[1] = { kSrcLfo1 + 1, kDstOscPan1, 0.7f };
    p.matrix[2] = { kSrcLfo1 + 1, kDstOscPan1 + 1, -0.7f };
    p.matrix[3] = { kSrcModWheel, fxDst (kFxPhaserDepth), 0.7f };
    p.ph_on = 1;
    p.ph_sync = sync::bar1;
    p.ph_depth = 0.55f;
    p.ph_fb = 0.4f;
    p.rev_on = 1;
    p.rev_decay = 5.0f;
    p.rev_damp = 0.1f;
    p.rev_mix = 0.35f;
    p.master = 0.63f;
    return p;
}

} // namespace vorn
