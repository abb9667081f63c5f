// A host thread's first call into the plug-in while another thread of the process relocates a
// library (the editor's toolkit, a GL driver: tens of milliseconds). The loader decides where a
// library's thread-local storage lives at the first touch of it by any thread, under the lock a
// relocation holds; a thread that touches it later only takes a block of its own. Here the effect
// is made on the test's thread and nothing else is called there: the first process call, from a
// host audio thread, must not wait for the relocation.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/vst2/VstInterface.h"
#include "tests/support/LibraryLoadWait.h"

namespace {

VstIntPtr host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    switch (opcode) {
        case audioMasterVersion: return 2400;
        case audioMasterGetSampleRate: return 44100;
        case audioMasterGetBlockSize: return 64;
        default: return 0;
    }
}

using quorel::test::within20s;

TEST(FirstCallDuringLibraryLoad, AHostThreadsFirstProcessCallDoesNotWaitForARelocation) {
    const std::string build = std::string(DORVEL_PLUGIN_FOLDER) + "/DORVELVSTP2.so";
    // As most hosts open a plug-in: bound lazily.
    void* library = dlopen(build.c_str(), RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Entry = AEffect* (*)(audioMasterCallback);
    auto entry = reinterpret_cast<Entry>(dlsym(library, "VSTPluginMain"));
    ASSERT_NE(entry, nullptr);
    AEffect* effect = entry(host);
    ASSERT_NE(effect, nullptr);

    // The names the slow library's resolver makes of this process's id.
    const std::string stem = "/tmp/dorvel-slow-relocation-" + std::to_string(getpid());
    const std::string held = stem + ".held", release = stem + ".release";
    std::filesystem::remove(held);
    std::filesystem::remove(release);
    ASSERT_EQ(mkfifo(release.c_str(), 0600), 0) << release;

    // Both threads exist before the relocation starts: a thread's creation waits for it too.
    std::atomic<bool> go{false}, processed{false};
    std::thread audio([&] {
        while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        float left[64] = {}, right[64] = {}, outLeft[64] = {}, outRight[64] = {};
        float* inputs[] = {left, right};
        float* outputs[] = {outLeft, outRight};
        effect->processReplacing(effect, inputs, outputs, 64);
        processed = true;
    });
    void* slow = nullptr;
    std::thread loader([&] { slow = dlopen(DORVEL_SLOW_RELOCATION_LIBRARY, RTLD_NOW | RTLD_LOCAL); });
    namespace fs = std::filesystem;
    const bool relocating = within20s([&] { return fs::exists(held); });
    go = true;
    const bool processedDuringRelocation = relocating && within20s([&] { return processed.load(); });

    // The relocation goes on only now.
    quorel::test::letTheLoadGoOn(release, relocating);
    loader.join();
    audio.join();
    fs::remove(held);
    fs::remove(release);
    ASSERT_TRUE(relocating) << "the slow library's resolver never ran: " << (slow ? "" : dlerror());
    EXPECT_TRUE(processedDuringRelocation) << "the first process call waited for the relocation to end";
    if (slow != nullptr) dlclose(slow);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
