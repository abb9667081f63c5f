// VST3 modules made by type id through the registry, saved into a layout and into the host's
// state chunk and loaded back with both of their plug-in's states, edits made while no block
// ran included.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/ServiceHooks.h"
#include "core/DorvelGroup.h"
#include "core/Parameter.h"
#include "hosting/vst3/DorvelVST3.h"
#include "hosting/vst3/VST3Factory.h"
#include "persistence/StateChunk.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"
#include "tests/hosting/VST3TestSupport.h"
#include "tests/hosting/LayoutFixture.h"
#include "tests/persistence/LayoutTestSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

// Makes VST3 modules through the registry, edits their parameters, saves the group as layout text
// and checks that a load gives the plug-in the same values again. ScannedBundles has to come first
// in a test: it scans the chosen bundles into a temporary cache and has the registry made anew
// over it. Results are read from the probe the test plug-in writes to, which is shared by all
// modules of its kind, so its values are cleared before a load. cacheFolder is file-wide so that
// the folder hook can return it without a capture.
std::string cacheFolder;

// The first member with the id decides, so a second module of the same type would not be seen.
// Null means no such member, or one that is not a DorvelVST3.
DorvelVST3* hostedOf(DorvelGroup& group, const std::string& typeId) {
    for (const auto& entry : group.getMembers())
        if (entry.second->getTypeId() == typeId) return dynamic_cast<DorvelVST3*>(entry.second);
    return nullptr;
}

// The registry made again over a scan of our test bundles; undone at the end.
class ScannedBundles {
public:
    explicit ScannedBundles(const std::vector<std::string>& kinds) : folder(kinds) {
        cacheFolder = folder.caches.str();
        serviceHooks().userDataFolder = [] { return cacheFolder; };
        {
            // The scanner is made without a folder, so the hook above has to name one first. It is
            // gone before the registry is made; what it found stays in the cache files.
            VST3Factory scanner;
            scanner.rescan();
        }
        installVST3Hooks();
        // Drops a registry made earlier, so that the next Factory::instance() is built with the
        // VST3 hook and these caches.
        Factory::destroy();
    }
    ~ScannedBundles() {
        // The registry goes while its hooks and the cache folder still exist; the members are
        // destroyed only after this body.
        Factory::destroy();
        factoryHooks().makeVST3Factory = nullptr;
        serviceHooks().userDataFolder = nullptr;
    }

private:
    ScopedPreferences preferences;
    LogCapture log;
    VST3Folder folder;
};

// Gives null if the reader refuses the text. Otherwise the load is completed for the group first
// and then for its members, one level deep, which is enough for the flat groups here.
std::unique_ptr<DorvelGroup> loadLayoutText(const std::string& text, layout::Instance& instance) {
    TempFolder files;
    const std::string file = files.file("l.dorvel");
    std::ofstream(file, std::ios::binary) << text;
    XMLSerializer reader;
    std::unique_ptr<DorvelGroup> loaded(reader.load(file, &instance, nullptr));
    if (loaded == nullptr) return nullptr;
    loaded->completeLoad();
    for (const auto& entry : loaded->getMembers()) entry.second->completeLoad();
    return loaded;
}

TEST(VST3Layout, ModulesMadeByTypeIdComeBackWithBothStates) {
    // Effect has a separate controller and Single is its own, so both kinds go through one layout.
    ScannedBundles bundles({"Effect", "Single"});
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
    // performEdit only queues the value. The processor takes it in process(), and a block reaches
    // the plug-in only after start().
    effectModule->start();
    effectModule->process();
    ASSERT_EQ(probe.cutoff, 0.875);
    // The states are gathered here, before the text is written: the group first, then its members.
    top->prepareSave();
    for (const auto& entry : top->getMembers()) entry.second->prepareSave();
    const std::string text = layout::layoutText(*top, &instance);
    EXPECT_NE(text.find("VST3ComponentState"), std::string::npos);
    expectLayoutAsFixture(text, "vst3.dorvel");
    EXPECT_NE(text.find("VST3ControllerState"), std::string::npos);

    auto check = [&](const std::string& layoutText, const char* what) {
        SCOPED_TRACE(what);
        // The first module is still alive and shares this probe, so the value is cleared to make
        // sure that 0.875 comes from the load.
        probe.cutoff = 0.0;
        const int32_t controllerStates = probe.controllerSetState;
        std::unique_ptr<DorvelGroup> loaded = loadLayoutText(layoutText, instance);
        ASSERT_NE(loaded, nullptr);
        DorvelVST3* back = hostedOf(*loaded, effect);
        ASSERT_NE(back, nullptr);
        ASSERT_NE(hostedOf(*loaded, single), nullptr);
        EXPECT_EQ(probe.cutoff, 0.875);
        // Counted from just before the load: the controller state must be set once, not skipped or
        // repeated.
        EXPECT_EQ(probe.controllerSetState, controllerStates + 1);
        double value = 0.0;
        // The probe shows what the processor received; this shows that the module's own parameter
        // followed.
        back->getParameter(1)->getValue(value);
        EXPECT_EQ(value, 0.875);
    };
    check(text, "layout file");
    std::unique_ptr<uint8_t[]> packed;
    uint64_t size = 0;
    // The length leaves out the string's closing zero, so the unpacked bytes are exactly the
    // layout text again.
    ASSERT_TRUE(packStateChunk(reinterpret_cast<const uint8_t*>(text.data()), text.size(), packed, size, &instance));
    std::vector<uint8_t> unpacked;
    ASSERT_EQ(unpackStateChunk(packed.get(), size, unpacked, &instance), ChunkProblem::none);
    check(std::string(unpacked.begin(), unpacked.end()), "state chunk");
    top.reset();
}

// A host may save while no block runs (transport stopped, or before the first block): the edits
// waiting for the next block must be in the saved state, and the component is left as it was.
// The "Delay" plug-in takes the flush only while active and processing, as real plug-ins do.
TEST(VST3Layout, EditsMadeWhileNoBlockRanAreSaved) {
    ScannedBundles bundles({"Effect", "Delay"});
    Factory* registry = Factory::instance();
    struct Case {
        const char* kind;
        int number;
        bool started;
    };
    // The number gives the type id and the kind gives the bundle and probe, so the two must belong
    // together.
    const Case cases[] = {{"Effect", 1, false}, {"Effect", 1, true}, {"Delay", 8, false}, {"Delay", 8, true}};
    for (const Case& row : cases) {
        const bool started = row.started;
        SCOPED_TRACE(std::string(row.kind) + (started ? ", started, no block" : ", never started"));
        const std::string effect = testClassId(row.number);
        TestVST3Probe& probe = probeOf(row.kind);
        // The probe outlives each case, so its counts start over before the module is made.
        probe = TestVST3Probe{};
        layout::Instance instance;
        auto top = std::make_unique<DorvelGroup>(nullptr);
        top->init(&instance, instance.getDSPInfo());
        Dorvel* module = registry->newInstance(&instance, effect, "");
        ASSERT_NE(module, nullptr);
        ASSERT_TRUE(module->init(&instance, instance.getDSPInfo()));
        top->addDorvel(module);
        auto* hosted = dynamic_cast<DorvelVST3*>(module);
        ASSERT_NE(hosted, nullptr);
        if (started) hosted->start();
        // Loading may already switch the plug-in on and off, as it does to read a latency, so the
        // checks below use differences from here.
        const int32_t activations = probe.setActiveTrue;
        const int32_t deactivations = probe.setActiveFalse;
        // One edit from the plug-in's own editor, one through the module's parameter.
        hosted->callbacks().performEdit(0, 0.375);
        Parameter* cutoff = hosted->getParameter(1);
        cutoff->setValue(0.625);
        // Setting the value alone does not queue it for the plug-in; this call does.
        hosted->parameterChanged(1, cutoff);
        top->prepareSave();
        for (const auto& entry : top->getMembers()) entry.second->prepareSave();
        const std::string text = layout::layoutText(*top, &instance);
        EXPECT_EQ(probe.processCalls, 1);  // the flush
        // A block of 0 samples hands over the waiting edits without rendering audio.
        EXPECT_EQ(probe.numSamples, 0);
        // A plug-in that was never started is switched on once for the flush and off once after
        // it, so it ends inactive as before. One already started shows 0 for both.
        EXPECT_EQ(probe.setActiveTrue - activations, started ? 0 : 1);
        EXPECT_EQ(probe.setActiveFalse - deactivations, started ? 0 : 1);
        // The flush used the edits up, so the next block does not apply them a second time.
        EXPECT_TRUE(hosted->stagedChanges().empty());
        // The saved module goes before the probe is cleared, so the values read below can only
        // come from the loaded one.
        top.reset();

        probe.gain = probe.cutoff = 0.0;
        layout::Instance fresh;
        std::unique_ptr<DorvelGroup> loaded = loadLayoutText(text, fresh);
        ASSERT_NE(loaded, nullptr);
        DorvelVST3* back = hostedOf(*loaded, effect);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(probe.gain, 0.375);
        EXPECT_EQ(probe.cutoff, 0.625);
        double value = 0.0;
        back->getParameter(0)->getValue(value);
        EXPECT_EQ(value, 0.375);
        back->getParameter(1)->getValue(value);
        EXPECT_EQ(value, 0.625);
    }
}

}  // namespace
}  // namespace quorel::test
