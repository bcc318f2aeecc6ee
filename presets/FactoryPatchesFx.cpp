#include "FactoryPatchKit.h"

#include "engine/dsp/Waves.h"
#include "engine/filters/FilterType.h"
#include "engine/modulation/Lfo.h"
#include "engine/modulation/ModSources.h"

// The effects: sounds that move rather than play a part. Whistles and sirens
// ride LFOs and envelopes on the pitch, bells and metal stack oscillators at
// intervals no scale has, wind and scrapes are noise and tones under a moving
// filter, the laser falls through three octaves, bubbles and insects are fast
// LFOs and a looping envelope. Each is heard at C3.

namespace vorn {

using namespace factory;

namespace {

constexpr int ft (FilterType t) { return choiceOf (t); }

} // namespace

// 138 Steam Whistle: two sines two octaves up, beating, and a breath of noise
// through a narrow band-pass; an envelope lifts the pitch and the band together
// by half an octave over 1.2 s, and a fast random flutter roughens the tone.
// The band follows the key too: fixed at C3's place, an octave away the
// whistle would sound outside its own band, 15 dB quieter.
Params steamWhistlePatch()
{
    Params p;
    p.osc[0].wave = kWaveSine;
    p.osc[0].level = 0.7f;
    p.osc[0].semi = 24;
    p.osc[1].wave = kWaveNoise;
    p.osc[1].level = 0.5f;
    p.osc[2].wave = kWaveSine;
    p.osc[2].level = 0.3f;
    p.osc[2].semi = 24;
    p.osc[2].cents = 14.0f;
    p.f_type = ft (FilterType::bandPass);
    p.f_cutoff = 1050.0f;
    p.f_res = 0.5f;
    p.f_key = 1.0f;
    p.env[0].a = 0.08f;
    p.env[0].d = 0.5f;
    p.env[0].s = 0.85f;
    p.env[0].r = 0.6f;
    p.env[2].a = 1.2f;
    p.env[2].d = 0.5f;
    p.env[2].s = 1.0f;
    p.lfo[0].shape = kLfoSmoothRandom;
    p.lfo[0].rate = 6.0f;
    p.matrix[0] = { kSrcEnv1, kDstPitch, 0.5f };    // +6 semitones
    p.matrix[1] = { kSrcEnv1, kDstCutoff, 0.289f }; // +half an octave: the band follows the pitch
    p.matrix[2] = { kSrcLfo1, kDstOscPitch1, 0.05f };
    p.rev_on = 1;
    p.rev_mix = 0.2f;
    p.master = 0.5f;
    return p;
}

// 139 Referee Trill: a sine two octaves up with a breath of noise; one fast
// LFO wobbles its pitch and its level at once, as the pea in a whistle does.
Params refereeTrillPatch()
{
    Params p;
    p.osc[0].wave = kWaveSine;
    p.osc[0].level = 0.8f;
    p.osc[0].semi = 24;
    p.osc[0].cents = 30.0f;
    p.osc[1].wave = kWaveNoise;
    p.osc[1].level = 0.15f;
    p.f_type = ft (FilterType::lp12);
    p.f_cutoff = 5000.0f;
    p.env[0].s = 1.0f;
    p.env[0].r = 0.1f;
    p.lfo[0].rate = 22.0f;
    p.matrix[0] = { kSrcLfo1, kDstPitch, 0.3f };
    p.matrix[1] = { kSrcLfo1, kDstAmp, 0.6f };
    p.matrix[2] = { kSrcModWheel, kDstLfoRate1, 0.5f }; // twice as fast
    p.master = 0.5f;
    return p;
}

// 140 Temple Bell: eight sines on the partials of a cast bell (hum, prime,
// a sharp minor third, fifth, nominal and three above), struck and left to
// ring; the upper partials die first.
Params templeBellPatch()
{
    Params p;
    const int semis[] = { -12, 0, 3, 7, 12, 16, 19, 24 };
    const float cents[] = { -8.0f, 0.0f, 16.0f, 2.0f, 6.0f, -14.0f, 21.0f, 35.0f };
    const float levels[] = { 0.5f, 0.6f, 0.45f, 0.3f, 0.4f, 0.12f, 0.08f, 0.05f };
    for (int o = 0; o < kNumOscs; ++o)
    {
        p.osc[o].wave = kWaveSine;
        p.osc[o].level = levels[o];
        if (semis[o] != 0)
            p.osc[o].semi = semis[o];
        if (cents[o] != 0.0f)
            p.osc[o].cents = cents[o];
    }
    p.env[0].a = 0.001f;
    p.env[0].d = 6.0f;
    p.env[0].s = 0.0f;
    p.env[0].r = 3.0f;
    p.env[2].a = 0.001f;
    p.env[2].d = 0.8f;
    p.env[2].s = 0.0f;
    p.matrix[0] = { kSrcEnv1, kDstOscLevel1 + 5, 0.6f };
    p.matrix[1] = { kSrcEnv1, kDstOscLevel1 + 6, 0.6f };
    p.matrix[2] = { kSrcEnv1, kDstOscLevel1 + 7, 0.6f };
    p.rev_on = 1;
    p.rev_mix = 0.25f;
    p.master = 0.39f;
    return p;
}

// 141 Anvil Strike: five squares at intervals no scale has, through a
// high-pass, with a click of noise and a small pitch drop on the strike, and
// some distortion.
Params anvilStrikePatch()
{
    Params p;
    const int semis[] = { 0, 6, 11, 17, 22 };
    const float cents[] = { 0.0f, 27.0f, -38.0f, 14.0f, 41.0f };
    for (int o = 0; o < 5; ++o)
    {
        p.osc[o].wave = kWaveSquare;
        p.osc[o].level = 0.4f;
        if (semis[o] != 0)
            p.osc[o].semi = semis[o];
        if (cents[o] != 0.0f)
            p.osc[o].cents = cents[o];
    }
    p.osc[5].wave = kWaveNoise;
    p.f_type = ft (FilterType::hp12);
    p.f_cutoff = 800.0f;
    p.f_res = 0.3f;
    p.env[0].a = 0.001f;
    p.env[0].d = 0.45f;
    p.env[0].s = 0.0f;
    p.env[0].r = 0.4f;
    p.env[2].a = 0.001f;
    p.env[2].d = 0.06f;
    p.env[2].s = 0.0f;
    p.env[3].a = 0.001f;
    p.env[3].d = 0.01f;
    p.env[3].s = 0.0f;
    p.matrix[0] = { kSrcEnv1, kDstPitch, 0.2f };
    p.matrix[1] = { kSrcEnv2, kDstOscLevel1 + 5, 0.8f };
    p.dist_on = 1;
    p.dist_drive = 0.4f;
    p.dist_mix = 0.4f;
    p.master = 1.1f;
    return p;
}

// 142 Scrap Metal Drift: three squares at odd intervals and a scrape of noise
// through a resonant band-pass that a smooth random LFO drags around, while a
// sample-and-hold LFO knocks one pitch about, into a long massive reverb.
Params scrapMetalDriftPatch()
{
    Params p;
    p.osc[0].wave = kWaveSquare;
    p.osc[0].level = 0.5f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.4f;
    p.osc[1].semi = 8;
    p.osc[1].cents = 33.0f;
    p.osc[2].wave = kWaveSquare;
    p.osc[2].level = 0.35f;
    p.osc[2].semi = 13;
    p.osc[2].cents = -21.0f;
    p.osc[3].wave = kWaveNoise;
    p.osc[3].level = 0.3f;
    p.f_type = ft (FilterType::bandPass);
    p.f_cutoff = 1400.0f;
    p.f_res = 0.6f;
    p.env[0].a = 0.3f;
    p.env[0].s = 1.0f;
    p.env[0].r = 2.0f;
    p.lfo[0].shape = kLfoSmoothRandom;
    p.lfo[0].rate = 1.2f;
    p.lfo[1].shape = kLfoSampleHold;
    p.lfo[1].rate = 6.0f;
    p.lfo[2].shape = kLfoSmoothRandom;
    p.lfo[2].rate = 3.0f;
    p.matrix[0] = { kSrcLfo1, kDstCutoff, 0.55f };
    p.matrix[1] = { kSrcLfo1 + 1, kDstOscPitch1 + 1, 0.15f };
    p.matrix[2] = { kSrcLfo1 + 2, kDstOscLevel1 + 3, 0.5f };
    p.matrix[3] = { kSrcModWheel, kDstLfoRate1, 0.6f };
    p.matrix[4] = { kSrcModWheel, kDstLfoRate1 + 1, 0.6f };
    p.rev_on = 1;
    p.rev_type = reverb::massive;
    p.rev_decay = 9.0f;
    p.rev_mix = 0.45f;
    p.master = 1.5f;
    return p;
}

// 143 Wind Tunnel: two noise sources, panned apart, through a resonant
// band-pass that a slow sine sweeps while a smooth random LFO adds gusts to the
// cutoff and the level.
Params windTunnelPatch()
{
    Params p;
    p.osc[0].wave = kWaveNoise;
    p.osc[0].level = 1.0f;
    p.osc[0].pan = -0.6f;
    p.osc[1].wave = kWaveNoise;
    p.osc[1].level = 0.7f;
    p.osc[1].pan = 0.6f;
    p.f_type = ft (FilterType::bandPass);
    p.f_cutoff = 900.0f;
    p.f_res = 0.55f;
    p.env[0].a = 0.8f;
    p.env[0].s = 1.0f;
    p.env[0].r = 1.5f;
    p.lfo[0].rate = 0.15f;
    p.lfo[1].shape = kLfoSmoothRandom;
    p.lfo[1].rate = 0.5f;
    p.matrix[0] = { kSrcLfo1, kDstCutoff, 0.6f };
    p.matrix[1] = { kSrcLfo1 + 1, kDstCutoff, 0.25f };
    p.matrix[2] = { kSrcLfo1 + 1, kDstAmp, 0.5f };
    p.matrix[3] = { kSrcModWheel, kDstLfoRate1, 0.6f };
    p.rev_on = 1;
    p.rev_mix = 0.3f;
    p.master = 1.2f;
    return p;
}

// 144 Laser Drop: a saw and a square an octave up; a multi-stage envelope
// drops the pitch of both two octaves and the saw's another octave, evenly
// over 1.6 s, into a ping-pong delay.
Params laserDropPatch()
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.4f;
    p.osc[1].semi = 12;
    p.osc[1].cents = 12.0f;
    p.f_cutoff = 6000.0f;
    p.f_res = 0.4f;
    p.env[0].a = 0.001f;
    p.env[0].d = 1.8f;
    p.env[0].s = 0.2f;
    p.env[0].r = 0.5f;
    auto& fall = p.mseg[0];
    fall.stages = 1;
    fall.len = 1.6f;
    fall.start = 1.0f;
    fall.level[0] = 0.0f;
    fall.curve[0] = -0.15f;
    p.matrix[0] = { kSrcMseg1, kDstPitch, 1.0f };
    p.matrix[1] = { kSrcMseg1, kDstOscPitch1, 0.7f };
    p.dly_on = 1;
    p.dly_mode = 1;
    p.dly_div = delayDiv::eighthDotted;
    p.dly_fb = 0.55f;
    p.dly_mix = 0.35f;
    p.master = 0.4f;
    return p;
}

// 145 Bubble Chatter: a looping envelope blips a sine and a triangle eight
// times a second; on each blip a rising saw LFO chirps the pitch up, a
// sample-and-hold LFO picks a new pitch and place in the stereo field and
// another sets its loudness, and the resonant low-pass follows the chirp. The
// LFOs and the envelope run at one rate, so the wheel speeds them up together
// (2^(4 x 0.48) = 2^(3 x 0.64)).
Params bubbleChatterPatch()
{
    Params p;
    p.osc[0].wave = kWaveSine;
    p.osc[0].semi = 12;
    p.osc[1].wave = kWaveTriangle;
    p.osc[1].semi = 24;
    p.f_type = ft (FilterType::lp12);
    p.f_cutoff = 2500.0f;
    p.f_res = 0.6f;
    p.env[0].s = 1.0f;
    auto& blip = p.mseg[0];
    blip.stages = 3;
    blip.loop = 1;
    blip.len = 0.125f;
    blip.level[0] = 1.0f;
    blip.level[1] = 0.0f;
    blip.level[2] = 0.0f;
    blip.time[0] = 0.05f;
    blip.time[1] = 0.45f;
    blip.time[2] = 0.5f;
    blip.curve[1] = -0.5f;
    p.lfo[0].shape = kLfoSampleHold;
    p.lfo[0].rate = 8.0f;
    p.lfo[1].shape = kLfoSawUp;
    p.lfo[1].rate = 8.0f;
    p.lfo[2].shape = kLfoSampleHold;
    p.lfo[2].rate = 8.0f;
    p.lfo[2].uni = 1;
    p.matrix[0] = { kSrcMseg1, kDstOscLevel1, 1.0f };
    p.matrix[1] = { kSrcMseg1, kDstOscLevel1 + 1, 0.6f };
    p.matrix[2] = { kSrcLfo1, kDstPitch, 0.45f };
    p.matrix[3] = { kSrcLfo1, kDstOscPan1, 0.8f };
    p.matrix[4] = { kSrcLfo1 + 1, kDstOscPitch1, 0.6f };
    p.matrix[5] = { kSrcLfo1 + 1, kDstCutoff, 0.3f };
    p.matrix[6] = { kSrcLfo1 + 2, kDstAmp, -0.7f };
    p.matrix[7] = { kSrcModWheel, kDstLfoRate1, 0.69282f };
    p.matrix[8] = { kSrcModWheel, kDstLfoRate1 + 1, 0.69282f };
    p.matrix[9] = { kSrcModWheel, kDstLfoRate1 + 2, 0.69282f };
    p.matrix[10] = { kSrcModWheel, kDstMsegSpeed1, 0.8f };
    p.rev_on = 1;
    p.rev_type = reverb::room;
    p.rev_size = 0.3f;
    p.rev_decay = 0.6f;
    p.rev_mix = 0.12f;
    p.master = 1.1f;
    return p;
}

// 146 Cicada Swarm: squares and saws around two octaves up at no common
// tuning, four copies each, through a high-pass; a fast LFO buzzes the level,
// another trills the pitch, a slow one swells the song. The wheel brings in two
// more oscillators.
Params cicadaSwarmPatch()
{
    Params p;
    p.osc[0].wave = kWaveSquare;
    p.osc[0].level = 0.4f;
    p.osc[0].semi = 24;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.35f;
    p.osc[1].semi = 24;
    p.osc[1].cents = 23.0f;
    p.osc[2].level = 0.3f;
    p.osc[2].semi = 19;
    p.osc[2].cents = -17.0f;
    p.osc[3].wave = kWaveSquare;
    p.osc[3].semi = 24;
    p.osc[3].cents = -31.0f;
    p.osc[4].semi = 22;
    p.osc[4].cents = 40.0f;
    p.uni_voices = 4;
    p.uni_detune = 35.0f;
    p.uni_width = 1.0f;
    p.f_type = ft (FilterType::hp12);
    p.f_cutoff = 2500.0f;
    p.f_res = 0.4f;
    p.env[0].a = 0.4f;
    p.env[0].s = 1.0f;
    p.env[0].r = 0.8f;
    p.lfo[0].shape = kLfoSquare;
    p.lfo[0].rate = 28.0f;
    p.lfo[1].shape = kLfoTriangle;
    p.lfo[1].rate = 7.0f;
    p.lfo[2].rate = 0.4f;
    p.matrix[0] = { kSrcLfo1, kDstAmp, 0.8f };
    p.matrix[1] = { kSrcLfo1 + 1, kDstPitch, 0.12f };
    p.matrix[2] = { kSrcLfo1 + 2, kDstAmp, 0.5f };
    p.matrix[3] = { kSrcModWheel, kDstOscLevel1 + 3, 0.8f };
    p.matrix[4] = { kSrcModWheel, kDstOscLevel1 + 4, 0.7f };
    p.rev_on = 1;
    p.rev_mix = 0.25f;
    p.master = 0.5f;
    return p;
}

// 147 Ghost Siren: a sine and a soft triangle above it, swept up and down
// eight semitones by a slow LFO while a faster one wavers it, into a long massive reverb.
Params ghostSirenPatch()
{
    Params p;
    p.osc[0].wave = kWaveSine;
    p.osc[0].level = 0.7f;
    p.osc[1].wave = kWaveTriangle;
    p.osc[1].level = 0.25f;
    p.osc[1].semi = 12;
    p.f_type = ft (FilterType::lp12);
    p.f_cutoff = 3000.0f;
    p.env[0].a = 0.8f;
    p.env[0].s = 1.0f;
    p.env[0].r = 1.5f;
    p.lfo[0].rate = 0.3f;
    p.lfo[1].rate = 5.5f;
    p.lfo[1].depth = 0.3f;
    p.matrix[0] = { kSrcLfo1, kDstPitch, 0.6f };
    p.matrix[1] = { kSrcLfo1 + 1, kDstPitch, 0.3f };
    p.matrix[2] = { kSrcModWheel, kDstLfoDepth1 + 1, 0.8f };
    p.chorus_on = 1;
    p.rev_on = 1;
    p.rev_type = reverb::massive;
    p.rev_decay = 10.0f;
    p.rev_warp = 0.6f;
    p.rev_mix = 0.45f;
    p.master = 0.33f;
    return p;
}

} // namespace vorn
