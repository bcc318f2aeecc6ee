// The inline e^x against the C library's expf, alone and on lanes (with the
// lanes' 2^x), on each vector path: the filters take their one-pole
// coefficients from it every few samples, and a section must give what it
// gave with the library, so it has to be the library's result bit for bit,
// not merely close.

#include "engine/dsp/ExactExp.h"
#include "engine/dsp/InstructionSet.h"
#include "engine/filters/FilterBatch.h"
#include "support/FloatBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using vorntest::bitsOf;
using vorntest::floatOf;

using vorntest::sameBits;

// The filters take their exponentials in arrays, through the vector path
// they run on: the baseline's, and AVX2's where this processor has it.
std::vector<const vorn::FilterSection::ExpArrays*> paths()
{
    std::vector<const vorn::FilterSection::ExpArrays*> all { &vorn::FilterSection::baselineExpArrays() };
#if VORN_HAS_AVX2_PATH
    if (vorn::processorHasAvx2AndFma())
        all.push_back (&vorn::filterLanePasses<vorn::avx2::Isa>().expArrays);
#endif
    return all;
}

// Inputs whose e^x (and 2^x) differ from the library's, one float at a time
// and in each path's arrays.
int countWrong (std::vector<float> xs)
{
    while (xs.size() % 8 != 0)
        xs.push_back (0.0f);
    int wrong = 0;
    const auto check = [&wrong] (const char* what, float x, float got, float want) {
        if (! sameBits (got, want) && ++wrong <= 5)
            ADD_FAILURE() << what << " (" << std::hexfloat << x << ") should be " << want << ", not " << got;
    };
    for (const float x : xs)
        check ("exp", x, vorn::exactExp (x), std::exp (x));
    std::vector<float> y (xs.size());
    for (const auto* path : paths())
    {
        path->exp (xs.data(), y.data(), int (xs.size()));
        for (size_t i = 0; i < xs.size(); ++i)
            check ("exp in an array", xs[i], y[i], std::exp (xs[i]));
        path->exp2 (xs.data(), y.data(), int (xs.size()));
        for (size_t i = 0; i < xs.size(); ++i)
            check ("exp2 in an array", xs[i], y[i], std::exp2 (xs[i]));
    }
    return wrong;
}

TEST (ExactExp, IsTheLibrarysBitForBitOverAllFloats)
{
    // Bit patterns spread over every float: tiny, denormal, huge, negative,
    // infinite and NaN.
    std::vector<float> xs;
    for (std::uint64_t b = 0; b <= 0xffffffffu; b += 4093)
        xs.push_back (floatOf (std::uint32_t (b)));
    const float inf = std::numeric_limits<float>::infinity();
    for (const float x : { 0.0f, -0.0f, 1e-45f, -1e-45f, 1e-38f, 87.99f, 88.0f, -88.0f, 88.72283f, 88.72284f, -87.33654f,
                           -103.97207f, -103.97208f, -150.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN() })
        xs.push_back (x);
    EXPECT_EQ (countWrong (xs), 0);
}

TEST (ExactExp, IsTheLibrarysBitForBitOverTheFiltersRange)
{
    // The filters' coefficients take e^x of -2 pi f / rate: from about -2.9
    // (0.45 of the rate) up to just below 0 (a few hertz at 192 kHz). Every
    // float of a slice near each end and a fine sweep between.
    std::vector<float> xs;
    for (const float from : { -2.9f, -1.0f, -0.01f, -1.0e-5f })
    {
        std::uint32_t b = bitsOf (from);
        for (int n = 0; n < 60000; ++n)
            xs.push_back (floatOf (b--));
    }
    for (float x = -3.0f; x < 0.5f; x += 4.9e-6f)
        xs.push_back (x);
    EXPECT_EQ (countWrong (xs), 0);
}

} // namespace
