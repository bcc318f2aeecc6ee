#pragma once

// A ring for one producer thread and one consumer thread that never waits:
// a full ring drops the new value and raises a flag the consumer takes.
// Each side stores its own index with release ordering after touching the
// data and loads the other's with acquire ordering. The unsigned 32-bit
// indices run on and wrap; the difference between them is the fill.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>

namespace vorn {

template <typename T, int Size>
class SpscFifo
{
public:
    static_assert (Size > 0 && (Size & (Size - 1)) == 0, "the indices are masked: the size must be a power of two");
    static constexpr int kSize = Size;

    // Producer: appends a value; false (and the overflow flag raised) when the ring is full.
    bool push (const T& value) noexcept
    {
        const auto write = writeIndex.load (std::memory_order_relaxed);
        const auto read = readIndex.load (std::memory_order_acquire);
        if ((std::uint32_t) (write - read) >= (std::uint32_t) Size)
        {
            overflowed.store (true, std::memory_order_relaxed);
            return false;
        }
        data[write & kMask] = value;
        writeIndex.store (write + 1, std::memory_order_release);
        return true;
    }

    // Producer: appends count values as count pushes would, publishing the
    // write index once; the values that do not fit are dropped (and the
    // overflow flag raised). Returns how many were written.
    int pushMany (const T* values, int count) noexcept
    {
        const auto write = writeIndex.load (std::memory_order_relaxed);
        const auto read = readIndex.load (std::memory_order_acquire);
        const auto room = (std::uint32_t) Size - std::min ((std::uint32_t) Size, (std::uint32_t) (write - read));
        const int n = count > 0 ? (int) std::min ((std::uint32_t) count, room) : 0;
        for (int k = 0; k < n; ++k)
            data[(write + (std::uint32_t) k) & kMask] = values[k];
        if (n < count)
            overflowed.store (true, std::memory_order_relaxed);
        if (n > 0)
            writeIndex.store (write + (std::uint32_t) n, std::memory_order_release);
        return n;
    }

    // Consumer: hands every value written so far to `take`, oldest first,
    // freeing each slot as soon as it has been read.
    template <typename Take>
    void drain (Take&& take) noexcept (noexcept (take (std::declval<const T&>())))
    {
        auto read = readIndex.load (std::memory_order_relaxed);
        const auto write = writeIndex.load (std::memory_order_acquire);
        while (read != write)
        {
            const T value = data[read & kMask];
            ++read;
            readIndex.store (read, std::memory_order_release);
            take (value);
        }
    }

    // Consumer: whether values were dropped since the last call (and clears it).
    bool takeOverflow() noexcept { return overflowed.exchange (false); }

    // Either side: values waiting.
    std::uint32_t size() const noexcept
    {
        return writeIndex.load (std::memory_order_acquire) - readIndex.load (std::memory_order_acquire);
    }

    // Values pushed so far (wrapping), for tests and readouts.
    std::uint32_t pushed() const noexcept { return writeIndex.load (std::memory_order_acquire); }

    // Empties the ring with both indices at `start` (tests start near the
    // wrap). Only while neither side runs.
    void reset (std::uint32_t start = 0) noexcept
    {
        writeIndex.store (start);
        readIndex.store (start);
        overflowed.store (false);
    }

private:
    static constexpr std::uint32_t kMask = (std::uint32_t) Size - 1;

    T data[Size] = {};
    std::atomic<std::uint32_t> writeIndex { 0 }, readIndex { 0 };
    std::atomic<bool> overflowed { false };
};

} // namespace vorn
