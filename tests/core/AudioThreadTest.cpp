#include "processor/core/AudioThread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The callback's rounding of whole-number parameters must give what the
// library's lround gives, halves away from zero, for every value a parameter
// can hold: a step off would put a choice or a step one place away.
void expectLikeLround (float v)
{
    EXPECT_EQ (vorn::wholeHalfAway (v), (int) std::lround (v)) << "v = " << v;
}

TEST (WholeHalfAway, HalvesGoAwayFromZeroAndTheirNeighboursToTheNearest)
{
    // Every half up to 2^17 and the floats on either side of it, where a
    // rounding that added 0.5 in float would go wrong.
    for (int k = -131072; k <= 131072; ++k)
    {
        const float half = (float) k + 0.5f;
        expectLikeLround (half);
        expectLikeLround (std::nextafter (half, 0.0f));
        expectLikeLround (std::nextafter (half, half > 0.0f ? 1.0e9f : -1.0e9f));
        expectLikeLround ((float) k);
    }
}

TEST (WholeHalfAway, EdgesOfTheFloatRange)
{
    const float cases[] = { 0.0f, -0.0f, 0.49999997f, -0.49999997f, 0.5f, -0.5f, 1.0e-40f, -1.0e-40f,
                            8388607.5f, -8388607.5f, 8388608.0f, 16777217.0f, 1.0e9f, -1.0e9f,
                            1073741760.0f, -1073741760.0f, 1073741824.0f, -1073741824.0f,
                            std::numeric_limits<float>::min(), -std::numeric_limits<float>::denorm_min() };
    for (const float v : cases)
        expectLikeLround (v);
}

} // namespace
