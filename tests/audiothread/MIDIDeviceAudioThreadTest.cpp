// The MIDI device modules' blocks as the audio thread runs them (intake, CC decoding, sends of
// events, controller values and system-exclusive data): no allocation, no blocking lock, no sleep.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "devices/MIDIDevice.h"
#include "tests/audiothread/AudioThreadWatch.h"
#include "tests/devices/DevicesTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MIDITestSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

using audiothread::OnAudioThread;

// Passes MIDI from an in-process source through an input device, along a cable to an output device
// and on to a destination, for four blocks of 512 samples. Each round injects its packets and
// changes three parameters first and starts the watch only then, so that just the two clock ticks
// are counted. The input ticks in the pre-clock phase, the output in the post-clock phase. What
// went out is examined once, after the last block.
TEST(MIDIDeviceAudioThreadTest, DeviceBlocksNeitherAllocateNorWait) {
    LogCapture log;
    ScopedPreferences preferences;
    InProcessMIDIClient client(1);
    const MIDIEndpointRef keys = client.service->addSource("Keys");
    client.service->addDestination("Synth");
    client.setUp();
    devices::ClockedContext context;
    DSPInfo settings(44100, 512, 512, 2, 0, false);
    MIDIDevice input("MidiInput_0", InProcessMIDIClient::idOf("Keys"), 1, 0, 0);
    MIDIDevice output("MidiOutput_0", InProcessMIDIClient::idOf("Synth"), 0, 1, 1);
    input.setUID("UID_audio_input");
    output.setUID("UID_audio_output");
    for (MIDIDevice* device : {&input, &output}) {
        ASSERT_TRUE(device->init(&context, &settings));
        device->start();
    }
    output.addCable(&input, LinkInfo{input.getUID(), input.getPorts(portOutput)[0].channelId, output.getUID(),
                                     output.getPorts(portInput)[0].channelId});
    output.channelConnectionOperation(portInput, output.getPorts(portInput)[0].channelId, 0);
    output.setCCTypeOf(3, 4);

    for (int64_t cycle = 1; cycle <= 4; ++cycle) {
        std::vector<std::vector<uint8_t>> packets(80, {0xB0, 0x07, 0x40});
        // The exclusive message spans two packets: F0 opens it here and F7 closes it in the next
        // one, where a note-on follows directly, so the intake has to carry its state across
        // packets.
        packets.push_back({0xF0, 0x43, 0x10});
        packets.push_back({0x4C, 0x00, 0xF7, 0x90, 0x3C, 0x64});
        client.service->inject(keys, packets, 5);
        for (int32_t id : {2, 3, 130}) {
            // The factor gives a different value in each block (0.25, 0.5, 0.75, 1.0), so there is
            // a change to send each time.
            output.setParameterValue(output.getParameter(id), 0.25 * static_cast<double>(cycle));
            output.parameterChanged(id, output.getParameter(id));
        }
        OnAudioThread audio;
        input.clockTick(cycle * 512, ClockListener::preClockPhase);
        output.clockTick(cycle * 512, ClockListener::postClockPhase);
        const auto counts = audio.counts();
        EXPECT_EQ(counts.allocations, 0u) << "block " << cycle;
        EXPECT_EQ(counts.releases, 0u) << "block " << cycle;
        EXPECT_EQ(counts.blockingLocks, 0u) << "block " << cycle;
        EXPECT_EQ(counts.sleeps, 0u) << "block " << cycle;
    }
    const auto sent = client.service->takeSent();
    // The controller packets alone number 4 * 80 = 320, above the 256 asked for here.
    EXPECT_GT(sent.size(), 4u * 64u) << "the events and values went out";
    bool sysexSent = false;
    for (const auto& s : sent) sysexSent = sysexSent || s.sysex;
    EXPECT_TRUE(sysexSent);
    output.removeCable(LinkInfo{input.getUID(), input.getPorts(portOutput)[0].channelId, output.getUID(),
                                output.getPorts(portInput)[0].channelId});
}

}  // namespace
}  // namespace quorel::test
