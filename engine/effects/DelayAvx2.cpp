// The delay's AVX2 instance (FxChain.h): compiled with -mavx2 and
// -ffp-contract=off, in namespace vorn::avx2.

#include "engine/effects/DelayKernel.h"

namespace vorn {

template void Delay::processOn<avx2::Isa> (float*, float*, int, int, int, const float*, const float*, const float*, float, float, float) noexcept;

} // namespace vorn
