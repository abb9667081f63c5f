/*
 * Checks the life cycle of the singleton template: creation at first access, destroy, which allows
 * a new instance later, and retire, which rules one out for good. The service types count their
 * constructions and destructions in static members, which outlive the instance and are not reset,
 * so the expected counts hold only for one run of a test in a process. Further tests cover access
 * from inside the constructor, a type without the template as its base, and racing first accesses.
 */
#include "core/Singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace quorel {
namespace {

// Each test uses its own service type: the singleton state is per type and per process.
struct CountedService : Singleton<CountedService> {
    CountedService() { ++constructions; }
    ~CountedService() override { ++destructions; }
    static inline int constructions = 0;
    static inline int destructions = 0;
};

TEST(Singleton, FirstAccessCreatesOneInstanceThatLaterAccessesShare) {
    // These three queries must come before instance() and must not create the service themselves.
    EXPECT_EQ(CountedService::existingInstance(), nullptr);
    EXPECT_FALSE(CountedService::isCreated());
    EXPECT_FALSE(CountedService::isAlive());

    CountedService* first = CountedService::instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CountedService::instance(), first);
    EXPECT_EQ(CountedService::existingInstance(), first);
    EXPECT_TRUE(CountedService::isCreated());
    EXPECT_TRUE(CountedService::isAlive());
    EXPECT_EQ(CountedService::constructions, 1);
    CountedService::destroy();
}

struct RecreatedService : Singleton<RecreatedService> {
    RecreatedService() { ++constructions; }
    static inline int constructions = 0;
};

// After destroy the state equals that of a service never made, so the next access constructs
// again: one construction before and one after give 2.
TEST(Singleton, DestroyResetsToNeverCreatedSoALaterAccessMakesANewOne) {
    ASSERT_NE(RecreatedService::instance(), nullptr);
    RecreatedService::destroy();
    EXPECT_EQ(RecreatedService::existingInstance(), nullptr);
    EXPECT_FALSE(RecreatedService::isCreated());
    EXPECT_FALSE(RecreatedService::isAlive());

    EXPECT_NE(RecreatedService::instance(), nullptr);
    EXPECT_EQ(RecreatedService::constructions, 2);
    RecreatedService::destroy();
}

struct RetiredService : Singleton<RetiredService> {
    RetiredService() { ++constructions; }
    ~RetiredService() override { ++destructions; }
    static inline int constructions = 0;
    static inline int destructions = 0;
};

// Unlike destroy, retire leaves instance() returning null, so code that runs late at exit has to
// check the pointer.
TEST(Singleton, RetireDeletesTheInstanceAndNoAccessCreatesAnotherOne) {
    ASSERT_NE(RetiredService::instance(), nullptr);
    RetiredService::retire();
    EXPECT_EQ(RetiredService::destructions, 1);
    EXPECT_EQ(RetiredService::instance(), nullptr);
    EXPECT_EQ(RetiredService::instance(), nullptr);
    EXPECT_EQ(RetiredService::constructions, 1);
    EXPECT_FALSE(RetiredService::isAlive());
    RetiredService::retire();  // a second exit-time call is harmless
    EXPECT_EQ(RetiredService::destructions, 1);
}

TEST(Singleton, RetiringAServiceThatWasNeverMadeKeepsItFromBeingMade) {
    struct NeverMade : Singleton<NeverMade> {};
    // Called before any access: retiring does not need an instance, and it still blocks the first
    // one.
    NeverMade::retire();
    EXPECT_EQ(NeverMade::instance(), nullptr);
}

struct ReentrantService : Singleton<ReentrantService> {
    ReentrantService() {
        // Runs while the outer instance() call is still constructing this object. The inner call
        // has to return null; starting a second construction here would recurse without end.
        seenDuringConstruction = instance();
        aliveDuringConstruction = isAlive();
        createdDuringConstruction = isCreated();
    }
    // The three start values are the opposite of what the test expects, so it cannot pass unless
    // the constructor really recorded them. The pointer made from 1 is only compared, never
    // dereferenced.
    static inline ReentrantService* seenDuringConstruction = reinterpret_cast<ReentrantService*>(1);
    static inline bool aliveDuringConstruction = true;
    static inline bool createdDuringConstruction = false;
};

TEST(Singleton, AnAccessFromInsideTheConstructionFindsNoInstanceAndNotAlive) {
    ASSERT_NE(ReentrantService::instance(), nullptr);
    EXPECT_EQ(ReentrantService::seenDuringConstruction, nullptr);
    EXPECT_FALSE(ReentrantService::aliveDuringConstruction);
    // Created is already true during construction while alive is not, so the two must not be used
    // interchangeably.
    EXPECT_TRUE(ReentrantService::createdDuringConstruction);
    ReentrantService::destroy();
}

// Has neither the template as base nor a virtual destructor; it is reached through
// Singleton<PlainRecord> instead.
struct PlainRecord {
    int value = 42;
};

TEST(Singleton, ServesATypeThatDoesNotDeriveFromIt) {
    PlainRecord* record = Singleton<PlainRecord>::instance();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->value, 42);
    EXPECT_EQ(Singleton<PlainRecord>::instance(), record);
    Singleton<PlainRecord>::destroy();
}

struct RacedService : Singleton<RacedService> {
    RacedService() { constructions.fetch_add(1); }
    // Atomic, so that two constructions at the same time would be counted as 2 and not lose an
    // increment.
    static inline std::atomic<int> constructions{0};
};

TEST(Singleton, ConcurrentFirstAccessesConstructExactlyOnce) {
    // Holds the threads back until all eight are started, so that their first accesses are likely
    // to overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    std::atomic<int> sawOther{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            RacedService* seen = RacedService::instance();
            // Null is allowed while another thread is still constructing; any other pointer must be the one.
            if (seen && seen != RacedService::existingInstance()) sawOther.fetch_add(1);
        });
    }
    go.store(true);
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(RacedService::constructions.load(), 1);
    EXPECT_EQ(sawOther.load(), 0);
    // After the join no construction is under way, so null is no longer an allowed answer.
    EXPECT_NE(RacedService::instance(), nullptr);
    RacedService::destroy();
}

}  // namespace
}  // namespace quorel
