// The run loop the VST3 module's frame offers Linux editors: timers due by their interval on the
// tick's clock, descriptor handlers called when their descriptor is readable, and handlers that
// unregister while the loop calls them.

#include <gtest/gtest.h>
#include <unistd.h>

#include "hosting/vst3/VST3RunLoop.h"

namespace quorel::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Linux;

struct Timer : ITimerHandler {
    tresult queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void onTimer() override {
        ++calls;
        if (loop != nullptr) loop->unregisterTimer(other);
    }
    int calls = 0;
    IRunLoop* loop = nullptr;
    ITimerHandler* other = nullptr;
};

struct Reader : IEventHandler {
    tresult queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void onFDIsSet(FileDescriptor fd) override {
        char byte = 0;
        if (::read(fd, &byte, 1) == 1) ++reads;
    }
    int reads = 0;
};

TEST(VST3RunLoop, TimersFollowTheirIntervalAndMayUnregisterEachOther) {
    VST3RunLoop loop;
    void* asked = nullptr;
    EXPECT_EQ(loop.queryInterface(IRunLoop::iid, &asked), kResultOk);
    EXPECT_EQ(asked, static_cast<IRunLoop*>(&loop));
    Timer fast, slow;
    EXPECT_EQ(loop.registerTimer(&fast, 10), kResultOk);
    EXPECT_EQ(loop.registerTimer(&slow, 25), kResultOk);
    EXPECT_EQ(loop.registerTimer(nullptr, 10), kInvalidArgument);
    loop.tick(1000.0);  // the first tick starts the clock
    EXPECT_EQ(fast.calls, 0);
    loop.tick(1010.0);
    loop.tick(1015.0);
    loop.tick(1025.0);
    EXPECT_EQ(fast.calls, 2);
    EXPECT_EQ(slow.calls, 1);
    // The fast timer now ends the slow one while the loop calls it.
    fast.loop = &loop;
    fast.other = &slow;
    loop.tick(1035.0);
    EXPECT_EQ(fast.calls, 3);
    EXPECT_EQ(loop.timerCount(), 1u);
    loop.tick(1060.0);
    EXPECT_EQ(slow.calls, 1);
    EXPECT_EQ(loop.unregisterTimer(&fast), kResultOk);
    EXPECT_EQ(loop.unregisterTimer(&fast), kResultFalse);
    loop.tick(1100.0);
    EXPECT_EQ(fast.calls, 4);
}

TEST(VST3RunLoop, HandlersRunWhenTheirDescriptorIsReadable) {
    VST3RunLoop loop;
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipeEnds), 0);
    Reader reader;
    EXPECT_EQ(loop.registerEventHandler(&reader, pipeEnds[0]), kResultOk);
    EXPECT_EQ(loop.registerEventHandler(&reader, pipeEnds[0]), kResultOk);  // once only
    EXPECT_EQ(loop.handlerCount(), 1u);
    EXPECT_EQ(loop.registerEventHandler(&reader, -1), kInvalidArgument);
    loop.tick(1.0);
    EXPECT_EQ(reader.reads, 0);
    ASSERT_EQ(::write(pipeEnds[1], "x", 1), 1);
    loop.tick(2.0);
    EXPECT_EQ(reader.reads, 1);
    EXPECT_EQ(loop.unregisterEventHandler(&reader), kResultOk);
    ASSERT_EQ(::write(pipeEnds[1], "y", 1), 1);
    loop.tick(3.0);
    EXPECT_EQ(reader.reads, 1);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

}  // namespace
}  // namespace quorel::test
