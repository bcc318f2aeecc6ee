#pragma once

// Small pieces the audio callback, the note handling and the transport share.
// All of them run on the audio thread: no allocation, no lock.

#include <algorithm>
#include <cmath>

namespace vorn {

// A stack of held keys or notes, oldest first.
inline void removeFromStack (int* stack, int& count, int value) noexcept
{
    count = (int) (std::remove (stack, stack + count, value) - stack);
}

// Moves `value` to the top, dropping the oldest entry of a full stack.
inline void pushOnStack (int* stack, int& count, int capacity, int value) noexcept
{
    removeFromStack (stack, count, value);
    if (count >= capacity)
    {
        std::move (stack + 1, stack + count, stack);
        --count;
    }
    stack[count++] = value;
}

// v rounded to the nearest whole number, halves away from zero: what
// (int) std::lround (v) gives, without the library call (the callback rounds
// every whole-number parameter of the patch each block). Beyond +-2^30 it
// takes the library's way.
inline int wholeHalfAway (float v) noexcept
{
    if (! (std::abs (v) < 1073741824.0f))
        return (int) std::lround (v);
    // Within that range the truncated value is exact as a float, and so is
    // the part that was cut off.
    int whole = (int) v;
    const float rest = v - (float) whole;
    if (rest >= 0.5f)
        ++whole;
    else if (rest <= -0.5f)
        --whole;
    return whole;
}

} // namespace vorn
