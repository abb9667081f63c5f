// The MIDI service over the ALSA sequencer. Other clients' ports are the sources (READ and
// SUBS_READ) and destinations (WRITE and SUBS_WRITE); our virtual ports and our input and
// output ports are ports of our own client. A thread of our own polls the sequencer: it turns
// incoming events back into bytes for the read procedures, follows the system announce port
// for ports that start, exit or change, and sends what the audio thread queued in each port's
// ring (due now: directly; later: through a queue of our own).

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/PluginLog.h"
#include "platform/midi/MIDIBackend.h"

namespace {

// Size of the slots table. A reference to one of our ports is ownTag plus its slot, so 512 ports
// can exist at once, and makePort answers 0 when all slots are taken.
constexpr size_t maxOwnPorts = 512;
// 262144 bytes for each port's ring. A record is a 24-byte header and its bytes, so the longest
// one queueOut accepts takes 24 + 65536 = 65560: three fit together, while a fourth would need
// 262240 and is refused.
constexpr size_t outgoingBytes = 1 << 18;
// Divides the reference space. A foreign reference is built from an 8-bit client and a port below
// 65536, so it is at most 1 << 25 and never reaches this value.
constexpr uint64_t ownTag = 1ull << 40;

// Others' endpoints: ((client << 16 | port) << 1 | destination) + 1. Our own ports: ownTag + slot.
MIDIEndpointRef foreignRef(int client, int port, bool destination) {
    // The added 1 keeps 0 free to mean "no endpoint". Client 20, port 0 gives 20 << 16 = 1310720,
    // doubled 2621440, so 2621441 as a source and 2621442 as a destination; a port that works both
    // ways has two references.
    return ((static_cast<uint64_t>(client) << 16 | static_cast<uint64_t>(port)) << 1 | (destination ? 1 : 0)) + 1;
}

// True for every value from ownTag up, whether or not its slot is in use; slotOf makes that check.
bool isOwn(uint64_t ref) { return ref >= ownTag; }

// Undoes foreignRef and drops the direction bit: 2621441 and 2621442 both give client 20, port 0.
// Only for references of others' ports; one of ours holds a slot number and no ALSA address.
snd_seq_addr_t addressOf(MIDIEndpointRef ref) {
    const uint64_t value = (ref - 1) >> 1;
    snd_seq_addr_t address;
    address.client = static_cast<unsigned char>(value >> 16);
    address.port = static_cast<unsigned char>(value & 0xFFFF);
    return address;
}

// Bytes queued by the audio thread for one of our ports: records of a header and the bytes,
// single producer (the port's sender), single consumer (the sequencer thread).
struct Outgoing {
    // Copied into the ring byte for byte ahead of the message. A timeNs of 0 lies in the past and
    // so means "send at once".
    struct Header {
        uint64_t timeNs;
        uint64_t destination;  // 0: the port's subscribers
        uint32_t length;
        uint32_t sysex;
    };
    std::unique_ptr<uint8_t[]> bytes{new uint8_t[outgoingBytes]};
    // Both counters only grow and count bytes since the start; their difference is what the ring
    // holds, and the position in the buffer is the counter modulo outgoingBytes. Full and empty
    // therefore stay distinct: a difference of 262144 against 0.
    std::atomic<uint64_t> written{0};
    std::atomic<uint64_t> read{0};

    // Splits a copy that crosses the end of the buffer. For 24 bytes at offset 262140, 4 go to the
    // end and 20 to the front; without a crossing the second copy has length 0.
    void copyIn(uint64_t at, const void* from, size_t length) {
        const size_t offset = static_cast<size_t>(at % outgoingBytes);
        const size_t first = std::min(length, outgoingBytes - offset);
        std::memcpy(bytes.get() + offset, from, first);
        std::memcpy(bytes.get(), static_cast<const uint8_t*>(from) + first, length - first);
    }
    void copyOut(uint64_t at, void* to, size_t length) const {
        const size_t offset = static_cast<size_t>(at % outgoingBytes);
        const size_t first = std::min(length, outgoingBytes - offset);
        std::memcpy(to, bytes.get() + offset, first);
        std::memcpy(static_cast<uint8_t*>(to) + first, bytes.get(), length - first);
    }
    // Producer side. Returns false and changes nothing when the whole record does not fit, so the
    // consumer never meets half a record.
    bool push(const Header& header, const uint8_t* data) {
        const uint64_t w = written.load(std::memory_order_relaxed);
        const uint64_t need = sizeof(Header) + header.length;
        // The acquire pairs with the release store in drainOutgoing: space counts as free only
        // after the consumer has finished copying out of it.
        if (w - read.load(std::memory_order_acquire) + need > outgoingBytes) return false;
        copyIn(w, &header, sizeof header);
        copyIn(w + sizeof header, data, header.length);
        // Published last and with release, so that a consumer that sees the new count also sees
        // the header and bytes copied before it.
        written.store(w + need, std::memory_order_release);
        return true;
    }
};

// One port of our client, owned by its slot. All fields are filled before makePort publishes the
// pointer; afterwards only the name changes, under portsLock.
struct OwnPort {
    int alsaPort = -1;
    MIDIReadProc read = nullptr;
    void* refCon = nullptr;
    bool virtualEndpoint = false;
    // The object type given in rename notifications; input and output ports carry -1, as they are
    // no endpoints.
    int32_t type = kMIDIObjectSource;
    std::string name;
    std::unique_ptr<Outgoing> outgoing;
};

// Control calls come from the caller's threads, while one worker thread reads events, empties the
// rings and calls the read procedures. Sends only copy into a ring and wake the worker;
// notifications only pile up until the caller asks for them in deliverNotifications. Where two
// locks are held, portsLock is taken first, then idsLock or notificationsLock.
class ALSAMIDI : public MIDIBackend {
public:
    explicit ALSAMIDI(snd_seq_t* handle) : seq(handle) {}

    // The worker uses the sequencer handle, so it has to be stopped before the handle is closed.
    ~ALSAMIDI() override {
        disposeClient();
        snd_seq_close(seq);
    }

    const char* kindName() const override { return "ALSA"; }

    // Sets up everything the worker uses before starting it, since the worker reads most of these
    // fields without a lock. A second call while running changes nothing, not even the name or the
    // notify procedure. A missing announce port, queue, coder or eventfd is tolerated, and the
    // code that would use it checks for that.
    bool createClient(const std::string& name, MIDINotifyProc notify, void* refCon) override {
        if (running) return true;
        snd_seq_set_client_name(seq, name.c_str());
        client = snd_seq_client_id(seq);
        notifyProc = notify;
        notifyRefCon = refCon;
        // Subscribed before rememberForeignPorts lists the ports, so that a port starting in
        // between still shows up as an event.
        announcePort = snd_seq_create_simple_port(seq, "announce", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                  SND_SEQ_PORT_TYPE_APPLICATION);
        if (announcePort >= 0)
            snd_seq_connect_from(seq, announcePort, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
        queue = snd_seq_alloc_named_queue(seq, "Dorvel send queue");
        if (queue >= 0) {
            // Starting the queue is itself an event in the output buffer; the drain hands it to
            // the sequencer. The host time taken right after serves as the queue's zero for
            // sendNow.
            snd_seq_start_queue(seq, queue, nullptr);
            snd_seq_drain_output(seq);
            queueStartNs = midiHostTimeNs();
        }
        if (snd_midi_event_new(65536, &decoder) < 0) decoder = nullptr;
        if (snd_midi_event_new(256, &encoder) < 0) encoder = nullptr;
        // Turns running status off, so each decoded message begins with its status byte and can be
        // read on its own.
        if (decoder != nullptr) snd_midi_event_no_status(decoder, 1);
        wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        // Fills knownNames while no worker exists; from the next lines on only the worker touches
        // the map.
        rememberForeignPorts();
        // Set before the thread starts, or its loop could find false and end at once.
        running = true;
        worker = std::thread([this] { run(); });
        return true;
    }

    // Stops the worker first and only then frees what it uses. The slots can be released without
    // portsLock here because the join has ended the other user of that lock's protection. Does
    // nothing when no client is running, so the destructor may call it again.
    void disposeClient() override {
        if (!running) return;
        running = false;
        // Ends the poll now instead of after its 50 ms timeout.
        signal();
        if (worker.joinable()) worker.join();
        for (size_t slot = 0; slot < maxOwnPorts; ++slot) releaseSlot(slot);
        if (queue >= 0) snd_seq_free_queue(seq, queue);
        queue = -1;
        if (announcePort >= 0) snd_seq_delete_simple_port(seq, announcePort);
        announcePort = -1;
        if (decoder != nullptr) snd_midi_event_free(decoder);
        if (encoder != nullptr) snd_midi_event_free(encoder);
        decoder = encoder = nullptr;
        if (wake >= 0) close(wake);
        wake = -1;
    }

    std::vector<MIDIEndpointRef> destinations() override { return listPorts(true); }
    std::vector<MIDIEndpointRef> sources() override { return listPorts(false); }

    // Our own ports are answered from their slot, others' by asking the sequencer. False means
    // that the port is not there, or not there any more.
    bool properties(MIDIEndpointRef endpoint, MIDIEndpointProperties& out) override {
        if (isOwn(endpoint)) {
            // setName may replace the string, and disposePort may delete the port, so both are
            // kept out during the copy.
            std::lock_guard guard(portsLock);
            OwnPort* port = slotOf(endpoint);
            if (port == nullptr) return false;
            out = MIDIEndpointProperties{port->name, "", "", port->name};
            return true;
        }
        const snd_seq_addr_t address = addressOf(endpoint);
        snd_seq_port_info_t* portInfo;
        snd_seq_client_info_t* clientInfo;
        snd_seq_port_info_alloca(&portInfo);
        snd_seq_client_info_alloca(&clientInfo);
        if (snd_seq_get_any_port_info(seq, address.client, address.port, portInfo) < 0) return false;
        std::string clientName;
        if (snd_seq_get_any_client_info(seq, address.client, clientInfo) >= 0)
            clientName = snd_seq_client_info_get_name(clientInfo);
        const std::string portName = snd_seq_port_info_get_name(portInfo);
        // Many clients repeat their name in their ports' names. Client "Synth" with port "Synth
        // MIDI 1" stays "Synth MIDI 1", with port "Out" it becomes "Synth Out". An empty client
        // name, as after a failed query, counts as a prefix, so the port name stands alone.
        out.name = portName.rfind(clientName, 0) == 0 ? portName : clientName + " " + portName;
        out.manufacturer.clear();
        out.model.clear();
        out.displayName = clientName + ":" + portName;
        return true;
    }

    // An id given through setUniqueId wins. Without one, a port of ours has no id, and another
    // client's port gets one computed from its address.
    bool uniqueId(MIDIEndpointRef endpoint, int32_t& out) override {
        std::lock_guard guard(idsLock);
        auto found = ids.find(endpoint);
        if (found != ids.end()) {
            out = found->second;
            return true;
        }
        if (isOwn(endpoint)) return false;
        const snd_seq_addr_t address = addressOf(endpoint);
        snd_seq_port_info_t* portInfo;
        snd_seq_port_info_alloca(&portInfo);
        // Only a port that exists now gets an id. The computed value equals the reference less 1:
        // client 20, port 0 as a destination gives 2621441.
        if (snd_seq_get_any_port_info(seq, address.client, address.port, portInfo) < 0) return false;
        // ALSA has no unique ids: others' ports are known by address, which never reaches the
        // range of ours ('DORV' and up).
        out = (address.client << 16 | address.port) << 1 | (static_cast<int32_t>(endpoint - 1) & 1);
        return true;
    }

    // Refuses an id that another endpoint already holds in the map; giving an endpoint its own id
    // again succeeds.
    bool setUniqueId(MIDIEndpointRef endpoint, int32_t id) override {
        std::lock_guard guard(idsLock);
        for (const auto& [ref, known] : ids)
            if (ref != endpoint && known == id) return false;
        ids[endpoint] = id;
        return true;
    }

    // For our own ports only, as slotOf finds nothing for others'. The stored name follows only
    // after ALSA took the new one, so the two stay equal on failure. The sequencer then announces
    // a port change, which the worker turns into a notification in announceOwnRename.
    bool setName(MIDIEndpointRef endpoint, const std::string& name) override {
        std::lock_guard guard(portsLock);
        OwnPort* port = slotOf(endpoint);
        if (port == nullptr) return false;
        snd_seq_port_info_t* info;
        snd_seq_port_info_alloca(&info);
        if (snd_seq_get_port_info(seq, port->alsaPort, info) < 0) return false;
        snd_seq_port_info_set_name(info, name.c_str());
        if (snd_seq_set_port_info(seq, port->alsaPort, info) < 0) return false;
        port->name = name;
        return true;
    }

    // ALSA has no devices and entities above its ports.
    void endpointsOf(MIDIEndpointRef, std::vector<MIDIEndpointRef>&, std::vector<MIDIEndpointRef>&) override {}
    bool offline(MIDIEndpointRef, bool&) override { return false; }

    // Capabilities are seen from the other clients: they write to our destination, and SUBS_WRITE
    // lets them subscribe to do so. What arrives goes to read on the worker thread.
    MIDIEndpointRef createVirtualDestination(const std::string& name, MIDIReadProc read, void* refCon) override {
        return makePort(name, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE, read, refCon, true,
                        kMIDIObjectDestination);
    }

    // Others read from it by subscribing. It has no read procedure, so deliver passes it over; its
    // bytes leave through received.
    MIDIEndpointRef createVirtualSource(const std::string& name) override {
        return makePort(name, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, nullptr, nullptr, true,
                        kMIDIObjectSource);
    }

    void disposeEndpoint(MIDIEndpointRef endpoint) override { disposePort(endpoint); }

    // The port is written to by the sources connected to it, and NO_EXPORT keeps it out of other
    // programs' lists.
    MIDIPortRef createInputPort(const std::string& name, MIDIReadProc read, void* refCon) override {
        return makePort(name, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT, read, refCon, false, -1);
    }

    MIDIPortRef createOutputPort(const std::string& name) override {
        return makePort(name, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_NO_EXPORT, nullptr, nullptr, false, -1);
    }

    // Only others' ports can be connected; a source of our own is ignored, since its reference
    // holds no ALSA address.
    void connectSource(MIDIPortRef port, MIDIEndpointRef source) override {
        OwnPort* own = slotOf(port);
        if (own == nullptr || isOwn(source)) return;
        const snd_seq_addr_t address = addressOf(source);
        snd_seq_connect_from(seq, own->alsaPort, address.client, address.port);
    }

    void disconnectSource(MIDIPortRef port, MIDIEndpointRef source) override {
        OwnPort* own = slotOf(port);
        if (own == nullptr || isOwn(source)) return;
        const snd_seq_addr_t address = addressOf(source);
        snd_seq_disconnect_from(seq, own->alsaPort, address.client, address.port);
    }

    // Serves endpoints as well as ports, since both are slots. Holding portsLock means the worker
    // is not inside this port's read procedure or ring, so once this returns the procedure is not
    // called again. Bytes still queued in the ring are dropped with it.
    void disposePort(MIDIPortRef port) override {
        if (!isOwn(port)) return;
        const size_t slot = static_cast<size_t>(port - ownTag);
        if (slot >= maxOwnPorts) return;
        std::lock_guard guard(portsLock);
        releaseSlot(slot);
        std::lock_guard idGuard(idsLock);
        // makePort takes the first empty slot, so the same reference can come back for a new port;
        // without this the new port would inherit the old id.
        ids.erase(port);
    }

    void send(MIDIPortRef port, MIDIEndpointRef destination, const uint8_t* bytes, size_t length,
              uint64_t timeNs) override {
        queueOut(port, destination, bytes, length, timeNs, false);
    }

    // Destination 0 sends to whoever has subscribed to the source.
    void received(MIDIEndpointRef ownSource, const uint8_t* bytes, size_t length, uint64_t timeNs) override {
        queueOut(ownSource, 0, bytes, length, timeNs, false);
    }

    // True means that the message is queued, not that it has been sent. Time 0 makes it go out
    // directly.
    bool sendSysex(MIDIPortRef port, MIDIEndpointRef destination, const uint8_t* bytes, size_t length) override {
        return queueOut(port, destination, bytes, length, 0, true);
    }

    // Runs the notify procedure on the caller's thread, in the order of the events.
    void deliverNotifications() override {
        std::deque<MIDINotification> taken;
        {
            std::lock_guard guard(notificationsLock);
            // Taking the whole list leaves the lock free during the calls: the worker can go on
            // queueing, and what it adds meanwhile waits for the next call.
            taken.swap(notifications);
        }
        for (const MIDINotification& notification : taken)
            if (notifyProc != nullptr) notifyProc(&notification, notifyRefCon);
    }

private:
    // Takes no lock, so that the audio thread can use it. The acquire pairs with the release store
    // in makePort and makes the port's fields visible. The pointer stays good only while nobody
    // disposes of the port.
    OwnPort* slotOf(uint64_t ref) {
        if (!isOwn(ref) || ref - ownTag >= maxOwnPorts) return nullptr;
        return slots[static_cast<size_t>(ref - ownTag)].load(std::memory_order_acquire);
    }

    // Creates the ALSA port, then looks for an empty slot. Returns 0 if ALSA refuses or no slot is
    // free.
    MIDIEndpointRef makePort(const std::string& name, unsigned int caps, MIDIReadProc read, void* refCon,
                             bool virtualEndpoint, int32_t type) {
        const int alsaPort = snd_seq_create_simple_port(seq, name.c_str(), caps,
                                                        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (alsaPort < 0) return 0;
        auto* port = new OwnPort;
        port->alsaPort = alsaPort;
        port->read = read;
        port->refCon = refCon;
        port->virtualEndpoint = virtualEndpoint;
        port->type = type;
        port->name = name;
        port->outgoing = std::make_unique<Outgoing>();
        std::lock_guard guard(portsLock);
        for (size_t slot = 0; slot < maxOwnPorts; ++slot) {
            if (slots[slot].load(std::memory_order_relaxed) != nullptr) continue;
            // The release store publishes the finished port; from here on the worker may use it.
            slots[slot].store(port, std::memory_order_release);
            return ownTag + slot;
        }
        // No slot was free: the ALSA port is taken down again, or it would stay visible without
        // anything behind it.
        snd_seq_delete_simple_port(seq, alsaPort);
        delete port;
        return 0;
    }

    // The sender has stopped using the port when it is disposed (the driver is going away);
    // the sequencer thread only reads slots under portsLock.
    void releaseSlot(size_t slot) {
        // The slot is emptied before the port is deleted, so a later lookup finds null and a
        // second release of the same slot does nothing.
        OwnPort* port = slots[slot].exchange(nullptr, std::memory_order_acq_rel);
        if (port == nullptr) return;
        snd_seq_delete_simple_port(seq, port->alsaPort);
        delete port;
    }

    // Runs on the sender's thread, the audio thread among them: it looks up the slot, copies into
    // the ring and wakes the worker, without a lock or an allocation.
    bool queueOut(uint64_t portRef, MIDIEndpointRef destination, const uint8_t* bytes, size_t length,
                  uint64_t timeNs, bool sysex) {
        OwnPort* port = slotOf(portRef);
        // Length 0 is refused because sendNow reads the first byte unconditionally; 65536 is the
        // size of outgoingScratch, so the worker's buffer need not grow.
        if (port == nullptr || length == 0 || length > 65536) return false;
        Outgoing::Header header{timeNs, destination, static_cast<uint32_t>(length), sysex ? 1u : 0u};
        if (!port->outgoing->push(header, bytes)) {
            // Only counted here; the worker logs the total when it ends.
            lostSends.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        signal();
        return true;
    }

    // Adds 1 to the eventfd, which makes the worker's poll return. Several signals before it wakes
    // add up and are cleared by one read. Without an eventfd the worker still comes round every 50
    // ms.
    void signal() {
        if (wake < 0) return;
        const uint64_t one = 1;
        ssize_t ignored = write(wake, &one, sizeof one);
        (void)ignored;
    }

    // Asks the sequencer anew on each call. Our own client and the system client are left out. A
    // port that can be both read and written appears in both lists, under different references.
    std::vector<MIDIEndpointRef> listPorts(bool destinationsWanted) {
        std::vector<MIDIEndpointRef> list;
        snd_seq_client_info_t* clientInfo;
        snd_seq_port_info_t* portInfo;
        snd_seq_client_info_alloca(&clientInfo);
        snd_seq_port_info_alloca(&portInfo);
        // -1 starts the query before the first client; the port query below is started the same
        // way for each client.
        snd_seq_client_info_set_client(clientInfo, -1);
        while (snd_seq_query_next_client(seq, clientInfo) >= 0) {
            const int other = snd_seq_client_info_get_client(clientInfo);
            if (other == client || other == SND_SEQ_CLIENT_SYSTEM) continue;
            snd_seq_port_info_set_client(portInfo, other);
            snd_seq_port_info_set_port(portInfo, -1);
            while (snd_seq_query_next_port(seq, portInfo) >= 0) {
                const int32_t type = typeOf(snd_seq_port_info_get_capability(portInfo), destinationsWanted);
                if (type < 0) continue;
                list.push_back(foreignRef(other, snd_seq_port_info_get_port(portInfo), destinationsWanted));
            }
        }
        return list;
    }

    // The object type in the wanted direction, or -1 if the port does not serve it. Both
    // capabilities of the direction are needed: a port with WRITE but not SUBS_WRITE is no
    // destination here.
    static int32_t typeOf(unsigned int caps, bool destination) {
        if ((caps & SND_SEQ_PORT_CAP_NO_EXPORT) != 0) return -1;
        if (destination)
            return (caps & (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE)) ==
                           (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE)
                       ? kMIDIObjectDestination
                       : -1;
        return (caps & (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ)) ==
                       (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ)
                   ? kMIDIObjectSource
                   : -1;
    }

    void rememberForeignPorts() {
        for (MIDIEndpointRef ref : listPorts(false)) rememberName(ref);
        for (MIDIEndpointRef ref : listPorts(true)) rememberName(ref);
    }

    // Keeps the name while the port can still be asked for it. When the exit event comes the port
    // is gone, and the removal notification takes its name from here.
    void rememberName(MIDIEndpointRef ref) {
        MIDIEndpointProperties props;
        if (properties(ref, props)) knownNames[ref] = props.name;
    }

    void queueNotification(const MIDINotification& notification) {
        std::lock_guard guard(notificationsLock);
        notifications.push_back(notification);
    }

    // Runs on the worker and turns one event of the system announce port into queued
    // notifications, one for each direction the port serves.
    void announce(const snd_seq_event_t& event) {
        const snd_seq_addr_t address = event.data.addr;
        if (address.client == client) {
            // Our own virtual ports are entered by the driver; only their new names are news.
            if (event.type == SND_SEQ_EVENT_PORT_CHANGE) announceOwnRename(address.port);
            return;
        }
        if (event.type == SND_SEQ_EVENT_PORT_START || event.type == SND_SEQ_EVENT_PORT_CHANGE) {
            snd_seq_port_info_t* info;
            snd_seq_port_info_alloca(&info);
            // The event may be older than the port's state: if it has gone already, nothing is
            // announced, and it is not remembered either.
            if (snd_seq_get_any_port_info(seq, address.client, address.port, info) < 0) return;
            const unsigned int caps = snd_seq_port_info_get_capability(info);
            for (bool destination : {false, true}) {
                const int32_t type = typeOf(caps, destination);
                if (type < 0) continue;
                const MIDIEndpointRef ref = foreignRef(address.client, address.port, destination);
                MIDINotification notification;
                if (event.type == SND_SEQ_EVENT_PORT_START) {
                    notification.messageID = kMIDIMsgObjectAdded;
                    notification.child = ref;
                    notification.childType = type;
                } else {
                    notification.messageID = kMIDIMsgPropertyChanged;
                    notification.object = ref;
                    notification.objectType = type;
                    notification.propertyName = "name";
                }
                // Refreshed on a change too, so that a later removal carries the latest name.
                rememberName(ref);
                queueNotification(notification);
            }
        } else if (event.type == SND_SEQ_EVENT_PORT_EXIT) {
            // The capabilities of a port that has exited can no longer be asked for. Its entries
            // in knownNames tell in which directions it was announced, and a port not known there
            // is passed over.
            for (bool destination : {false, true}) {
                const MIDIEndpointRef ref = foreignRef(address.client, address.port, destination);
                auto known = knownNames.find(ref);
                if (known == knownNames.end()) continue;
                MIDINotification notification;
                notification.messageID = kMIDIMsgObjectRemoved;
                notification.child = ref;
                notification.childType = destination ? kMIDIObjectDestination : kMIDIObjectSource;
                notification.childName = known->second;
                // Erased only after the name was copied out. A second exit for the same address
                // then finds nothing, and a new port there starts afresh.
                knownNames.erase(known);
                queueNotification(notification);
            }
        }
    }

    // ALSA reports its own port number, so the slots are searched for it. Input and output ports
    // are skipped, as they are no endpoints the driver would list.
    void announceOwnRename(int alsaPort) {
        std::lock_guard guard(portsLock);
        for (size_t slot = 0; slot < maxOwnPorts; ++slot) {
            const OwnPort* port = slots[slot].load(std::memory_order_acquire);
            if (port == nullptr || port->alsaPort != alsaPort || !port->virtualEndpoint) continue;
            MIDINotification notification;
            notification.messageID = kMIDIMsgPropertyChanged;
            notification.object = ownTag + slot;
            notification.objectType = port->type;
            notification.propertyName = "name";
            queueNotification(notification);
        }
    }

    // Hands one incoming event to the read procedure of the port it was sent to. portsLock is held
    // during the call, so the procedure must not create, rename or dispose of ports here: the
    // mutex is not recursive and the thread would block on itself.
    void deliver(const snd_seq_event_t& event) {
        std::lock_guard guard(portsLock);
        OwnPort* port = nullptr;
        for (size_t slot = 0; slot < maxOwnPorts && port == nullptr; ++slot) {
            OwnPort* candidate = slots[slot].load(std::memory_order_acquire);
            if (candidate != nullptr && candidate->alsaPort == event.dest.port && candidate->read != nullptr)
                port = candidate;
        }
        // Nothing reads at this port, or it was disposed of while the event was waiting.
        if (port == nullptr) return;
        MIDIPacket packet;
        // The time at which the worker handles the event, on the same clock that send times use.
        packet.timeNs = midiHostTimeNs();
        if (event.type == SND_SEQ_EVENT_SYSEX) {
            // Chunks as they come: the read procedure joins them across packets.
            packet.length = static_cast<uint16_t>(std::min<unsigned int>(event.data.ext.len, 65535));
            // Points into the event's own data, as the other branch points into decoded: the bytes
            // hold only until the read procedure returns, and it must copy what it keeps.
            packet.data = static_cast<const uint8_t*>(event.data.ext.ptr);
        } else {
            if (decoder == nullptr) return;
            // Each event is decoded by itself, with nothing left over from the one before.
            snd_midi_event_reset_decode(decoder);
            const long length = snd_midi_event_decode(decoder, decoded, sizeof decoded, &event);
            // Sequencer events with no MIDI bytes, such as notices about subscriptions, end here.
            if (length <= 0) return;
            packet.length = static_cast<uint16_t>(length);
            packet.data = decoded;
        }
        MIDIPacketList list{1, &packet};
        port->read(&list, port->refCon);
    }

    // Consumer side of the rings: empties each port's ring and sends the records in order.
    // portsLock keeps the ports from being deleted meanwhile.
    void drainOutgoing() {
        std::lock_guard guard(portsLock);
        // One reading for the whole pass, so all records are judged due or not against the same
        // time.
        const uint64_t now = midiHostTimeNs();
        for (size_t slot = 0; slot < maxOwnPorts; ++slot) {
            OwnPort* port = slots[slot].load(std::memory_order_acquire);
            if (port == nullptr) continue;
            Outgoing& ring = *port->outgoing;
            uint64_t r = ring.read.load(std::memory_order_relaxed);
            const uint64_t w = ring.written.load(std::memory_order_acquire);
            while (r < w) {
                Outgoing::Header header;
                // The header gives the length of what follows. A 3-byte message takes 24 + 3 = 27
                // bytes, and r moves on by that much to the next header.
                ring.copyOut(r, &header, sizeof header);
                if (outgoingScratch.size() < header.length) outgoingScratch.resize(header.length);
                // Copied out in one piece because a record can cross the ring's end, while the
                // sequencer wants contiguous bytes.
                ring.copyOut(r + sizeof header, outgoingScratch.data(), header.length);
                r += sizeof header + header.length;
                sendNow(*port, header, outgoingScratch.data(), now);
            }
            // Given back once for the whole batch, after all copies are done; until then the
            // producer sees the space as taken.
            ring.read.store(r, std::memory_order_release);
        }
        // Outputting an event may leave it in the library's buffer; this passes the batch on to
        // the sequencer.
        snd_seq_drain_output(seq);
    }

    // Builds one sequencer event from a record, addresses it and chooses between direct delivery
    // and the queue.
    void sendNow(const OwnPort& port, const Outgoing::Header& header, const uint8_t* bytes, uint64_t now) {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        // SysEx goes as a block of variable length. Anything else has to be translated into an
        // event by the encoder.
        if (header.sysex != 0 || bytes[0] == 0xF0) {
            snd_seq_ev_set_sysex(&event, header.length, const_cast<uint8_t*>(bytes));
        } else {
            if (encoder == nullptr) return;
            // Drops whatever an earlier, incomplete message left in the encoder.
            snd_midi_event_reset_encode(encoder);
            long used = 0;
            // The encoder returns 0 until an event is complete: for 0x90 0x3C 0x40 the first two
            // bytes give 0 and the third gives 1, which ends the loop.
            for (uint32_t k = 0; k < header.length && used == 0; ++k)
                used = snd_midi_event_encode_byte(encoder, bytes[k], &event);
            if (used <= 0) return;
        }
        snd_seq_ev_set_source(&event, port.alsaPort);
        // 0 comes from received, and a reference of our own has no ALSA address to decode, so both
        // go to the port's subscribers.
        if (header.destination == 0 || isOwn(header.destination)) {
            snd_seq_ev_set_subs(&event);
        } else {
            const snd_seq_addr_t address = addressOf(header.destination);
            snd_seq_ev_set_dest(&event, address.client, address.port);
        }
        // Anything due within 1 ms, or past, goes directly. The last condition keeps the unsigned
        // subtraction below from wrapping for a time before the queue began.
        if (queue >= 0 && header.timeNs > now + 1000000 && header.timeNs > queueStartNs) {
            const uint64_t at = header.timeNs - queueStartNs;
            // The queue counts from its own start. With queueStartNs 2000000000 and timeNs
            // 5003000000 the event is set for 3003000000 ns, that is 3 s and 3000000 ns. The 0 in
            // the call below marks the time as absolute.
            snd_seq_real_time_t time{static_cast<unsigned int>(at / 1000000000ull),
                                     static_cast<unsigned int>(at % 1000000000ull)};
            snd_seq_ev_schedule_real(&event, queue, 0, &time);
        } else {
            snd_seq_ev_set_direct(&event);
        }
        snd_seq_event_output(seq, &event);
    }

    // The worker's loop: wait, take all incoming events, then send all that is queued.
    void run() {
        const int count = snd_seq_poll_descriptors_count(seq, POLLIN);
        std::vector<pollfd> fds(static_cast<size_t>(count) + 1);
        snd_seq_poll_descriptors(seq, fds.data(), static_cast<unsigned int>(count), POLLIN);
        // The last entry is our eventfd. If it could not be made it is -1, which poll ignores, and
        // the timeout alone drives the sending.
        fds[static_cast<size_t>(count)] = pollfd{wake, POLLIN, 0};
        while (running) {
            poll(fds.data(), fds.size(), 50);
            if (fds.back().revents != 0) {
                uint64_t value = 0;
                // Sets the eventfd's counter back to 0; otherwise each following poll would return
                // at once.
                ssize_t ignored = read(wake, &value, sizeof value);
                (void)ignored;
            }
            snd_seq_event_t* event = nullptr;
            // The handle is non-blocking, so the call fails when no event is waiting, and that
            // ends the loop. The event belongs to the library and is used before the next one is
            // fetched.
            while (snd_seq_event_input(seq, &event) >= 0 && event != nullptr) {
                // Both ends are checked: only what the system client sends to our announce port is
                // an announcement.
                if (event->source.client == SND_SEQ_CLIENT_SYSTEM && event->dest.port == announcePort)
                    announce(*event);
                else
                    deliver(*event);
                event = nullptr;
            }
            drainOutgoing();
        }
        const uint64_t lost = lostSends.exchange(0);
        if (lost > 0) quorel::logError() << "ALSA MIDI: " << lost << " sends found no room and were dropped";
    }

    // Owned by this object from construction and closed in the destructor.
    snd_seq_t* seq;
    int client = -1;
    int announcePort = -1;
    int queue = -1;
    // Host time at which the queue started, the zero point of scheduled events.
    uint64_t queueStartNs = 0;
    // The coders and the two buffers are used by the worker alone while it runs, so they need no
    // lock.
    snd_midi_event_t* decoder = nullptr;
    snd_midi_event_t* encoder = nullptr;
    uint8_t decoded[256] = {};
    std::vector<uint8_t> outgoingScratch = std::vector<uint8_t>(65536);
    int wake = -1;
    std::atomic<bool> running{false};
    std::thread worker;
    MIDINotifyProc notifyProc = nullptr;
    void* notifyRefCon = nullptr;

    // Atomic pointers let senders find their port without portsLock.
    std::array<std::atomic<OwnPort*>, maxOwnPorts> slots{};
    std::mutex portsLock;  // creation and removal of slots against the sequencer thread
    // Guards ids. disposePort takes it while holding portsLock, so code holding this one must not
    // ask for portsLock.
    std::mutex idsLock;
    std::map<MIDIEndpointRef, int32_t> ids;
    std::map<MIDIEndpointRef, std::string> knownNames;  // sequencer thread after start
    std::mutex notificationsLock;
    std::deque<MIDINotification> notifications;
    std::atomic<uint64_t> lostSends{0};
};

}  // namespace

// Returns null when this backend is not to be used: the variable is set to something other than
// "alsa", the sequencer device cannot be read and written, or opening it fails. With the variable
// unset, ALSA is tried.
std::unique_ptr<MIDIBackend> makeALSAMIDIBackend() {
    if (const char* choice = std::getenv("DORVEL_MIDI_BACKEND"); choice != nullptr && std::strcmp(choice, "alsa") != 0)
        return nullptr;
    if (access("/dev/snd/seq", R_OK | W_OK) != 0) return nullptr;
    snd_seq_t* seq = nullptr;
    // Duplex, as the backend both receives and sends; non-blocking, as run relies on reads that
    // return when nothing is waiting.
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) return nullptr;
    return std::make_unique<ALSAMIDI>(seq);
}
