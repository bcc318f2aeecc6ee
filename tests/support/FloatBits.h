#pragma once

// A float's bits and back, for tests that demand bit-equal results.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vorntest {

inline std::uint32_t bitsOf (float x)
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof (b));
    return b;
}

inline float floatOf (std::uint32_t b)
{
    float x;
    std::memcpy (&x, &b, sizeof (x));
    return x;
}

// Equal bits, or both NaN.
inline bool sameBits (float a, float b)
{
    return bitsOf (a) == bitsOf (b) || (std::isnan (a) && std::isnan (b));
}

} // namespace vorntest
