#include "FactoryPatchKit.h"

#include "engine/dsp/Waves.h"
#include "engine/filters/FilterType.h"
#include "engine/modulation/ModSources.h"

// The mallet and the organs. The organs are stacks of sines at the drawbar
// footages (16', 8', 5 1/3', 4', 2 2/3', 2' are -12, 0, +7, +12, +19 and +24
// semitones), held at full level while the key is down. A chorus or phaser
// moves the drawbar ones as a rotating speaker would, and the two played short
// start with a key click.

namespace vorn {

namespace {

using namespace factory::filter;

// One organ rank: a sine at a footage.
void rank (Params& p, int osc, int semi, float level, float cents = 0.0f)
{
    auto& o = p.osc[osc];
    o.wave = kWaveSine;
    o.semi = semi;
    o.level = level;
    o.cents = cents;
}

} // namespace

// The bar of wood is the sine; the pulse two octaves up is the mallet's strike,
// gone within a tenth of a second.
Params marimbaPatch() // 76 Marimba
{
    Params p;
    p.osc[0].wave = kWaveSine;
    p.osc[0].level = 0.8f;
    p.osc[1].wave = kWaveSquare; // heard only while envelope 1 strikes
    p.osc[1].semi = 24;
    p.osc[1].pw = 0.3f;
    p.f_type = lp12;
    p.f_cutoff = 1200.0f;
    p.f_res = 0.15f;
    p.f_env = 0.35f;
    p.f_key = 0.6f;
    p.env[0].a = 0.001f;
    p.env[0].d = 0.55f;
    p.env[0].s = 0.0f;
    p.env[1].a = 0.001f;
    p.env[1].d = 0.08f;
    p.env[1].s = 0.0f;
    p.env[2].a = 0.001f;
    p.env[2].d = 0.12f;
    p.env[2].s = 0.0f;
    p.matrix[0] = { kSrcEnv1, kDstOscLevel1 + 1, 0.75f };
    p.rev_on = 1;
    p.rev_type = 2; // Room
    p.rev_mix = 0.12f;
    p.master = 1.2f;
    return p;
}

Params pipeOrganPatch() // 148 Pipe Organ
{
    Params p;
    rank (p, 0, -12, 0.45f);
    rank (p, 1, 0, 0.6f, 1.5f);
    rank (p, 2, 12, 0.4f, -1.0f);
    rank (p, 3, 19, 0.25f, 2.0f);
    rank (p, 4, 24, 0.25f);
    rank (p, 5, 7, 0.2f, -2.0f);
    p.env[0].a = 0.06f;
    p.env[0].s = 1.0f;
    p.env[0].r = 0.6f;
    p.rev_on = 1;
    p.rev_size = 0.85f;
    p.rev_decay = 5.5f;
    p.rev_pre = 0.03f;
    p.rev_mix = 0.35f;
    p.master = 0.34f;
    return p;
}

// Percussion: the 2 2/3' rank struck by envelope 2 and fading in a quarter of
// a second, as on the drawbar organs that have it.
Params organPatch() // 149 Organ
{
    Params p;
    rank (p, 0, -12, 0.5f);
    rank (p, 1, 0, 0.6f);
    rank (p, 2, 7, 0.35f);
    rank (p, 3, 12, 0.35f);
    rank (p, 4, 24, 0.2f);
    rank (p, 5, 19, 0.0f);
    p.osc[6].wave = kWaveNoise; // the click, from envelope 1 alone
    p.env[0].a = 0.002f;
    p.env[0].s = 1.0f;
    p.env[0].r = 0.05f;
    p.env[2].a = 0.001f;
    p.env[2].d = 0.006f;
    p.env[2].s = 0.0f;
    p.env[2].r = 0.005f;
    p.env[3].a = 0.001f;
    p.env[3].d = 0.25f;
    p.env[3].s = 0.0f;
    p.env[3].r = 0.05f;
    p.matrix[0] = { kSrcEnv1, kDstOscLevel1 + 6, 0.5f };
    p.matrix[1] = { kSrcEnv2, kDstOscLevel1 + 5, 0.6f };
    p.chorus_on = 1;
    p.chorus_2 = 1; // modes I and II: the fast shimmer of a spinning horn
    p.chorus_mix = 0.45f;
    p.master = 0.4f;
    return p;
}

Params grittyOrganPatch() // 150 Gritty Organ
{
    Params p;
    rank (p, 0, -12, 0.6f);
    rank (p, 1, 0, 0.6f);
    rank (p, 2, 12, 0.45f);
    rank (p, 3, 19, 0.3f);
    rank (p, 4, 24, 0.15f);
    p.osc[5].wave = kWaveSquare; // a buzz under the sines for the drive to bite on
    p.osc[5].level = 0.12f;
    p.osc[6].wave = kWaveNoise;
    p.f_type = ladder24;
    p.f_cutoff = 3500.0f;
    p.f_drive = 0.25f;
    p.env[0].a = 0.002f;
    p.env[0].s = 1.0f;
    p.env[0].r = 0.06f;
    p.env[2].a = 0.001f;
    p.env[2].d = 0.006f;
    p.env[2].s = 0.0f;
    p.env[2].r = 0.005f;
    p.matrix[0] = { kSrcEnv1, kDstOscLevel1 + 6, 0.5f };
    p.matrix[1] = { kSrcModWheel, kDstDrive, 0.8f };
    p.dist_on = 1;
    p.dist_drive = 0.3f;
    p.dist_tone = 0.4f;
    p.dist_mix = 0.6f;
    p.chorus_on = 1;
    p.chorus_1 = 0;
    p.chorus_2 = 1; // mode II
    p.master = 0.5f;
    return p;
}

Params organPadPatch() // 151 Organ Pad
{
    Params p;
    rank (p, 0, -12, 0.45f);
    rank (p, 1, 0, 0.6f);
    rank (p, 2, 7, 0.3f, 3.0f);
    rank (p, 3, 12, 0.4f, -3.0f);
    rank (p, 4, 24, 0.2f);
    p.osc[5].level = 0.25f; // a reed stop: the saw gives the filter something to open
    p.f_cutoff = 1000.0f;
    p.env[0].a = 0.6f;
    p.env[0].s = 1.0f;
    p.env[0].r = 1.5f;
    p.matrix[0] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.ph_on = 1;
    p.ph_rate = 0.3f;
    p.ph_mix = 0.4f;
    p.rev_on = 1;
    p.rev_decay = 4.0f;
    p.rev_mix = 0.3f;
    p.master = 0.36f;
    return p;
}

} // namespace vorn
