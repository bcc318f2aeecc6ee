// The effects chain's AVX2 instance (FxChain.h): compiled with -mavx2 and
// -ffp-contract=off, in namespace vorn::avx2.

#include "engine/effects/FxChainKernel.h"

namespace vorn {

template void FxChain::processOn<avx2::Isa> (float*, float*, int, const Params&, const float*, float, float) noexcept;

} // namespace vorn
