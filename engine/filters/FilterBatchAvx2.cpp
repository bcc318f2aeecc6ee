// The packs' passes of FilterBatch for processors with AVX2 and FMA: eight
// chains in one register. The build compiles this file alone with -mavx2
// -mfma; what it defines is in namespace vorn::avx2 or an instance on that
// path's tag, which FilterBatch runs only where the processor has both
// (onPath, InstructionSet.h).

#include "engine/filters/FilterBatchPasses.h"

#if ! VORN_NATIVE_F8
#error "FilterBatchAvx2.cpp must be compiled for AVX2 and FMA"
#endif

namespace vorn {

template const FilterLanePasses& filterLanePasses<avx2::Isa>() noexcept;

} // namespace vorn
