// The chorus's AVX2 instance (FxChain.h): compiled with -mavx2 and
// -ffp-contract=off, in namespace vorn::avx2.

#include "engine/effects/ChorusKernel.h"

namespace vorn {

template void Chorus::run<avx2::Isa> (float*, float*, int, const Params&, float, float, float) noexcept;

} // namespace vorn
