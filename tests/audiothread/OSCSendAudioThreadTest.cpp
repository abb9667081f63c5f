// The OSC modules' sends while they are exported to a server: the audio thread hands the
// messages over without allocating, waiting or sleeping, and they arrive.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "core/Preferences.h"
#include "modules/osc/OSCCreator.h"
#include "modules/osc/OSCExtractor.h"
#include "modules/osc/OSCMIDI.h"
#include "osc/OSCClient.h"
#include "tests/audiothread/AudioThreadWatch.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/support/OSCTestSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test::audiothread {
namespace {

// Drives two OSC modules for four blocks under the watch and then reads their messages from a
// loopback receiver. The MIDI module gets a note written straight into its input list, which this
// struct opens to the test along with the cycle counter. The creator gets its values over links
// from a source module and is run by its clock tick. The modules are set up first, then the client
// is made anew and told to export both, and only the block loop is counted.
struct OpenMIDI : OSCMIDI {
    std::vector<MIDIEvent>& in() { return midiInputs[0]; }
    void setCycle(int64_t cycle) { currentCycle = cycle; }
};


TEST(OSCSendAudioThread, ExportedModulesSendWithoutAllocatingOrWaiting) {
    ScopedPreferences prefs;
    LoopbackReceiver receiver;
    FakeContext context;
    DSPInfo settings(44100, 64, 512, 2, 0, false);
    OpenMIDI midi;
    midi.setContext(&context);
    ASSERT_TRUE(midi.init(&context, &settings));
    OSCCreator2 creator(2, 0);
    creator.setContext(&context);
    ASSERT_TRUE(creator.init(&context, &settings));
    creator.setParameterValue(creator.getParameter(osc::idAddress), std::string("c"));
    creator.parameterChanged(osc::idAddress, creator.getParameter(osc::idAddress));
    for (int32_t id : {1, 3}) {
        creator.setParameterValue(creator.getParameter(id), 3.0);  // text formatted with "%.2f"
        creator.parameterChanged(id, creator.getParameter(id));
        creator.setParameterValue(creator.getParameter(id + 1), std::string("v=%.2f"));
        creator.parameterChanged(id + 1, creator.getParameter(id + 1));
    }
    TestModule source(PortCounts{0, 3});
    ASSERT_TRUE(source.init(&context, &settings));
    source.onProcess = [](TestModule& m) {
        m.fillOutput(0, 440.0);
        m.fillOutput(1, 0.5);
        m.fillOutput(2, 0.0);
        // A single 1.0 at sample 7 of an otherwise silent third output makes the creator send once
        // per block, hence four messages in four blocks.
        m.out(2)[7] = 1.0;
    };
    for (uint32_t k = 0; k < 3; ++k) link(source, k, creator, k);

    // The old client goes before the preferences are written, so that the one made by the next
    // instance() call finds the receiver's port in them.
    OSCClient::destroy();
    writeConfigString("OSC.servers", "1;peer;127.0.0.1;" + std::to_string(receiver.port) + ";");
    writeConfigInt("OSC.client", 1);
    OSCClient* client = OSCClient::instance();
    ASSERT_TRUE(client->addExport(midi.getUID(), 1));
    ASSERT_TRUE(client->addExport(creator.getUID(), 1));
    midi.start();
    MIDIEvent note;
    note.status = 0x90;
    note.data1 = 60;
    note.data2 = 100;
    AudioThreadCounts counts;
    {
        OnAudioThread audio;
        // Runs at 64, 128, 192 and 256. No block is played beforehand, so even the first one must
        // do without an allocation.
        for (int64_t cycle = 64; cycle <= 64 * 4; cycle += 64) {
            midi.in().assign(1, note);  // capacity kept: no allocation
            midi.setCycle(cycle);
            midi.process();
            creator.clockTick(cycle, 0);
        }
        counts = audio.counts();
    }
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.releases, 0u);
    EXPECT_EQ(counts.blockingLocks, 0u);
    EXPECT_EQ(counts.sleeps, 0u);
    std::multiset<std::string> got;
    // Two modules times four blocks make eight messages. They are counted in a multiset, so the
    // order in which the modules' messages arrive does not matter.
    for (int i = 0; i < 8; ++i) got.insert(decodedOSC(receiver.next()));
    EXPECT_EQ(got.count("/OSC_MIDI/MIDI 144 60 100 0.000000"), 4u);
    EXPECT_EQ(got.count("/c v=440.00 v=0.50"), 4u);
    EXPECT_EQ(client->droppedAudioMessages(), 0u);
    // The links are taken away while both modules still exist.
    for (uint32_t k = 0; k < 3; ++k) unlink(source, k, creator, k);
    OSCClient::destroy();
}

}  // namespace
}  // namespace quorel::test::audiothread
