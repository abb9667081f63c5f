// What the OSC modules send through the client from the audio thread, the export table
// following its groups, the monitor's outgoing lines and liblo's oscdump as a peer.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/DorvelGroup.h"
#include "core/Preferences.h"
#include "core/UnknownDorvel.h"
#include "osc/OSCClient.h"
#include "osc/OSCMonitor.h"
#include "tests/support/OSCTestSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

// The outer group holds the group Synth, which holds one module. Addresses are built from these
// names without the outer group, as in /Synth/OSC_MIDI. The fixture owns the objects; the groups
// are given raw pointers.
class OSCClientAudioTest : public ::testing::Test {
protected:
    ScopedPreferences prefs;
    DorvelGroup outer{nullptr};
    std::unique_ptr<DorvelGroup> synth;
    std::unique_ptr<UnknownDorvel> module;

    void SetUp() override {
        synth = std::make_unique<DorvelGroup>(&outer);
        synth->setName("Synth");
        outer.addDorvel(synth.get());
        module = std::make_unique<UnknownDorvel>("com.example.OSCMIDI");
        module->setName("OSC MIDI");
        synth->addDorvel(module.get());
    }
    void TearDown() override {
        // Client and monitor go first, while the module and its groups still exist, and the next
        // test gets a new client. The module and the inner group then leave their groups before
        // the fixture destroys them.
        OSCClient::destroy();
        OSCMonitor::destroy();
        synth->removeDorvel(module->getUID(), false, false);
        outer.removeDorvel(synth->getUID(), false, false);
    }
    OSCClient* clientFor(const LoopbackReceiver& first, const LoopbackReceiver& second) {
        // Each server is a record of id, name, host and port. The settings are written before
        // instance() makes the client, and the ids 1 and 2 are what addExport() takes.
        writeConfigString("OSC.servers", "1;A;127.0.0.1;" + std::to_string(first.port) + ";2;B;127.0.0.1;" +
                                             std::to_string(second.port) + ";");
        writeConfigInt("OSC.client", 1);
        return OSCClient::instance();
    }
};

TEST_F(OSCClientAudioTest, MessagesAndMIDIReachTheExportedServersAndFollowRenames) {
    LoopbackReceiver first, second;
    OSCClient* client = clientFor(first, second);
    OSCOutArgument midi[] = {OSCOutArgument::ofInt(144), OSCOutArgument::ofInt(60), OSCOutArgument::ofInt(100),
                             OSCOutArgument::ofFloat(0.0f)};
    // Had this been sent to the first server, the extra datagram would turn up below where
    // /synth/freq is expected.
    client->sendMIDI(module->getUID(), "MIDI", midi, 4);  // not exported: nothing
    ASSERT_TRUE(client->addExport(module->getUID(), 2));
    ASSERT_TRUE(client->addExport(module->getUID(), 1));
    client->sendMIDI(module->getUID(), "MIDI", midi, 4);
    EXPECT_EQ(decodedOSC(second.next()), "/Synth/OSC_MIDI/MIDI 144 60 100 0.000000");
    EXPECT_EQ(decodedOSC(first.next()), "/Synth/OSC_MIDI/MIDI 144 60 100 0.000000");

    // The export stays with the module, and its address follows the new name with the space
    // replaced. sendMessage() sends the address it is given unchanged, and a count of 3 leaves the
    // float out of the MIDI message.
    synth->setName("Lead Synth");
    client->sendMessage(module->getUID(), "/synth/freq", midi, 1);
    client->sendMIDI(module->getUID(), "MIDI", midi, 3);
    EXPECT_EQ(decodedOSC(first.next()), "/synth/freq 144");
    EXPECT_EQ(decodedOSC(first.next()), "/Lead_Synth/OSC_MIDI/MIDI 144 60 100");

    // Too long for one packet: dropped and counted, never sent half written.
    std::string longAddress = "/" + std::string(1100, 'a');
    client->sendMessage(module->getUID(), longAddress.c_str(), midi, 1);
    // Two servers are exported, yet the message counts once.
    EXPECT_EQ(client->droppedAudioMessages(), 1u);
    EXPECT_TRUE(first.next(200).empty());
}

TEST_F(OSCClientAudioTest, AModuleTakenOutOfItsGroupIsNoLongerExported) {
    LoopbackReceiver first, second;
    OSCClient* client = clientFor(first, second);
    ASSERT_TRUE(client->addExport(module->getUID(), 1));
    ASSERT_TRUE(client->addExport(module->getUID(), 2));
    synth->removeDorvel(module->getUID(), false, false);
    EXPECT_FALSE(client->isExported(module->getUID(), 1));
    EXPECT_FALSE(client->isExported(module->getUID(), 2));
    // Put back, because TearDown() takes it out again.
    synth->addDorvel(module.get());
}

TEST_F(OSCClientAudioTest, SendersOnSeveralThreadsNeverWaitAndEveryMessageIsSentOrCounted) {
    LoopbackReceiver first, second;
    OSCClient* client = clientFor(first, second);
    ASSERT_TRUE(client->addExport(module->getUID(), 1));
    constexpr int threads = 4, perThread = 50;
    // Holds the threads back until all are made, so that they compete from the start.
    std::atomic<bool> go{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t)
        senders.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < perThread; ++i) {
                OSCOutArgument argument = OSCOutArgument::ofInt(t * 1000 + i);
                client->sendMessage(module->getUID(), "/n", &argument, 1);
            }
        });
    // Meanwhile the user edits the other server: the tables are busy now and then.
    std::thread editor([&] {
        while (!go.load()) std::this_thread::yield();
        // Server 2 is not exported here, so the edits compete for the tables without changing how
        // many datagrams a message makes.
        for (int i = 0; i < 20; ++i) client->editServer(2, "B", "127.0.0.1", second.port);
    });
    // Read while they send: the socket's buffer would not hold every datagram.
    size_t received = 0;
    // The loop ends after 2 seconds without a datagram. The plain counter is read by the test only
    // after join(), which orders the two accesses.
    std::thread reader([&] {
        while (!first.next(2000).empty()) ++received;
    });
    go.store(true);
    for (std::thread& sender : senders) sender.join();
    editor.join();
    reader.join();
    // With one server exported, a message is either one datagram or one count, 4 * 50 = 200 in
    // all.
    EXPECT_EQ(received + client->droppedAudioMessages(), size_t(threads * perThread));
    // Without this check a client that dropped every message would pass.
    EXPECT_GT(received, 0u);
}

TEST_F(OSCClientAudioTest, OutgoingMonitorLinesNameTheServer) {
    LoopbackReceiver first, second;
    OSCClient* client = clientFor(first, second);
    OSCMonitor::instance()->setEnabled(true);
    ASSERT_TRUE(client->addExport(module->getUID(), 1));
    OSCOutArgument arguments[] = {OSCOutArgument::ofFloat(0.5f), OSCOutArgument::ofText("up"),
                                  OSCOutArgument::ofInt(3)};
    client->sendMessage(module->getUID(), "/x", arguments, 3);
    ASSERT_FALSE(first.next().empty());
    std::vector<std::string> lines;
    // The line may appear later than the datagram, so it is polled for up to about a second, 100
    // times 10 ms.
    for (int i = 0; i < 100 && lines.empty(); ++i) {
        lines = OSCMonitor::instance()->takeOutgoing();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"A : /x 0.500000 up 3"}));
    std::string text = "A : /x";
    // The arguments are appended to the text already there, each after a space, which gives the
    // same line as the monitor's.
    OSCClient::formatArguments(text, arguments, 3);
    EXPECT_EQ(text, lines.front());
}

TEST_F(OSCClientAudioTest, OscdumpPrintsWhatTheClientSends) {
    if (!haveProgram("oscdump")) GTEST_SKIP() << "oscdump (liblo-tools) is not installed";
    int32_t port = freeLoopbackPort();
    OscDump dump(port);
    // UDP resends nothing, so a message sent before oscdump listens would be lost.
    ASSERT_TRUE(dump.running());
    writeConfigString("OSC.servers", "1;dump;127.0.0.1;" + std::to_string(port) + ";");
    writeConfigInt("OSC.client", 1);
    OSCClient* client = OSCClient::instance();
    ASSERT_TRUE(client->addExport(module->getUID(), 1));
    OSCOutArgument midi[] = {OSCOutArgument::ofInt(144), OSCOutArgument::ofInt(60), OSCOutArgument::ofInt(100)};
    client->sendMIDI(module->getUID(), "MIDI", midi, 3);
    OSCOutArgument text = OSCOutArgument::ofText("hello");
    client->sendMessage(module->getUID(), "/greeting", &text, 1);
    std::vector<std::string> lines = dump.lines(2);
    ASSERT_EQ(lines.size(), 2u);
    // Only part of a line is compared, type tags included: iii for three integers, s for a text.
    EXPECT_NE(lines[0].find("/Synth/OSC_MIDI/MIDI iii 144 60 100"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("/greeting s \"hello\""), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace quorel::test
