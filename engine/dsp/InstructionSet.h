#pragma once

// The vector instructions the engine's lane code runs with, chosen once when
// the library loads.
//
// Every x86-64 processor has SSE2: the baseline, on which the lanes are four
// floats (F4) and an eight-lane pack is two of them. Processors with AVX2 and
// FMA can run eight floats in one register. Code for them lives in
// translation units of its own, named *Avx2.cpp (the build compiles only those
// with -mavx2 -mfma), with everything in them inside a namespace of its own:
// the same template compiled twice with different flags would otherwise get
// the same symbol, and the linker could hand AVX2 code to the baseline path.
// A caller picks its path from instructionSet() once (at prepare), never per
// sample: grantedPath() for the path it is asked to run on, onPath() for the
// instance of an entry point on it (IsaNamespace.h).
//
// The environment variable VORN_INSTRUCTION_SET=baseline forces the baseline
// on any processor (the test suite runs once that way); "avx2" asks for the
// eight-float path, which is granted only where the processor has it.

#include "engine/dsp/IsaNamespace.h"

namespace vorn {

enum class InstructionSet
{
    baseline, // SSE2, four-float lanes
    avx2,     // AVX2 with FMA, eight-float lanes
};

// The choice made at load; the same for the life of the process.
InstructionSet instructionSet() noexcept;

// The choice for a processor that has (or lacks) AVX2 with FMA, under the
// environment variable's value (null when it is not set). Anything other than
// "baseline" takes the best the processor has.
InstructionSet chooseInstructionSet (bool hasAvx2AndFma, const char* requested) noexcept;

// Whether this processor has AVX2 and FMA.
bool processorHasAvx2AndFma() noexcept;

// "baseline" or "avx2", for logs and benchmark labels.
const char* nameOf (InstructionSet set) noexcept;

// The path granted to code asked to run on `wanted`: AVX2 only where this
// build has that path and the processor has AVX2 with FMA.
InstructionSet grantedPath (InstructionSet wanted) noexcept;

// f (tag) with the tag of a path (baseline::Isa or avx2::Isa): the one place
// that turns a path into the instance of an entry point on it, as in
//   onPath (path, [&] (auto isa) { return run<decltype (isa)> (...); }).
template <typename F>
decltype (auto) onPath (InstructionSet path, F&& f)
{
#if VORN_HAS_AVX2_PATH
    if (path == InstructionSet::avx2)
        return f (avx2::Isa {});
#endif
    (void) path;
    return f (baseline::Isa {});
}

} // namespace vorn
