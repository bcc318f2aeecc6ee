// The reverb's AVX2 instance (FxChain.h): compiled with -mavx2 and
// -ffp-contract=off, in namespace vorn::avx2.

#include "engine/effects/ReverbKernel.h"

namespace vorn {

template void Reverb::processOn<avx2::Isa> (float*, float*, int, int, int, const float*) noexcept;

} // namespace vorn
