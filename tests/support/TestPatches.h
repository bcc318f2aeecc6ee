#pragma once

// Patches that tests and benchmarks share.

#include "engine/dsp/Waves.h"
#include "engine/filters/FilterType.h"
#include "params/Params.h"
#include "presets/FactoryPatches.h"

namespace vorntest {

// The heaviest sound a voice can make: eight saws, unison 8, the ladder at
// HQ 4x with full drive, and the distortion on.
inline vorn::Params worstCasePatch()
{
    vorn::Params p = vorn::initPatch();
    for (int o = 0; o < vorn::kNumOscs; ++o)
    {
        p.osc[o].wave = vorn::kWaveSaw;
        p.osc[o].level = 0.6f;
        p.osc[o].semi = (o % 3) * 7;
    }
    p.uni_voices = 8;
    p.uni_detune = 25.0f;
    p.f_type = vorn::choiceOf (vorn::FilterType::ladder24);
    p.f_hq = 2; // HQ 4x
    p.f_drive = 1.0f;
    p.f_cutoff = 1200.0f;
    p.f_res = 0.5f;
    p.dist_on = 1;
    p.dist_drive = 0.6f;
    p.dist_mix = 1.0f;
    p.sub_level = 0.5f;
    p.env[0].s = 1.0f;
    return p;
}

} // namespace vorntest
