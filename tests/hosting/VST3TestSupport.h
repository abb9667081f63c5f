#pragma once
// Our test VST3 bundles for the hosting tests: their paths and class ids, their probe record, a
// plug-in folder named VST3_PATH and a HOME of its own for the preset folders.

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/hosting/testvst3/TestVST3Probe.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {

inline std::string testBundle(const std::string& kind) {
    return std::string(DORVEL_TEST_VST3) + "/TestVST3" + kind + ".vst3";
}

// The processor class id of kind number k (the test plug-in's table).
inline std::string testClassId(int kind) { return "{D0E1A000-1111-2222-3333-44440000000" + std::to_string(kind) + "}"; }

inline TestVST3Probe& probeOf(const std::string& kind) {
    const std::string code = testBundle(kind) + "/Contents/x86_64-linux/TestVST3" + kind + ".so";
    void* handle = dlopen(code.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto probe = reinterpret_cast<TestVST3Probe* (*)()>(dlsym(handle, "dorvelTestVST3Probe"));
    return *probe();
}

// Sets an environment variable for its life.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name(name) {
        if (const char* old = std::getenv(name)) previous = old, had = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (had)
            setenv(name, previous.c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    std::string previous;
    bool had = false;
};

// A VST3 folder of links to the given bundles, and a fresh HOME.
class VST3Folder {
public:
    explicit VST3Folder(const std::vector<std::string>& kinds)
        : path("VST3_PATH", plugins.str()), home("HOME", homeFolder.str()) {
        for (const std::string& kind : kinds)
            std::filesystem::create_directory_symlink(testBundle(kind), plugins.file("TestVST3" + kind + ".vst3"));
    }
    std::string bundle(const std::string& kind) const { return plugins.file("TestVST3" + kind + ".vst3"); }
    TempFolder plugins;
    TempFolder caches;
    TempFolder homeFolder;

private:
    ScopedEnvironment path;
    ScopedEnvironment home;
};

}  // namespace quorel::test
