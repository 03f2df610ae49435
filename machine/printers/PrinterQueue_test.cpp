/*
 * Tests the queue's order and its chunk crossings, Discard, and one producer thread feeding the
 * test thread as consumer.
 */
#include "PrinterQueue.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(PrinterQueue, GivesEventsBackInOrderAcrossManyChunks)
{
    PrinterQueue q;
    // 10000 events fill two 4096-event chunks and part of a third, so Pop must cross two chunk
    // links.
    for (int i = 0; i < 10000; ++i)
        q.PushDot(i, -i);
    q.Push(PrinterEvent{PrinterEvent::kLine, 1, 2, 3, 4});
    PrinterEvent e;
    for (int i = 0; i < 10000; ++i) {
        ASSERT_TRUE(q.Pop(e));
        ASSERT_EQ(e.kind, PrinterEvent::kDot);
        ASSERT_EQ(e.x1, i);
        ASSERT_EQ(e.y1, -i);
    }
    ASSERT_TRUE(q.Pop(e));
    EXPECT_EQ(e.kind, PrinterEvent::kLine);
    EXPECT_EQ(e.y2, 4);
    EXPECT_FALSE(q.Pop(e));
}

TEST(PrinterQueue, DiscardDropsWhatIsWaitingAndLaterEventsStillCome)
{
    PrinterQueue q;
    // 5000 events span two chunks, so Discard must free a full chunk and then stop on the partial
    // one.
    for (int i = 0; i < 5000; ++i)
        q.PushDot(i, i);
    q.Discard();
    PrinterEvent e;
    EXPECT_FALSE(q.Pop(e));
    // The push lands in the half-filled chunk Discard left as head, so it must be visible.
    q.PushDot(7, 8);
    ASSERT_TRUE(q.Pop(e));
    EXPECT_EQ(e.x1, 7);
}

TEST(PrinterQueue, AReaderOnAnotherThreadSeesEveryEventWholeAndInOrder)
{
    PrinterQueue q;
    constexpr int kCount = 200000;
    // The test thread spins on Pop while this thread pushes, exercising the release/acquire
    // pairing under real concurrency.
    std::thread producer([&q] {
        for (int i = 0; i < kCount; ++i)
            q.Push(PrinterEvent{PrinterEvent::kDot, i, i * 3, 0, 0});
    });
    int next = 0;
    PrinterEvent e;
    while (next < kCount) {
        if (!q.Pop(e))
            continue;
        ASSERT_EQ(e.x1, next);
        ASSERT_EQ(e.y1, next * 3);
        ++next;
    }
    producer.join();
    // After join every push has finished, so an empty queue here shows nothing was duplicated.
    EXPECT_FALSE(q.Pop(e));
}

}  // namespace
