// The bridge's stand-in in a host's process while the host plays: the stereo effect build, bridged
// (its plug-in runs in a process of its own behind the stand-in), its effect record read by the
// host's audio thread before each block as a host's process call reads it (pins, latency) while
// the host's GUI thread asks what a host's GUI asks (names, texts and displays of parameters and
// programs, what it can do, its state, idle calls) and another thread of the host's sets and reads
// parameters. The run checks that every call comes back and the output stays finite; under
// ThreadSanitizer (scripts/tsan.sh) any access that two of the host's threads share without order
// is reported, in the stand-in and, as it is instrumented too, in the plug-in's process.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "platform/vst2/VstInterface.h"
#include "tests/threadstress/StressHost.h"

namespace {

constexpr int32_t hostBlock = 256;
constexpr auto playFor = std::chrono::seconds(4);

using BridgedHost = quorel::test::threadstress::StressHost<hostBlock>;

// A block of MIDI controllers, as a host sends them before a block.
struct ControllerBlock {
    VstMidiEvent midi[8]{};
    VstEventsBlock<8> list;

    VstEvents* fill(int64_t block) {
        list.numEvents = 8;
        for (int i = 0; i < 8; ++i) {
            midi[i].type = kVstMidiType;
            midi[i].byteSize = sizeof(VstMidiEvent);
            midi[i].deltaFrames = i * hostBlock / 8;
            midi[i].midiData[0] = static_cast<char>(0xB0);
            midi[i].midiData[1] = static_cast<char>(1 + i % 3);
            midi[i].midiData[2] = static_cast<char>((block + i) % 128);
            list.events[i] = reinterpret_cast<VstEvent*>(&midi[i]);
        }
        return list.asEvents();
    }
};

class BridgeStandInThreadStress : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string build = std::string(DORVEL_PLUGIN_BUILDS) + "/DORVELVSTP2.so";
        if (!std::filesystem::exists(build)) GTEST_SKIP() << "no plug-in build at " << build;
        // A home of its own, before the build starts: it writes its log and folders there.
        std::string pattern = (std::filesystem::temp_directory_path() / "dorvel-bridgestress-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home = pattern;
        for (const auto& [name, value] : {std::pair<const char*, std::string>{"HOME", home},
                                          {"XDG_DATA_HOME", home + "/.local/share"},
                                          {"XDG_CONFIG_HOME", home + "/.config"},
                                          {"DORVEL_BRIDGE", "1"}}) {
            const char* was = std::getenv(name);
            kept.emplace_back(name, was != nullptr ? std::optional<std::string>(was) : std::nullopt);
            ::setenv(name, value.c_str(), 1);
        }
        library = ::dlopen(build.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << ::dlerror();
        auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(::dlsym(library, "VSTPluginMain"));
        ASSERT_NE(entry, nullptr);
        effect = entry(&BridgedHost::callback);
        ASSERT_NE(effect, nullptr);
        call(effOpen);
        call(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        call(effSetBlockSize, 0, hostBlock);
        call(effMainsChanged, 0, 1);
        call(effStartProcess);
    }
    void TearDown() override {
        if (effect != nullptr) {
            call(effStopProcess);
            call(effMainsChanged, 0, 0);
            call(effClose);
        }
        // The other tests of this process see the environment as it was.
        for (const auto& [name, was] : kept) {
            if (was)
                ::setenv(name, was->c_str(), 1);
            else
                ::unsetenv(name);
        }
        std::error_code ignored;
        if (!home.empty()) std::filesystem::remove_all(home, ignored);
    }
    VstIntPtr call(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    std::string home;
    std::vector<std::pair<const char*, std::optional<std::string>>> kept;
    void* library = nullptr;
    AEffect* effect = nullptr;
};

TEST_F(BridgeStandInThreadStress, GUICallsAndParametersWhileTheHostsAudioThreadPlays) {
    std::atomic<bool> playing{true};
    std::atomic<int64_t> blocks{0};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        std::vector<float> in(2 * hostBlock, 0.25f), out(2 * hostBlock, 0.0f);
        float* inputs[2] = {in.data(), in.data() + hostBlock};
        float* outputs[2] = {out.data(), out.data() + hostBlock};
        ControllerBlock controllers;
        const auto period = std::chrono::microseconds(hostBlock * 1000000LL / 44100);
        auto due = std::chrono::steady_clock::now();
        for (int64_t b = 0; playing.load(); ++b) {
            std::this_thread::sleep_until(due += period);
            BridgedHost::advance(b);
            // What a host's process call reads of the record: its buffers follow the pins, its
            // delay compensation the latency.
            const int32_t pins = effect->numInputs + effect->numOutputs;
            const int32_t latency = effect->initialDelay;
            if (pins != 4 || latency < 0) finite = false;
            call(effProcessEvents, 0, 0, controllers.fill(b));
            if (b % 16 == 0) effect->setParameter(effect, 0, static_cast<float>(b % 100) / 100.0f);
            effect->processReplacing(effect, inputs, outputs, hostBlock);
            for (float sample : out)
                if (!std::isfinite(sample)) finite = false;
            blocks.store(b + 1);
        }
    });
    std::thread automation([&] {
        while (playing.load()) {
            for (VstInt32 i = 1; i < 8; ++i) effect->setParameter(effect, i, static_cast<float>(i) / 8.0f);
            for (VstInt32 i = 0; i < 8; ++i) effect->getParameter(effect, i);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // The host's GUI thread.
    const auto end = std::chrono::steady_clock::now() + playFor;
    char text[kVstMaxEffectNameLen * 4];
    while (std::chrono::steady_clock::now() < end) {
        for (VstInt32 i = 0; i < 8; ++i) {
            for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
                std::memset(text, 0, sizeof(text));
                call(opcode, i, 0, text);
            }
        }
        call(effGetProgram);
        std::memset(text, 0, sizeof(text));
        call(effGetProgramName, 0, 0, text);
        call(effGetEffectName, 0, 0, text);
        call(effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent"));
        call(effGetTailSize);
        void* chunk = nullptr;
        call(effGetChunk, 0, 0, &chunk);
        call(effIdle);
        call(effEditIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    playing = false;
    audio.join();
    automation.join();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_TRUE(finite.load()) << "the record or the output went wrong";
}

}  // namespace
