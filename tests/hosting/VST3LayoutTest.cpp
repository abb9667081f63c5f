// VST3 modules made by type id through the registry, saved into a layout and into the host's
// state chunk and loaded back with both of their plug-in's states.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "base/ServiceHooks.h"
#include "core/DorvelGroup.h"
#include "hosting/vst3/DorvelVST3.h"
#include "hosting/vst3/VST3Factory.h"
#include "persistence/StateChunk.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"
#include "tests/hosting/VST3TestSupport.h"
#include "tests/persistence/LayoutTestSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

std::string cacheFolder;

DorvelVST3* hostedOf(DorvelGroup& group, const std::string& typeId) {
    for (const auto& entry : group.getMembers())
        if (entry.second->getTypeId() == typeId) return dynamic_cast<DorvelVST3*>(entry.second);
    return nullptr;
}

TEST(VST3Layout, ModulesMadeByTypeIdComeBackWithBothStates) {
    ScopedPreferences preferences;
    LogCapture log;
    VST3Folder folder({"Effect", "Single"});
    cacheFolder = folder.caches.str();
    serviceHooks().userDataFolder = [] { return cacheFolder; };
    {
        VST3Factory scanner;
        scanner.rescan();
    }
    installVST3Hooks();
    Factory::destroy();
    Factory* registry = Factory::instance();
    const std::string effect = testClassId(1);
    const std::string single = testClassId(3);
    ASSERT_TRUE(registry->findModuleInfo(effect).has_value());
    ASSERT_TRUE(registry->findModuleInfo(single).has_value());

    layout::Instance instance;
    auto top = std::make_unique<DorvelGroup>(nullptr);
    top->init(&instance, instance.getDSPInfo());
    for (const std::string& type : {effect, single}) {
        Dorvel* module = registry->newInstance(&instance, type, "");
        ASSERT_NE(module, nullptr) << type;
        ASSERT_TRUE(module->init(&instance, instance.getDSPInfo())) << type;
        top->addDorvel(module);
    }
    DorvelVST3* effectModule = hostedOf(*top, effect);
    ASSERT_NE(effectModule, nullptr);
    TestVST3Probe& probe = probeOf("Effect");
    // The component's state (through an edit the processor takes in its block) and the controller's.
    effectModule->callbacks().performEdit(1, 0.875);
    effectModule->process();
    ASSERT_EQ(probe.cutoff, 0.875);
    top->prepareSave();
    for (const auto& entry : top->getMembers()) entry.second->prepareSave();
    const std::string text = layout::layoutText(*top, &instance);
    EXPECT_NE(text.find("VST3ComponentState"), std::string::npos);
    EXPECT_NE(text.find("VST3ControllerState"), std::string::npos);

    auto check = [&](const std::string& layoutText, const char* what) {
        SCOPED_TRACE(what);
        probe.cutoff = 0.0;
        const int32_t controllerStates = probe.controllerSetState;
        TempFolder files;
        const std::string file = files.file("l.dorvel");
        std::ofstream(file, std::ios::binary) << layoutText;
        XMLSerializer reader;
        std::unique_ptr<DorvelGroup> loaded(reader.load(file, &instance, nullptr));
        ASSERT_NE(loaded, nullptr);
        loaded->completeLoad();
        for (const auto& entry : loaded->getMembers()) entry.second->completeLoad();
        DorvelVST3* back = hostedOf(*loaded, effect);
        ASSERT_NE(back, nullptr);
        ASSERT_NE(hostedOf(*loaded, single), nullptr);
        EXPECT_EQ(probe.cutoff, 0.875);
        EXPECT_EQ(probe.controllerSetState, controllerStates + 1);
        double value = 0.0;
        back->getParameter(1)->getValue(value);
        EXPECT_EQ(value, 0.875);
    };
    check(text, "layout file");
    std::unique_ptr<uint8_t[]> packed;
    uint64_t size = 0;
    ASSERT_TRUE(packStateChunk(reinterpret_cast<const uint8_t*>(text.data()), text.size(), packed, size, &instance));
    std::vector<uint8_t> unpacked;
    ASSERT_EQ(unpackStateChunk(packed.get(), size, unpacked, &instance), ChunkProblem::none);
    check(std::string(unpacked.begin(), unpacked.end()), "state chunk");
    top.reset();
    Factory::destroy();
    factoryHooks().makeVST3Factory = nullptr;
    serviceHooks().userDataFolder = nullptr;
}

}  // namespace
}  // namespace quorel::test
