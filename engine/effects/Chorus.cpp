#include "engine/effects/ChorusKernel.h"

namespace vorn {

#if VORN_HAS_AVX2_PATH
extern template void Chorus::run<avx2::FxIsa> (float*, float*, int, const Params&, float, float, float) noexcept;
#endif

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
    initialised = false;
}

void Chorus::process (float* left, float* right, int n, const Params& params, float sampleRate, float mixValue,
                      float widthValue) noexcept
{
#if VORN_HAS_AVX2_PATH
    if (fxOnAvx2 (path))
        return run<avx2::FxIsa> (left, right, n, params, sampleRate, mixValue, widthValue);
#endif
    run<baseline::FxIsa> (left, right, n, params, sampleRate, mixValue, widthValue);
}

} // namespace vorn
