#pragma once

// Small pieces the audio callback, the note handling and the transport share.
// All of them run on the audio thread: no allocation, no lock.

#include <algorithm>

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

} // namespace vorn
