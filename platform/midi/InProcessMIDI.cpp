/*
 * Keeps a whole MIDI service in memory: devices, endpoints and ports are entries of one map, and
 * calls outside the backend interface let the program add, rename and remove them or feed packets
 * in. Injected packets go straight to read procedures, and changes to the listed endpoints go
 * straight to the client's notify procedure, both on the calling thread. Outgoing bytes reach no
 * device; capture copies them into fixed buffers, which takeSent hands out and empties. The map
 * and the order lists have no lock, while the capture counters are atomic.
 */
#include "platform/midi/InProcessMIDI.h"

#include <algorithm>
#include <cstring>
#include <ctime>

// Nanoseconds on the monotonic clock, which setting the system's date does not move; 5 s and
// 250000000 ns give 5250000000. The cast comes before the multiplication so that it is done in 64
// bits.
uint64_t midiHostTimeNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

// Both buffers are allocated here in full, so capturing a send later allocates nothing.
InProcessMIDI::InProcessMIDI() : records(new Record[captureRecords]), arena(new uint8_t[captureBytes]) {}

InProcessMIDI::~InProcessMIDI() = default;

// Enters a device or endpoint in the map but announces nothing; the callers do that if it is due.
// References come from the counter that ports use as well, so no two entries share one.
MIDIEndpointRef InProcessMIDI::addObject(int32_t type, const std::string& name, MIDIEndpointRef device,
                                         const std::string& manufacturer, const std::string& model) {
    const MIDIEndpointRef ref = nextRef++;
    Object& object = objects[ref];
    object.type = type;
    object.props.name = name;
    object.props.manufacturer = manufacturer;
    object.props.model = model;
    object.device = device;
    while (uniqueIdTaken(nextUniqueId, 0)) ++nextUniqueId;
    // The search above has skipped ids in use. With nextUniqueId at 5 and both 5 and 6 taken, the
    // object gets 7 and the next search begins at 8.
    object.uniqueId = nextUniqueId++;
    return ref;
}

// Calls the client's procedure at once, before the change's caller gets control back. A property
// change fills the object fields, other messages the child fields. Silent without a client.
void InProcessMIDI::notify(int32_t message, MIDIEndpointRef child, int32_t childType, const std::string& property,
                           const std::string& childName) {
    if (!clientExists || notifyProc == nullptr) return;
    MIDINotification notification;
    notification.messageID = message;
    if (message == kMIDIMsgPropertyChanged) {
        notification.object = child;
        notification.objectType = childType;
        notification.propertyName = property;
    } else {
        notification.child = child;
        notification.childType = childType;
        notification.childName = childName;
    }
    notifyProc(&notification, notifyRefCon);
}

MIDIEndpointRef InProcessMIDI::addDevice(const std::string& name) {
    return addObject(kMIDIObjectDevice, name, 0, "", "");
}

MIDIEndpointRef InProcessMIDI::addSource(const std::string& name, MIDIEndpointRef device,
                                         const std::string& manufacturer, const std::string& model) {
    const MIDIEndpointRef ref = addObject(kMIDIObjectSource, name, device, manufacturer, model);
    // Listed before it is announced, so a notify procedure that asks for the sources finds it.
    sourceOrder.push_back(ref);
    notify(kMIDIMsgObjectAdded, ref, kMIDIObjectSource, "", name);
    return ref;
}

MIDIEndpointRef InProcessMIDI::addDestination(const std::string& name, MIDIEndpointRef device,
                                              const std::string& manufacturer, const std::string& model) {
    const MIDIEndpointRef ref = addObject(kMIDIObjectDestination, name, device, manufacturer, model);
    destinationOrder.push_back(ref);
    notify(kMIDIMsgObjectAdded, ref, kMIDIObjectDestination, "", name);
    return ref;
}

// Lists a reference of 0, an endpoint that has no object behind it and for which nothing is
// announced.
void InProcessMIDI::addBrokenSource() { sourceOrder.push_back(0); }

void InProcessMIDI::addBrokenDestination() { destinationOrder.push_back(0); }

// Ports connected to the endpoint keep its reference, but injectList stops at an endpoint that is
// not in the map.
void InProcessMIDI::removeEndpoint(MIDIEndpointRef endpoint) {
    auto found = objects.find(endpoint);
    if (found == objects.end()) return;
    // Type and name are copied first, since the notification goes out after the object is gone.
    const int32_t type = found->second.type;
    const std::string name = found->second.props.name;
    objects.erase(found);
    sourceOrder.erase(std::remove(sourceOrder.begin(), sourceOrder.end(), endpoint), sourceOrder.end());
    destinationOrder.erase(std::remove(destinationOrder.begin(), destinationOrder.end(), endpoint),
                           destinationOrder.end());
    notify(kMIDIMsgObjectRemoved, endpoint, type, "", name);
}

// Leaves the display name as it is, whereas setName, the client's own call, sets both.
void InProcessMIDI::renameEndpoint(MIDIEndpointRef endpoint, const std::string& name) {
    auto found = objects.find(endpoint);
    if (found == objects.end()) return;
    found->second.props.name = name;
    notify(kMIDIMsgPropertyChanged, endpoint, found->second.type, "name", "");
}

void InProcessMIDI::setDisplayName(MIDIEndpointRef endpoint, const std::string& name) {
    auto found = objects.find(endpoint);
    if (found == objects.end()) return;
    found->second.props.displayName = name;
    notify(kMIDIMsgPropertyChanged, endpoint, found->second.type, "displayName", "");
}

void InProcessMIDI::setOffline(MIDIEndpointRef device, bool isOffline) {
    auto found = objects.find(device);
    if (found == objects.end()) return;
    found->second.offline = isOffline;
    notify(kMIDIMsgPropertyChanged, device, kMIDIObjectDevice, "offline", "");
}

// Marks an id as used by something outside the map, so that addObject skips it and setUniqueId
// refuses it.
void InProcessMIDI::takeUniqueId(int32_t id) { foreignIds.push_back(id); }

// Needs both type and name to match, and finds our own virtual endpoints too; 0 if there is none.
MIDIEndpointRef InProcessMIDI::find(const std::string& name, int32_t type) const {
    for (const auto& [ref, object] : objects)
        if (object.type == type && object.props.name == name) return ref;
    return 0;
}

// Wraps the byte vectors as packets that share one time. The packets point into the caller's
// vectors and hold only during the call; a vector over 65535 bytes is cut to that length.
void InProcessMIDI::inject(MIDIEndpointRef endpoint, const std::vector<std::vector<uint8_t>>& packets,
                           uint64_t timeNs) {
    std::vector<MIDIPacket> list;
    for (const std::vector<uint8_t>& bytes : packets) {
        MIDIPacket packet;
        packet.timeNs = timeNs;
        packet.length = static_cast<uint16_t>(std::min<size_t>(bytes.size(), 65535));
        packet.data = bytes.data();
        list.push_back(packet);
    }
    // Built after the last push_back, since growing the vector moves its packets.
    MIDIPacketList packetList{static_cast<uint32_t>(list.size()), list.data()};
    injectList(endpoint, &packetList);
}

// Delivers as the service would: a virtual destination of ours gets the list itself, any other
// endpoint reaches the input ports connected to it.
void InProcessMIDI::injectList(MIDIEndpointRef endpoint, const MIDIPacketList* list) {
    auto found = objects.find(endpoint);
    if (found == objects.end()) return;
    if (found->second.own && found->second.read != nullptr) {
        found->second.read(list, found->second.refCon);
        return;
    }
    // The map is walked while read procedures run, so a procedure must not dispose of the port it
    // is called for.
    for (auto& [ref, object] : objects) {
        if (object.read == nullptr || object.own) continue;
        // A port connected twice to the same source still gets the list once.
        if (std::find(object.connected.begin(), object.connected.end(), endpoint) != object.connected.end())
            object.read(list, object.refCon);
    }
}

// Copies out what was captured since the last call, then starts the buffers over. To be called
// while no send is running, since a record is claimed before it is filled.
std::vector<InProcessMIDI::Sent> InProcessMIDI::takeSent() {
    std::vector<Sent> out;
    // The counter runs past the limit when captures find no record free, so it is capped here.
    const size_t count = std::min(recordsUsed.load(std::memory_order_acquire), captureRecords);
    for (size_t k = 0; k < count; ++k) {
        const Record& record = records[k];
        Sent sent;
        sent.endpoint = record.endpoint;
        sent.bytes.assign(arena.get() + record.offset, arena.get() + record.offset + record.length);
        sent.timeNs = record.timeNs;
        sent.sysex = record.sysex;
        out.push_back(std::move(sent));
    }
    recordsUsed.store(0, std::memory_order_release);
    bytesUsed.store(0, std::memory_order_release);
    return out;
}

std::vector<std::string> InProcessMIDI::portNames() const {
    std::vector<std::string> names;
    for (const auto& [ref, object] : objects)
        if (object.type == -1) names.push_back(object.props.name);
    return names;
}

// The endpoint given as except may keep its own id. Ports have type -1 and do not count.
bool InProcessMIDI::uniqueIdTaken(int32_t id, MIDIEndpointRef except) const {
    if (std::find(foreignIds.begin(), foreignIds.end(), id) != foreignIds.end()) return true;
    for (const auto& [ref, object] : objects)
        if (ref != except && object.type >= 0 && object.uniqueId == id) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// MIDIBackend

bool InProcessMIDI::createClient(const std::string&, MIDINotifyProc notifyFunction, void* refCon) {
    if (refuseClient) return false;
    clientExists = true;
    notifyProc = notifyFunction;
    notifyRefCon = refCon;
    return true;
}

// Only the client's link is cut; objects and ports stay in the map.
void InProcessMIDI::disposeClient() {
    clientExists = false;
    notifyProc = nullptr;
    notifyRefCon = nullptr;
}

std::vector<MIDIEndpointRef> InProcessMIDI::destinations() { return destinationOrder; }

std::vector<MIDIEndpointRef> InProcessMIDI::sources() { return sourceOrder; }

bool InProcessMIDI::properties(MIDIEndpointRef endpoint, MIDIEndpointProperties& out) {
    auto found = objects.find(endpoint);
    if (found == objects.end()) return false;
    out = found->second.props;
    return true;
}

bool InProcessMIDI::uniqueId(MIDIEndpointRef endpoint, int32_t& out) {
    auto found = objects.find(endpoint);
    if (found == objects.end()) return false;
    out = found->second.uniqueId;
    return true;
}

// Fails for an unknown endpoint and for an id held elsewhere.
bool InProcessMIDI::setUniqueId(MIDIEndpointRef endpoint, int32_t id) {
    auto found = objects.find(endpoint);
    if (found == objects.end() || uniqueIdTaken(id, endpoint)) return false;
    found->second.uniqueId = id;
    return true;
}

bool InProcessMIDI::setName(MIDIEndpointRef endpoint, const std::string& name) {
    auto found = objects.find(endpoint);
    if (found == objects.end()) return false;
    found->second.props.name = name;
    found->second.props.displayName = name;
    notify(kMIDIMsgPropertyChanged, endpoint, found->second.type, "name", "");
    return true;
}

// Appends to both lists without clearing them, in the order of listing. The test for 0 comes first
// because the lookup with [] would create an object for a broken entry.
void InProcessMIDI::endpointsOf(MIDIEndpointRef object, std::vector<MIDIEndpointRef>& sourceList,
                                std::vector<MIDIEndpointRef>& destinationList) {
    for (MIDIEndpointRef ref : sourceOrder)
        if (ref != 0 && objects[ref].device == object) sourceList.push_back(ref);
    for (MIDIEndpointRef ref : destinationOrder)
        if (ref != 0 && objects[ref].device == object) destinationList.push_back(ref);
}

bool InProcessMIDI::offline(MIDIEndpointRef device, bool& out) {
    auto found = objects.find(device);
    if (found == objects.end()) return false;
    out = found->second.offline;
    return true;
}

// Our virtual endpoints are not listed among the service's sources and destinations, and not
// announced to our own client: the driver enters them itself.
MIDIEndpointRef InProcessMIDI::createVirtualDestination(const std::string& name, MIDIReadProc read, void* refCon) {
    if (refuseDestination) return 0;
    const MIDIEndpointRef ref = addObject(kMIDIObjectDestination, name, 0, "", "");
    Object& object = objects[ref];
    object.own = true;
    object.read = read;
    object.refCon = refCon;
    return ref;
}

MIDIEndpointRef InProcessMIDI::createVirtualSource(const std::string& name) {
    const MIDIEndpointRef ref = addObject(kMIDIObjectSource, name, 0, "", "");
    objects[ref].own = true;
    return ref;
}

void InProcessMIDI::disposeEndpoint(MIDIEndpointRef endpoint) { objects.erase(endpoint); }

// Ports share the map with endpoints and are told apart by type -1; they get no unique id.
MIDIPortRef InProcessMIDI::createInputPort(const std::string& name, MIDIReadProc read, void* refCon) {
    const MIDIPortRef ref = nextRef++;
    Object& port = objects[ref];
    port.type = -1;
    port.props.name = name;
    port.read = read;
    port.refCon = refCon;
    return ref;
}

MIDIPortRef InProcessMIDI::createOutputPort(const std::string& name) {
    const MIDIPortRef ref = nextRef++;
    Object& port = objects[ref];
    port.type = -1;
    port.props.name = name;
    return ref;
}

void InProcessMIDI::connectSource(MIDIPortRef port, MIDIEndpointRef source) {
    auto found = objects.find(port);
    // A source of 0 is not connected.
    if (found != objects.end() && source != 0) found->second.connected.push_back(source);
}

void InProcessMIDI::disconnectSource(MIDIPortRef port, MIDIEndpointRef source) {
    auto found = objects.find(port);
    if (found == objects.end()) return;
    auto& list = found->second.connected;
    // Removes each entry of the source, so one disconnect undoes repeated connects.
    list.erase(std::remove(list.begin(), list.end(), source), list.end());
}

void InProcessMIDI::disposePort(MIDIPortRef port) { objects.erase(port); }

// Claims space with atomic additions, so sends from several threads get separate ranges: captures
// of 3 and then 5 bytes start at offsets 0 and 3.
void InProcessMIDI::capture(MIDIEndpointRef endpoint, const uint8_t* bytes, size_t length, uint64_t timeNs,
                            bool sysex) {
    const size_t offset = bytesUsed.fetch_add(length, std::memory_order_relaxed);
    if (offset + length > captureBytes) {
        // The claimed bytes are not given back, so later captures are counted as lost too until
        // takeSent resets the counters.
        lost.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const size_t index = recordsUsed.fetch_add(1, std::memory_order_acq_rel);
    if (index >= captureRecords) {
        lost.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::memcpy(arena.get() + offset, bytes, length);
    records[index] = Record{endpoint, offset, length, timeNs, sysex};
}

void InProcessMIDI::send(MIDIPortRef, MIDIEndpointRef destination, const uint8_t* bytes, size_t length,
                         uint64_t timeNs) {
    capture(destination, bytes, length, timeNs, false);
}

void InProcessMIDI::received(MIDIEndpointRef ownSource, const uint8_t* bytes, size_t length, uint64_t timeNs) {
    capture(ownSource, bytes, length, timeNs, false);
}

bool InProcessMIDI::sendSysex(MIDIPortRef, MIDIEndpointRef destination, const uint8_t* bytes, size_t length) {
    // SysEx has no time of its own here and is stamped with the moment of the call.
    capture(destination, bytes, length, midiHostTimeNs(), true);
    return true;
}
