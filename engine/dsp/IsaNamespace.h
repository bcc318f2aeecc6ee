#pragma once

// The lane code's headers (Lanes.h, DspCommon.h, the filter kernels) put
// their contents in an inline namespace named after the instruction set their
// translation unit is compiled for: "baseline" in every file, "avx2" in the
// *Avx2.cpp files, which the build compiles with -mavx2 -mfma and
// -DVORN_ISA_NAMESPACE=avx2 (see InstructionSet.h). Code still names
// everything vorn::..., but an inline function or template compiled for AVX2
// gets a symbol of its own, so the linker can never hand it to the baseline
// path. Data that both paths share (the filter tables, the kernels'
// coefficient and state structures, the oversampler's rings) stays outside.

#ifndef VORN_ISA_NAMESPACE
#define VORN_ISA_NAMESPACE baseline
#endif

// 1 in the translation units compiled for AVX2, else 0.
#define VORN_ISA_ID_baseline 0
#define VORN_ISA_ID_avx2 1
#define VORN_ISA_ID_OF_NAME(n) VORN_ISA_ID_##n
#define VORN_ISA_ID_OF(n) VORN_ISA_ID_OF_NAME (n)
#define VORN_ISA_IS_AVX2 VORN_ISA_ID_OF (VORN_ISA_NAMESPACE)

// The first declaration of both namespaces, this unit's inline: a header may
// then name the other path's namespace (vorn::baseline or vorn::avx2), and
// reopens this one as inline (see FilterBatch.h).
namespace vorn {
#if VORN_ISA_IS_AVX2
inline namespace avx2 {
}
namespace baseline {
}
#else
inline namespace baseline {
}
namespace avx2 {
}
#endif
} // namespace vorn
