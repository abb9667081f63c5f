// The plug-in object's process calls with a stand-in device: which buffers the device gets,
// host MIDI in and out, and bad block lengths.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plugin/DorvelVSTPlugin.h"
#include "tests/support/FakeVstHost.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/support/VstPluginTestAccess.h"

namespace {

using quorel::test::FakeVstHost;
using quorel::test::ScopedFakeVstHost;

// Drives a plug-in object through processReplacing, with BlockDevice in place of the engine's
// device and recordingCallback as the host. SetUp attaches a hand-built instance and switches the
// effect on at 512 samples, so a test starts in direct mode. A test then calls process(), which
// refills the buffers and makes the call, and checks what BlockDevice noted, what the buffers hold
// and what reached the host through g_sent.
bool startOk() { return true; }
void stopNothing() {}

// Writes 0.5 to every output, emits `emit` notes per block and remembers what it was handed.
class BlockDevice : public quorel::test::FakePluginDevice {
public:
    void duplexCallback(float** inputs, float** outputs, int32_t n, const std::vector<HostMidiEvent>& midiIn,
                        std::vector<HostMidiEvent>& midiOut, const quorel::TransportInfo&) override {
        ++calls;
        // Raising inside before the wait tells the test that the callback is under way; the call
        // then stays here until another thread clears holdCalls.
        if (holdCalls) {
            inside = true;
            while (holdCalls) std::this_thread::yield();
            inside = false;
        }
        // The pointers are kept to compare addresses, not to read through; the events are copied
        // because the vector belongs to the caller.
        seenInputs = inputs;
        seenOutputs = outputs;
        seenMidi = midiIn;
        for (int32_t c = 0; c < 2; ++c) std::fill(outputs[c], outputs[c] + n, 0.5f);
        // The ramp replaces the 0.5 in output 0 and runs on across calls: after one block of 512
        // the next begins at 512.
        if (ramp)
            for (int32_t i = 0; i < n; ++i) outputs[0][i] = static_cast<float>(produced++);
        // The modulos keep notes and offsets in range: in a block of 512, event 1351 is note 71 at
        // offset 327.
        for (int32_t i = 0; i < emit; ++i)
            midiOut.push_back({0x90, static_cast<uint8_t>(i % 128), 64, 0, i % n, 12.7f});
    }
    float** seenInputs = nullptr;
    float** seenOutputs = nullptr;
    std::vector<HostMidiEvent> seenMidi;
    int32_t emit = 0;
    bool ramp = false;  // output 1 counts the samples it has produced
    int32_t produced = 0;
    std::atomic<int32_t> calls{0};
    std::atomic<bool> holdCalls{false};  // a callback waits inside until it is cleared
    std::atomic<bool> inside{false};
};

// What reached the host's process-events request.
struct SentEvents {
    std::vector<int32_t> counts;
    std::vector<VstMidiEvent> last;
};
// The host callback is a plain function without a context argument, so it finds the running test's
// record through this global.
SentEvents* g_sent = nullptr;

// Copies the events during the call, so a test can look at them after it returns. Event requests
// stop here; the rest go to the fake host, which counts them.
VstIntPtr recordingCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    if (opcode == audioMasterProcessEvents && g_sent != nullptr && ptr != nullptr) {
        const auto* events = static_cast<const VstEvents*>(ptr);
        g_sent->counts.push_back(events->numEvents);
        g_sent->last.clear();
        for (VstInt32 i = 0; i < events->numEvents; ++i)
            g_sent->last.push_back(*reinterpret_cast<const VstMidiEvent*>(events->list()[i]));
        return 1;
    }
    return FakeVstHost::callback(effect, opcode, index, value, ptr, opt);
}

class PluginProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        DorvelVSTPlugin::setApplicationHooks(&startOk, &stopNothing);
        g_sent = &sent;
        plugin = std::make_unique<DorvelVSTPlugin>(recordingCallback, findBuildIdentity(false, 2));
        auto* instance = new quorel::DorvelInstance();
        instance->sampleRate = 44100;
        instance->blockSize = 512;
        instance->numHostInputs = 2;
        instance->numHostOutputs = 2;
        instance->pluginDeviceLink = &device;
        DorvelVSTPluginTestAccess::attach(*plugin, instance);
        AEffect* e = plugin->getAeffect();
        // The block size has to be known before the effect is switched on, because the switch
        // sizes the buffers and picks direct mode or the adapter.
        e->dispatcher(e, effSetBlockSize, 0, 512, nullptr, 0.0f);
        e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
        ASSERT_TRUE(plugin->isDirect());
    }
    void TearDown() override {
        // The plug-in goes first, while the callback's record and the application hooks it was
        // created with are still in place.
        plugin.reset();
        g_sent = nullptr;
        DorvelVSTPlugin::setApplicationHooks(nullptr, nullptr);
    }
    // Outputs start at 9.0, so untouched samples show, and the four spare samples reveal a write
    // past n. A shift of 1 moves output 0 by four bytes and still fits.
    void process(int32_t n, size_t outputShift = 0) {
        in.assign(2, std::vector<float>(static_cast<size_t>(n) + 4, 1.0f));
        out.assign(2, std::vector<float>(static_cast<size_t>(n) + 4, 9.0f));
        ins[0] = in[0].data();
        ins[1] = in[1].data();
        outs[0] = out[0].data() + outputShift;
        outs[1] = out[1].data();
        plugin->processReplacing(ins, outs, n);
    }

    bool logged(const std::string& text) const {
        for (const std::string& line : log.texts("I:"))
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    quorel::test::LogCapture log;
    quorel::test::ScopedPreferences preferences;
    ScopedFakeVstHost host;
    BlockDevice device;
    SentEvents sent;
    // Declared after the host, device and record it uses, so it would also be destroyed before
    // them.
    std::unique_ptr<DorvelVSTPlugin> plugin;
    std::vector<std::vector<float>> in, out;
    float* ins[2] = {};
    float* outs[2] = {};
};

TEST_F(PluginProcessTest, DirectModeHandsTheDeviceTheHostBuffersOrAlignedCopies) {
    process(512);
    // Comparing the pointer arrays themselves shows that the host's buffers were passed on without
    // a copy.
    EXPECT_EQ(device.seenInputs, ins);
    EXPECT_EQ(device.seenOutputs, outs);
    EXPECT_EQ(out[0][511], 0.5f);

    process(512, 1);  // an output pointer off the 16-byte grid
    EXPECT_NE(device.seenOutputs, outs);
    for (size_t i = 1; i <= 512; ++i) ASSERT_EQ(out[0][i], 0.5f) << i;
    EXPECT_EQ(out[0][513], 9.0f);
}

TEST_F(PluginProcessTest, AnOddHostBlockSwitchesToTheAdapterAndTellsTheHostItsLatency) {
    device.ramp = true;
    process(512);
    ASSERT_TRUE(plugin->isDirect());
    ASSERT_EQ(plugin->getAeffect()->initialDelay, 0);
    std::vector<float> heard;
    // Five blocks of 300 give 1500 samples, enough to pass from the padded block through the
    // replay and into new engine output.
    for (int i = 0; i < 5; ++i) {
        process(300);
        heard.insert(heard.end(), out[0].begin(), out[0].begin() + 300);
        // The first odd block runs directly, padded, as an export or a loop ends; the next is
        // told within the block that first comes out later.
        ASSERT_EQ(plugin->getAeffect()->initialDelay, i == 0 ? 0 : 512) << i;
    }
    EXPECT_FALSE(plugin->isDirect());
    EXPECT_TRUE(plugin->isForcingAdapter());
    EXPECT_EQ(host->count(audioMasterIOChanged), 1u);
    EXPECT_TRUE(logged("directmatch and then 300 != 512"));
    EXPECT_TRUE(logged(" bailing out and switching to adapter"));
    EXPECT_TRUE(logged(" reporting latency 512 to the host"));
    // The padded block is heard from its start; then the adapter pays out the last engine block's
    // worth the host heard again, then every engine block once, one engine block later: nothing
    // silent, and of the engine's samples only the padded block's rest is never heard.
    std::vector<float> want;
    // The padded engine block holds 512 to 1023, of which the host hears 512 to 811. The adapter
    // then replays the last 512 samples heard, 300 to 811, and goes on at 1024; 812 to 1023 are
    // dropped.
    for (int v = 512; v < 812; ++v) want.push_back(static_cast<float>(v));
    for (int v = 300; v < 812; ++v) want.push_back(static_cast<float>(v));
    for (int v = 1024; want.size() < heard.size(); ++v) want.push_back(static_cast<float>(v));
    EXPECT_EQ(heard, want);
}

TEST_F(PluginProcessTest, SwitchingOffFromAnotherThreadWaitsForTheProcessCallUnderWay) {
    device.holdCalls = true;
    std::thread audio([this] { process(512); });
    while (!device.inside) std::this_thread::yield();

    std::atomic<bool> switchedOff{false};
    AEffect* e = plugin->getAeffect();
    std::thread host([&] {
        e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
        switchedOff = true;
    });
    // Gives the host thread time to get into the switch-off call, which must still be waiting
    // there.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(switchedOff) << "the buffers were freed under a running process call";

    // A process call that comes meanwhile stays out: silence, and the device is not run.
    std::vector<float> left(512, 9.0f), right(512, 9.0f);
    // Local buffers are needed, since the process() helper would reassign in and out while the
    // audio thread is using them. Inputs and outputs share memory, so the 9.0 must really be
    // overwritten.
    float* outputs[2] = {left.data(), right.data()};
    float* inputs[2] = {left.data(), right.data()};
    const int32_t callsBefore = device.calls;
    plugin->processReplacing(inputs, outputs, 512);
    EXPECT_EQ(device.calls, callsBefore);
    EXPECT_EQ(left[0], 0.0f);
    EXPECT_EQ(right[511], 0.0f);

    // Releasing the device lets the audio call end, and that in turn lets the switch-off finish;
    // joining before this would hang.
    device.holdCalls = false;
    audio.join();
    host.join();
    EXPECT_TRUE(switchedOff);
    EXPECT_FALSE(plugin->isInitialized());
}

TEST_F(PluginProcessTest, OnlyMidiMessagesOfTheHostReachTheDeviceOnce) {
    VstMidiSysexEvent sysex{};
    sysex.type = kVstSysExType;
    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.deltaFrames = 17;
    note.midiData[0] = static_cast<char>(0x90);
    note.midiData[1] = 60;
    note.midiData[2] = 100;
    note.detune = -5;
    VstEventsBlock<4> events;
    events.numEvents = 2;
    events.events[0] = reinterpret_cast<VstEvent*>(&sysex);
    events.events[1] = reinterpret_cast<VstEvent*>(&note);
    EXPECT_EQ(plugin->processEvents(events.asEvents()), 1);
    process(512);
    ASSERT_EQ(device.seenMidi.size(), 1u);
    EXPECT_EQ(device.seenMidi[0].status, 0x90);
    EXPECT_EQ(device.seenMidi[0].sampleOffset, 17);
    EXPECT_EQ(device.seenMidi[0].detune, -5.0f);
    // The queue is handed over with the first block, so the second gets no events.
    process(512);
    EXPECT_TRUE(device.seenMidi.empty());
}

TEST_F(PluginProcessTest, OutgoingMidiBeyondTheRecordsIsCutToWhatFits) {
    // Below, exactly at and above the limit of 1352 events; the device's detune of 12.7 arrives as
    // 12, cut rather than rounded.
    for (int32_t emit : {3, 1352, 1400}) {
        device.emit = emit;
        process(512);
        ASSERT_FALSE(sent.counts.empty());
        EXPECT_EQ(sent.counts.back(), std::min(emit, 1352));
        EXPECT_EQ(sent.last.back().midiData[3], 0);
        EXPECT_EQ(sent.last.back().detune, 12);
        EXPECT_EQ(sent.last.back().byteSize, 24);
    }
    device.emit = 0;
    const size_t before = sent.counts.size();
    process(512);
    EXPECT_EQ(sent.counts.size(), before);  // nothing to send: no request
}

TEST_F(PluginProcessTest, BadBlockLengthsAreLoggedAndLeaveTheOutputs) {
    process(0);
    process(1024);  // above the host's maximum
    const auto errors = log.texts("E:");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find(" DorvelVSTPlugin::process() _iter: 1 BAD sampleFrames! (0)"), std::string::npos);
    EXPECT_NE(errors[1].find("BAD sampleFrames! (1024)"), std::string::npos);
    // process() refilled the buffers for the second call, so this checks the 1024 case: a bad
    // length leaves the 9.0 instead of writing silence.
    EXPECT_EQ(out[0][0], 9.0f);
}

}  // namespace
