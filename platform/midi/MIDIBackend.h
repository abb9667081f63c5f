#pragma once
// The system MIDI service under the MIDI driver: a client with sources and destinations of
// other programs, virtual endpoints of our own, input and output ports, sending and setup
// notifications. Two backends implement it: the ALSA sequencer (when /dev/snd/seq opens) and
// in-process endpoints (always available; tests and machines without sound hardware).
//
// Threads: everything runs on the main thread except send, received and sendSysex (the audio
// thread: never allocate, never wait) and the read procedures, which a backend calls on its
// receive thread (in-process: on the thread that injects).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using MIDIEndpointRef = uint64_t;  // 0: none
using MIDIPortRef = uint64_t;      // 0: none

// Object types of notifications.
constexpr int32_t kMIDIObjectDevice = 0;
constexpr int32_t kMIDIObjectEntity = 1;
constexpr int32_t kMIDIObjectSource = 2;
constexpr int32_t kMIDIObjectDestination = 3;
constexpr int32_t kMIDIObjectExternalFlag = 16;

// Notification kinds.
constexpr int32_t kMIDIMsgObjectAdded = 2;
constexpr int32_t kMIDIMsgObjectRemoved = 3;
constexpr int32_t kMIDIMsgPropertyChanged = 4;

struct MIDIPacket {
    uint64_t timeNs = 0;  // CLOCK_MONOTONIC nanoseconds; 0: now
    uint16_t length = 0;
    const uint8_t* data = nullptr;
};

struct MIDIPacketList {
    uint32_t numPackets = 0;
    const MIDIPacket* packets = nullptr;
};

using MIDIReadProc = void (*)(const MIDIPacketList* list, void* refCon);

struct MIDINotification {
    int32_t messageID = 0;
    MIDIEndpointRef child = 0;  // added, removed
    int32_t childType = -1;
    MIDIEndpointRef object = 0;  // property changed
    int32_t objectType = -1;
    std::string propertyName;  // "name", "displayName", "offline"
    // Removed objects: the name they had, since a removed object can no longer be asked.
    std::string childName;
};

using MIDINotifyProc = void (*)(const MIDINotification* notification, void* refCon);

struct MIDIEndpointProperties {
    std::string name;
    std::string manufacturer;
    std::string model;
    std::string displayName;
};

class MIDIBackend {
public:
    virtual ~MIDIBackend() = default;

    virtual const char* kindName() const = 0;
    // False when the client cannot be made.
    virtual bool createClient(const std::string& name, MIDINotifyProc notify, void* refCon) = 0;
    virtual void disposeClient() = 0;

    // Other programs' endpoints in the service's order; a 0 entry is one that does not work.
    virtual std::vector<MIDIEndpointRef> destinations() = 0;
    virtual std::vector<MIDIEndpointRef> sources() = 0;
    // False when the endpoint is gone.
    virtual bool properties(MIDIEndpointRef endpoint, MIDIEndpointProperties& out) = 0;
    virtual bool uniqueId(MIDIEndpointRef endpoint, int32_t& out) = 0;
    // False when another endpoint has the id.
    virtual bool setUniqueId(MIDIEndpointRef endpoint, int32_t id) = 0;
    virtual bool setName(MIDIEndpointRef endpoint, const std::string& name) = 0;
    // Devices and entities: the sources and destinations they hold, and whether they are offline.
    virtual void endpointsOf(MIDIEndpointRef object, std::vector<MIDIEndpointRef>& sources,
                             std::vector<MIDIEndpointRef>& destinations) = 0;
    virtual bool offline(MIDIEndpointRef device, bool& out) = 0;

    virtual MIDIEndpointRef createVirtualDestination(const std::string& name, MIDIReadProc read, void* refCon) = 0;
    virtual MIDIEndpointRef createVirtualSource(const std::string& name) = 0;
    virtual void disposeEndpoint(MIDIEndpointRef endpoint) = 0;

    virtual MIDIPortRef createInputPort(const std::string& name, MIDIReadProc read, void* refCon) = 0;
    virtual MIDIPortRef createOutputPort(const std::string& name) = 0;
    virtual void connectSource(MIDIPortRef port, MIDIEndpointRef source) = 0;
    virtual void disconnectSource(MIDIPortRef port, MIDIEndpointRef source) = 0;
    virtual void disposePort(MIDIPortRef port) = 0;

    // Audio thread. A short message or raw bytes to a destination through an output port, at
    // a CLOCK_MONOTONIC time; received: bytes that our own virtual source hands to its readers.
    virtual void send(MIDIPortRef port, MIDIEndpointRef destination, const uint8_t* bytes, size_t length,
                      uint64_t timeNs) = 0;
    virtual void received(MIDIEndpointRef ownSource, const uint8_t* bytes, size_t length, uint64_t timeNs) = 0;
    // A complete system-exclusive message, sent after the call returns; false when there was
    // no room to take it.
    virtual bool sendSysex(MIDIPortRef port, MIDIEndpointRef destination, const uint8_t* bytes, size_t length) = 0;

    // Main thread: notifications the backend gathered on its own thread are delivered here.
    virtual void deliverNotifications() {}
};

// The ALSA sequencer backend; null when /dev/snd/seq cannot be opened.
std::unique_ptr<MIDIBackend> makeALSAMIDIBackend();

// CLOCK_MONOTONIC nanoseconds (the host time of MIDI packets).
uint64_t midiHostTimeNs();
