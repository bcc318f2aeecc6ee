#pragma once

// The per-sample kernels of the voice filter section, each written once for
// any lane type T: float for one chain, F4, F8 or F16 (Lanes.h; F16 on the
// AVX2 path alone) for four, eight or sixteen chains side by side. A lane
// computes exactly what the one-chain kernel computes for its chain; where a
// chain would branch, the kernel computes both sides and selects per lane
// (for T = float the select is the branch).
//
// Each kernel takes its coefficients and its state as structures of T: one
// value per chain (a one-chain user holds floats, a user of lanes holds one
// coefficient per lane). The structures are plain data outside the
// instruction-set namespace, so that a voice's filter section (which holds
// the one-chain ones) is the same type on both vector paths; the kernels are
// inside it (IsaNamespace.h). Each structure lists its fields (Fields.h),
// which the packs (FilterBatch) and the tests move into lanes and back.
//
//   DriveKernels.h    the drive stages' curves and the hard stage's tail
//   LadderKernel.h    the ladder's ticks
//   AnalogKernels.h   the analog models' ticks
//   here              the state-variable types' tick

#include "engine/dsp/Lanes.h"
#include "engine/dsp/Svf.h"
#include "engine/filters/AnalogKernels.h"
#include "engine/filters/DriveKernels.h"
#include "engine/filters/FilterType.h"
#include "engine/filters/LadderKernel.h"

namespace vorn {

inline namespace VORN_ISA_NAMESPACE {

// One sample of a state-variable type: a step (two for "LP 24", through its
// second section), the type's response taken from it.
template <FilterType Type, typename T>
VORN_LANE_INLINE T svfTypeTick (const SvfCoefsOf<T>& c, SvfStateOf<T>& first, SvfStateOf<T>& second, T x) noexcept
{
    T b, l;
    svfStep<SvfRounding::fused> (c, first, x, b, l);
    if constexpr (Type == FilterType::lp12)
        return l;
    else if constexpr (Type == FilterType::lp24)
    {
        T b2, l2;
        svfStep<SvfRounding::fused> (c, second, l, b2, l2);
        return l2;
    }
    else if constexpr (Type == FilterType::hp12)
        return x - c.k * b - l;
    else if constexpr (Type == FilterType::bandPass)
        return c.k * b;
    else
        return x - c.k * b; // the notch
}

} // namespace VORN_ISA_NAMESPACE
} // namespace vorn