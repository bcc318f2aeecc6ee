#pragma once

// The kernels of the drive stages around a voice's filter (DriveStage.h): the
// soft stage's biased curve, the hard stage's asymmetric curve and its
// base-rate tail (two tone one-poles, an 8 kHz low-pass and a DC blocker),
// written once on the lane type (FilterKernels.h).

#include "engine/dsp/Fields.h"
#include "engine/dsp/Lanes.h"
#include "engine/dsp/Saturation.h"
#include "engine/dsp/Svf.h"

#include <tuple>
#include <type_traits>

namespace vorn {

template <typename T>
struct SoftCurveCoefs
{
    T gain = splat<T> (1.0f);
    T bias {};
    T biasOffset {}; // saturate (bias), removed from the output
    T scale = splat<T> (1.0f);

    static constexpr auto fields() noexcept
    {
        return std::make_tuple (&SoftCurveCoefs::gain, &SoftCurveCoefs::bias, &SoftCurveCoefs::biasOffset,
                                &SoftCurveCoefs::scale);
    }
};
static_assert (declaresEveryField<SoftCurveCoefs<F4>>(), "SoftCurveCoefs::fields lists every field");

inline namespace VORN_ISA_NAMESPACE {

// The soft stage's curve: a biased saturation, its offset removed, scaled to
// keep the level.
template <typename T>
VORN_LANE_INLINE T softCurve (const SoftCurveCoefs<T>& c, T x) noexcept
{
    return (saturate (c.gain * x + c.bias) - c.biasOffset) * c.scale;
}

} // namespace VORN_ISA_NAMESPACE

template <typename T>
struct HardCurveCoefs
{
    T gain = splat<T> (1.0f);
    T negScale = splat<T> (1.0f);

    static constexpr auto fields() noexcept { return std::make_tuple (&HardCurveCoefs::gain, &HardCurveCoefs::negScale); }
};
static_assert (declaresEveryField<HardCurveCoefs<F4>>(), "HardCurveCoefs::fields lists every field");

inline namespace VORN_ISA_NAMESPACE {

// The hard stage's curve: the negative half through a curve scaled by
// negScale, which makes it asymmetric.
// One chain takes the branch; lanes scale by 1 on the positive side, which
// is exact, so both give the same bits.
template <typename T>
VORN_LANE_INLINE T hardCurve (const HardCurveCoefs<T>& c, T x) noexcept
{
    const T y = c.gain * x;
    if constexpr (std::is_same_v<T, float>)
    {
        if (y >= 0.0f)
            return saturate (y);
        return saturate (y * c.negScale) / c.negScale;
    }
    else
    {
        const T scale = select (y >= 0.0f, splat<T> (1.0f), c.negScale);
        return saturate (y * scale) / scale;
    }
}

} // namespace VORN_ISA_NAMESPACE

template <typename T>
struct HardTailCoefs
{
    T toneCoef = splat<T> (1.0f); // the voice writes it from the cutoff
    T a1 = splat<T> (1.0f), a2 {}, a3 {};
    T dcCoef {};

    static constexpr auto fields() noexcept
    {
        return std::make_tuple (&HardTailCoefs::toneCoef, &HardTailCoefs::a1, &HardTailCoefs::a2, &HardTailCoefs::a3,
                                &HardTailCoefs::dcCoef);
    }
};
static_assert (declaresEveryField<HardTailCoefs<F4>>(), "HardTailCoefs::fields lists every field");

template <typename T>
struct HardTailState
{
    T tone1 {}, tone2 {}; // tone one-poles
    T ic1 {}, ic2 {};     // 8 kHz low-pass
    T dcX {}, dcY {};     // DC blocker

    static constexpr auto fields() noexcept
    {
        return std::make_tuple (&HardTailState::tone1, &HardTailState::tone2, &HardTailState::ic1, &HardTailState::ic2,
                                &HardTailState::dcX, &HardTailState::dcY);
    }
};
static_assert (declaresEveryField<HardTailState<F4>>(), "HardTailState::fields lists every field");

inline namespace VORN_ISA_NAMESPACE {

// The hard stage's base-rate filtering after its curve: two tone one-poles,
// the 8 kHz low-pass and the DC blocker.
template <typename T>
VORN_LANE_INLINE T hardTail (const HardTailCoefs<T>& c, HardTailState<T>& s, T y) noexcept
{
    s.tone1 += (y - s.tone1) * c.toneCoef;
    s.tone2 += (s.tone1 - s.tone2) * c.toneCoef;
    T b, l;
    svfStep<SvfRounding::fused> (c, s.ic1, s.ic2, s.tone2, b, l);
    const T o = (l - s.dcX) + c.dcCoef * s.dcY;
    s.dcX = l;
    s.dcY = o;
    return o;
}

} // namespace VORN_ISA_NAMESPACE
} // namespace vorn
