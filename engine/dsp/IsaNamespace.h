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

#include <type_traits>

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
// then name the other path's namespace (vorn::baseline or vorn::avx2).
//
// Each path has a tag, Isa, in its namespace. Code that runs on either path
// has its entry points as templates on the tag (FxChain::processOn<Isa>,
// eightVoiceStretches<Isa>, filterLanePasses<Isa>), declared with an
// explicit instantiation declaration for both tags beside them, and each
// path's instance made in that path's own file (X.cpp and XAvx2.cpp):
// the caller picks one with onPath (InstructionSet.h). An entry point's body
// checks compiledHere<Isa>, so an instance compiled in the other path's file
// (its instantiation declaration forgotten) fails the build.
namespace vorn {
#if VORN_ISA_IS_AVX2
inline namespace avx2 {
struct Isa
{
};
} // namespace avx2
namespace baseline {
struct Isa
{
};
} // namespace baseline
#else
inline namespace baseline {
struct Isa
{
};
} // namespace baseline
namespace avx2 {
struct Isa
{
};
} // namespace avx2
#endif

inline namespace VORN_ISA_NAMESPACE {
// Whether a path's tag is this translation unit's own.
template <typename Tag>
constexpr bool compiledHere = std::is_same_v<Tag, Isa>;
} // namespace VORN_ISA_NAMESPACE

} // namespace vorn
