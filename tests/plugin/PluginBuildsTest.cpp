// The eight shared objects as a host sees them: loaded with dlopen, their exports, and the effect
// record each entry point hands out.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "plugin/BuildIdentity.h"
#include "tests/support/LogCapture.h"

#ifndef DORVEL_PLUGIN_FOLDER
#define DORVEL_PLUGIN_FOLDER ""
#endif

namespace {

using EntryPoint = AEffect* (*)(audioMasterCallback);

struct BuildFile {
    const char* name;
    bool instrument;
    int32_t channels;
};

constexpr BuildFile buildFiles[] = {
    {"DORVELVSTP2", false, 2},   {"DORVELVSTP216", false, 16}, {"DORVELVSTP232", false, 32}, {"DORVELVSTP264", false, 64},
    {"DORVELVSTIP2", true, 2},   {"DORVELVSTIP216", true, 16}, {"DORVELVSTIP232", true, 32}, {"DORVELVSTIP264", true, 64},
};

std::string pathOf(const BuildFile& build) { return std::string(DORVEL_PLUGIN_FOLDER) + "/" + build.name + ".so"; }

// Answers every request, the version included, with 0.
VstIntPtr versionZeroHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }

VstIntPtr plainHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterGetSampleRate: return 44100;
    case audioMasterGetBlockSize: return 512;
    default: return 0;
    }
}

// The defined dynamic symbols of a shared object, read with nm; empty when nm is missing.
std::set<std::string> exportedSymbols(const std::string& path, bool& available) {
    std::set<std::string> symbols;
    const std::string command = "nm -D --defined-only '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    available = pipe != nullptr;
    if (!pipe) return symbols;
    char line[1024];
    while (std::fgets(line, sizeof(line), pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const size_t space = text.find_last_of(' ');
        if (space != std::string::npos) symbols.insert(text.substr(space + 1));
    }
    available = pclose(pipe) == 0 && !symbols.empty();
    return symbols;
}

class PluginBuildsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(DORVEL_PLUGIN_FOLDER).empty()) GTEST_SKIP() << "built without the plug-in targets";
        // The builds' start-up writes folders and preferences: keep them inside the test's folder.
        std::filesystem::create_directories(folder.str() + "/data");
        std::filesystem::create_directories(folder.str() + "/config");
        setenv("XDG_DATA_HOME", (folder.str() + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder.str() + "/config").c_str(), 1);
    }
    quorel::test::TempFolder folder;
};

TEST_F(PluginBuildsTest, EachBuildExportsOnlyItsEntryPoints) {
    for (const BuildFile& build : buildFiles) {
        SCOPED_TRACE(build.name);
        const std::string path = pathOf(build);
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        EXPECT_NE(dlsym(handle, "VSTPluginMain"), nullptr);
        EXPECT_NE(dlsym(handle, "main_macho"), nullptr);
        EXPECT_NE(dlsym(handle, "main"), nullptr);
        EXPECT_EQ(dlsym(handle, "_ZN15DorvelVSTPlugin11objectCountEv"), nullptr) << "library internals stay hidden";

        bool available = false;
        const std::set<std::string> symbols = exportedSymbols(path, available);
        if (available) {
            EXPECT_EQ(symbols, (std::set<std::string>{"VSTPluginMain", "main", "main_macho"}));
        }
        // Never unloaded (nodelete): closing leaves the entry point valid for a later open.
        dlclose(handle);
        void* again = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(again, nullptr) << "the object stayed loaded";
        if (again) dlclose(again);
    }
}

TEST_F(PluginBuildsTest, EntryPointsRefuseAHostWithoutVersion) {
    for (const BuildFile& build : buildFiles) {
        void* handle = dlopen(pathOf(build).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        for (const char* symbol : {"VSTPluginMain", "main_macho", "main"}) {
            auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, symbol));
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry(versionZeroHost), nullptr) << build.name << " " << symbol;
        }
        dlclose(handle);
    }
}

TEST_F(PluginBuildsTest, EachBuildHandsOutItsOwnRecord) {
    for (const BuildFile& build : buildFiles) {
        SCOPED_TRACE(build.name);
        const BuildIdentity identity = findBuildIdentity(build.instrument, build.channels);
        void* handle = dlopen(pathOf(build).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, "VSTPluginMain"));
        ASSERT_NE(entry, nullptr);
        AEffect* e = entry(plainHost);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->magic, kEffectMagic);
        EXPECT_EQ(e->uniqueID, identity.uniqueId);
        EXPECT_EQ(e->numParams, 512);
        EXPECT_EQ(e->numPrograms, 0);
        EXPECT_EQ(e->numInputs, build.channels);
        EXPECT_EQ(e->numOutputs, build.channels);
        EXPECT_EQ((e->flags & effFlagsIsSynth) != 0, build.instrument);
        // An editor where a display is named (the toolkit itself starts only at the first editor call).
        const char* display = std::getenv("DISPLAY");
        EXPECT_EQ((e->flags & effFlagsHasEditor) != 0, display != nullptr && *display != '\0');
        char name[kVstMaxEffectNameLen + 1] = {};
        e->dispatcher(e, effGetEffectName, 0, 0, name, 0.0f);
        EXPECT_EQ(std::string(name), identity.effectName());
        char parameter[64] = {};
        e->dispatcher(e, effGetParamName, 511, 0, parameter, 0.0f);
        EXPECT_STREQ(parameter, "Param512");
        EXPECT_EQ(e->dispatcher(e, effCanDo, 0, 0, const_cast<char*>("receiveVstTimeInfo"), 0.0f), 1);
        EXPECT_EQ(e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f), 1);
        dlclose(handle);
    }
}

TEST_F(PluginBuildsTest, StateCallBeforeTheFirstResumeStartsLazily) {
    void* handle = dlopen(pathOf(buildFiles[0]).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, "VSTPluginMain"));
    AEffect* e = entry(plainHost);
    ASSERT_NE(e, nullptr);
    void* data = nullptr;
    const VstIntPtr size = e->dispatcher(e, effGetChunk, 0, 0, &data, 0.0f);
    ASSERT_GT(size, 8) << "the default patch as a chunk";
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::memcmp(data, "CroD", 4) == 0 || std::memcmp(data, "DorC", 4) == 0, true);
    const std::string copy(static_cast<const char*>(data), static_cast<size_t>(size));
    EXPECT_EQ(e->dispatcher(e, effSetChunk, 0, size, const_cast<char*>(copy.data()), 0.0f), 1);
    EXPECT_EQ(e->dispatcher(e, effSetChunk, 0, 4, const_cast<char*>(copy.data()), 0.0f), 0) << "cut short";
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    dlclose(handle);
}

}  // namespace
