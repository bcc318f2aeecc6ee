#include "FactoryPatchKit.h"

#include "engine/dsp/Waves.h"
#include "engine/filters/FilterType.h"
#include "engine/modulation/ModSources.h"

// Twang to Sub: a bright, short attack over a sub that holds. The attack
// layers are oscillators whose level an envelope lifts only for the first
// moment (their own level is 0), and the sub bypasses the filter, so what is
// left after the attack is clean low end.

namespace vorn {

using namespace factory;

namespace {

constexpr int ft (FilterType t) { return choiceOf (t); }

// A one-stage multi-stage envelope that falls from 1 to 0 over `seconds`,
// fast at first: the shape of a twang or a drop that the wheel can slow.
void fallingStage (MsegParams& m, float seconds, float curve)
{
    m.stages = 1;
    m.start = 1.0f;
    m.level[0] = 0.0f;
    m.len = seconds;
    m.curve[0] = curve;
}

} // namespace

// 46 Snap Sub: saws an octave apart twang down through the ladder and vanish in 150 ms.
Params snapSubPatch()
{
    Params p;
    p.osc[1].semi = 12;
    p.osc[2].wave = kWaveSine;
    p.osc[2].level = 0.6f;
    p.sub_level = 0.8f;
    p.sub_direct = 1.0f;
    p.f_type = ft (FilterType::ladder24);
    p.f_cutoff = 500.0f;
    p.f_res = 0.5f;
    p.f_bass_comp = 0.5f;
    p.env[0] = { 0.001f, 0.5f, 0.9f, 0.12f };
    fallingStage (p.mseg[0], 0.2f, -0.4f);
    p.matrix[0] = { kSrcMseg1, kDstOscLevel1, 0.9f };
    p.matrix[1] = { kSrcMseg1, kDstOscLevel1 + 1, 0.8f };
    p.matrix[2] = { kSrcMseg1, kDstCutoff, 0.8f };
    p.matrix[3] = { kSrcMseg1, kDstPitch, 0.2f }; // about a semitone of twang down
    p.matrix[4] = { kSrcModWheel, kDstMsegSpeed1, -0.6f };
    p.voice_mode = voice::mono;
    p.master = 0.7f;
    return p;
}

// 47 Drop Sub: the whole voice starts an octave up and falls to the note in 150 ms.
Params dropSubPatch()
{
    Params p;
    p.osc[0].wave = kWaveSine;
    p.osc[0].level = 0.8f;
    p.osc[1].wave = kWaveTriangle;
    p.osc[1].level = 0.3f;
    p.osc[2].semi = 12;
    p.sub_level = 0.6f;
    p.sub_direct = 1.0f;
    p.f_type = ft (FilterType::lp12);
    p.f_cutoff = 1500.0f;
    p.f_res = 0.1f;
    p.env[0] = { 0.001f, 0.6f, 0.9f, 0.15f };
    fallingStage (p.mseg[0], 0.15f, -0.3f);
    p.matrix[0] = { kSrcMseg1, kDstPitch, 0.7071f };      // +12 semitones at the start
    p.matrix[1] = { kSrcMseg1, kDstOscLevel1 + 2, 0.6f }; // a saw an octave up falls with it
    p.matrix[2] = { kSrcModWheel, kDstMsegSpeed1, -0.6f };
    p.voice_mode = voice::mono;
    p.master = 0.7f;
    return p;
}

// 48 Bite Sub: a square and a saw bite through a driven two-pole and fade out
// in a quarter of a second; the sine and the sub hold.
Params biteSubPatch()
{
    Params p;
    p.osc[0].wave = kWaveSquare;
    p.osc[1].semi = 12;
    p.osc[2].wave = kWaveSine;
    p.osc[2].level = 0.7f;
    p.sub_level = 0.8f;
    p.sub_direct = 1.0f;
    p.f_type = ft (FilterType::scream12);
    p.f_cutoff = 400.0f;
    p.f_res = 0.55f;
    p.f_env = 0.5f;
    p.f_drive = 0.4f;
    p.env[0] = { 0.001f, 0.5f, 0.9f, 0.12f };
    p.env[1] = { 0.001f, 0.18f, 0.0f, 0.1f };
    p.env[2] = { 0.001f, 0.25f, 0.0f, 0.1f };
    p.matrix[0] = { kSrcEnv1, kDstOscLevel1, 0.8f };
    p.matrix[1] = { kSrcEnv1, kDstOscLevel1 + 1, 0.6f };
    p.matrix[2] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.voice_mode = voice::mono;
    p.master = 0.57f;
    return p;
}

// 49 Click Sub: eight milliseconds of high-passed noise and square, then only
// the sub, which bypasses the high-pass.
Params clickSubPatch()
{
    Params p;
    p.osc[0].wave = kWaveNoise;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].semi = 24;
    p.sub_level = 1.0f;
    p.sub_direct = 1.0f;
    p.f_type = ft (FilterType::hp12);
    p.f_cutoff = 1500.0f;
    p.f_res = 0.1f;
    p.env[0] = { 0.001f, 0.5f, 1.0f, 0.1f };
    p.env[2] = { 0.001f, 0.008f, 0.0f, 0.005f };
    p.matrix[0] = { kSrcEnv1, kDstOscLevel1, 0.9f };
    p.matrix[1] = { kSrcEnv1, kDstOscLevel1 + 1, 0.6f };
    p.voice_mode = voice::mono;
    p.master = 0.86f;
    return p;
}

// 50 Pluck Sub: a saw plucked by the filter and faded by an envelope over a
// sine, its octave and the sub.
Params pluckSubPatch()
{
    Params p;
    p.osc[1].wave = kWaveSine;
    p.osc[1].level = 0.5f;
    p.osc[2].wave = kWaveSine;
    p.osc[2].level = 0.15f;
    p.osc[2].semi = 12; // a little octave so small speakers hear the line
    p.sub_level = 0.7f;
    p.sub_direct = 1.0f;
    p.f_cutoff = 500.0f;
    p.f_res = 0.25f;
    p.f_env = 0.45f;
    p.env[0] = { 0.001f, 0.5f, 0.9f, 0.15f };
    p.env[1] = { 0.001f, 0.25f, 0.0f, 0.1f };
    p.env[2] = { 0.001f, 0.4f, 0.0f, 0.1f };
    p.matrix[0] = { kSrcEnv1, kDstOscLevel1, 0.8f };
    p.matrix[1] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.voice_mode = voice::mono;
    p.master = 0.56f;
    return p;
}

// 51 Zap Sub: a fast fall of more than an octave on every oscillator, with a
// square that is only there for the zap.
Params zapSubPatch()
{
    Params p;
    p.osc[0].wave = kWaveSquare;
    p.osc[1].wave = kWaveSine;
    p.osc[1].level = 0.8f;
    p.sub_level = 0.6f;
    p.sub_direct = 1.0f;
    p.f_cutoff = 900.0f;
    p.f_res = 0.3f;
    p.env[0] = { 0.001f, 0.5f, 0.9f, 0.12f };
    p.env[2] = { 0.001f, 0.06f, 0.0f, 0.05f };
    p.matrix[0] = { kSrcEnv1, kDstPitch, 0.8f };
    p.matrix[1] = { kSrcEnv1, kDstOscLevel1, 0.7f };
    p.matrix[2] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.voice_mode = voice::mono;
    p.master = 0.47f;
    return p;
}

// 52 Rubber Sub: a resonant bloop that bends up into the note, gliding between legato notes.
Params rubberSubPatch()
{
    Params p;
    p.osc[0].wave = kWaveTriangle;
    p.osc[0].level = 0.7f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.3f;
    p.osc[1].pw = 0.3f;
    p.sub_level = 0.7f;
    p.sub_direct = 1.0f;
    p.f_cutoff = 200.0f;
    p.f_res = 0.45f;
    p.f_env = 0.35f;
    p.env[0] = { 0.001f, 0.5f, 0.9f, 0.12f };
    p.env[1] = { 0.001f, 0.22f, 0.0f, 0.1f };
    p.env[2] = { 0.001f, 0.1f, 0.0f, 0.05f };
    p.matrix[0] = { kSrcEnv1, kDstPitch, -0.25f };
    p.voice_mode = voice::legato;
    p.glide = 0.07f;
    p.master = 0.3f;
    return p;
}

// 53 Growl Sub: detuned saws growl through the driven two-pole and sink under a clean sub.
Params growlSubPatch()
{
    Params p;
    p.osc[0].level = 0.2f;
    p.osc[1].level = 0.2f;
    p.osc[1].cents = 12.0f;
    p.sub_level = 0.9f;
    p.sub_direct = 1.0f;
    p.f_type = ft (FilterType::scream12);
    p.f_cutoff = 300.0f;
    p.f_res = 0.4f;
    p.f_env = 0.55f;
    p.f_drive = 0.45f;
    p.env[0] = { 0.001f, 0.5f, 0.9f, 0.12f };
    p.env[1] = { 0.001f, 0.35f, 0.0f, 0.1f };
    p.env[2] = { 0.001f, 0.3f, 0.0f, 0.1f };
    p.matrix[0] = { kSrcEnv1, kDstOscLevel1, 0.8f };
    p.matrix[1] = { kSrcEnv1, kDstOscLevel1 + 1, 0.8f };
    p.matrix[2] = { kSrcModWheel, kDstDrive, 0.75f };
    p.voice_mode = voice::mono;
    p.master = 0.7f;
    return p;
}

// 54 Glass Sub: three sines at slightly stretched partials ring for half a
// second over a sine and the sub; a short plate rings above the low end.
Params glassSubPatch()
{
    Params p;
    p.osc[0].wave = kWaveSine;
    p.osc[0].semi = 19;
    p.osc[0].cents = 12.0f;
    p.osc[1].wave = kWaveSine;
    p.osc[1].semi = 24;
    p.osc[1].cents = -8.0f;
    p.osc[2].wave = kWaveSine;
    p.osc[2].semi = 22;
    p.osc[3].wave = kWaveSine;
    p.osc[3].level = 0.5f;
    p.sub_level = 0.8f;
    p.sub_direct = 1.0f;
    p.env[0] = { 0.001f, 0.5f, 0.9f, 0.2f };
    p.env[2] = { 0.001f, 0.5f, 0.0f, 0.25f };
    p.matrix[0] = { kSrcEnv1, kDstOscLevel1, 0.6f };
    p.matrix[1] = { kSrcEnv1, kDstOscLevel1 + 1, 0.5f };
    p.matrix[2] = { kSrcEnv1, kDstOscLevel1 + 2, 0.4f };
    p.rev_on = 1;
    p.rev_type = reverb::plate;
    p.rev_decay = 1.2f;
    p.rev_mix = 0.2f;
    p.fx_lowcut = 400.0f;
    p.voice_mode = voice::mono;
    p.master = 0.7f;
    return p;
}

// 55 Thump Sub: a short pitch thump and a burst of dark noise on a compressed sine.
Params thumpSubPatch()
{
    Params p;
    p.osc[0].wave = kWaveSine;
    p.osc[0].level = 0.9f;
    p.osc[1].wave = kWaveNoise;
    p.sub_level = 0.8f;
    p.sub_direct = 1.0f;
    p.f_type = ft (FilterType::lp12);
    p.f_cutoff = 2500.0f;
    p.f_res = 0.1f;
    p.env[0] = { 0.001f, 0.25f, 0.75f, 0.12f };
    p.env[2] = { 0.001f, 0.04f, 0.0f, 0.03f };
    p.env[3] = { 0.001f, 0.03f, 0.0f, 0.02f };
    p.matrix[0] = { kSrcEnv1, kDstPitch, 0.35f };
    p.matrix[1] = { kSrcEnv2, kDstOscLevel1 + 1, 0.7f };
    p.comp_on = 1;
    p.comp_thresh = -18.0f;
    p.comp_ratio = 4.0f;
    p.comp_attack = 0.02f;
    p.voice_mode = voice::mono;
    p.master = 0.7f;
    return p;
}

} // namespace vorn
