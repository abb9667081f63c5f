// Hosted VST2 modules made by type id through the registry, saved into a layout and into the
// host's state chunk and loaded back with their plug-in's state: a chunk plug-in, a plug-in with
// programs (its parameter bank) and a Debian effect.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "base/ServiceHooks.h"
#include "core/DorvelGroup.h"
#include "core/Parameter.h"
#include "hosting/vst2/DorvelVST.h"
#include "hosting/vst2/VSTFactory.h"
#include "persistence/StateChunk.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"
#include "tests/hosting/LayoutFixture.h"
#include "tests/persistence/LayoutTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

// Has static storage so that the captureless lambda set as the userDataFolder hook can read it
// after the assignment.
std::string cacheFolder;

std::string testPlugin(const std::string& kind) { return std::string(DORVEL_TEST_VST) + "/Test" + kind + ".so"; }

// Takes the first member whose type id matches. The result is null when no member matches or when
// the match is not a DorvelVST, so callers check it before use.
DorvelVST* hostedOf(DorvelGroup& group, const std::string& typeId) {
    for (const auto& entry : group.getMembers())
        if (entry.second->getTypeId() == typeId) return dynamic_cast<DorvelVST*>(entry.second);
    return nullptr;
}

TEST(VST2Layout, ModulesMadeByTypeIdComeBackWithTheirState) {
    ScopedPreferences preferences;
    LogCapture log;
    TempFolder plugins;
    TempFolder caches;
    std::vector<std::string> files = {testPlugin("pass"), testPlugin("chunk")};
    // The Debian effect is optional: without it debianType stays empty and every step that depends
    // on it is skipped.
    const bool debian = std::filesystem::exists("/usr/lib/vst/MaBitcrush-vst.so");
    if (debian) files.push_back("/usr/lib/vst/MaBitcrush-vst.so");
    // The links keep the original file names and gather the plug-ins in one temporary folder,
    // which becomes the whole of VST_PATH.
    for (const std::string& file : files)
        std::filesystem::create_symlink(file, plugins.file(std::filesystem::path(file).filename().string()));
    setenv("VST_PATH", plugins.str().c_str(), 1);
    cacheFolder = caches.str();
    serviceHooks().userDataFolder = [] { return cacheFolder; };
    {
        // The scan needs VST_PATH and the cache folder hook, so both are set first. The scanner is
        // gone before the registry is asked for any type.
        VSTFactory scanner;
        scanner.rescan();
    }
    installVST2Hooks();
    Factory* registry = Factory::instance();
    const std::string pass = std::to_string(fourCharCode('D', 't', 'P', 'a'));
    const std::string chunk = std::to_string(fourCharCode('D', 't', 'P', 'a') + 6);
    ASSERT_TRUE(registry->findModuleInfo(pass).has_value());
    ASSERT_TRUE(registry->findModuleInfo(chunk).has_value());
    std::string debianType;
    if (debian) {
        std::vector<ModuleInfo> types;
        registry->getTypeIds(types);
        // The type id is found through the menu path. If several paths match, the last one wins.
        for (const ModuleInfo& info : types)
            if (info.menuPath.find("Bitcrush") != std::string::npos) debianType = info.typeId;
        EXPECT_FALSE(debianType.empty());
    }

    layout::Instance instance;
    auto top = std::make_unique<DorvelGroup>(nullptr);
    top->init(&instance, instance.getDSPInfo());
    std::vector<std::string> types = {pass, chunk};
    if (!debianType.empty()) types.push_back(debianType);
    for (const std::string& type : types) {
        Dorvel* module = registry->newInstance(&instance, type, "");
        ASSERT_NE(module, nullptr) << type;
        ASSERT_TRUE(module->init(&instance, instance.getDSPInfo())) << type;
        top->addDorvel(module);
    }
    DorvelVST* passModule = hostedOf(*top, pass);
    DorvelVST* chunkModule = hostedOf(*top, chunk);
    ASSERT_TRUE(passModule && chunkModule);
    // 0.875, 0.375 and 0.25 are exact binary fractions, so storing them as floats loses nothing
    // before the round trip.
    passModule->safeSetParameter(2, 0.875f);  // the plug-in's own state, not the module's parameter
    chunkModule->safeSetParameter(0, 0.375f);
    float debianValue = 0.0f;
    if (DorvelVST* real = debianType.empty() ? nullptr : hostedOf(*top, debianType)) {
        ASSERT_GT(real->getParameterCount(), 0);
        real->safeSetParameter(0, 0.25f);
        // Reads the value back, so the later comparison is with what the plug-in reports and not
        // with the 0.25 requested.
        debianValue = real->safeGetParameter(0);
    }
    // The group and then each member prepare before the text is made, mirroring the completeLoad
    // calls after loading.
    top->prepareSave();
    for (const auto& entry : top->getMembers()) entry.second->prepareSave();
    const std::string text = layout::layoutText(*top, &instance);
    EXPECT_NE(text.find("VSTChunkCompressed"), std::string::npos);
    // The Debian module is taken out before the comparison, so one fixture serves machines with
    // and without that plug-in.
    expectLayoutAsFixture(debianType.empty() ? text : withoutModule(text, debianType), "vst2.dorvel");

    // A failed ASSERT in here leaves only the lambda, so a failure with the layout file does not
    // stop the state chunk pass. The trace label tells which pass failed.
    auto check = [&](const std::string& layoutText, const char* what) {
        SCOPED_TRACE(what);
        TempFolder folder;
        const std::string file = folder.file("l.dorvel");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the reader opens it.
        std::ofstream(file, std::ios::binary) << layoutText;
        XMLSerializer reader;
        std::unique_ptr<DorvelGroup> loaded(reader.load(file, &instance, nullptr));
        ASSERT_NE(loaded, nullptr);
        loaded->completeLoad();
        for (const auto& entry : loaded->getMembers()) entry.second->completeLoad();
        DorvelVST* passBack = hostedOf(*loaded, pass);
        DorvelVST* chunkBack = hostedOf(*loaded, chunk);
        ASSERT_TRUE(passBack && chunkBack);
        EXPECT_FLOAT_EQ(passBack->safeGetParameter(2), 0.875f);
        EXPECT_FLOAT_EQ(chunkBack->safeGetParameter(0), 0.375f);
        if (!debianType.empty()) {
            DorvelVST* real = hostedOf(*loaded, debianType);
            ASSERT_NE(real, nullptr);
            EXPECT_FLOAT_EQ(real->safeGetParameter(0), debianValue);
        }
    };
    check(text, "layout file");
    std::unique_ptr<uint8_t[]> packed;
    uint64_t size = 0;
    ASSERT_TRUE(packStateChunk(reinterpret_cast<const uint8_t*>(text.data()), text.size(), packed, size, &instance));
    std::vector<uint8_t> unpacked;
    ASSERT_EQ(unpackStateChunk(packed.get(), size, unpacked, &instance), ChunkProblem::none);
    // Building the string from the iterator range keeps the full unpacked length, so the same
    // checks run on text that has been through packing.
    check(std::string(unpacked.begin(), unpacked.end()), "state chunk");
    // The group goes before the registry is destroyed; the loaded groups already ended with their
    // lambda calls. The hook and VST_PATH are process-wide, so they are cleared for later tests.
    top.reset();
    Factory::destroy();
    serviceHooks().userDataFolder = nullptr;
    unsetenv("VST_PATH");
}

}  // namespace
}  // namespace quorel::test
