#include "engine/effects/PhaserKernel.h"

namespace vorn {

#if VORN_HAS_AVX2_PATH
extern template void Phaser::run<avx2::FxIsa> (float*, float*, int, int, int, const float*, float, float) noexcept;
#endif

void Phaser::process (float* left, float* right, int n, int on, int stages, const float* fx, float rateHz,
                      float sampleRate) noexcept
{
#if VORN_HAS_AVX2_PATH
    if (fxOnAvx2 (path))
        return run<avx2::FxIsa> (left, right, n, on, stages, fx, rateHz, sampleRate);
#endif
    run<baseline::FxIsa> (left, right, n, on, stages, fx, rateHz, sampleRate);
}

} // namespace vorn
