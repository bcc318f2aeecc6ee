#pragma once

// The lane code's headers (Lanes.h, DspCommon.h, the oversampler's rings, the
// filter kernels) put their contents in an inline namespace named after the
// instruction set their translation unit is compiled for: "baseline" in every
// file, "avx2" in the *Avx2.cpp files, which the build compiles with -mavx2
// -mfma and -DVORN_ISA_NAMESPACE=avx2 (see InstructionSet.h). Code still
// names everything vorn::..., but an inline function or template compiled
// for AVX2 gets a symbol of its own, so the linker can never hand it to the
// baseline path. Data that both paths share (the filter tables) stays outside.

#ifndef VORN_ISA_NAMESPACE
#define VORN_ISA_NAMESPACE baseline
#endif
