// The phaser's AVX2 instance (FxChain.h): compiled with -mavx2 and
// -ffp-contract=off, in namespace vorn::avx2.

#include "engine/effects/PhaserKernel.h"

namespace vorn {

template void Phaser::run<avx2::Isa> (float*, float*, int, int, int, const float*, float, float) noexcept;

} // namespace vorn
