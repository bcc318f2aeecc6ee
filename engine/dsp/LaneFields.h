#pragma once

// A one-chain structure moved into one lane of its lane twin and back, field
// by field in the order its list gives (Fields.h): a float field into a lane
// of floats, a bool into a mask lane. With a field set, only its fields
// (a compile-time constant, Fields.h).
// Never in a per-sample loop.

#include "engine/dsp/Fields.h"
#include "engine/dsp/Lanes.h"

namespace vorn {
inline namespace VORN_ISA_NAMESPACE {

template <FieldSet Set = kEveryField, typename V, typename S>
VORN_LANE_INLINE void toLane (V& v, int lane, const S& s) noexcept
{
    eachField<Set> (v, s, [lane] (auto& vv, const auto& x) { setLane (vv, lane, x); });
}

template <FieldSet Set = kEveryField, typename V, typename S>
VORN_LANE_INLINE void fromLane (const V& v, int lane, S& s) noexcept
{
    eachField<Set> (v, s, [lane] (const auto& vv, auto& x) { x = getLane (vv, lane); });
}

} // namespace VORN_ISA_NAMESPACE
} // namespace vorn
