// The packs' passes of FilterBatch for processors with AVX2 and FMA: eight
// chains in one register. The build compiles this file alone with -mavx2
// -mfma and puts everything in it in namespace vorn::avx2; FilterBatch runs
// it only where the processor has both (InstructionSet.h).

#include "engine/filters/FilterBatchPasses.h"

#if ! VORN_NATIVE_F8
#error "FilterBatchAvx2.cpp must be compiled for AVX2 and FMA"
#endif
