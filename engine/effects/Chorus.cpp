/*
 * Compiles the chorus's baseline instance and forwards each block to the instance for the stored
 * path.
 */
#include "engine/effects/ChorusKernel.h"

namespace vorn {

template void Chorus::run<baseline::Isa> (float*, float*, int, const Params&, float, float, float) noexcept;

void Chorus::reset() noexcept
{
    std::memset (buffer, 0, sizeof (buffer));
    write = 0;
    phase = 0.0f;
    centre = depth = 0.0f;
    fade = 0.0f;
    mix = 0.0f;
    width = 1.0f;
    lpA1 = lpA2 = lpB1 = lpB2 = 0.0f;
    // The next non-empty run then jumps centre, depth, mix and width to their targets; only fade
    // still ramps from 0.
    initialised = false;
}

void Chorus::process (float* left, float* right, int n, const Params& params, float sampleRate, float mixValue,
                      float widthValue) noexcept
{
    // Only isa's type matters, as run's template argument.
    onPath (path, [&] (auto isa) { run<decltype (isa)> (left, right, n, params, sampleRate, mixValue, widthValue); });
}

} // namespace vorn
