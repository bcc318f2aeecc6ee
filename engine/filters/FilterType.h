#pragma once

// The eleven filter types, in the order of the "f_type" choice list.

#include <algorithm>

namespace vorn {

enum class FilterType : int
{
    lp12,           // "LP 12"    the state-variable filter at the sample rate
    lp24,           // "LP 24"
    hp12,           // "HP 12"
    bandPass,       // "Band Pass"
    notch,          // "Notch"
    ladder24,       // "Ladder 24" the ladder at twice the rate, or four times
    diode18,        // "Diode 18 (Acid)"  analog models at twice the rate
    ota24,          // "OTA 24 (Poly)"
    cem24,          // "CEM-Style 24"
    svf12Multimode, // "SVF 12 Multimode"
    scream12,       // "Scream 12"
};

constexpr int kNumFilterTypes = 11;

// f_type as the engine reads it: values out of range take the nearest type.
constexpr FilterType filterTypeOf (int fType) noexcept
{
    return static_cast<FilterType> (std::clamp (fType, 0, kNumFilterTypes - 1));
}

// The patch's f_type value of a type.
constexpr int choiceOf (FilterType type) noexcept { return static_cast<int> (type); }

// What each type is in the engine (a state-variable type, the ladder or an
// analog model) and how its chains are packed: FilterKinds.h.

} // namespace vorn
