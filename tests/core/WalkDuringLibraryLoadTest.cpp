// A thread's first walk along parameter links while another thread of the process loads a library:
// a host's audio thread moving a value while the editor's toolkit loads. The loader holds the
// dynamic loader's lock from the load's start to the end of its constructors; the walk must not wait
// for it.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/Parameter.h"
#include "tests/support/LibraryLoadWait.h"
#include "tests/support/ParameterTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

namespace fs = std::filesystem;

using test::within20s;

TEST(WalkDuringLibraryLoad, AThreadsFirstWalkDoesNotWaitForALibraryBeingLoaded) {
    test::RecordingOSCClient::installed();
    test::RecordingSource a{"UID_1"}, b{"UID_2"};
    Parameter* moved = a.addDouble(1, 0.25);
    Parameter* follower = b.addDouble(1, 0.0, 0.0, 100.0);
    a.addLinkTarget(1, follower);

    test::TempFolder folder;
    const std::string held = folder.str() + "/held";
    const std::string release = folder.str() + "/release";
    ASSERT_EQ(mkfifo(release.c_str(), 0600), 0);
    setenv("DORVEL_SLOW_LIBRARY_HELD", held.c_str(), 1);
    setenv("DORVEL_SLOW_LIBRARY_RELEASE", release.c_str(), 1);

    void* library = nullptr;
    std::thread loader([&] { library = dlopen(DORVEL_SLOW_LIBRARY, RTLD_NOW | RTLD_LOCAL); });
    const bool waiting = within20s([&] { return fs::exists(held); });

    std::atomic<bool> walked{false};
    std::thread walker([&] {
        a.fireParameterUpdate(moved, false);
        walked = true;
    });
    const bool walkedDuringLoad = waiting && within20s([&] { return walked.load(); });

    // The load goes on only now (also when the constructor never ran: the FIFO then has no reader).
    test::letTheLoadGoOn(release, waiting);
    loader.join();
    walker.join();
    unsetenv("DORVEL_SLOW_LIBRARY_HELD");
    unsetenv("DORVEL_SLOW_LIBRARY_RELEASE");
    ASSERT_TRUE(waiting) << "the library's constructor never ran: " << (library ? "" : dlerror());
    if (library != nullptr) dlclose(library);
    EXPECT_TRUE(walkedDuringLoad) << "the walk waited for the library's load to end";
    double value = 0;
    follower->getValue(value);
    EXPECT_EQ(value, 25.0);
}

}  // namespace
}  // namespace quorel
