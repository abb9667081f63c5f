// States loaded while the host plays, on one real engine instance: the plug-in object processes on
// the host's audio thread, back to back, while the instance's thread loads two layouts in turn as a
// host's preset and program menus do (the state as bank, as program, the program chosen first),
// with idle calls between the loads; direct and re-blocked, in either precision. Each load must be
// taken and the output stay finite; under ThreadSanitizer (scripts/tsan.sh) every access the two
// threads share without order is reported.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/Preferences.h"
#include "tests/persistence/DocumentTestSupport.h"
#include "tests/support/HostedPluginObject.h"

namespace quorel::test::threadstress {
namespace {

constexpr int32_t hostBlock = 256;
constexpr int32_t loads = 24;

// Host input 0 through a Gain to `output`, beside a module that sends MIDI to the host.
std::string layout(int output, const char* type, const char* uid) {
    const std::string out = std::to_string(output);
    return std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
                       "\t<DorvelGroup id=\"G_loads\" displayName=\"Loads\">\n"
                       "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_host\" displayName=\"Dorvel Plugin\"/>\n"
                       "\t\t<Dorvel type=\"") +
           type + "\" id=\"" + uid + "\" displayName=\"MIDI\"/>\n" +
           "\t\t<Dorvel type=\"com.quorel.Gain\" id=\"A_gain\" displayName=\"Gain\"/>\n"
           "\t\t<Link producerId=\"D_host\" producerChannel=\"0\" listenerId=\"A_gain\" listenerChannel=\"0\"/>\n"
           "\t\t<Link producerId=\"A_gain\" producerChannel=\"0\" listenerId=\"D_host\" listenerChannel=\"" + out +
           "\"/>\n\t\t<Link producerId=\"" + uid +
           "\" producerChannel=\"0\" listenerId=\"D_host\" listenerChannel=\"2\"/>\n"
           "\t</DorvelGroup>\n</BoardLayout>\n";
}

struct Mode {
    const char* name;
    bool doublePrecision;
    bool reblocked;  // the host's maximum block is 512, its blocks 256
};

const Mode modes[] = {
    {"FloatDirect", false, false},
    {"DoubleDirect", true, false},
    {"FloatReblocked", false, true},
    {"DoubleReblocked", true, true},
};

void PrintTo(const Mode& mode, std::ostream* out) { *out << mode.name; }

class StateLoadThreadStress : private PluginDeviceTypes,
                              public DocumentFixture,
                              public ::testing::WithParamInterface<Mode> {
protected:
    void SetUp() override {
        // A load restarts the processing it stopped, as in a host.
        writeConfigInt("Plugin.autoProcess", 1);
        instance = makeHostedInstance(hostBlock);
        chunks[0] = stateChunkOf(layout(0, "com.quorel.MIDIFilePlayer_1", "P_player"));
        chunks[1] = stateChunkOf(layout(1, "com.quorel.MidiStepSequencer", "S_steps"));
        ASSERT_FALSE(chunks[0].empty());
        ASSERT_FALSE(chunks[1].empty());
        plugin = attachPluginObject(std::move(instance));
        ASSERT_EQ(give(chunks[0], false), 1);
        ASSERT_TRUE(switchOn(*plugin, GetParam().reblocked ? 2 * hostBlock : hostBlock, GetParam().doublePrecision));
    }
    void TearDown() override { closePluginObject(plugin); }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
        AEffect* effect = plugin->getAeffect();
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    VstIntPtr give(std::vector<uint8_t> chunk, bool asProgram) {
        return dispatch(effSetChunk, asProgram ? 1 : 0, static_cast<VstIntPtr>(chunk.size()), chunk.data());
    }

    template <typename T>
    void play(std::atomic<bool>& loading, std::atomic<int64_t>& blocks, std::atomic<bool>& finite) {
        std::vector<T> storage(4 * hostBlock, static_cast<T>(0.5));
        T* ins[2] = {storage.data(), storage.data() + hostBlock};
        T* outs[2] = {storage.data() + 2 * hostBlock, storage.data() + 3 * hostBlock};
        while (loading.load()) {
            for (T* in : ins) std::fill(in, in + hostBlock, static_cast<T>(0.5));
            if constexpr (std::is_same_v<T, double>)
                plugin->processDoubleReplacing(ins, outs, hostBlock);
            else
                plugin->processReplacing(ins, outs, hostBlock);
            for (T* out : outs)
                for (int32_t i = 0; i < hostBlock; ++i)
                    if (!std::isfinite(out[i])) finite.store(false);
            blocks.fetch_add(1);
        }
    }

    std::unique_ptr<DorvelVSTPlugin> plugin;
    std::vector<uint8_t> chunks[2];
};

TEST_P(StateLoadThreadStress, LoadsWhileTheHostPlays) {
    std::atomic<bool> loading{true};
    std::atomic<int64_t> blocks{0};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        if (GetParam().doublePrecision)
            play<double>(loading, blocks, finite);
        else
            play<float>(loading, blocks, finite);
    });
    int32_t refused = 0;
    for (int32_t k = 1; k <= loads; ++k) {
        // A few blocks between the loads, however slowly the audio thread runs.
        const int64_t before = blocks.load();
        while (blocks.load() < before + 3) std::this_thread::yield();
        const bool asProgram = k % 3 != 0;
        if (k % 3 == 2) {
            dispatch(effBeginSetProgram);
            dispatch(effSetProgram, 0, 0);
            dispatch(effEndSetProgram);
        }
        if (give(chunks[k % 2], asProgram) != 1) ++refused;
        for (int32_t i = 0; i < 3; ++i) dispatch(effIdle);
    }
    loading.store(false);
    audio.join();
    EXPECT_EQ(refused, 0);
    EXPECT_TRUE(finite.load());
    // The last state is the patch.
    EXPECT_NE(plugin->getInstance()->getRootGroup()->findDorvel(loads % 2 == 0 ? "P_player" : "S_steps"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Modes, StateLoadThreadStress, ::testing::ValuesIn(modes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorel::test::threadstress
