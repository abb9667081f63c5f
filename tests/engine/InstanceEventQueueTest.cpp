/*
 * Checks a bounded event queue first on one thread, for capacity, order and wrap-around, and then
 * with six pushing threads and one popping thread. Each event carries its producer and sequence
 * number in the payload, so the popping side can tell from the record alone whether anything was
 * lost, repeated or reordered.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/InstanceEventQueue.h"

namespace quorel {
namespace {

InstanceEvent numbered(int32_t producer, int32_t sequence) {
    InstanceEvent event;
    event.kind = InstanceEvent::moduleCommand;
    event.payload.values[0] = producer;
    event.payload.values[1] = sequence;
    return event;
}

TEST(InstanceEventQueueTest, FirstInFirstOutUntilFull) {
    // A request for 3 slots yields 4, so pushes 0 to 3 fit and the fifth is refused.
    InstanceEventQueue queue(3);
    EXPECT_EQ(queue.capacity(), 4u);
    InstanceEvent out;
    EXPECT_FALSE(queue.tryPop(out));
    EXPECT_TRUE(queue.isDrained());
    for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(queue.tryPush(numbered(0, i)));
    EXPECT_FALSE(queue.tryPush(numbered(0, 4)));
    EXPECT_FALSE(queue.isDrained());
    // Wrapping around several times keeps the order.
    for (int32_t i = 0; i < 40; ++i) {
        ASSERT_TRUE(queue.tryPop(out));
        EXPECT_EQ(out.payload.values[1], i);
        // The queue is full again after each round. When i reaches 39 it holds 40 to 43, which the
        // last loop drains.
        ASSERT_TRUE(queue.tryPush(numbered(0, i + 4)));
    }
    for (int32_t i = 40; i < 44; ++i) {
        ASSERT_TRUE(queue.tryPop(out));
        EXPECT_EQ(out.payload.values[1], i);
    }
    EXPECT_TRUE(queue.isDrained());
}

TEST(InstanceEventQueueTest, ManyProducersOneConsumerLoseNothingAndKeepEachProducersOrder) {
    constexpr int32_t producers = 6;
    constexpr int32_t perProducer = 20000;
    InstanceEventQueue queue(64);
    std::vector<std::thread> threads;
    for (int32_t p = 0; p < producers; ++p)
        threads.emplace_back([&queue, p] {
            for (int32_t i = 0; i < perProducer; ++i)
                while (!queue.tryPush(numbered(p, i))) std::this_thread::yield();  // full: the consumer catches up
        });
    std::vector<int32_t> next(producers, 0);
    int32_t received = 0;
    InstanceEvent out;
    while (received < producers * perProducer) {
        if (!queue.tryPop(out)) {
            std::this_thread::yield();
            continue;
        }
        const int32_t p = out.payload.values[0];
        ASSERT_GE(p, 0);
        ASSERT_LT(p, producers);
        // Order is promised per producer, not between producers: next[p] is the sequence number
        // due from p, so a gap, repeat or swap stops the test here.
        ASSERT_EQ(out.payload.values[1], next[p]);
        ++next[p];
        ++received;
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(queue.isDrained());
}

}  // namespace
}  // namespace quorel
