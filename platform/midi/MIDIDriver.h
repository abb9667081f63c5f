#pragma once
// The process-wide MIDI client and its endpoint table, and one MIDIDriver object per opened
// port. The table holds every MIDI endpoint the system can use under small integer ids that
// stay fixed while the client stays set up (removing an endpoint leaves a gap): other
// programs' destinations and sources, our own virtual destinations and sources, and entries
// made by calls (addEndpoint). A receiving driver keeps what arrives in a ring of short
// messages and a system-exclusive buffer, both handed to the audio thread without a lock; a
// sending driver sends short messages timed within a block and system-exclusive data.
//
// Threads: the table, set-up, teardown, notifications and port opening run on the main thread.
// readProc runs on the backend's receive thread (one writer per driver); takeMessage,
// takeSysex, send and sendSysex on the audio thread (one reader / sender per driver).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "platform/midi/MIDIBackend.h"

struct MIDIEndpointInfo {
    std::string interfaceName;  // the backend's name for others' endpoints; "virtual" for our own ports
    std::string name;
    uint32_t isInput = 0;   // 1: MIDI enters the system through the endpoint
    uint32_t isOutput = 0;  // 1: the system sends MIDI through it
    uint32_t id = 0;        // equal to its key in the table
    bool working = true;
};

class MIDIDriver {
public:
    static constexpr int32_t ringSize = 4096;
    static constexpr size_t sysexCapacity = 65536;
    static constexpr size_t nameCapacity = 63;

    struct ReceivedMessage {
        uint8_t bytes[4] = {};  // status, data 1, data 2, data 3; bytes not received are 0
        uint64_t timeNs = 0;
    };

    // ---- Process-wide state (main thread) -------------------------------------------------------
    static std::map<int32_t, MIDIEndpointInfo>& endpoints();
    static std::map<int32_t, MIDIEndpointRef>& hardwareEndpoints();
    static std::map<int32_t, MIDIEndpointRef>& virtualEndpoints();
    static std::map<int32_t, MIDIDriver*>& virtualDrivers();  // owned

    static inline std::string clientName = "Quorel Dorvel VST";
    static inline std::vector<std::string> virtualDestinationNames;
    static inline std::vector<std::string> virtualSourceNames;
    static inline int32_t virtualDestinationCount = 0;
    static inline int32_t virtualSourceCount = 0;
    static inline int32_t uniqueIdBase = 0;
    // Set by whoever ran setupClient; cleared by shutdown.
    static inline bool clientReady = false;

    // Where the device events go (the device manager's first engine instance): kind 18 added,
    // 19 removed, 20 renamed (with the new name). Installed by the engine; null: not posted.
    using DeviceEventPoster = void (*)(int32_t kind, int32_t id, const std::string& name);
    static inline DeviceEventPoster postDeviceEvent = nullptr;
    // Whether endpoints are named by their display names (the user's setting, asked at each
    // naming). Installed by the engine; null: the plain names.
    using DisplayNameChoice = bool (*)();
    static inline DisplayNameChoice useDisplayNames = nullptr;

    // The backend the next setupClient uses; without one, the ALSA sequencer when it opens,
    // else the in-process service. Kept across teardowns.
    static void setBackend(std::unique_ptr<MIDIBackend> backend);
    static MIDIBackend* backend();
    static bool hasClient() { return clientMade; }

    // Creates the client and enters the system's endpoints and our virtual ports; entries made
    // by addEndpoint stay. Callers guard it with clientReady.
    static void setupClient();
    // A table entry without an endpoint of the service under the next free id, which is returned.
    static int32_t addEndpoint(const std::string& interfaceName, const std::string& name, uint32_t isInput,
                               uint32_t isOutput, bool working);
    // False when the id is not in the table.
    static bool removeEndpoint(int32_t id);
    static bool renameEndpoint(int32_t id, const std::string& name);
    // Teardown: endpoint maps emptied, virtual drivers deleted, client disposed, table emptied,
    // ids start again at 0, clientReady cleared.
    static void shutdown();
    // Main thread: lets the backend deliver what it gathered on its own thread.
    static void deliverNotifications();

    // The display name of an endpoint of the service.
    static void getEndpointName(MIDIEndpointRef endpoint, std::string& out);
    static void onSetupChanged(const MIDINotification* notification, void* refCon);
    static void onEndpointChanged(MIDIEndpointRef endpoint);
    static void readProc(const MIDIPacketList* list, void* driver);

    // ---- One port ---------------------------------------------------------------------------------
    // A virtual driver (receiving: for a virtual destination; sending: for a virtual source).
    explicit MIDIDriver(bool receiving);
    // A port driver for table entry id: an input port connected to the source, or an output
    // port to the destination. An id without an endpoint of the service gets endpoint 0.
    static MIDIDriver* openPort(int32_t id);
    ~MIDIDriver();
    MIDIDriver(const MIDIDriver&) = delete;
    MIDIDriver& operator=(const MIDIDriver&) = delete;

    // Receive side: one packet, as readProc parses it.
    void readPacket(const uint8_t* bytes, size_t length, uint64_t timeNs);
    void appendSysex(const uint8_t* bytes, size_t length);

    // Audio side of a receiving driver.
    bool takeMessage(ReceivedMessage& out);
    bool hasMessages() const;
    // Everything received so far is dropped (offline rendering).
    void dropReceived();
    // Moves every system-exclusive byte received so far into out (room for sysexCapacity
    // bytes); returns their count.
    size_t takeSysex(uint8_t* out);
    size_t sysexPending() const;
    // Idle side: messages refused since the last call because the ring was full.
    uint64_t takeOverruns() { return overruns.exchange(0, std::memory_order_relaxed); }
    // Idle side: system-exclusive chunks dropped for want of room since the last call.
    uint64_t takeSysexDrops() { return sysexDrops.exchange(0, std::memory_order_relaxed); }

    // Sending side (audio thread).
    void send(const uint8_t message[3], int32_t sampleOffset, uint64_t blockStartNs, double blockSeconds,
              double inverseBlockSize);
    void sendSysex(const uint8_t* data, size_t length);
    // Bytes of a message with this status: 1, 2 or 3.
    static size_t messageLength(uint8_t status);

    void setEndpointName(const std::string& name);

    bool isEnabled() const { return enabled.load(std::memory_order_acquire); }
    void setEnabled(bool on) { enabled.store(on, std::memory_order_release); }
    bool isSysexOpen() const { return sysexOpen; }
    bool isVirtual() const { return virtualPort; }
    bool receives() const { return isInput; }
    MIDIEndpointRef endpoint() const { return virtualPort ? ownEndpoint : (isInput ? connectedSource : destination); }
    quorel::MutexOLD& getLock() { return lock; }
    uint64_t sysexSendsCompleted() const { return sysexCompletions.load(std::memory_order_relaxed); }

private:
    MIDIDriver(bool receiving, bool isVirtualPort);
    void store(const uint8_t accumulator[4], uint64_t timeNs);
    static void sysexCompleted(MIDIDriver* driver);
    static bool isOwnUniqueId(int32_t uniqueId, int32_t type);

    static inline int32_t nextId = 0;
    static inline bool clientMade = false;

    bool sysexOpen = false;
    std::atomic<bool> enabled{false};
    bool isInput = false;
    MIDIPortRef inputPort = 0;
    MIDIPortRef outputPort = 0;
    MIDIEndpointRef connectedSource = 0;
    MIDIEndpointRef ownEndpoint = 0;
    MIDIEndpointRef destination = 0;
    std::unique_ptr<ReceivedMessage[]> received;
    bool virtualPort = false;
    std::unique_ptr<uint8_t[]> packetBuffer;
    // Ring positions, 0 to ringSize - 1; equal means empty, so a full ring holds ringSize - 1.
    std::atomic<int32_t> writeIndex{0};
    std::atomic<int32_t> readIndex{0};
    // A byte ring: the receive thread appends whole chunks, the audio thread takes everything
    // between the two counters; a counter is published only after its bytes are in place.
    std::unique_ptr<uint8_t[]> sysexBuffer;
    std::atomic<uint64_t> sysexWritten{0};
    std::atomic<uint64_t> sysexRead{0};
    std::atomic<uint64_t> overruns{0};
    std::atomic<uint64_t> sysexDrops{0};
    std::atomic<uint64_t> sysexCompletions{0};
    quorel::MutexOLD lock;  // "MCM": guards clearing enabled
};
