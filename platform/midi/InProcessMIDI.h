#pragma once
// The in-process MIDI service: endpoints that other parts of the process (tests, machines
// without sound hardware) add, remove, rename and take offline by calls, packets injected into
// sources and into our own virtual destinations, and every send captured. Notifications are
// delivered at once on the calling thread.
//
// Threads: the endpoint calls and takeSent run on the main thread; inject runs where the
// caller likes (it plays the system's receive thread); sends are captured lock-free into
// storage made with the backend, so the audio thread neither allocates nor waits.

#include <atomic>
#include <map>
#include <memory>

#include "platform/midi/MIDIBackend.h"

class InProcessMIDI : public MIDIBackend {
public:
    struct Sent {
        MIDIEndpointRef endpoint = 0;  // the destination, or our virtual source
        std::vector<uint8_t> bytes;
        uint64_t timeNs = 0;
        bool sysex = false;  // went out as a complete system-exclusive send
    };

    static constexpr size_t captureRecords = 16384;
    static constexpr size_t captureBytes = 1 << 22;

    InProcessMIDI();
    ~InProcessMIDI() override;

    // ---- The service's side (tests) -------------------------------------------------------------
    MIDIEndpointRef addDevice(const std::string& name);
    MIDIEndpointRef addSource(const std::string& name, MIDIEndpointRef device = 0, const std::string& manufacturer = "",
                              const std::string& model = "");
    MIDIEndpointRef addDestination(const std::string& name, MIDIEndpointRef device = 0,
                                   const std::string& manufacturer = "", const std::string& model = "");
    // An entry the service lists as 0 (a broken driver).
    void addBrokenSource();
    void addBrokenDestination();
    void removeEndpoint(MIDIEndpointRef endpoint);
    void renameEndpoint(MIDIEndpointRef endpoint, const std::string& name);
    void setDisplayName(MIDIEndpointRef endpoint, const std::string& name);
    void setOffline(MIDIEndpointRef device, bool offline);
    // Another program holds the unique id.
    void takeUniqueId(int32_t id);
    // The source or destination of that name, 0 when none.
    MIDIEndpointRef find(const std::string& name, int32_t type) const;
    // Each packet goes to the read procedures of the ports connected to the source, or to our
    // virtual destination's procedure. timeNs 0: stamped at reception.
    void inject(MIDIEndpointRef endpoint, const std::vector<std::vector<uint8_t>>& packets, uint64_t timeNs = 0);
    // The packet list exactly as given (null lists and packets included).
    void injectList(MIDIEndpointRef endpoint, const MIDIPacketList* list);
    // The captured sends, oldest first; the capture starts over.
    std::vector<Sent> takeSent();
    uint64_t lostSends() const { return lost.load(std::memory_order_relaxed); }
    // Names of the ports our client made ("Input port3", ...).
    std::vector<std::string> portNames() const;
    bool clientMade() const { return clientExists; }
    // Makes the next createClient fail.
    void failClient(bool fail) { refuseClient = fail; }
    // Makes the next virtual destination fail.
    void failVirtualDestination(bool fail) { refuseDestination = fail; }

    // ---- MIDIBackend ---------------------------------------------------------------------------
    const char* kindName() const override { return "in-process"; }
    bool createClient(const std::string& name, MIDINotifyProc notify, void* refCon) override;
    void disposeClient() override;
    std::vector<MIDIEndpointRef> destinations() override;
    std::vector<MIDIEndpointRef> sources() override;
    bool properties(MIDIEndpointRef endpoint, MIDIEndpointProperties& out) override;
    bool uniqueId(MIDIEndpointRef endpoint, int32_t& out) override;
    bool setUniqueId(MIDIEndpointRef endpoint, int32_t id) override;
    bool setName(MIDIEndpointRef endpoint, const std::string& name) override;
    void endpointsOf(MIDIEndpointRef object, std::vector<MIDIEndpointRef>& sourceList,
                     std::vector<MIDIEndpointRef>& destinationList) override;
    bool offline(MIDIEndpointRef device, bool& out) override;
    MIDIEndpointRef createVirtualDestination(const std::string& name, MIDIReadProc read, void* refCon) override;
    MIDIEndpointRef createVirtualSource(const std::string& name) override;
    void disposeEndpoint(MIDIEndpointRef endpoint) override;
    MIDIPortRef createInputPort(const std::string& name, MIDIReadProc read, void* refCon) override;
    MIDIPortRef createOutputPort(const std::string& name) override;
    void connectSource(MIDIPortRef port, MIDIEndpointRef source) override;
    void disconnectSource(MIDIPortRef port, MIDIEndpointRef source) override;
    void disposePort(MIDIPortRef port) override;
    void send(MIDIPortRef port, MIDIEndpointRef destination, const uint8_t* bytes, size_t length,
              uint64_t timeNs) override;
    void received(MIDIEndpointRef ownSource, const uint8_t* bytes, size_t length, uint64_t timeNs) override;
    bool sendSysex(MIDIPortRef port, MIDIEndpointRef destination, const uint8_t* bytes, size_t length) override;

private:
    struct Object {
        int32_t type = kMIDIObjectSource;
        MIDIEndpointProperties props;
        int32_t uniqueId = 0;
        MIDIEndpointRef device = 0;
        bool offline = false;
        bool own = false;
        MIDIReadProc read = nullptr;  // our virtual destinations and input ports
        void* refCon = nullptr;
        std::vector<MIDIEndpointRef> connected;  // input ports: their sources
    };
    struct Record {
        MIDIEndpointRef endpoint;
        size_t offset;
        size_t length;
        uint64_t timeNs;
        bool sysex;
    };

    MIDIEndpointRef addObject(int32_t type, const std::string& name, MIDIEndpointRef device,
                              const std::string& manufacturer, const std::string& model);
    void notify(int32_t message, MIDIEndpointRef child, int32_t childType, const std::string& property,
                const std::string& childName);
    void capture(MIDIEndpointRef endpoint, const uint8_t* bytes, size_t length, uint64_t timeNs, bool sysex);
    bool uniqueIdTaken(int32_t id, MIDIEndpointRef except) const;

    std::map<MIDIEndpointRef, Object> objects;
    std::vector<MIDIEndpointRef> sourceOrder;
    std::vector<MIDIEndpointRef> destinationOrder;
    std::vector<int32_t> foreignIds;
    MIDIEndpointRef nextRef = 1;
    int32_t nextUniqueId = 1;
    bool clientExists = false;
    bool refuseClient = false;
    bool refuseDestination = false;
    MIDINotifyProc notifyProc = nullptr;
    void* notifyRefCon = nullptr;

    std::unique_ptr<Record[]> records;
    std::unique_ptr<uint8_t[]> arena;
    std::atomic<size_t> recordsUsed{0};
    std::atomic<size_t> bytesUsed{0};
    std::atomic<uint64_t> lost{0};
};
