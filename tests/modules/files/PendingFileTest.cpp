// The hand-over of chosen media-pool files in every module that plays them: a file let go of
// gives its reference back at the next idle notification, and a module the engine no longer
// processes takes its pending file on the idle side. No reference is lost or given back twice.

#include <memory>
#include <string>

#include "core/NonGuiIdleListener.h"
#include "core/Parameter.h"
#include "media/MediaPool.h"
#include "registry/Factory.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel::test {
namespace {

class PendingFileTest : public MediaTest, public testing::WithParamInterface<const char*> {};

TEST_P(PendingFileTest, ReferencesFollowTheChoice) {
    SKIP_WITHOUT("sox");
    const std::string a = soxFile("a.wav", "-r 44100 -b 16 -c 1", "sine 300");
    const std::string b = soxFile("b.wav", "-r 44100 -b 16 -c 2", "sine 500");
    MediaPool& pool = *MediaPool::instance();
    ASSERT_EQ(pool.load(a), MediaPool::loaded);
    ASSERT_EQ(pool.load(b), MediaPool::loaded);
    harness::Bench bench;
    std::unique_ptr<Dorvel> m(Factory::instance()->newInstance(&bench.context, GetParam(), ""));
    ASSERT_NE(m, nullptr);
    m->setContext(&bench.context);
    ASSERT_TRUE(m->init(&bench.context, &bench.settings));
    auto* idle = dynamic_cast<NonGuiIdleListener*>(m.get());
    ASSERT_NE(idle, nullptr);
    auto choose = [&](const std::string& path) { harness::changeAs(*m, 0, pool.getUniqueName(path)); };

    choose(a);
    m->process();
    EXPECT_EQ(pool.refCount(a), 1);
    choose(b);
    m->process();
    idle->onNonGuiIdle();
    EXPECT_EQ(pool.refCount(a), 0) << "given back once the new file is in use";
    EXPECT_EQ(pool.refCount(b), 1);
    EXPECT_TRUE(pool.unload(a));

    // Not processed any more: the idle side takes the choice and lets the old file go.
    ASSERT_EQ(pool.load(a), MediaPool::loaded);
    choose(a);
    idle->onNonGuiIdle();
    idle->onNonGuiIdle();
    EXPECT_EQ(pool.refCount(a), 1);
    EXPECT_EQ(pool.refCount(b), 0);
    m.reset();
    EXPECT_EQ(pool.refCount(a), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, PendingFileTest,
                         testing::Values("com.quorel.AudioFileLooper2", "com.quorel.AudioFileLooper",
                                         "com.quorel.QuibbetSampler", "com.quorel.BasicAudioFilePlayer"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param).substr(11); });

}  // namespace
}  // namespace quorel::test
