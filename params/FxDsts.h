#pragma once

#include "Params.h"

#include <array>

// The 36 effect and pump parameters that matrix destinations 45..80 modulate,
// in destination order. The engine averages the voices' modulation of them into
// one value per row; the matrix destination list takes its names from here.

namespace vorn {

constexpr int kNumFxDsts = 36;
constexpr int kFirstFxDst = 45;

struct FxDst
{
    const char* id;
    const char* name;
    float Params::* field;
    float min;
    float max;
    bool exponential; // depth in octaves per unit of modulation
    float depth;
};

const std::array<FxDst, kNumFxDsts>& fxDsts();

} // namespace vorn
