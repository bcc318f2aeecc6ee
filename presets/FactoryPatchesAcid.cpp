#include "FactoryPatchKit.h"

#include "engine/dsp/Waves.h"
#include "engine/filters/FilterType.h"
#include "engine/modulation/ModSources.h"

// The acid sounds to play by hand or from the sequencer: one voice into a
// resonant low-pass that the filter envelope sweeps down within every note,
// hard-played notes accented (a little louder, the filter opened further), and
// legato, so that overlapping keys slide.

namespace vorn {

using namespace factory;

// 4 Acid Line
Params acidLinePatch()
{
    Params p;
    p.osc[0].level = 0.9f;
    p.f_type = choiceOf (FilterType::diode18);
    p.f_cutoff = 320.0f;
    p.f_res = 0.82f;
    p.f_env = 0.55f;
    p.f_key = 0.35f;
    p.drift = 0.15f;
    p.env[0] = { 0.001f, 1.2f, 0.55f, 0.03f };
    p.env[1] = { 0.001f, 0.32f, 0.0f, 0.08f };
    p.voice_mode = 2; // Legato
    p.acc_amount = 0.3f;
    p.master = 1.822f;
    p.matrix[0] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.matrix[1] = { kSrcAccent, kDstCutoff, 0.45f };
    p.matrix[2] = { kSrcAccent, kDstResonance, 0.35f };
    return p;
}

// 6 Acid Bass
Params acidBassPatch()
{
    Params p;
    p.osc[0].wave = kWaveSquare;
    p.osc[0].level = 0.85f;
    p.sub_level = 0.55f;
    p.sub_direct = 0.8f;
    p.f_type = choiceOf (FilterType::diode18);
    p.f_cutoff = 180.0f;
    p.f_res = 0.62f;
    p.f_env = 0.45f;
    p.f_key = 0.25f;
    p.drift = 0.1f;
    p.env[0] = { 0.001f, 0.6f, 0.6f, 0.04f };
    p.env[1] = { 0.001f, 0.16f, 0.0f, 0.06f };
    p.voice_mode = 2; // Legato
    p.acc_amount = 0.25f;
    p.bass_mono = 1;
    p.master = 1.387f;
    p.matrix[0] = { kSrcModWheel, kDstResonance, 0.6f };
    p.matrix[1] = { kSrcAccent, kDstCutoff, 0.4f };
    p.matrix[2] = { kSrcVelocity, kDstCutoff, 0.3f };
    return p;
}

// 58 Squelch
Params squelchPatch()
{
    Params p;
    p.osc[0].level = 0.9f;
    p.osc[1].level = 0.35f;
    p.osc[1].semi = -12;
    p.f_type = choiceOf (FilterType::ladder24);
    p.f_cutoff = 240.0f;
    p.f_res = 0.86f;
    p.f_env = 0.8f;
    p.f_key = 0.4f;
    p.drift = 0.12f;
    p.env[0] = { 0.001f, 0.8f, 0.6f, 0.04f };
    p.env[1] = { 0.001f, 0.12f, 0.0f, 0.06f };
    p.voice_mode = 2; // Legato
    p.slide_time = 0.09f;
    p.acc_amount = 0.3f;
    p.master = 0.943f;
    p.matrix[0] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.matrix[1] = { kSrcSlide, kDstResonance, 0.35f };
    p.matrix[2] = { kSrcSlide, kDstCutoff, 0.3f };
    p.matrix[3] = { kSrcAccent, kDstCutoff, 0.4f };
    return p;
}

// 59 Squelch 2
Params squelch2Patch()
{
    Params p;
    p.osc[0].level = 0.9f;
    p.osc[1].level = 0.35f;
    p.osc[1].semi = -12;
    p.f_type = choiceOf (FilterType::ladder24);
    p.f_cutoff = 240.0f;
    p.f_res = 0.74f;
    p.f_env = 0.8f;
    p.f_key = 0.4f;
    p.f_drive = 0.3f;
    p.drift = 0.12f;
    p.env[0] = { 0.001f, 0.8f, 0.6f, 0.04f };
    p.env[1] = { 0.001f, 0.12f, 0.0f, 0.06f };
    p.voice_mode = 2; // Legato
    p.slide_time = 0.09f;
    p.acc_amount = 0.3f;
    p.dist_on = 1; // after the filter: the screaming edge
    p.dist_drive = 0.55f;
    p.dist_tone = 0.6f;
    p.dist_mix = 0.6f;
    p.master = 0.726f;
    p.matrix[0] = { kSrcModWheel, kDstResonance, 0.65f };
    p.matrix[1] = { kSrcSlide, kDstResonance, 0.35f };
    p.matrix[2] = { kSrcSlide, kDstCutoff, 0.3f };
    p.matrix[3] = { kSrcAccent, kDstCutoff, 0.4f };
    return p;
}

} // namespace vorn
