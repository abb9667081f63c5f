// The MIDI driver on the real ALSA sequencer, with a second sequencer client made by the test:
// its events reach our virtual destination's ring with their bytes and sysex, our virtual source
// reaches it, and a port it creates, renames and deletes comes and goes as a device. Skipped
// where /dev/snd/seq cannot be opened.

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/midi/MIDIDriver.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MIDITestSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

// Delivers the driver's notifications on the calling thread between tries, so a condition that
// depends on them can come true while the test waits. The condition is tested before the clock, so
// one that already holds succeeds even with a limit of zero.
bool within(std::chrono::milliseconds limit, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        MIDIDriver::deliverNotifications();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The table id of our virtual destination (input) or source; others' ports come first.
int32_t virtualId(bool input) {
    for (const auto& [id, info] : MIDIDriver::endpoints())
        if (info.interfaceName == "virtual" && (info.isInput != 0) == input) return id;
    // Callers pass the result straight to at(), so a port that was not found ends the test with an
    // exception there.
    return -1;
}

// The other program: a sequencer client of its own.
class Peer {
public:
    Peer() {
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) {
            // A constructor cannot return a failure. The null handle makes ready() false and keeps
            // the destructor from closing a client that never opened.
            seq = nullptr;
            return;
        }
        snd_seq_set_client_name(seq, "Dorvel Test Peer");
        // The read pair lets others subscribe to this port, the write pair lets them send to it.
        // One port thus serves both directions of the tests. A failure gives a negative number,
        // which ready() catches, as 0 is a valid port.
        port = snd_seq_create_simple_port(seq, "peer port",
                                          SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE |
                                              SND_SEQ_PORT_CAP_SUBS_WRITE,
                                          SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    }
    ~Peer() {
        if (seq != nullptr) snd_seq_close(seq);
    }
    bool ready() const { return seq != nullptr && port >= 0; }

    // The address of our client's port of that name.
    bool find(const std::string& name, snd_seq_addr_t& out) {
        snd_seq_client_info_t* client;
        snd_seq_port_info_t* info;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&info);
        // The queries return the next higher number, so -1 starts before the first client. The
        // port is set back to -1 for each client for the same reason.
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(seq, client) >= 0) {
            snd_seq_port_info_set_client(info, snd_seq_client_info_get_client(client));
            snd_seq_port_info_set_port(info, -1);
            while (snd_seq_query_next_port(seq, info) >= 0) {
                if (name == snd_seq_port_info_get_name(info)) {
                    // Copied by value, because `info` lives on this function's stack. The first
                    // match wins, so of two ports with one name this is the lower-numbered one.
                    out = *snd_seq_port_info_get_addr(info);
                    return true;
                }
            }
        }
        return false;
    }

    void sendTo(const snd_seq_addr_t& to, snd_seq_event_t& event) {
        snd_seq_ev_set_source(&event, port);
        snd_seq_ev_set_dest(&event, to.client, to.port);
        // Direct means past any queue, and the output call below skips the library's buffer, so no
        // drain has to follow.
        snd_seq_ev_set_direct(&event);
        snd_seq_event_output_direct(seq, &event);
    }

    // The next event reaching the peer's port within the time, or false.
    bool receive(snd_seq_event_t& out, int milliseconds) {
        // The sequencer is open in blocking mode, so reading without a poll could wait for ever. A
        // timeout and a poll error both give false.
        const int count = snd_seq_poll_descriptors_count(seq, POLLIN);
        std::vector<pollfd> fds(static_cast<size_t>(count));
        snd_seq_poll_descriptors(seq, fds.data(), static_cast<unsigned int>(count), POLLIN);
        if (poll(fds.data(), fds.size(), milliseconds) <= 0) return false;
        snd_seq_event_t* event = nullptr;
        if (snd_seq_event_input(seq, &event) < 0 || event == nullptr) return false;
        // The event lies in the library's input buffer and lasts only until the next read. The
        // copy is enough for events of fixed size, but the data of a sysex would still point into
        // that buffer.
        out = *event;
        return true;
    }

    snd_seq_t* seq = nullptr;
    int port = -1;
};

class ALSAMIDITest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running. `peer` is a member and was built
        // before this point, so its constructor has to cope with a missing sequencer.
        if (access("/dev/snd/seq", R_OK | W_OK) != 0)
            GTEST_SKIP() << "no ALSA sequencer here (/dev/snd/seq cannot be opened)";
        backend = makeALSAMIDIBackend();
        if (!backend) GTEST_SKIP() << "the ALSA sequencer does not open";
        client = std::make_unique<InProcessMIDIClient>(1);
        // The backend moves into the driver before the client is set up, so that setUp already
        // runs on ALSA. The member is empty from here on.
        MIDIDriver::setBackend(std::move(backend));
        client->setUp();
        ASSERT_TRUE(peer.ready());
    }

    // Members are destroyed in reverse order: the peer closes first, and the preferences go last,
    // after all that was built on top of them.
    ScopedPreferences preferences;
    LogCapture log;
    std::unique_ptr<MIDIBackend> backend;
    std::unique_ptr<InProcessMIDIClient> client;
    Peer peer;
};

TEST_F(ALSAMIDITest, APeersEventsReachOurVirtualDestination) {
    snd_seq_addr_t ours{};
    ASSERT_TRUE(peer.find("Dorvel VST  1", ours));
    MIDIDriver* driver = MIDIDriver::virtualDrivers().at(virtualId(true));
    driver->setEnabled(true);
    snd_seq_event_t note;
    snd_seq_ev_clear(&note);
    // Channel 2 ends up in the low four bits of the status byte: 0x90 with 2 gives the 0x92
    // expected below, followed by note 60 and velocity 100.
    snd_seq_ev_set_noteon(&note, 2, 60, 100);
    peer.sendTo(ours, note);
    uint8_t sysex[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    snd_seq_event_t message;
    snd_seq_ev_clear(&message);
    // The event keeps a pointer to the array and not its bytes, so `sysex` has to live until the
    // event is sent.
    snd_seq_ev_set_sysex(&message, sizeof sysex, sysex);
    peer.sendTo(ours, message);
    MIDIDriver::ReceivedMessage received;
    ASSERT_TRUE(within(std::chrono::milliseconds(2000), [&] { return driver->takeMessage(received); }));
    EXPECT_EQ(received.bytes[0], 0x92);
    EXPECT_EQ(received.bytes[1], 60);
    EXPECT_EQ(received.bytes[2], 100);
    // Waits for all six bytes and not just for the first, since a sysex may arrive in pieces.
    ASSERT_TRUE(within(std::chrono::milliseconds(2000), [&] { return driver->sysexPending() >= sizeof sysex; }));
    // takeSysex gets no length, so the buffer has the full capacity first and is then cut to the
    // count returned.
    std::vector<uint8_t> bytes(MIDIDriver::sysexCapacity);
    bytes.resize(driver->takeSysex(bytes.data()));
    EXPECT_EQ(bytes, std::vector<uint8_t>(sysex, sysex + sizeof sysex));
}

TEST_F(ALSAMIDITest, OurVirtualSourceReachesThePeer) {
    snd_seq_addr_t ours{};
    ASSERT_TRUE(peer.find("Dorvel VST  1", ours));
    // Our source is the second port of that name (the destination comes first).
    ASSERT_EQ(snd_seq_connect_from(peer.seq, peer.port, ours.client, ours.port + 1), 0);
    // 0xB1 is a control change on channel 1, counted from 0, with controller 7 and value 0x40. The
    // peer must see the same three numbers in the event's fields.
    const uint8_t controller[3] = {0xB1, 0x07, 0x40};
    MIDIDriver::virtualDrivers().at(virtualId(false))->send(controller, 0, midiHostTimeNs(), 0.01, 1.0 / 512);
    snd_seq_event_t event;
    ASSERT_TRUE(peer.receive(event, 2000));
    EXPECT_EQ(event.type, SND_SEQ_EVENT_CONTROLLER);
    EXPECT_EQ(event.data.control.channel, 1);
    EXPECT_EQ(event.data.control.param, 7u);
    EXPECT_EQ(event.data.control.value, 0x40);
}

TEST_F(ALSAMIDITest, APortThatComesChangesAndGoesIsADevice) {
    // The list is shared and may hold events from SetUp. Clearing it makes index 0 the first event
    // that this test causes.
    postedDeviceEvents().clear();
    const int extra = snd_seq_create_simple_port(peer.seq, "coming and going",
                                                 SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                 SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    ASSERT_GE(extra, 0);
    ASSERT_TRUE(within(std::chrono::milliseconds(2000), [] { return !postedDeviceEvents().empty(); }));
    // The kinds follow the steps of this test: 18 after the port is created, 20 after it is
    // renamed and 19 after it is deleted.
    EXPECT_EQ(postedDeviceEvents()[0].kind, 18);
    const int32_t id = postedDeviceEvents()[0].id;
    // The peer's port can be read from, which makes it an input on our side.
    EXPECT_EQ(MIDIDriver::endpoints().at(id).isInput, 1u);

    snd_seq_port_info_t* info;
    snd_seq_port_info_alloca(&info);
    // Reads the whole record first, so that writing it back changes the name alone.
    ASSERT_EQ(snd_seq_get_port_info(peer.seq, extra, info), 0);
    snd_seq_port_info_set_name(info, "renamed port");
    ASSERT_EQ(snd_seq_set_port_info(peer.seq, extra, info), 0);
    ASSERT_TRUE(within(std::chrono::milliseconds(2000), [] { return postedDeviceEvents().size() >= 2; }));
    EXPECT_EQ(postedDeviceEvents()[1].kind, 20);
    // The id has to stay the same through the rename and the deletion, or the later events could
    // not be matched to the device.
    EXPECT_EQ(postedDeviceEvents()[1].id, id);

    snd_seq_delete_simple_port(peer.seq, extra);
    ASSERT_TRUE(within(std::chrono::milliseconds(2000), [] { return postedDeviceEvents().size() >= 3; }));
    EXPECT_EQ(postedDeviceEvents()[2].kind, 19);
    EXPECT_EQ(postedDeviceEvents()[2].id, id);
}

TEST_F(ALSAMIDITest, RenamingOurVirtualPortPostsItsOwnId) {
    postedDeviceEvents().clear();
    MIDIDriver::virtualDrivers().at(virtualId(false))->setEndpointName("Dorvel Drums");
    ASSERT_TRUE(within(std::chrono::milliseconds(2000), [] { return !postedDeviceEvents().empty(); }));
    EXPECT_EQ(postedDeviceEvents()[0].kind, 20);
    // virtualId looks for the interface and the direction, not for the endpoint's name, so it
    // still finds the source after the rename.
    EXPECT_EQ(postedDeviceEvents()[0].id, virtualId(false));
    EXPECT_EQ(postedDeviceEvents()[0].name, "Dorvel Drums");
    snd_seq_addr_t renamed{};
    EXPECT_TRUE(peer.find("Dorvel Drums", renamed)) << "other programs see the new name";
}

}  // namespace
}  // namespace quorel::test
