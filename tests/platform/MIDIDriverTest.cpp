// The MIDI driver on the in-process service: the receive parser, the ring and the
// system-exclusive hand-over, the endpoint table with virtual ports and unique ids,
// notifications, sending and teardown.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "platform/midi/InProcessMIDI.h"
#include "platform/midi/MIDIDriver.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MIDITestSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> drain(MIDIDriver& driver) {
    std::vector<Bytes> out;
    MIDIDriver::ReceivedMessage message;
    while (driver.takeMessage(message)) out.push_back(Bytes(message.bytes, message.bytes + 4));
    return out;
}

Bytes takeSysex(MIDIDriver& driver) {
    std::vector<uint8_t> buffer(MIDIDriver::sysexCapacity);
    buffer.resize(driver.takeSysex(buffer.data()));
    return buffer;
}

class MIDIDriverTest : public ::testing::Test {
protected:
    ScopedPreferences preferences;
    LogCapture log;
};

struct ParserCase {
    const char* what;
    std::vector<Bytes> packets;
    std::vector<Bytes> messages;
    Bytes sysex;
    bool openAfter;
};

TEST_F(MIDIDriverTest, ThePacketParserSplitsMessagesAndSystemExclusiveData) {
    const std::vector<ParserCase> cases = {
        {"two messages in a packet", {{0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00}}, {{0x90, 0x3C, 0x64, 0}, {0x80, 0x3C, 0, 0}}, {}, false},
        {"a whole sysex", {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}}, {}, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, false},
        {"sysex across packets", {{0xF0, 0x43, 0x10}, {0x4C, 0x00, 0xF7}}, {}, {0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7}, false},
        {"a lone F7 closes the message", {{0xF0, 0x43}, {0xF7}}, {}, {0xF0, 0x43, 0xF7}, false},
        {"sysex then a note", {{0xF0, 0x01, 0xF7, 0x90, 0x3C, 0x64}}, {{0x90, 0x3C, 0x64, 0}}, {0xF0, 0x01, 0xF7}, false},
        {"sysex without F7 stays open", {{0xF0, 0x01, 0x02}}, {}, {0xF0, 0x01, 0x02}, true},
        {"a lost F7: the next status ends the message", {{0xF0, 0x01, 0x02}, {0x03, 0x90, 0x3C, 0x64}}, {{0x90, 0x3C, 0x64, 0}}, {0xF0, 0x01, 0x02, 0x03}, false},
        {"a lost F7: a new sysex starts", {{0xF0, 0x01, 0xF0, 0x02, 0xF7}}, {}, {0xF0, 0x01, 0xF0, 0x02, 0xF7}, false},
        {"real-time bytes stay inside a sysex", {{0xF0, 0x01, 0xF8, 0x02, 0xF7}}, {}, {0xF0, 0x01, 0xF8, 0x02, 0xF7}, false},
        {"a real-time byte starts a message of its own", {{0x90, 0x3C, 0xF8, 0x64}}, {{0x90, 0x3C, 0, 0}, {0xF8, 0x64, 0, 0}}, {}, false},
        {"a sysex inside a message keeps the accumulator", {{0x90, 0x3C, 0xF0, 0x05, 0xF7, 0x64}}, {{0x90, 0x3C, 0x64, 0}}, {0xF0, 0x05, 0xF7}, false},
        {"data bytes without a status are passed over", {{0x3C, 0x64, 0x90, 0x3C, 0x64}}, {{0x90, 0x3C, 0x64, 0}}, {}, false},
        {"bytes beyond the fourth are passed over", {{0x90, 0x3C, 0x64, 0x3E, 0x64, 0x40}}, {{0x90, 0x3C, 0x64, 0x3E}}, {}, false},
        {"an empty packet", {{}}, {}, {}, false},
    };
    for (const ParserCase& c : cases) {
        MIDIDriver driver(true);
        driver.setEnabled(true);
        for (const Bytes& packet : c.packets) driver.readPacket(packet.data(), packet.size(), 1234);
        EXPECT_EQ(drain(driver), c.messages) << c.what;
        EXPECT_EQ(takeSysex(driver), c.sysex) << c.what;
        EXPECT_EQ(driver.isSysexOpen(), c.openAfter) << c.what;
    }
}

TEST_F(MIDIDriverTest, PacketsCarryTheirTimeOrTheTimeOfReception) {
    InProcessMIDIClient client(1);
    client.setUp();
    MIDIDriver* driver = MIDIDriver::virtualDrivers().at(0);
    driver->setEnabled(true);
    const MIDIEndpointRef destination = MIDIDriver::virtualEndpoints().at(0);
    client.service->inject(destination, {{0x90, 0x3C, 0x64}}, 777);
    const uint64_t before = midiHostTimeNs();
    client.service->inject(destination, {{0x80, 0x3C, 0x00}}, 0);
    const uint64_t after = midiHostTimeNs();
    MIDIDriver::ReceivedMessage first, second;
    ASSERT_TRUE(driver->takeMessage(first));
    ASSERT_TRUE(driver->takeMessage(second));
    EXPECT_EQ(first.timeNs, 777u);
    EXPECT_GE(second.timeNs, before);
    EXPECT_LE(second.timeNs, after);

    // Broken lists are refused with their errors.
    MIDIDriver::readProc(nullptr, driver);
    MIDIPacketList broken{2, nullptr};
    MIDIDriver::readProc(&broken, driver);
    const auto errors = log.texts("E:");
    EXPECT_NE(std::find(errors.begin(), errors.end(), "MIDIPacketList is 0!"), errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(), "MIDIPacket is 0 #2!"), errors.end());
}

TEST_F(MIDIDriverTest, ADisabledDriverKeepsNothingButFollowsSysex) {
    MIDIDriver driver(true);
    const Bytes packet = {0x90, 0x3C, 0x64, 0xF0, 0x01};
    driver.readPacket(packet.data(), packet.size(), 1);
    EXPECT_TRUE(drain(driver).empty());
    EXPECT_EQ(driver.sysexPending(), 0u);
    EXPECT_TRUE(driver.isSysexOpen());
    driver.setEnabled(true);
    const Bytes rest = {0x02, 0xF7, 0xB0, 0x07, 0x7F};
    driver.readPacket(rest.data(), rest.size(), 1);
    EXPECT_EQ(takeSysex(driver), (Bytes{0x02, 0xF7})) << "the rest of the open message";
    EXPECT_EQ(drain(driver), (std::vector<Bytes>{{0xB0, 0x07, 0x7F, 0}}));
}

TEST_F(MIDIDriverTest, TheSysexBufferRefusesAChunkThatWouldFillIt) {
    MIDIDriver driver(true);
    driver.setEnabled(true);
    Bytes big(MIDIDriver::sysexCapacity - 10, 0x11);
    driver.appendSysex(big.data(), big.size());
    Bytes tooMuch(10, 0x22);
    driver.appendSysex(tooMuch.data(), tooMuch.size());
    EXPECT_EQ(driver.sysexPending(), big.size()) << "65536 bytes would be too many";
    Bytes small(9, 0x33);
    driver.appendSysex(small.data(), small.size());
    EXPECT_EQ(driver.sysexPending(), big.size() + 9);
    driver.appendSysex(tooMuch.data(), tooMuch.size());
    const auto errors = log.texts("E:");
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "Major error not enough space in sysex temporary buffer!"), 1)
        << "one line until the idle side reports the count";
    EXPECT_EQ(driver.takeSysexDrops(), 2u);
    // The audio side takes everything at once, also across the buffer's end.
    Bytes all = takeSysex(driver);
    ASSERT_EQ(all.size(), big.size() + 9);
    EXPECT_EQ(all.back(), 0x33);
    driver.appendSysex(big.data(), big.size());
    Bytes wrapped = takeSysex(driver);
    EXPECT_EQ(wrapped, big) << "a chunk that wraps around the ring comes out whole";
}

TEST_F(MIDIDriverTest, AFullRingDropsTheNewestMessagesAndCountsThem) {
    MIDIDriver driver(true);
    driver.setEnabled(true);
    for (int32_t k = 0; k < MIDIDriver::ringSize; ++k) {
        const Bytes note = {0x90, static_cast<uint8_t>(k & 0x7F), 0x40};
        driver.readPacket(note.data(), note.size(), static_cast<uint64_t>(k + 1));
    }
    EXPECT_EQ(driver.takeOverruns(), 1u);
    EXPECT_EQ(driver.takeOverruns(), 0u);
    MIDIDriver::ReceivedMessage message;
    int32_t kept = 0;
    uint64_t lastTime = 0;
    while (driver.takeMessage(message)) {
        ++kept;
        lastTime = message.timeNs;
    }
    EXPECT_EQ(kept, MIDIDriver::ringSize - 1) << "the unread messages stay readable";
    EXPECT_EQ(lastTime, static_cast<uint64_t>(MIDIDriver::ringSize - 1));
    driver.readPacket(Bytes{0xF8}.data(), 1, 5);
    EXPECT_TRUE(driver.hasMessages());
    driver.dropReceived();
    EXPECT_FALSE(driver.hasMessages());
}

// The receive thread writes while the audio thread reads: every message comes out whole and in
// order, or is counted as refused; the sysex bytes likewise.
TEST_F(MIDIDriverTest, TheRingAndTheSysexBufferAreHandedOverWhileBothSidesRun) {
    MIDIDriver driver(true);
    driver.setEnabled(true);
    constexpr uint32_t total = 200000;
    std::atomic<bool> done{false};
    std::thread receiver([&] {
        for (uint32_t k = 0; k < total; ++k) {
            const uint8_t packet[] = {0x90, static_cast<uint8_t>(k & 0x7F), static_cast<uint8_t>((k >> 7) & 0x7F),
                                      0xF0, static_cast<uint8_t>(k & 0x7F), 0xF7};
            driver.readPacket(packet, sizeof packet, k + 1);
        }
        done.store(true);
    });
    std::vector<uint8_t> sysex(MIDIDriver::sysexCapacity);
    uint64_t lastTime = 0;
    uint64_t taken = 0;
    uint64_t sysexBytes = 0;
    bool ordered = true;
    bool whole = true;
    MIDIDriver::ReceivedMessage message;
    for (bool finished = false; !finished;) {
        finished = done.load();
        while (driver.takeMessage(message)) {
            ++taken;
            const uint64_t k = message.timeNs - 1;
            ordered = ordered && message.timeNs > lastTime;
            whole = whole && message.bytes[0] == 0x90 && message.bytes[1] == (k & 0x7F) &&
                    message.bytes[2] == ((k >> 7) & 0x7F);
            lastTime = message.timeNs;
        }
        const size_t length = driver.takeSysex(sysex.data());
        for (size_t at = 0; at + 3 <= length; at += 3) whole = whole && sysex[at] == 0xF0 && sysex[at + 2] == 0xF7;
        sysexBytes += length;
    }
    receiver.join();
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(whole);
    EXPECT_EQ(taken + driver.takeOverruns(), total);
    EXPECT_EQ(sysexBytes % 3, 0u) << "chunks are never torn";
}

TEST_F(MIDIDriverTest, SetUpNumbersEndpointsAndGivesVirtualPortsUniqueIds) {
    InProcessMIDIClient client(2);
    client.setUp();
    const auto& table = MIDIDriver::endpoints();
    ASSERT_EQ(table.size(), 4u);
    for (int32_t id : {0, 1}) {
        EXPECT_EQ(table.at(id).isInput, 1u);
        EXPECT_EQ(table.at(id).interfaceName, "virtual");
    }
    for (int32_t id : {2, 3}) EXPECT_EQ(table.at(id).isOutput, 1u);
    EXPECT_EQ(table.at(0).name, "Dorvel VST  1");
    EXPECT_EQ(table.at(3).name, "Dorvel VST  2");
    for (int32_t id = 0; id < 4; ++id) {
        int32_t unique = 0;
        ASSERT_TRUE(client.service->uniqueId(MIDIDriver::virtualEndpoints().at(id), unique));
        EXPECT_EQ(unique, InProcessMIDIClient::base + id);
    }
    EXPECT_TRUE(client.service->clientMade());
}

TEST_F(MIDIDriverTest, ATakenUniqueIdMovesTheBaseOnBy32) {
    InProcessMIDIClient client(1);
    client.service->takeUniqueId(InProcessMIDIClient::base);
    client.setUp();
    int32_t unique = 0;
    ASSERT_TRUE(client.service->uniqueId(MIDIDriver::virtualEndpoints().at(0), unique));
    EXPECT_EQ(unique, InProcessMIDIClient::base + 32);
    ASSERT_TRUE(client.service->uniqueId(MIDIDriver::virtualEndpoints().at(1), unique));
    EXPECT_EQ(unique, InProcessMIDIClient::base + 33);
    EXPECT_EQ(MIDIDriver::uniqueIdBase, InProcessMIDIClient::base + 32);
}

TEST_F(MIDIDriverTest, OthersEndpointsComeFirstAndBrokenOnesAreMarked) {
    InProcessMIDIClient client(1);
    client.service->addDestination("Synth", 0, "Acme", "X1");
    client.service->addBrokenDestination();
    client.service->addSource(std::string(200, 'k'));
    client.service->addBrokenSource();
    client.setUp();
    const auto& table = MIDIDriver::endpoints();
    ASSERT_EQ(table.size(), 6u);
    EXPECT_EQ(table.at(0).name, "Synth Acme X1");
    EXPECT_EQ(table.at(0).isOutput, 1u);
    EXPECT_EQ(table.at(1).name, "Non working");
    EXPECT_FALSE(table.at(1).working);
    EXPECT_EQ(table.at(2).name, std::string(MIDIDriver::nameCapacity, 'k')) << "long names are cut";
    EXPECT_EQ(table.at(2).isInput, 1u);
    EXPECT_EQ(table.at(3).name, "Non working");
    EXPECT_EQ(table.at(4).interfaceName, "virtual");
    EXPECT_EQ(table.at(5).interfaceName, "virtual");
    const auto errors = log.texts("E:");
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Detected non-working MIDI Destination"), errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Detected non-working MIDI Source"), errors.end());
}

TEST_F(MIDIDriverTest, AClientThatCannotBeMadeLeavesTheTableEmpty) {
    InProcessMIDIClient client(2);
    client.service->failClient(true);
    client.setUp();
    EXPECT_TRUE(MIDIDriver::endpoints().empty());
    EXPECT_FALSE(MIDIDriver::hasClient());
    const auto errors = log.texts("E:");
    EXPECT_NE(std::find(errors.begin(), errors.end(), "unable to create MIDIClient!!!"), errors.end());
}

TEST_F(MIDIDriverTest, EndpointsThatComeGoAndChangeNamePostDeviceEvents) {
    InProcessMIDIClient client(1);
    const MIDIEndpointRef device = client.service->addDevice("Box");
    const MIDIEndpointRef keys = client.service->addSource("Keys", device);
    client.setUp();
    EXPECT_EQ(InProcessMIDIClient::idOf("Keys"), 0);

    const MIDIEndpointRef pads = client.service->addSource("Pads");
    ASSERT_EQ(postedDeviceEvents().size(), 1u);
    EXPECT_EQ(postedDeviceEvents()[0].kind, 18);
    const int32_t padsId = postedDeviceEvents()[0].id;
    EXPECT_EQ(padsId, 3) << "after the virtual ports";
    EXPECT_EQ(MIDIDriver::endpoints().at(padsId).isInput, 1u);

    client.service->renameEndpoint(pads, "Drum Pads");
    ASSERT_EQ(postedDeviceEvents().size(), 2u);
    EXPECT_EQ(postedDeviceEvents()[1].kind, 20);
    EXPECT_EQ(postedDeviceEvents()[1].id, padsId);
    EXPECT_EQ(postedDeviceEvents()[1].name, "Drum Pads");

    client.service->removeEndpoint(pads);
    ASSERT_EQ(postedDeviceEvents().size(), 3u);
    EXPECT_EQ(postedDeviceEvents()[2].kind, 19);
    EXPECT_EQ(postedDeviceEvents()[2].id, padsId);
    EXPECT_EQ(MIDIDriver::endpoints().count(padsId), 0u);

    // A device going offline removes its endpoints; back online they come with new ids.
    postedDeviceEvents().clear();
    client.service->setOffline(device, true);
    ASSERT_EQ(postedDeviceEvents().size(), 1u);
    EXPECT_EQ(postedDeviceEvents()[0].kind, 19);
    EXPECT_EQ(postedDeviceEvents()[0].id, 0);
    client.service->setOffline(device, false);
    ASSERT_EQ(postedDeviceEvents().size(), 2u);
    EXPECT_EQ(postedDeviceEvents()[1].kind, 18);
    EXPECT_EQ(postedDeviceEvents()[1].id, 4);
    // A second "online" finds the endpoint there already.
    client.service->setOffline(device, false);
    EXPECT_EQ(postedDeviceEvents().size(), 2u);
    const auto infos = log.texts("I:");
    EXPECT_NE(std::find(infos.begin(), infos.end(), "Keys (2) already there!?!"), infos.end());
    (void)keys;
}

TEST_F(MIDIDriverTest, OurOwnPortsAreNotEnteredAgainAndTheirRenamesPostTheirIds) {
    InProcessMIDIClient client(1);
    client.setUp();
    const MIDIEndpointRef ownSource = MIDIDriver::virtualEndpoints().at(1);
    MIDINotification added;
    added.messageID = kMIDIMsgObjectAdded;
    added.child = ownSource;
    added.childType = kMIDIObjectSource;
    MIDIDriver::onSetupChanged(&added, nullptr);
    EXPECT_TRUE(postedDeviceEvents().empty());
    EXPECT_EQ(MIDIDriver::endpoints().size(), 2u);

    MIDIDriver::virtualDrivers().at(1)->setEndpointName("My Out");
    ASSERT_EQ(postedDeviceEvents().size(), 1u);
    EXPECT_EQ(postedDeviceEvents()[0].kind, 20);
    EXPECT_EQ(postedDeviceEvents()[0].id, 1);
    EXPECT_EQ(postedDeviceEvents()[0].name, "My Out");
}

TEST_F(MIDIDriverTest, SendsTakeTheLengthOfTheirStatusAndTheirTimeInTheBlock) {
    EXPECT_EQ(MIDIDriver::messageLength(0xC0), 2u);
    EXPECT_EQ(MIDIDriver::messageLength(0xD5), 2u);
    EXPECT_EQ(MIDIDriver::messageLength(0xF8), 1u);
    EXPECT_EQ(MIDIDriver::messageLength(0xF0), 1u);
    EXPECT_EQ(MIDIDriver::messageLength(0xF1), 2u);
    EXPECT_EQ(MIDIDriver::messageLength(0xF2), 3u);
    EXPECT_EQ(MIDIDriver::messageLength(0xF3), 2u);
    EXPECT_EQ(MIDIDriver::messageLength(0xE0), 3u);
    EXPECT_EQ(MIDIDriver::messageLength(0x40), 3u);

    InProcessMIDIClient client(1);
    const MIDIEndpointRef synth = client.service->addDestination("Synth");
    client.setUp();
    std::unique_ptr<MIDIDriver> port(MIDIDriver::openPort(InProcessMIDIClient::idOf("Synth")));
    const uint8_t program[3] = {0xC0, 0x05, 0x00};
    const uint8_t clock[3] = {0xF8, 0, 0};
    const uint8_t bend[3] = {0xE0, 0x00, 0x40};
    port->send(program, 0, 1000, 0.0116, 1.0 / 512);
    port->send(clock, 0, 1000, 0.0116, 1.0 / 512);
    port->send(bend, 256, 1000, 0.0116, 1.0 / 512);
    const auto sent = client.service->takeSent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].bytes, (Bytes{0xC0, 0x05}));
    EXPECT_EQ(sent[1].bytes, (Bytes{0xF8}));
    EXPECT_EQ(sent[2].bytes, (Bytes{0xE0, 0x00, 0x40}));
    EXPECT_EQ(sent[0].endpoint, synth);
    EXPECT_EQ(sent[2].timeNs, 1000u + 5800000u) << "half of 11.6 ms";

    // Through a virtual source: handed to its readers.
    MIDIDriver* virtualSource = MIDIDriver::virtualDrivers().at(2);
    virtualSource->send(bend, 0, 50, 0.0116, 1.0 / 512);
    const auto received = client.service->takeSent();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].endpoint, MIDIDriver::virtualEndpoints().at(2));
    const std::vector<std::string> ports = client.service->portNames();
    EXPECT_NE(std::find(ports.begin(), ports.end(), "Output port0"), ports.end());
}

TEST_F(MIDIDriverTest, CompleteSysexGoesOutAsOneSendAndOtherBytesAsAPacket) {
    InProcessMIDIClient client(1);
    client.service->addDestination("Synth");
    client.setUp();
    std::unique_ptr<MIDIDriver> port(MIDIDriver::openPort(InProcessMIDIClient::idOf("Synth")));
    const Bytes message = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    port->sendSysex(message.data(), message.size());
    const Bytes raw = {0xF0, 0x7E, 0x7F};
    port->sendSysex(raw.data(), raw.size());
    port->sendSysex(nullptr, 4);
    MIDIDriver::virtualDrivers().at(1)->sendSysex(message.data(), message.size());
    const auto sent = client.service->takeSent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(sent[0].sysex);
    EXPECT_EQ(sent[0].bytes, message);
    EXPECT_EQ(port->sysexSendsCompleted(), 1u);
    EXPECT_FALSE(sent[1].sysex) << "an incomplete message goes out as raw bytes";
    EXPECT_EQ(sent[1].bytes, raw);
    EXPECT_FALSE(sent[2].sysex) << "a virtual source hands the message to its readers";
    EXPECT_EQ(sent[2].bytes, message);
}

TEST_F(MIDIDriverTest, InputPortsReadTheirSourceAndTeardownEmptiesEverything) {
    InProcessMIDIClient client(1);
    const MIDIEndpointRef keys = client.service->addSource("Keys");
    client.service->addSource("Other");
    client.setUp();
    std::unique_ptr<MIDIDriver> port(MIDIDriver::openPort(InProcessMIDIClient::idOf("Keys")));
    ASSERT_TRUE(port->receives());
    port->setEnabled(true);
    client.service->inject(keys, {{0xB0, 0x07, 0x40}});
    client.service->inject(client.service->find("Other", kMIDIObjectSource), {{0x90, 0x3C, 0x40}});
    EXPECT_EQ(drain(*port), (std::vector<Bytes>{{0xB0, 0x07, 0x40, 0}})) << "only its own source";
    port.reset();
    client.service->inject(keys, {{0xB0, 0x07, 0x41}});

    MIDIDriver::shutdown();
    EXPECT_TRUE(MIDIDriver::endpoints().empty());
    EXPECT_TRUE(MIDIDriver::virtualDrivers().empty());
    EXPECT_TRUE(MIDIDriver::virtualEndpoints().empty());
    EXPECT_FALSE(MIDIDriver::clientReady);
    EXPECT_FALSE(client.service->clientMade());
}

TEST_F(MIDIDriverTest, AVirtualDestinationThatCannotBeMadeKeepsItsEntry) {
    InProcessMIDIClient client(1);
    client.service->failVirtualDestination(true);
    client.setUp();
    EXPECT_EQ(MIDIDriver::endpoints().size(), 2u);
    EXPECT_EQ(MIDIDriver::virtualDrivers().count(0), 0u);
    EXPECT_EQ(MIDIDriver::virtualDrivers().count(1), 1u);
    const auto errors = log.texts("E:");
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Error creating virtual destination!"), errors.end());
}

}  // namespace
}  // namespace quorel::test
