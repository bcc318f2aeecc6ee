// The phaser's AVX2 instance (FxIsa.h): compiled with -mavx2 and
// -ffp-contract=off, in namespace vorn::avx2.

#include "engine/effects/PhaserKernel.h"

namespace vorn {

template void Phaser::run<avx2::FxIsa> (float*, float*, int, int, int, const float*, float, float) noexcept;

} // namespace vorn
