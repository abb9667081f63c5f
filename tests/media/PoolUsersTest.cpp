#include "engine/MediaPoolInterface.h"
#include "media/MediaServices.h"
#include "modules/control/Constant.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;
using test::MediaTest;

// A module that counts the pool's files sees the real pool's loads and unloads.
TEST_F(MediaTest, ConstantCountsTheRealPoolsFiles) {
    installMediaServices();
    Bench bench;
    const std::string first = file("a.wav"), second = file("b.wav");
    test::writeBytes(first, test::wav16({1, 2, 3}));
    test::writeBytes(second, test::wav16({4, 5, 6}));
    ASSERT_EQ(MediaPool::instance()->load(first), MediaPool::loaded);
    {
        auto module = bench.make<Constant>(0);
        edit(*module, Constant::idValueType, 14);
        EXPECT_EQ(module->getValue(), 1.0);
        ASSERT_EQ(MediaPool::instance()->load(second), MediaPool::loaded);
        EXPECT_EQ(module->getValue(), 2.0);
        ASSERT_TRUE(MediaPool::instance()->unload(first));
        EXPECT_EQ(module->getValue(), 1.0);
    }
    // The module has left the pool's users: loading tells nobody that is gone.
    EXPECT_EQ(MediaPool::instance()->load(first), MediaPool::loaded);
    setMediaPoolProvider(nullptr);
}

}  // namespace
}  // namespace quorel
