// A module deleted while blocks run: the audio thread ticks the clock's listeners after each
// block, and a module leaves that list only in its own destructor. Each module here is a probe
// of a real module class whose destructor, before anything of it goes, gives the clock time
// to tick it again; a tick that comes while it is being destroyed is what crashes a host
// ("pure virtual method called"), in a window too narrow to hit by chance.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "base/Mutex.h"
#include "core/Clock.h"
#include "core/DSPInfo.h"
#include "core/DorvelGroup.h"
#include "core/ModuleRetirement.h"
#include "devices/MIDICCToParams.h"
#include "modules/control/ParameterModulator.h"
#include "tests/core/DorvelTestModules.h"

namespace quorel {
namespace {

// The engine instance's clock and graph lock, with nothing else of it.
class ClockedContext : public test::FakeContext {
public:
    Clock clock;
    MutexOLD graph{"Graph", false};

    void addPreClockListener(ClockListener* listener) override { clock.addPreClockListener(listener); }
    void addPostClockListener(ClockListener* listener) override { clock.addPostClockListener(listener); }
    bool removePreClockListener(ClockListener* listener) override { return clock.removePreClockListener(listener); }
    bool removePostClockListener(ClockListener* listener) override {
        return clock.removePostClockListener(listener);
    }
    MutexOLD* getGraphLock() override { return &graph; }
};

// Blocks as a host's audio thread runs them: each under a try-lock of the graph lock, the
// clock's end-of-block tick last.
class AudioThread {
public:
    explicit AudioThread(ClockedContext& context)
        : worker([this, &context] {
              int64_t cycle = 0;
              while (!done.load()) {
                  if (context.graph.tryLock()) {
                      context.clock.firePostClock(++cycle);
                      context.graph.unlock();
                  }
                  std::this_thread::yield();
              }
          }) {}
    ~AudioThread() {
        done.store(true);
        worker.join();
    }

private:
    std::atomic<bool> done{false};
    std::thread worker;
};

struct Destruction {
    std::atomic<int> ticksWhileDestroyed{0};
    std::atomic<int> destroyed{0};
};

// Its destructor waits up to a few blocks' time for a tick before the module's own destructors
// run; a tick then counts against the deletion.
template <class Module>
class Probe : public Module {
public:
    template <class... Arguments>
    explicit Probe(Destruction& record, Arguments... arguments) : Module(arguments...), record(record) {}
    ~Probe() override {
        destroying.store(true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
        while (record.ticksWhileDestroyed.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ++record.destroyed;
    }
    void clockTick(int64_t cycleId, int32_t phase) override {
        if (destroying.load()) ++record.ticksWhileDestroyed;
        Module::clockTick(cycleId, phase);
    }

private:
    Destruction& record;
    std::atomic<bool> destroying{false};
};

// The plainest listener: a module that joins the post-clock list at its initialisation.
class ListeningModule : public test::TestModule, public ClockListener {
public:
    void initialize() override { getContext()->addPostClockListener(this); }
    ~ListeningModule() override { getContext()->removePostClockListener(this); }
    void clockTick(int64_t, int32_t) override {}
};

class ModuleRetirementTest : public ::testing::Test {
protected:
    ClockedContext context;
    DSPInfo settings{44100, 64, 512, 2, 0, false};
    Destruction record;

    template <class Module, class... Arguments>
    Probe<Module>* made(Arguments... arguments) {
        auto* module = new Probe<Module>(record, arguments...);
        module->setContext(&context);
        EXPECT_TRUE(module->init(&context, &settings));
        return module;
    }
};

TEST_F(ModuleRetirementTest, NoModuleKindIsTickedOnceItsDeletionBegan) {
    AudioThread audio(context);
    destroyModule(made<ListeningModule>());
    destroyModule(made<ParameterModulator>(0u, false, 0));
    destroyModule(made<ParameterModulatorRelative>(0u, 0));
    destroyModule(made<MIDICCToParams>(false));
    EXPECT_EQ(record.destroyed.load(), 4);
    EXPECT_EQ(record.ticksWhileDestroyed.load(), 0);
}

TEST_F(ModuleRetirementTest, AGroupsMembersAreOutOfTheBlocksBeforeTheGroupGoes) {
    auto* group = new DorvelGroup(nullptr);
    ASSERT_TRUE(group->init(&context, &settings));
    for (int k = 0; k < 3; ++k) {
        group->addDorvel(made<ParameterModulator>(0u, false, 0));
        group->addDorvel(made<MIDICCToParams>(false));
    }
    AudioThread audio(context);
    destroyModule(group);
    EXPECT_EQ(record.destroyed.load(), 6);
    EXPECT_EQ(record.ticksWhileDestroyed.load(), 0);
}

TEST_F(ModuleRetirementTest, ADeletionInsideAGraphEditDoesNotWaitForItself) {
    auto* module = made<ParameterModulator>(0u, false, 0);
    ASSERT_TRUE(context.graph.lock());
    destroyModule(module);
    context.graph.unlock();
    EXPECT_EQ(record.destroyed.load(), 1);
}

}  // namespace
}  // namespace quorel
