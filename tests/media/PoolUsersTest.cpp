#include "engine/MediaPoolInterface.h"
#include "media/MediaServices.h"
#include "modules/audio/FIRTable.h"
#include "modules/control/Constant.h"
#include "modules/control/LookupTable.h"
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

// A FIR table takes the first channel of an audio file the real pool holds as its points and
// length, by the file's unique name; a name the pool does not hold changes nothing.
TEST_F(MediaTest, FIRTableTakesARealPooledFile) {
    installMediaServices();
    const std::string path = file("impulse.wav");
    test::writeBytes(path, test::wav16({16384, -8192, 4096, 0, 2048}));
    ASSERT_EQ(MediaPool::instance()->load(path), MediaPool::loaded);
    const std::string name = MediaPool::instance()->getUniqueName(path);
    Bench bench;
    auto module = bench.make<FIRTable>();
    module->fileAdded(path, name, 0);
    Parameter* choice = module->getParameter(FIRTable::idAudioFile);
    ASSERT_EQ(choice->getChoices().back(), name);
    for (const std::string& chosen : {std::string("no such file"), name}) {
        module->setParameterValue(choice, chosen);
        module->parameterChanged(FIRTable::idAudioFile, choice);
    }
    EXPECT_EQ(module->getLength(), 5);
    const double expected[] = {0.5, -0.25, 0.125, 0.0, 0.0625};
    for (int32_t j = 0; j < 5; ++j) EXPECT_EQ(module->getRawPoint(j), expected[j]) << j;
    setMediaPoolProvider(nullptr);
}

// A lookup table takes the first channel of a newly chosen pooled audio file as its points, zeros
// past the file's end; choosing it again, or a name the pool does not hold, changes nothing.
TEST_F(MediaTest, LookupTableTakesARealPooledFile) {
    installMediaServices();
    Bench bench;
    auto module = bench.make<LookupTable>(512);
    const std::string path = file("table.wav");
    test::writeBytes(path, test::wav16({16384, -8192, 4096}));
    ASSERT_EQ(MediaPool::instance()->load(path), MediaPool::loaded);
    const std::string name = MediaPool::instance()->getUniqueName(path);
    Parameter* choice = module->getParameter(module->audioFileId());
    ASSERT_EQ(choice->getChoices().back(), name) << "the module follows the pool";
    const auto choose = [&](const std::string& text) {
        module->setParameterValue(choice, text);
        module->fireParameterUpdate(choice, true);
    };
    choose("no such file");
    EXPECT_NEAR(module->cell(5), std::sin(2 * M_PI * 5 / 512), 1e-6);
    choose(name);
    const double expected[] = {0.5, -0.25, 0.125, 0.0, 0.0};
    for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(module->cell(k), expected[k]) << k;
    EXPECT_EQ(module->cell(511), 0.0);
    module->setParameterValue(module->getParameter(0), 0.75);
    module->fireParameterUpdate(module->getParameter(0), true);
    choose(name);
    EXPECT_EQ(module->cell(0), 0.75) << "the same file again changes nothing";
    setMediaPoolProvider(nullptr);
}

}  // namespace
}  // namespace quorel
