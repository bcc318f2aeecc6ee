// The chorus's AVX2 instance (FxIsa.h): compiled with -mavx2 and
// -ffp-contract=off, in namespace vorn::avx2.

#include "engine/effects/ChorusKernel.h"

namespace vorn {

template void Chorus::run<avx2::FxIsa> (float*, float*, int, const Params&, float, float, float) noexcept;

} // namespace vorn
