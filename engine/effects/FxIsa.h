#pragma once

// The effects' per-sample code is compiled twice: for every x86-64 processor
// (the baseline, SSE2) and, in the translation units named *Avx2.cpp, for
// processors with AVX2. The AVX2 instances run the same operations on the
// same four-float lanes, in the same order and with no fused multiply-add
// (those units are compiled with -ffp-contract=off), so both give the same
// samples bit for bit; the AVX2 one is faster for its three-operand
// instructions. Each effect's kernels are member templates on a tag of the
// instruction set's namespace, so the two instances have names of their own
// (see InstructionSet.h on why that matters), and the effect picks one per
// call from the path it was given.

#include "engine/dsp/InstructionSet.h"
#include "engine/dsp/IsaNamespace.h"

namespace vorn {

namespace baseline {
struct FxIsa;
}
namespace avx2 {
struct FxIsa;
}

// Whether the effects can run their AVX2 instances on the path asked for.
inline bool fxOnAvx2 (InstructionSet path) noexcept
{
#if VORN_HAS_AVX2_PATH
    return path == InstructionSet::avx2;
#else
    (void) path;
    return false;
#endif
}

// The path for effects asked to run on `wanted`: AVX2 only where the
// processor has it.
inline InstructionSet fxPathFor (InstructionSet wanted) noexcept
{
    return fxOnAvx2 (wanted) && processorHasAvx2AndFma() ? InstructionSet::avx2 : InstructionSet::baseline;
}

} // namespace vorn
