#include "FactoryPatchKit.h"

#include "engine/dsp/Waves.h"
#include "engine/filters/FilterType.h"
#include "engine/modulation/ModSources.h"

// The drum kit, synthesised: kicks are a sine whose pitch an envelope drops
// within a few tens of milliseconds, snares and claps are noise through a
// band-pass with short envelopes, hats are noise through a high-pass, toms,
// rims and cowbells are tuned oscillators. Every hit dies away by itself while
// the key is held (no sustain), so a drum played from a sequencer or a pad
// sounds the same however long the note is. The "2" rows start from the drum
// they vary and change only what their descriptions say.

namespace vorn {

using namespace factory;

namespace {

constexpr int ft (FilterType t) { return choiceOf (t); }

// A hit: full level at once, gone after `decay`, nothing held.
void strike (AdsrParams& env, float decay, float release)
{
    env.a = 0.001f;
    env.d = decay;
    env.s = 0.0f;
    env.r = release;
}

// The three quick spikes of a clap and its tail on the level of oscillator 1,
// from multi-stage envelope 1: each spike jumps up at the very end of a 5 ms
// rise and falls fast; the third falls into the tail. `gap` is the time from
// one spike to the next, `tail` the fall of the last (at most 250 ms). The
// stage times are shares of the whole length, so they are given in quarters
// of a second and the length is their sum in those units.
void clapSpikes (Params& p, float gap, float tail)
{
    constexpr float unit = 0.25f;
    constexpr float rise = 0.005f;
    auto& m = p.mseg[0];
    m.stages = 6;
    const float levels[] = { 1.0f, 0.1f, 1.0f, 0.1f, 1.0f, 0.0f };
    const float seconds[] = { rise, gap - rise, rise, gap - rise, rise, tail };
    const float curves[] = { 0.9f, -0.5f, 0.9f, -0.5f, 0.9f, -0.6f };
    float total = 0.0f;
    for (int s = 0; s < 6; ++s)
    {
        m.level[s] = levels[s];
        m.time[s] = seconds[s] / unit;
        m.curve[s] = curves[s];
        total += seconds[s];
    }
    m.len = total;
    p.matrix[0] = { kSrcMseg1, kDstOscLevel1, 1.0f };
}

} // namespace

// 80 Kick Tight: a sine two octaves below the key, starting about an octave and
// a half higher and falling in 50 ms, with a 12 ms click of noise.
Params kickTightPatch()
{
    Params p;
    p.osc[0].wave = kWaveSine;
    p.osc[0].level = 1.0f;
    p.osc[0].semi = -24;
    p.osc[1].wave = kWaveNoise;
    p.f_type = ft (FilterType::lp12);
    p.f_cutoff = 5000.0f;
    strike (p.env[0], 0.3f, 0.1f);
    strike (p.env[2], 0.05f, 0.05f);
    strike (p.env[3], 0.012f, 0.01f);
    p.matrix[0] = { kSrcEnv1, kDstOscPitch1, 0.9f };
    p.matrix[1] = { kSrcEnv2, kDstOscLevel1 + 1, 0.55f };
    p.master = 1.5f;
    return p;
}

// 81 Kick 808: a lower sine whose pitch falls slowly and whose body rings for a second.
Params kick808Patch()
{
    Params p;
    p.osc[0].wave = kWaveSine;
    p.osc[0].level = 1.0f;
    p.osc[0].semi = -24;
    p.osc[0].cents = -60.0f;
    p.f_type = ft (FilterType::lp12);
    p.f_cutoff = 3000.0f;
    strike (p.env[0], 1.1f, 0.4f);
    strike (p.env[2], 0.25f, 0.2f);
    p.matrix[0] = { kSrcEnv1, kDstOscPitch1, 0.6f };
    p.master = 0.8f;
    return p;
}

// 82 Snare: band-passed noise over a body from the sub (at the key, past the
// filter) whose pitch drops a few semitones at the hit.
Params snarePatch()
{
    Params p;
    p.osc[0].wave = kWaveNoise;
    p.osc[0].level = 1.0f;
    p.osc[1].wave = kWaveNoise;
    p.osc[1].level = 0.8f;
    p.sub_wave = kWaveTriangle;
    p.sub_level = 0.25f;
    p.sub_oct = 0;
    p.sub_direct = 1.0f;
    p.f_type = ft (FilterType::bandPass);
    p.f_cutoff = 3200.0f;
    p.f_res = 0.1f;
    strike (p.env[0], 0.25f, 0.1f);
    strike (p.env[2], 0.03f, 0.03f);
    strike (p.env[3], 0.1f, 0.05f);
    p.matrix[0] = { kSrcEnv1, kDstPitch, 0.4f };
    p.matrix[1] = { kSrcEnv2, kDstSubLevel, 0.85f };
    p.rev_on = 1;
    p.rev_type = reverb::room;
    p.rev_size = 0.35f;
    p.rev_decay = 0.6f;
    p.rev_mix = 0.2f;
    p.master = 2.5f;
    return p;
}

// 83 Tom: a sine an octave below the key with a triangle beside it; the pitch
// falls about five semitones as the body rings.
Params tomPatch()
{
    Params p;
    p.osc[0].wave = kWaveSine;
    p.osc[0].level = 1.0f;
    p.osc[0].semi = -12;
    p.osc[1].wave = kWaveTriangle;
    p.osc[1].level = 0.3f;
    p.osc[1].semi = -12;
    p.osc[1].cents = 7.0f;
    p.osc[2].wave = kWaveNoise;
    p.f_type = ft (FilterType::lp12);
    p.f_cutoff = 2500.0f;
    strike (p.env[0], 0.55f, 0.2f);
    strike (p.env[2], 0.15f, 0.1f);
    strike (p.env[3], 0.01f, 0.01f);
    p.matrix[0] = { kSrcEnv1, kDstPitch, 0.45f };
    p.matrix[1] = { kSrcEnv2, kDstOscLevel1 + 2, 0.4f };
    p.master = 1.3f;
    return p;
}

namespace {

// A hi-hat: two noise sources through a high-pass, with two quiet squares at
// no simple interval for a little metal. Higher keys are brighter, and every
// hit moves the cutoff a little, so a run of sixteenths does not sound stamped.
Params hat (float cutoff, float decay)
{
    Params p;
    p.osc[0].wave = kWaveNoise;
    p.osc[0].level = 1.0f;
    p.osc[1].wave = kWaveNoise;
    p.osc[1].level = 1.0f;
    p.osc[2].wave = kWaveSquare;
    p.osc[2].level = 0.12f;
    p.osc[2].semi = 23;
    p.osc[2].cents = 30.0f;
    p.osc[3].wave = kWaveSquare;
    p.osc[3].level = 0.1f;
    p.osc[3].semi = 18;
    p.osc[3].cents = -45.0f;
    p.f_type = ft (FilterType::hp12);
    p.f_cutoff = cutoff;
    p.f_res = 0.3f;
    p.f_key = 0.5f;
    strike (p.env[0], decay, 0.05f);
    p.matrix[0] = { kSrcRandom, kDstCutoff, 0.15f };
    return p;
}

} // namespace

// 84 Closed Hat: gone in 70 ms.
Params closedHatPatch()
{
    Params p = hat (7500.0f, 0.07f);
    p.master = 3.0f;
    return p;
}

// 85 Open Hat: a little lower, ringing for most of a second.
Params openHatPatch()
{
    Params p = hat (6000.0f, 0.7f);
    p.env[0].r = 0.3f;
    p.master = 0.75f;
    return p;
}

// 86 Clap: three noise sources through a wide band-pass, shaped into three
// spikes and a tail, in a small room.
Params clapPatch()
{
    Params p;
    p.osc[0].wave = kWaveNoise;
    p.osc[1].wave = kWaveNoise;
    p.osc[2].wave = kWaveNoise;
    clapSpikes (p, 0.016f, 0.23f);
    p.matrix[1] = { kSrcMseg1, kDstOscLevel1 + 1, 1.0f };
    p.matrix[2] = { kSrcMseg1, kDstOscLevel1 + 2, 1.0f };
    p.f_type = ft (FilterType::bandPass);
    p.f_cutoff = 1500.0f;
    p.f_res = 0.05f;
    strike (p.env[0], 0.5f, 0.2f);
    p.rev_on = 1;
    p.rev_type = reverb::room;
    p.rev_size = 0.4f;
    p.rev_decay = 0.8f;
    p.rev_mix = 0.3f;
    p.comp_on = 1; // holds the spikes down and the tail up, as a clap on a drum bus
    p.comp_thresh = -14.0f;
    p.comp_attack = 0.002f;
    p.comp_release = 0.08f;
    p.comp_makeup = 9.0f;
    p.master = 2.0f;
    return p;
}

// 87 Rimshot: two squares at no simple interval through a band-pass, a click of
// noise, and a touch of room.
Params rimshotPatch()
{
    Params p;
    p.osc[0].wave = kWaveSquare;
    p.osc[0].level = 0.8f;
    p.osc[0].semi = 10;
    p.osc[0].cents = -40.0f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.6f;
    p.osc[1].semi = 24;
    p.osc[1].cents = 35.0f;
    p.osc[2].wave = kWaveNoise;
    p.f_type = ft (FilterType::bandPass);
    p.f_cutoff = 1000.0f;
    p.f_res = 0.2f;
    strike (p.env[0], 0.07f, 0.05f);
    strike (p.env[3], 0.006f, 0.01f);
    p.matrix[0] = { kSrcEnv2, kDstOscLevel1 + 2, 0.8f };
    p.rev_on = 1;
    p.rev_type = reverb::room;
    p.rev_size = 0.2f;
    p.rev_decay = 0.5f;
    p.rev_mix = 0.15f;
    p.comp_on = 1;
    p.comp_thresh = -14.0f;
    p.comp_attack = 0.002f;
    p.comp_release = 0.06f;
    p.comp_makeup = 9.0f;
    p.master = 2.0f;
    return p;
}

// 88 Cowbell: two squares a fifth apart (an octave and a twelfth above the
// key) through a band-pass that follows the key, so the bell keeps its ring and
// its level when played lower or higher; envelope 1 on the amplitude gives the
// hit a fast first fall before the ring.
Params cowbellPatch()
{
    Params p;
    p.osc[0].wave = kWaveSquare;
    p.osc[0].level = 0.7f;
    p.osc[0].semi = 12;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.6f;
    p.osc[1].semi = 19;
    p.f_type = ft (FilterType::bandPass);
    p.f_cutoff = 800.0f;
    p.f_res = 0.45f;
    p.f_key = 1.0f;
    strike (p.env[0], 0.45f, 0.15f);
    strike (p.env[2], 0.04f, 0.03f);
    p.matrix[0] = { kSrcEnv1, kDstAmp, 0.8f };
    p.master = 1.5f;
    return p;
}

// 89 Clap 2: quicker spikes, a much smaller and drier room.
Params clap2Patch()
{
    Params p = clapPatch();
    clapSpikes (p, 0.01f, 0.2f);
    p.rev_size = 0.1f;
    p.rev_decay = 0.35f;
    p.rev_mix = 0.14f;
    return p;
}

// 90 Cowbell 2: the band-pass higher, the ring shorter, the lower square softer.
Params cowbell2Patch()
{
    Params p = cowbellPatch();
    p.osc[0].level = 0.35f;
    p.f_cutoff = 1250.0f;
    p.f_res = 0.3f;
    p.env[0].d = 0.25f;
    p.master = 3.0f;
    return p;
}

// 91 Boom Kick: a longer boom than the tight kick, its first 50 ms driven.
Params boomKickPatch()
{
    Params p = kickTightPatch();
    p.env[0].d = 0.8f;
    p.env[2].d = 0.09f;
    p.matrix[0].amt = 0.95f;
    strike (p.env[1], 0.05f, 0.05f);
    p.matrix[2] = { kSrcFilterEnv, kDstDrive, 0.8f };
    p.master = 0.9f;
    return p;
}

// 92 Kick Tight 2: shorter still, with a louder, longer click.
Params kickTight2Patch()
{
    Params p = kickTightPatch();
    p.env[0].d = 0.18f;
    p.env[3].d = 0.02f;
    p.matrix[1].amt = 0.75f;
    return p;
}

// 93 Open Hat 2: the high-pass lower (a darker hat) and a longer tail.
Params openHat2Patch()
{
    Params p = openHatPatch();
    p.f_cutoff = 3800.0f;
    p.env[0].d = 1.0f;
    p.master = 0.62f;
    return p;
}

// 94 Rimshot 2: both squares higher, the room smaller and quieter.
Params rimshot2Patch()
{
    Params p = rimshotPatch();
    p.osc[0].semi = 15;
    p.osc[1].cents = 80.0f;
    p.f_cutoff = 1500.0f;
    p.rev_size = 0.1f;
    p.rev_mix = 0.05f;
    p.master = 3.0f;
    return p;
}

// 95 Snare 2: a louder, longer body and a longer noise tail.
Params snare2Patch()
{
    Params p = snarePatch();
    p.sub_level = 0.4f;
    p.env[3].d = 0.18f;
    p.env[0].d = 0.45f;
    return p;
}

// 96 Tom 2: a fifth lower, and the pitch falls further and for longer.
Params tom2Patch()
{
    Params p = tomPatch();
    p.osc[0].semi = -17;
    p.osc[1].semi = -17;
    p.env[2].d = 0.3f;
    p.matrix[0].amt = 0.55f;
    return p;
}

// 107 Closed Hat 2: shorter and brighter.
Params closedHat2Patch()
{
    Params p = closedHatPatch();
    p.f_cutoff = 9500.0f;
    p.env[0].d = 0.045f;
    return p;
}

} // namespace vorn
