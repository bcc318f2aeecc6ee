#include "FactoryPatchKit.h"

#include "engine/dsp/Waves.h"
#include "engine/filters/FilterType.h"
#include "engine/modulation/Lfo.h"
#include "engine/modulation/ModSources.h"

// The bass, sub, wobble and reese sounds. Every one is heard at C2 under a
// kick: the low end stays mono and steady, the character lives in the filter
// and the attack. Levels are matched to "Twang Bass" so browsing does not jump.

namespace vorn {

using namespace factory;

namespace {

constexpr int ft (FilterType t) { return choiceOf (t); }

} // namespace

// 1 Fat Bass: the filter envelope shuts the saws and the square within 280 ms,
// leaving the sine to carry the weight.
Params fatBassPatch()
{
    Params p;
    p.osc[0].level = 0.55f;
    p.osc[0].cents = -9.0f;
    p.osc[1].level = 0.55f;
    p.osc[1].cents = 9.0f;
    p.osc[2].wave = kWaveSquare;
    p.osc[2].level = 0.35f;
    p.osc[2].semi = -12;
    p.sub_level = 0.75f;
    p.sub_direct = 0.85f;
    p.f_cutoff = 220.0f;
    p.f_res = 0.15f;
    p.f_env = 0.55f;
    p.drift = 0.15f;
    p.env[0] = { 0.002f, 0.6f, 0.85f, 0.18f };
    p.env[1] = { 0.002f, 0.28f, 0.0f, 0.2f };
    p.voice_mode = voice::mono;
    p.master = 0.4f;
    return p;
}

// 2 Wobble Bass: one LFO on the cutoff at a quarter note; the wheel doubles its speed.
Params wobbleBassPatch()
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[0].cents = -7.0f;
    p.osc[1].level = 0.6f;
    p.osc[1].semi = -12;
    p.osc[1].cents = 7.0f;
    p.sub_level = 1.0f;
    p.sub_direct = 0.9f;
    p.f_type = ft (FilterType::ota24);
    p.f_cutoff = 300.0f;
    p.f_res = 0.55f;
    p.f_drive = 0.3f;
    p.env[0] = { 0.003f, 0.5f, 0.9f, 0.15f };
    p.lfo[0].sync = sync::quarter;
    p.lfo[0].phase = 0.75f; // each note starts dark and opens
    p.matrix[0] = { kSrcLfo1, kDstCutoff, 0.65f };
    p.matrix[1] = { kSrcModWheel, kDstLfoRate1, 0.5f }; // 2^(4 x 0.25): twice as fast
    p.voice_mode = voice::mono;
    p.bass_mono = 1;
    p.master = 0.53f;
    return p;
}

// 7 Reese Bass: two saws 28 cents apart beat slowly against each other.
Params reeseBassPatch()
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[0].cents = -14.0f;
    p.osc[1].level = 0.6f;
    p.osc[1].cents = 14.0f;
    p.sub_level = 0.6f;
    p.sub_direct = 0.9f;
    p.f_cutoff = 650.0f;
    p.f_res = 0.25f;
    p.f_drive = 0.3f;
    p.drift = 0.2f;
    p.env[0] = { 0.005f, 0.5f, 1.0f, 0.25f };
    p.lfo[0].rate = 0.25f;
    p.matrix[0] = { kSrcLfo1, kDstCutoff, 0.3f };
    p.matrix[1] = { kSrcModWheel, kDstSpread, 0.9f };
    p.voice_mode = voice::mono;
    p.bass_mono = 1;
    p.master = 0.58f;
    return p;
}

namespace {

// The ladder bass that rows 8 and 56 share: two saws and a sub through the 24 dB ladder.
Params ladderBass (float detuneCents)
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[0].cents = -detuneCents;
    p.osc[1].level = 0.6f;
    p.osc[1].semi = -12;
    p.osc[1].cents = detuneCents;
    p.sub_level = 0.8f;
    p.sub_direct = 0.6f;
    p.f_type = ft (FilterType::ladder24);
    p.f_cutoff = 320.0f;
    p.f_res = 0.3f;
    p.f_env = 0.45f;
    p.f_drive = 0.25f;
    p.f_bass_comp = 0.5f;
    p.f_drift = 0.005f;
    p.drift = 0.2f;
    p.env[0] = { 0.002f, 0.5f, 0.9f, 0.12f };
    p.env[1] = { 0.003f, 0.35f, 0.25f, 0.2f };
    p.matrix[0] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.voice_mode = voice::mono;
    return p;
}

} // namespace

// 8 Vintage Ladder Bass Dry: the ladder bass and nothing after it.
Params vintageLadderBassDryPatch()
{
    Params p = ladderBass (4.0f);
    p.master = 0.57f;
    return p;
}

// 56 Vintage Ladder Bass: the same bass a little wider, with chorus and a small room above the low end.
Params vintageLadderBassPatch()
{
    Params p = ladderBass (6.0f);
    p.chorus_on = 1;
    p.chorus_mix = 0.35f;
    p.rev_on = 1;
    p.rev_type = reverb::room;
    p.rev_size = 0.3f;
    p.rev_decay = 0.8f;
    p.rev_mix = 0.12f;
    p.fx_lowcut = 200.0f;
    p.master = 0.58f;
    return p;
}

// 11 Nu-Disco Bass: a saw with its octave above, plucked by the filter envelope.
Params nuDiscoBassPatch()
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[1].level = 0.45f;
    p.osc[1].semi = 12;
    p.sub_level = 0.5f;
    p.f_cutoff = 450.0f;
    p.f_res = 0.3f;
    p.f_env = 0.6f;
    p.env[0] = { 0.001f, 0.4f, 0.7f, 0.08f };
    p.env[1] = { 0.001f, 0.16f, 0.2f, 0.1f };
    p.matrix[0] = { kSrcVelocity, kDstCutoff, 0.3f };
    p.matrix[1] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.chorus_on = 1;
    p.chorus_mix = 0.25f;
    p.fx_lowcut = 180.0f;
    p.master = 0.7f;
    return p;
}

// 12 P-Funk Squelch: squares through a resonant four-pole with a fast, deep envelope.
Params pFunkSquelchPatch()
{
    Params p;
    p.osc[0].wave = kWaveSquare;
    p.osc[0].level = 0.7f;
    p.osc[0].pw = 0.4f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.4f;
    p.osc[1].semi = -12;
    p.sub_level = 0.5f;
    p.f_type = ft (FilterType::cem24);
    p.f_cutoff = 280.0f;
    p.f_res = 0.7f;
    p.f_env = 0.62f;
    p.f_key = 0.3f;
    p.env[0] = { 0.001f, 0.3f, 0.75f, 0.09f };
    p.env[1] = { 0.001f, 0.13f, 0.15f, 0.1f };
    p.matrix[0] = { kSrcModWheel, kDstResonance, 0.55f };
    p.voice_mode = voice::legato;
    p.glide = 0.05f;
    p.master = 0.62f;
    return p;
}

// 13 Expression Funk: a steady level and a slow, small filter bloom; the wheel
// and aftertouch play the cutoff like a pedal.
Params expressionFunkPatch()
{
    Params p;
    p.osc[0].wave = kWaveTriangle;
    p.osc[0].level = 0.8f;
    p.osc[1].level = 0.25f;
    p.osc[1].semi = 12;
    p.osc[1].cents = 3.0f;
    p.sub_level = 0.6f;
    p.f_type = ft (FilterType::ota24);
    p.f_cutoff = 300.0f;
    p.f_res = 0.35f;
    p.f_env = 0.25f;
    p.env[0] = { 0.004f, 0.3f, 1.0f, 0.15f };
    p.env[1] = { 0.12f, 0.6f, 0.4f, 0.25f };
    p.vel_amount = 0.4f;
    p.matrix[0] = { kSrcModWheel, kDstCutoff, 0.75f };
    p.matrix[1] = { kSrcAftertouch, kDstCutoff, 0.75f };
    p.voice_mode = voice::mono;
    p.master = 0.51f;
    return p;
}

// 14 Open Grit Funk: the screaming two-pole driven hard and left open.
Params openGritFunkPatch()
{
    Params p;
    p.osc[0].level = 0.7f;
    p.osc[1].level = 0.5f;
    p.osc[1].cents = 8.0f;
    p.osc[2].wave = kWaveSquare;
    p.osc[2].level = 0.3f;
    p.osc[2].semi = 12;
    p.osc[2].pw = 0.3f;
    p.sub_level = 0.5f;
    p.sub_direct = 0.8f;
    p.f_type = ft (FilterType::scream12);
    p.f_cutoff = 1400.0f;
    p.f_res = 0.3f;
    p.f_env = 0.2f;
    p.f_drive = 0.5f;
    p.f_key = 0.5f;
    p.env[0] = { 0.002f, 0.4f, 0.85f, 0.1f };
    p.env[1] = { 0.002f, 0.3f, 0.75f, 0.2f };
    p.matrix[0] = { kSrcModWheel, kDstDrive, 0.7f };
    p.master = 0.7f;
    return p;
}

// 15 Pop Snap: a short filter snap and a hint of pitch over a sub that bypasses the filter.
Params popSnapPatch()
{
    Params p;
    p.osc[0].level = 0.55f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.45f;
    p.osc[1].semi = 12;
    p.osc[1].pw = 0.25f;
    p.sub_level = 0.9f;
    p.sub_direct = 1.0f;
    p.f_cutoff = 260.0f;
    p.f_res = 0.25f;
    p.f_env = 0.6f;
    p.env[0] = { 0.001f, 0.35f, 0.55f, 0.05f };
    p.env[1] = { 0.001f, 0.07f, 0.0f, 0.05f };
    p.env[2] = { 0.001f, 0.015f, 0.0f, 0.01f };
    p.matrix[0] = { kSrcEnv1, kDstPitch, 0.12f };
    p.voice_mode = voice::mono;
    p.master = 0.62f;
    return p;
}

// 16 Amp Growl: the distortion as a small amp with a mid bump; velocity and the wheel drive it.
Params ampGrowlPatch()
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.5f;
    p.osc[1].semi = -12;
    p.osc[1].pw = 0.45f;
    p.sub_level = 0.5f;
    p.sub_direct = 0.7f;
    p.f_cutoff = 600.0f;
    p.f_res = 0.25f;
    p.f_env = 0.3f;
    p.f_drive = 0.35f;
    p.env[0] = { 0.002f, 0.4f, 0.85f, 0.1f };
    p.env[1] = { 0.002f, 0.25f, 0.4f, 0.15f };
    p.matrix[0] = { kSrcVelocity, kDstDrive, 0.5f };
    p.matrix[1] = { kSrcModWheel, kDstDrive, 0.75f };
    p.dist_on = 1;
    p.dist_drive = 0.45f;
    p.dist_tone = 0.35f;
    p.dist_mix = 0.6f;
    p.eq_on = 1;
    p.eq_mid_freq = 800.0f;
    p.eq_mid_gain = 3.0f;
    p.master = 0.56f;
    return p;
}

// 17 Robot Bounce: a sixteenth-note square LFO opens and shuts the filter.
Params robotBouncePatch()
{
    Params p;
    p.osc[0].wave = kWaveSquare;
    p.osc[0].level = 0.75f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.4f;
    p.osc[1].semi = -12;
    p.osc[1].pw = 0.3f;
    p.sub_level = 0.4f;
    p.f_type = ft (FilterType::svf12Multimode);
    p.f_cutoff = 300.0f;
    p.f_res = 0.45f;
    p.env[0] = { 0.002f, 0.3f, 0.9f, 0.08f };
    p.lfo[0].shape = kLfoSquare;
    p.lfo[0].sync = sync::sixteenth;
    p.lfo[0].uni = 1;
    p.matrix[0] = { kSrcLfo1, kDstCutoff, 0.7f };
    p.matrix[1] = { kSrcModWheel, kDstLfoRate1, 0.5f };
    p.voice_mode = voice::mono;
    p.master = 0.41f;
    return p;
}

// 19 Singing Sweep: a slow filter-envelope attack lifts a resonant ladder over each held note.
Params singingSweepPatch()
{
    Params p;
    p.osc[0].level = 0.7f;
    p.osc[1].level = 0.5f;
    p.osc[1].cents = -6.0f;
    p.sub_level = 0.6f;
    p.sub_direct = 0.9f;
    p.f_type = ft (FilterType::ladder24);
    p.f_cutoff = 120.0f;
    p.f_res = 0.8f;
    p.f_env = 0.6f;
    p.f_bass_comp = 0.6f;
    p.env[0] = { 0.005f, 0.5f, 1.0f, 0.4f };
    p.env[1] = { 1.8f, 1.0f, 0.9f, 0.6f };
    p.matrix[0] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.voice_mode = voice::legato;
    p.glide = 0.15f;
    p.master = 0.7f;
    return p;
}

// 20 Liquid Pulse: a slow LFO moves the pulse width; the wheel deepens it.
Params liquidPulsePatch()
{
    Params p;
    p.osc[0].wave = kWaveSquare;
    p.osc[0].level = 0.7f;
    p.osc[0].pw = 0.35f;
    p.osc[1].wave = kWaveSine;
    p.osc[1].level = 0.4f;
    p.osc[1].semi = -12;
    p.sub_level = 0.6f;
    p.f_type = ft (FilterType::lp12);
    p.f_cutoff = 700.0f;
    p.f_res = 0.15f;
    p.f_env = 0.2f;
    p.env[0] = { 0.005f, 0.4f, 0.95f, 0.2f };
    p.env[1] = { 0.005f, 0.5f, 0.5f, 0.25f };
    p.lfo[0].rate = 0.7f;
    p.lfo[0].depth = 0.45f;
    p.matrix[0] = { kSrcLfo1, kDstPulseWidth, 0.8f };
    p.matrix[1] = { kSrcModWheel, kDstLfoDepth1, 0.7f };
    p.voice_mode = voice::legato;
    p.glide = 0.08f;
    p.chorus_on = 1;
    p.chorus_mix = 0.3f;
    p.fx_lowcut = 250.0f;
    p.master = 0.36f;
    return p;
}

// 22 Rubber Square: a one-stage envelope starts each note three semitones low
// and bends it up; the wheel slows the bend.
Params rubberSquarePatch()
{
    Params p;
    p.osc[0].wave = kWaveSquare;
    p.osc[0].level = 0.7f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.25f;
    p.osc[1].semi = 12;
    p.sub_level = 0.55f;
    p.f_cutoff = 500.0f;
    p.f_res = 0.4f;
    p.f_env = 0.35f;
    p.env[0] = { 0.002f, 0.4f, 0.85f, 0.1f };
    p.env[1] = { 0.002f, 0.18f, 0.3f, 0.15f };
    p.mseg[0].stages = 1;
    p.mseg[0].start = 1.0f;
    p.mseg[0].level[0] = 0.0f;
    p.mseg[0].len = 0.09f;
    p.mseg[0].curve[0] = -0.5f;
    p.matrix[0] = { kSrcMseg1, kDstPitch, -0.3536f }; // -3 semitones at the start
    p.matrix[1] = { kSrcModWheel, kDstMsegSpeed1, -0.6f };
    p.voice_mode = voice::mono;
    p.master = 0.26f;
    return p;
}

// 23 Boogie Bark: a short, deep envelope on a driven four-pole, brighter the harder it is played.
Params boogieBarkPatch()
{
    Params p;
    p.osc[0].level = 0.7f;
    p.osc[1].level = 0.4f;
    p.osc[1].semi = 12;
    p.osc[1].cents = 5.0f;
    p.sub_wave = kWaveSquare;
    p.sub_level = 0.3f;
    p.sub_direct = 0.3f;
    p.f_type = ft (FilterType::ota24);
    p.f_cutoff = 350.0f;
    p.f_res = 0.4f;
    p.f_env = 0.65f;
    p.f_drive = 0.3f;
    p.env[0] = { 0.001f, 0.3f, 0.7f, 0.07f };
    p.env[1] = { 0.001f, 0.09f, 0.1f, 0.08f };
    p.matrix[0] = { kSrcVelocity, kDstCutoff, 0.4f };
    p.matrix[1] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.voice_mode = voice::mono;
    p.master = 0.94f;
    return p;
}

// 24 Poly Mod Funk: two one-stage envelopes bend the two oscillators apart
// and back in a fraction of a second; the wheel slows both.
Params polyModFunkPatch()
{
    Params p;
    p.osc[0].wave = kWaveSquare;
    p.osc[0].level = 0.6f;
    p.osc[0].pw = 0.3f;
    p.osc[1].level = 0.5f;
    p.osc[1].semi = 12;
    p.sub_level = 0.5f;
    p.f_cutoff = 500.0f;
    p.f_res = 0.3f;
    p.f_env = 0.4f;
    p.env[0] = { 0.001f, 0.35f, 0.45f, 0.08f };
    p.env[1] = { 0.001f, 0.15f, 0.1f, 0.1f };
    for (int k = 0; k < 2; ++k)
    {
        p.mseg[k].stages = 1;
        p.mseg[k].start = 1.0f;
        p.mseg[k].level[0] = 0.0f;
        p.mseg[k].curve[0] = -0.4f;
    }
    p.mseg[0].len = 0.12f;
    p.mseg[1].len = 0.2f;
    p.matrix[0] = { kSrcMseg1, kDstOscPitch1, 0.35f };          // osc 1 starts about 3 semitones up
    p.matrix[1] = { kSrcMseg1 + 1, kDstOscPitch1 + 1, -0.45f }; // osc 2 about 5 down
    p.matrix[2] = { kSrcModWheel, kDstMsegSpeed1, -0.6f };
    p.matrix[3] = { kSrcModWheel, kDstMsegSpeed1 + 1, -0.6f };
    p.master = 0.56f;
    return p;
}

// 73 Resonance Base: one saw and a resonant ladder that follows the keyboard.
Params resonanceBasePatch()
{
    Params p;
    p.osc[0].level = 0.8f;
    p.f_type = ft (FilterType::ladder24);
    p.f_cutoff = 600.0f;
    p.f_res = 0.78f;
    p.f_env = 0.2f;
    p.f_key = 1.0f;
    p.f_bass_comp = 0.7f;
    p.drift = 0.1f;
    p.env[0] = { 0.002f, 0.4f, 0.9f, 0.1f };
    p.env[1] = { 0.002f, 0.3f, 0.3f, 0.15f };
    p.matrix[0] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.voice_mode = voice::mono;
    p.master = 0.8f;
    return p;
}

// 9 Boom Sub Bass: a sine that falls from most of an octave above in a tenth of a second.
Params boomSubBassPatch()
{
    Params p;
    p.osc[0].wave = kWaveSine;
    p.osc[0].level = 0.9f;
    p.sub_level = 0.5f;
    p.sub_direct = 1.0f;
    p.f_type = ft (FilterType::lp12);
    p.f_cutoff = 1200.0f;
    p.f_res = 0.0f;
    p.f_drive = 0.2f;
    p.env[0] = { 0.001f, 1.5f, 0.6f, 0.35f };
    p.mseg[0].stages = 1;
    p.mseg[0].start = 1.0f;
    p.mseg[0].level[0] = 0.0f;
    p.mseg[0].len = 0.12f;
    p.mseg[0].curve[0] = -0.6f;
    p.matrix[0] = { kSrcMseg1, kDstPitch, 0.6f };
    p.matrix[1] = { kSrcModWheel, kDstMsegSpeed1, -0.6f };
    p.voice_mode = voice::mono;
    p.glide = 0.08f;
    p.master = 0.59f;
    return p;
}

// 18 Arena Pedals: saws an octave apart under a filter that takes three seconds to open.
Params arenaPedalsPatch()
{
    Params p;
    p.osc[0].level = 0.55f;
    p.osc[1].level = 0.55f;
    p.osc[1].semi = -12;
    p.osc[1].cents = 4.0f;
    p.osc[2].level = 0.3f;
    p.osc[2].semi = -12;
    p.osc[2].cents = -5.0f;
    p.sub_level = 0.9f;
    p.sub_direct = 1.0f;
    p.f_cutoff = 110.0f;
    p.f_env = 0.3f;
    p.env[0] = { 0.05f, 0.5f, 1.0f, 0.8f };
    p.env[1] = { 3.0f, 1.0f, 1.0f, 0.8f };
    p.uni_voices = 3;
    p.uni_detune = 10.0f;
    p.uni_width = 0.6f;
    p.bass_mono = 1;
    p.matrix[0] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.rev_on = 1;
    p.rev_mix = 0.15f;
    p.fx_lowcut = 300.0f;
    p.master = 0.35f;
    return p;
}

// 21 G-Funk Sub: sine and a little triangle gliding between notes; the wheel brings in vibrato.
Params gFunkSubPatch()
{
    Params p;
    p.osc[0].wave = kWaveSine;
    p.osc[0].level = 0.8f;
    p.osc[1].wave = kWaveTriangle;
    p.osc[1].level = 0.3f;
    p.sub_level = 0.4f;
    p.f_type = ft (FilterType::lp12);
    p.f_cutoff = 400.0f;
    p.f_res = 0.0f;
    p.env[0] = { 0.008f, 0.3f, 1.0f, 0.25f };
    p.lfo[0].rate = 5.5f;
    p.lfo[0].depth = 0.0f;
    p.matrix[0] = { kSrcLfo1, kDstPitch, 0.12f };
    p.matrix[1] = { kSrcModWheel, kDstLfoDepth1, 0.85f };
    p.voice_mode = voice::legato;
    p.glide = 0.12f;
    p.glide_slide = 0;
    p.master = 0.7f;
    return p;
}

// 78 Wobble Matrix: four LFOs at four rates on the cutoff, pitch, drive and resonance.
Params wobbleMatrixPatch()
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.45f;
    p.osc[1].semi = -12;
    p.sub_level = 0.6f;
    p.sub_direct = 0.9f;
    p.f_cutoff = 300.0f;
    p.f_res = 0.5f;
    p.f_drive = 0.3f;
    p.env[0] = { 0.003f, 0.5f, 0.9f, 0.15f };
    p.lfo[0].sync = sync::eighth;
    p.lfo[0].depth = 0.5f;
    p.lfo[1].shape = kLfoTriangle;
    p.lfo[1].sync = sync::quarterTriplet;
    p.lfo[2].shape = kLfoSawDown;
    p.lfo[2].sync = sync::half;
    p.lfo[3].shape = kLfoSmoothRandom;
    p.lfo[3].rate = 3.0f;
    p.matrix[0] = { kSrcLfo1, kDstCutoff, 0.7f };
    p.matrix[1] = { kSrcLfo1 + 1, kDstPitch, 0.07f };
    p.matrix[2] = { kSrcLfo1 + 2, kDstDrive, 0.45f };
    p.matrix[3] = { kSrcLfo1 + 3, kDstResonance, 0.3f };
    p.matrix[4] = { kSrcModWheel, kDstLfoDepth1, 0.7f };
    p.voice_mode = voice::mono;
    p.bass_mono = 1;
    p.master = 0.43f;
    return p;
}

} // namespace vorn
