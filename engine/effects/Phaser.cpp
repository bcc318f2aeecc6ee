/*
 * Compiles the phaser's baseline kernel here and passes each process call to the kernel instance
 * that the object's stored path selects.
 */
#include "engine/effects/PhaserKernel.h"

namespace vorn {

template void Phaser::run<baseline::Isa> (float*, float*, int, int, int, const float*, float, float) noexcept;

void Phaser::process (float* left, float* right, int n, int on, int stages, const float* fx, float rateHz,
                      float sampleRate) noexcept
{
    onPath (path, [&] (auto isa) { run<decltype (isa)> (left, right, n, on, stages, fx, rateHz, sampleRate); });
}

} // namespace vorn
