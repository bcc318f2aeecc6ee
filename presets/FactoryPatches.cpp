/*
 * Builds two Params records by hand: a layered bass that leans on its modulation matrix, and a
 * nearly default starting point. Each function fills a fresh local record and returns it, so a
 * field not assigned here keeps its default from Params.
 */
#include "FactoryPatches.h"

#include "engine/filters/FilterType.h"

namespace vorn {

Params twangBassPatch()
{
    Params p;
    p.osc[0].level = 0.5f;
    p.osc[0].cents = -6.0f;
    p.osc[1].level = 0.5f;
    p.osc[1].cents = 6.0f;
    p.osc[2].wave = 2; // Square
    p.osc[2].semi = 12;
    p.osc[2].pw = 0.35f;
    p.osc[3].semi = 19;
    p.osc[3].cents = 3.0f;
    p.sub_level = 1.0f;
    p.sub_direct = 0.7f;
    p.f_type = vorn::choiceOf (vorn::FilterType::ladder24);
    p.f_cutoff = 200.0f;
    p.f_res = 0.45f;
    p.f_env = 0.7f;
    p.f_drive = 0.55f;
    p.drift = 0.3f;
    p.master = 0.702f;
    p.env[0].a = 0.001f;
    p.env[0].d = 0.4f;
    p.env[0].r = 0.15f;
    p.env[1].a = 0.002f;
    p.env[1].d = 0.18f;
    p.env[1].s = 0.1f;
    p.env[1].r = 0.15f;
    p.env[2].a = 0.001f;
    p.env[2].d = 0.06f;
    p.env[2].s = 0.0f;
    p.env[2].r = 0.05f;
    p.env[3].a = 0.001f;
    p.env[3].d = 0.12f;
    p.env[3].s = 0.0f;
    p.env[3].r = 0.1f;
    p.lfo[0].shape = 1; // Triangle
    p.lfo[0].sync = 8;  // 1/8
    // Depth 0 keeps the LFO off the cutoff until the Mod Wheel row below raises LFO 1 Depth.
    p.lfo[0].depth = 0.0f;
    p.matrix[0] = { 11, 1, 0.54f };  // Env 1 -> Pitch (all): the twang
    // The row names count oscillators from one, so Osc 3 and Osc 4 are osc[2] and osc[3] above.
    p.matrix[1] = { 12, 12, 0.8f };  // Env 2 -> Osc 3 Level
    p.matrix[2] = { 12, 13, 0.7f };  // Env 2 -> Osc 4 Level
    p.matrix[3] = { 13, 19, 0.35f }; // Velocity -> Cutoff
    p.matrix[4] = { 15, 29, 1.0f };  // Mod Wheel -> LFO 1 Depth
    p.matrix[5] = { 1, 19, 0.45f };  // LFO 1 -> Cutoff: the wheel's wobble
    return p;
}

Params initPatch()
{
    Params p;
    p.osc[0].level = 0.7f;
    p.master = 0.789f;
    p.env[0].a = 0.005f;
    p.env[0].r = 0.2f;
    return p;
}

} // namespace vorn
