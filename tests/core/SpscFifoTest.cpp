#include "processor/core/SpscFifo.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST (SpscFifo, AFullRingDropsTheNewValueAndRaisesTheFlagOnce)
{
    vorn::SpscFifo<int, 4> fifo;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (fifo.push (i), i < 4) << i;
    EXPECT_EQ (fifo.size(), 4u);
    EXPECT_TRUE (fifo.takeOverflow());
    EXPECT_FALSE (fifo.takeOverflow()) << "taken";

    std::vector<int> got;
    fifo.drain ([&] (int v) { got.push_back (v); });
    EXPECT_EQ (got, (std::vector<int> { 0, 1, 2, 3 })) << "the oldest kept, the newest dropped";
    EXPECT_TRUE (fifo.push (9)) << "room again";
}

TEST (SpscFifo, IndicesWrapPastThirtyTwoBits)
{
    vorn::SpscFifo<int, 8> fifo;
    fifo.reset (0xfffffffcu);
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE (fifo.push (i));
    EXPECT_FALSE (fifo.push (8));
    EXPECT_EQ (fifo.size(), 8u);
    EXPECT_EQ (fifo.pushed(), 4u);
    int expected = 0;
    fifo.drain ([&] (int v) { EXPECT_EQ (v, expected++); });
    EXPECT_EQ (expected, 8);
}

// One producer and one consumer on their own threads: every value arrives
// once, in order (and ThreadSanitizer in scripts/test.sh sees the hand-off).
TEST (SpscFifo, TwoThreadsPassEveryValueInOrder)
{
    constexpr int kValues = 200000;
    vorn::SpscFifo<int, 64> fifo;
    int next = 0;
    bool ordered = true;

    std::thread consumer ([&] {
        while (next < kValues)
        {
            fifo.drain ([&] (int v) {
                ordered = ordered && v == next;
                ++next;
            });
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < kValues;)
        if (fifo.push (i))
            ++i;
        else
            std::this_thread::yield(); // full: a real producer drops; this one waits to check order
    consumer.join();

    EXPECT_TRUE (ordered);
    EXPECT_EQ (next, kValues);
}
