// Hosted Audio Unit modules made by type id through the registry, saved into a layout and into
// the host's state chunk and loaded back with their unit's state (ClassInfo).

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "core/DorvelGroup.h"
#include "persistence/StateChunk.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"
#include "tests/hosting/AUTestSupport.h"
#include "tests/hosting/LayoutFixture.h"
#include "tests/persistence/LayoutTestSupport.h"

namespace quorel::test {
namespace {

// Returns the first member with that type id, or null when there is none or it is not a hosted
// unit.
DorvelAU* hostedOf(DorvelGroup& group, const std::string& typeId) {
    for (const auto& entry : group.getMembers())
        if (entry.second->getTypeId() == typeId) return dynamic_cast<DorvelAU*>(entry.second);
    return nullptr;
}

// Asks the unit itself, past the module's parameters. Should the call fail, 0 is returned, which
// cannot pass for the expected 640 or 0.125.
float unitValue(DorvelAU& module, uint32_t id) {
    float value = 0.0f;
    AudioUnitGetParameter(module.getAudioUnit(), id, kAudioUnitScope_Global, 0, &value);
    return value;
}

// Saves two units with changed state once, then loads the result by two routes, a layout file and
// a state chunk, with the same checks for both.
TEST(AULayout, ModulesMadeByTypeIdComeBackWithTheirUnitState) {
    AUScanned scan;
    installAUHooks();
    // Drops a registry built earlier, so that the next instance() builds one with the hooks
    // already installed.
    Factory::destroy();
    Factory* registry = Factory::instance();
    const std::string pass = AUScanned::typeOf("aufx", "Dpas", 2, 2);
    const std::string synth = AUScanned::typeOf("aumu", "Dsyn", 0, 2);
    ASSERT_TRUE(registry->findModuleInfo(pass).has_value());
    ASSERT_TRUE(registry->findModuleInfo(synth).has_value());

    layout::Instance instance;
    auto top = std::make_unique<DorvelGroup>(nullptr);
    top->init(&instance, instance.getDSPInfo());
    for (const std::string& type : {pass, synth}) {
        Dorvel* module = registry->newInstance(&instance, type, "");
        ASSERT_NE(module, nullptr) << type;
        ASSERT_TRUE(module->init(&instance, instance.getDSPInfo())) << type;
        top->addDorvel(module);
    }
    // The units' own state, not the modules' parameters.
    AudioUnitSetParameter(hostedOf(*top, pass)->getAudioUnit(), 2, kAudioUnitScope_Global, 0, 640.0f, 0);
    AudioUnitSetParameter(hostedOf(*top, synth)->getAudioUnit(), 0, kAudioUnitScope_Global, 0, 0.125f, 0);
    // The group and then its members are prepared before the text is written, matching the order
    // of completeLoad after loading.
    top->prepareSave();
    for (const auto& entry : top->getMembers()) entry.second->prepareSave();
    const std::string text = layout::layoutText(*top, &instance);
    // Shows that the unit's state reached the text, so a later failure can be put down to loading.
    EXPECT_NE(text.find("ClassInfoSum"), std::string::npos);
    expectLayoutAsFixture(text, "au.dorvel");

    auto check = [&](const std::string& layoutText, const char* what) {
        SCOPED_TRACE(what);
        TempFolder folder;
        const std::string file = folder.file("l.dorvel");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before it is read. Binary mode keeps line ends unchanged.
        std::ofstream(file, std::ios::binary) << layoutText;
        XMLSerializer reader;
        std::unique_ptr<DorvelGroup> loaded(reader.load(file, &instance, nullptr));
        ASSERT_NE(loaded, nullptr);
        // The restored state is checked only after the group and its members have completed
        // loading.
        loaded->completeLoad();
        for (const auto& entry : loaded->getMembers()) entry.second->completeLoad();
        DorvelAU* passBack = hostedOf(*loaded, pass);
        DorvelAU* synthBack = hostedOf(*loaded, synth);
        ASSERT_TRUE(passBack && synthBack);
        EXPECT_EQ(passBack->lastRestore(), DorvelAU::RestoreOutcome::restored);
        EXPECT_FLOAT_EQ(unitValue(*passBack, 2), 640.0f);
        EXPECT_FLOAT_EQ(unitValue(*synthBack, 0), 0.125f);
    };
    check(text, "layout file");
    std::unique_ptr<uint8_t[]> packed;
    uint64_t size = 0;
    ASSERT_TRUE(packStateChunk(reinterpret_cast<const uint8_t*>(text.data()), text.size(), packed, size, &instance));
    std::vector<uint8_t> unpacked;
    ASSERT_EQ(unpackStateChunk(packed.get(), size, unpacked, &instance), ChunkProblem::none);
    // Uses the unpacked bytes rather than the original text, so a loss in packing would show in
    // the restored values.
    check(std::string(unpacked.begin(), unpacked.end()), "state chunk");
    // The modules go before the registry that made them. The hooks are cleared last, so a registry
    // built by a later test does not find them.
    top.reset();
    Factory::destroy();
    factoryHooks().makeAUFactory = nullptr;
    factoryHooks().auLegacyIds = nullptr;
}

}  // namespace
}  // namespace quorel::test
