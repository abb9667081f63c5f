/*
 * Keeps the process-wide list of MIDI endpoints under small integer ids and moves MIDI data
 * between the system service and the audio side. setupClient comes first: it makes the client,
 * enters the endpoints of other programs and creates our virtual ports; shutdown undoes this in
 * the reverse sense. Later setup changes reach onSetupChanged, which edits the same tables and
 * posts device events. Incoming packets run from readProc through readPacket into two lock-free
 * rings per driver, one for short messages and one for system-exclusive bytes, which the audio
 * side empties with takeMessage and takeSysex. Outgoing data goes through send and sendSysex
 * straight to the backend.
 */
#include "platform/midi/MIDIDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/PluginLog.h"
#include "platform/midi/InProcessMIDI.h"

namespace {

// The slot lives inside a function so that it is constructed on first use, whatever the order in
// which other static objects start.
std::unique_ptr<MIDIBackend>& backendSlot() {
    static std::unique_ptr<MIDIBackend> slot;
    return slot;
}

// Names are kept to the length the endpoint properties allow, cut at a character boundary.
std::string cutName(const std::string& text, size_t limit) {
    // Example with limit 4: "abcé" is five bytes, and byte 4 is the second half of the é. The loop
    // steps back to byte 3, where the é starts, and the result is "abc". Reading text[limit] is
    // valid because the text is longer than the limit here.
    if (text.size() <= limit) return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

void post(int32_t kind, int32_t id, const std::string& name) {
    // Without a hook installed the event is dropped; the tables are changed by the callers either
    // way.
    if (MIDIDriver::postDeviceEvent != nullptr) MIDIDriver::postDeviceEvent(kind, id, name);
}

constexpr int32_t eventDeviceAdded = 18;
constexpr int32_t eventDeviceRemoved = 19;
constexpr int32_t eventDeviceRenamed = 20;
// Bounds the search for a free unique id in setupClient. At 32 per refusal the base moves by at
// most 32768 for one port before that port is left without the id.
constexpr int32_t uniqueIdRetries = 1024;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Process-wide state

std::map<int32_t, MIDIEndpointInfo>& MIDIDriver::endpoints() {
    // Describes foreign endpoints, our virtual ports and entries made by addEndpoint alike. The
    // key is the id that device events carry and openPort takes.
    static std::map<int32_t, MIDIEndpointInfo> table;
    return table;
}

std::map<int32_t, MIDIEndpointRef>& MIDIDriver::hardwareEndpoints() {
    // Ids of other programs' endpoints only. A value of 0 marks an endpoint that the service
    // listed as not working, so loops over this table must test for 0 before asking the backend
    // about it.
    static std::map<int32_t, MIDIEndpointRef> table;
    return table;
}

std::map<int32_t, MIDIEndpointRef>& MIDIDriver::virtualEndpoints() {
    // Holds only virtual ports whose creation succeeded, unlike endpoints(), which is filled
    // before the attempt.
    static std::map<int32_t, MIDIEndpointRef> table;
    return table;
}

std::map<int32_t, MIDIDriver*>& MIDIDriver::virtualDrivers() {
    // Owns its drivers through plain pointers; shutdown deletes them.
    static std::map<int32_t, MIDIDriver*> table;
    return table;
}

// Replacing the backend destroys the previous one, while clientMade, the endpoint tables and any
// open drivers would still hold its refs. Call it before setupClient or after shutdown. A null
// argument makes the next backend() call choose again.
void MIDIDriver::setBackend(std::unique_ptr<MIDIBackend> backend) { backendSlot() = std::move(backend); }

MIDIBackend* MIDIDriver::backend() {
    std::unique_ptr<MIDIBackend>& slot = backendSlot();
    // The choice is made once, on first use: ALSA if it opens, otherwise the in-process service,
    // so the result is not null. The audio thread calls this too, but only after testing
    // clientMade, by which time the slot is filled and nothing is allocated.
    if (!slot) {
        slot = makeALSAMIDIBackend();
        if (!slot) slot = std::make_unique<InProcessMIDI>();
        quorel::logInfo() << "MIDI: using the " << slot->kindName() << " backend";
    }
    return slot.get();
}

// Ids are handed out in a fixed order: foreign destinations, foreign sources, virtual
// destinations, virtual sources. Starting at 0 with two foreign destinations, one foreign source
// and one virtual destination, the ids are 0 and 1, then 2, then 3.
void MIDIDriver::setupClient() {
    quorel::logInfo() << "using MIDI Client name: " << clientName;
    MIDIBackend* service = backend();
    if (!service->createClient(clientName, onSetupChanged, nullptr)) {
        quorel::logError() << "unable to create MIDIClient!!!";
        // With clientMade false, openPort still returns drivers, but they have no port, and send
        // and sendSysex return at once.
        clientMade = false;
        return;
    }
    clientMade = true;
    const std::string kind = service->kindName();

    auto enterForeign = [&](MIDIEndpointRef endpoint, bool source) {
        const int32_t id = nextId++;
        hardwareEndpoints()[id] = endpoint;
        MIDIEndpointInfo& info = endpoints()[id];
        info.interfaceName = kind;
        // Directions are seen from this program: another program's source is an input for us, and
        // its destination an output. For our virtual ports it is the other way round, as others
        // write to our destination and read from our source.
        info.isInput = source ? 1 : 0;
        info.isOutput = source ? 0 : 1;
        info.id = static_cast<uint32_t>(id);
        // A non-working endpoint still takes an id and an entry, so the list shows it, marked as
        // not working.
        if (endpoint != 0) {
            getEndpointName(endpoint, info.name);
            info.working = true;
        } else {
            quorel::logError() << (source ? "Detected non-working MIDI Source" : "Detected non-working MIDI Destination");
            info.name = "Non working";
            info.working = false;
        }
    };
    for (MIDIEndpointRef endpoint : service->destinations()) enterForeign(endpoint, false);
    for (MIDIEndpointRef endpoint : service->sources()) enterForeign(endpoint, true);

    auto portName = [](const std::vector<std::string>& names, int32_t index) {
        // A name list shorter than the port count is allowed. Ports beyond its end get the client
        // name and a number counted from 1, such as "Synth 1" for index 0 of a client called
        // "Synth".
        if (!names.empty() && static_cast<size_t>(index) < names.size()) return cutName(names[index], nameCapacity);
        char text[nameCapacity + 1];
        std::snprintf(text, sizeof text, "%s %d", clientName.c_str(), index + 1);
        return std::string(text);
    };
    // A refused unique id is taken by another program: the base moves on by 32 for this and
    // every later port.
    auto giveUniqueId = [&](MIDIEndpointRef endpoint, int32_t offset) {
        // Example: with base 100 and offset 1, a refusal of 101 moves the base to 132 and 133 is
        // tried next. Ports that already have an id keep it, so they may lie outside the range
        // counted from the new base.
        for (int32_t tries = 0; !service->setUniqueId(endpoint, uniqueIdBase + offset); ++tries) {
            if (tries == uniqueIdRetries) {
                quorel::logError() << "MIDIDriver: no free unique id for a virtual port";
                return;
            }
            uniqueIdBase += 32;
        }
    };
    for (int32_t i = 0; i < virtualDestinationCount; ++i) {
        const int32_t id = nextId++;
        const std::string name = portName(virtualDestinationNames, i);
        endpoints()[id] = MIDIEndpointInfo{"virtual", name, 1, 0, static_cast<uint32_t>(id), true};
        // The driver must exist before the endpoint, because it is the refCon that readProc
        // receives and packets may come in as soon as the endpoint is there.
        auto* driver = new MIDIDriver(true, true);
        const MIDIEndpointRef endpoint = service->createVirtualDestination(name, readProc, driver);
        if (endpoint == 0) {
            quorel::logError() << "Error creating virtual destination!";
            // ownEndpoint is still 0 at this point, so the destructor has no endpoint to dispose
            // of.
            delete driver;
            continue;
        }
        giveUniqueId(endpoint, i);
        driver->ownEndpoint = endpoint;
        virtualEndpoints()[id] = endpoint;
        virtualDrivers()[id] = driver;
    }
    for (int32_t i = 0; i < virtualSourceCount; ++i) {
        const int32_t id = nextId++;
        const std::string name = portName(virtualSourceNames, i);
        endpoints()[id] = MIDIEndpointInfo{"virtual", name, 0, 1, static_cast<uint32_t>(id), true};
        const MIDIEndpointRef endpoint = service->createVirtualSource(name);
        if (endpoint == 0) {
            quorel::logError() << "Error creating virtual source!";
            continue;
        }
        auto* driver = new MIDIDriver(false, true);
        // Virtual sources take the offsets right after the virtual destinations. isOwnUniqueId
        // relies on the same layout, so the two must change together.
        giveUniqueId(endpoint, virtualDestinationCount + i);
        driver->ownEndpoint = endpoint;
        virtualEndpoints()[id] = endpoint;
        virtualDrivers()[id] = driver;
    }
}

// Enters a description only. No backend endpoint goes with it, so openPort on such an id makes a
// port that is connected to nothing.
int32_t MIDIDriver::addEndpoint(const std::string& interfaceName, const std::string& name, uint32_t isInput,
                                uint32_t isOutput, bool working) {
    const int32_t id = nextId++;
    MIDIEndpointInfo& info = endpoints()[id];
    info.interfaceName = interfaceName;
    info.name = name;
    info.isInput = isInput;
    info.isOutput = isOutput;
    info.id = static_cast<uint32_t>(id);
    info.working = working;
    return id;
}

// Takes away the description only; the tables of backend refs keep what they have under this id.
// False means the id was unknown.
bool MIDIDriver::removeEndpoint(int32_t id) { return endpoints().erase(id) != 0; }

bool MIDIDriver::renameEndpoint(int32_t id, const std::string& name) {
    auto found = endpoints().find(id);
    if (found == endpoints().end()) return false;
    found->second.name = name;
    return true;
}

void MIDIDriver::shutdown() {
    virtualEndpoints().clear();
    hardwareEndpoints().clear();
    // The drivers must go while clientMade is still true, since their destructor returns early
    // without a client and would not dispose of the virtual endpoints. Drivers from openPort are
    // not in this table: they belong to the caller, who should delete them before shutdown.
    for (auto& [id, driver] : virtualDrivers()) delete driver;
    virtualDrivers().clear();
    if (clientMade) backend()->disposeClient();
    clientMade = false;
    endpoints().clear();
    // Numbering starts over, so ids from before a shutdown must not be kept: the next setupClient
    // gives them to other endpoints.
    nextId = 0;
    clientReady = false;
}

void MIDIDriver::deliverNotifications() {
    if (clientMade) backend()->deliverNotifications();
}

// ---------------------------------------------------------------------------------------------
// Names and notifications (main thread)

void MIDIDriver::getEndpointName(MIDIEndpointRef endpoint, std::string& out) {
    // An endpoint that is gone leaves the name empty, which callers use as the sign of failure.
    // Otherwise the parts are cut one by one and joined: "Keys", "Maker" and "M1" give "Keys Maker
    // M1". A display name, when wanted and not empty, replaces the whole.
    out.clear();
    MIDIEndpointProperties props;
    if (!backend()->properties(endpoint, props)) return;
    out = cutName(props.name, nameCapacity);
    const std::string manufacturer = cutName(props.manufacturer, nameCapacity);
    const std::string model = cutName(props.model, nameCapacity);
    if (!manufacturer.empty()) out += " " + manufacturer;
    if (!model.empty()) out += " " + model;
    if (useDisplayNames != nullptr && useDisplayNames()) {
        const std::string display = cutName(props.displayName, 255);
        if (!display.empty()) out = display;
    }
}

// Whether the unique id is that of one of our own virtual ports of the type.
bool MIDIDriver::isOwnUniqueId(int32_t uniqueId, int32_t type) {
    if (type == kMIDIObjectSource) {
        // Worked in 64 bits so that an extreme id cannot overflow the subtraction. With base 100,
        // two virtual destinations and three virtual sources, destinations own 100 and 101 and
        // sources own 102 to 104; id 103 gives index 1.
        const int64_t index = int64_t(uniqueId) - uniqueIdBase - virtualDestinationCount;
        return index >= 0 && index < virtualSourceCount;
    }
    const int64_t index = int64_t(uniqueId) - uniqueIdBase;
    return index >= 0 && index < virtualDestinationCount;
}

void MIDIDriver::onSetupChanged(const MIDINotification* notification, void*) {
    if (notification == nullptr) return;
    MIDIBackend* service = backend();
    const int32_t message = notification->messageID;
    if (message == kMIDIMsgObjectAdded) {
        const MIDIEndpointRef child = notification->child;
        const int32_t type = notification->childType;
        // The type is compared exactly, so devices, entities and types with the external flag set
        // (2 + 16 = 18 for a source) add nothing here.
        if (child == 0 || (type != kMIDIObjectSource && type != kMIDIObjectDestination)) return;
        int32_t uniqueId = 0;
        const bool hasUniqueId = service->uniqueId(child, uniqueId);
        if (hasUniqueId && isOwnUniqueId(uniqueId, type)) return;
        // The id test above misses a port of ours that got its unique id before uniqueIdBase moved
        // on; the ref itself still tells.
        for (const auto& [id, ref] : virtualEndpoints())
            if (ref == child) return;
        std::string name;
        getEndpointName(child, name);
        for (const auto& [id, ref] : hardwareEndpoints()) {
            int32_t known = 0;
            // A known endpoint may be announced again under a new ref, so an equal unique id
            // counts as the same one. This keeps an endpoint from being listed twice.
            if (ref == child || (hasUniqueId && ref != 0 && service->uniqueId(ref, known) && known == uniqueId)) {
                quorel::logInfo() << name << " (" << type << ") already there!?!";
                return;
            }
        }
        const int32_t id = nextId;
        endpoints()[id] = MIDIEndpointInfo{service->kindName(), name, type == kMIDIObjectSource ? 1u : 0u,
                                           type == kMIDIObjectDestination ? 1u : 0u, static_cast<uint32_t>(id), true};
        hardwareEndpoints()[id] = child;
        // Posted once both tables hold the entry, so a receiver that reacts at once can look up
        // the id.
        post(eventDeviceAdded, id, name);
        ++nextId;
        quorel::logInfo() << name << " (" << type << ") added";
        return;
    }
    if (message == kMIDIMsgObjectRemoved) {
        const MIDIEndpointRef child = notification->child;
        const int32_t type = notification->childType;
        if (type != kMIDIObjectSource && type != kMIDIObjectDestination) return;
        int32_t uniqueId = 0;
        const bool hasUniqueId = service->uniqueId(child, uniqueId);
        int32_t match = -1;
        // The endpoint itself first; then, as the service may hand a new object for an old
        // endpoint, by unique id, or by name once the object can no longer be asked.
        for (const auto& [id, ref] : hardwareEndpoints())
            if (ref != 0 && ref == child && match < 0) match = id;
        for (const auto& [id, ref] : hardwareEndpoints()) {
            if (match >= 0 || ref == 0) break;
            if (hasUniqueId) {
                int32_t known = 0;
                if (service->uniqueId(ref, known) && known == uniqueId) match = id;
            } else {
                std::string present;
                getEndpointName(ref, present);
                // An empty name means that the listed endpoint cannot be asked either; it must not
                // match a notification whose childName is empty too.
                if (!present.empty() && present == notification->childName) match = id;
            }
        }
        if (match < 0) return;
        // The name is copied because the entry is erased below. The count test keeps operator[]
        // from creating an empty entry for a missing id.
        const std::string name = endpoints().count(match) != 0 ? endpoints()[match].name : notification->childName;
        // Posted before the erase, so the receiver can still find the entry under its id.
        post(eventDeviceRemoved, match, name);
        endpoints().erase(match);
        hardwareEndpoints().erase(match);
        quorel::logInfo() << name << " (" << type << ") removed";
        return;
    }
    if (message != kMIDIMsgPropertyChanged) return;
    const MIDIEndpointRef object = notification->object;
    const int32_t type = notification->objectType;
    const std::string& property = notification->propertyName;
    auto eachEndpoint = [&](auto&& call) {
        std::vector<MIDIEndpointRef> sourceList, destinationList;
        service->endpointsOf(object, sourceList, destinationList);
        for (MIDIEndpointRef ref : sourceList) call(ref, kMIDIObjectSource);
        for (MIDIEndpointRef ref : destinationList) call(ref, kMIDIObjectDestination);
    };
    if (property == "offline" && type == kMIDIObjectDevice) {
        bool isOffline = false;
        if (!service->offline(object, isOffline)) return;
        // A device going offline or coming back is turned into one removal or addition for each
        // endpoint it holds, handled by this same function. The nested call goes no deeper, as it
        // never carries a property change. An endpoint that returns gets a new id, because its old
        // entry was erased.
        eachEndpoint([&](MIDIEndpointRef ref, int32_t childType) {
            MIDINotification change;
            change.messageID = isOffline ? kMIDIMsgObjectRemoved : kMIDIMsgObjectAdded;
            change.child = ref;
            change.childType = childType;
            getEndpointName(ref, change.childName);
            onSetupChanged(&change, nullptr);
        });
    } else if (property == "displayName") {
        quorel::logInfo() << "kMIDIPropertyDisplayName changed: TODO!";
    } else if (property == "name") {
        // Renames are accepted for external objects as well: 18 with the flag 16 cleared is 2, a
        // source.
        const int32_t base = type & ~kMIDIObjectExternalFlag;
        if (base == kMIDIObjectSource || base == kMIDIObjectDestination) {
            quorel::logInfo() << "kMIDIPropertyName changed on Destination or Source";
            onEndpointChanged(object);
        } else if (base == kMIDIObjectDevice) {
            quorel::logInfo() << "kMIDIPropertyName changed on Device";
            // A device's or entity's name change is passed on to the endpoints it holds, since
            // their own names may have changed with it.
            eachEndpoint([](MIDIEndpointRef ref, int32_t) { onEndpointChanged(ref); });
        } else if (base == kMIDIObjectEntity) {
            quorel::logInfo() << "kMIDIPropertyName changed on Entity";
            eachEndpoint([](MIDIEndpointRef ref, int32_t) { onEndpointChanged(ref); });
        }
    }
}

void MIDIDriver::onEndpointChanged(MIDIEndpointRef endpoint) {
    MIDIBackend* service = backend();
    int32_t uniqueId = 0;
    if (!service->uniqueId(endpoint, uniqueId)) return;
    int32_t match = -1;
    // Matches by unique id and not by ref, as the notification may carry another ref for the same
    // endpoint. The first match is kept, and foreign endpoints are searched before our own ports.
    auto search = [&](const std::map<int32_t, MIDIEndpointRef>& table) {
        for (const auto& [id, ref] : table) {
            int32_t known = 0;
            if (match < 0 && ref != 0 && service->uniqueId(ref, known) && known == uniqueId) match = id;
        }
    };
    search(hardwareEndpoints());
    if (match < 0) search(virtualEndpoints());
    if (match < 0) return;
    std::string name;
    getEndpointName(endpoint, name);
    if (name.empty()) return;
    // getEndpointName may join three parts of up to nameCapacity bytes each, so the joined name is
    // cut again before it is stored and posted.
    name = cutName(name, 255);
    if (hardwareEndpoints().count(match) != 0) endpoints()[match].name = name;
    post(eventDeviceRenamed, match, name);
}

// ---------------------------------------------------------------------------------------------
// Port drivers

MIDIDriver::MIDIDriver(bool receiving) : MIDIDriver(receiving, true) {}

MIDIDriver::MIDIDriver(bool receiving, bool isVirtualPort)
    : isInput(receiving), virtualPort(isVirtualPort), lock("MCM", false) {
    // Only receiving drivers get the two rings. On sending drivers the pointers stay null, which
    // is why the methods that read or fill them test isInput or are reached only through readProc,
    // which does.
    if (receiving) {
        received.reset(new ReceivedMessage[ringSize]);
        sysexBuffer.reset(new uint8_t[sysexCapacity]);
    }
}

// Never returns null, and the caller owns the driver. An unknown id counts as an output without a
// destination, so sends through it go nowhere.
MIDIDriver* MIDIDriver::openPort(int32_t id) {
    auto entry = endpoints().find(id);
    const bool receiving = entry != endpoints().end() && entry->second.isInput != 0;
    auto* driver = new MIDIDriver(receiving, false);
    const MIDIEndpointRef endpoint = hardwareEndpoints()[id];
    if (!clientMade) return driver;
    MIDIBackend* service = backend();
    char name[32];
    std::snprintf(name, sizeof name, receiving ? "Input port%u" : "Output port%u", static_cast<unsigned>(id));
    // The driver itself is the refCon of the input port, so it must outlive the port; the
    // destructor disposes of the port for that reason.
    if (receiving) {
        driver->inputPort = service->createInputPort(name, readProc, driver);
        driver->connectedSource = endpoint;
        if (endpoint != 0) service->connectSource(driver->inputPort, endpoint);
    } else {
        driver->outputPort = service->createOutputPort(name);
        driver->destination = endpoint;
    }
    return driver;
}

MIDIDriver::~MIDIDriver() {
    // Clearing enabled first makes store and appendSysex discard packets that still arrive while
    // the port is being released below.
    if (enabled.load(std::memory_order_acquire)) {
        lock.lock();
        enabled.store(false, std::memory_order_release);
        lock.unlock();
    }
    if (!clientMade) return;
    MIDIBackend* service = backend();
    if (virtualPort) {
        if (ownEndpoint != 0) service->disposeEndpoint(ownEndpoint);
    } else if (isInput) {
        // The source is disconnected before the port is disposed of, while the port ref is still
        // valid.
        if (connectedSource != 0) service->disconnectSource(inputPort, connectedSource);
        if (inputPort != 0) service->disposePort(inputPort);
    } else if (outputPort != 0) {
        service->disposePort(outputPort);
    }
}

// ---------------------------------------------------------------------------------------------
// Receiving (receive thread)

void MIDIDriver::readProc(const MIDIPacketList* list, void* refCon) {
    if (list == nullptr) {
        quorel::logError() << "MIDIPacketList is 0!";
        return;
    }
    auto* driver = static_cast<MIDIDriver*>(refCon);
    if (driver == nullptr || !driver->isInput) return;
    for (uint32_t k = 0; k < list->numPackets; ++k) {
        const MIDIPacket* packet = list->packets != nullptr ? &list->packets[k] : nullptr;
        // An empty packet with null data is accepted and simply yields nothing. A null pointer
        // with a length ends the whole list, including the packets after it.
        if (packet == nullptr || (packet->data == nullptr && packet->length != 0)) {
            quorel::logError() << "MIDIPacket is 0 #2!";
            return;
        }
        driver->readPacket(packet->data, packet->length, packet->timeNs != 0 ? packet->timeNs : midiHostTimeNs());
    }
}

void MIDIDriver::readPacket(const uint8_t* bytes, size_t length, uint64_t timeNs) {
    // The accumulator lives for one packet, so a short message cannot continue in the next one,
    // while sysexOpen is a member and lets a system-exclusive message span packets. Example: 90 3C
    // 64 80 3C 00 stores 90 3C 64 00 when the 80 arrives, and 80 3C 00 00 after the loop.
    uint8_t accumulator[4] = {};
    size_t count = 0;
    size_t k = 0;
    while (k < length) {
        const uint8_t byte = bytes[k];
        if (byte == 0xF0) sysexOpen = true;
        if (sysexOpen) {
            // One chunk: up to and including the first F7, or to the end of the packet. A status
            // byte that is not a real-time byte also ends the message (its F7 was lost): it is not
            // part of the chunk and is read as the start of what follows.
            size_t end = k;
            bool closed = false;
            bool cut = false;
            for (; end < length; ++end) {
                const uint8_t next = bytes[end];
                if (next == 0xF7) {
                    closed = true;
                    break;
                }
                // An F0 at the very start of the chunk opens it and must not cut it; a later F0
                // begins a new message. Example: F0 7E 90 3C 64 appends F0 7E, then 90 is read as
                // the start of a short message.
                if (next >= 0x80 && next < 0xF8 && !(next == 0xF0 && end == k)) {
                    cut = true;
                    break;
                }
            }
            const size_t chunkEnd = closed ? end + 1 : end;
            if (chunkEnd > k) appendSysex(bytes + k, chunkEnd - k);
            // With neither an F7 nor a cut the message stays open, and the next packet continues
            // it from its first byte.
            if (closed || cut) sysexOpen = false;
            // A cut on the first byte leaves k where it was. The loop still ends, because
            // sysexOpen is now false and the next pass reads that byte as a status.
            k = chunkEnd;
            continue;
        }
        if ((byte & 0x80) != 0) {
            // Status bytes have the top bit set, so a nonzero first byte is enough to show that a
            // message is waiting.
            if (accumulator[0] != 0) store(accumulator, timeNs);
            accumulator[0] = byte;
            accumulator[1] = accumulator[2] = accumulator[3] = 0;
            count = 1;
        } else if (count > 0 && count < 4) {
            // A data byte without a status before it in the packet, or beyond the fourth byte of
            // a message, belongs to no message this ring can hold: it is passed over.
            accumulator[count++] = byte;
        }
        ++k;
    }
    if (accumulator[0] != 0) store(accumulator, timeNs);
}

void MIDIDriver::store(const uint8_t accumulator[4], uint64_t timeNs) {
    if (!enabled.load(std::memory_order_acquire)) return;
    const int32_t write = writeIndex.load(std::memory_order_relaxed);
    // One slot always stays free, so that equal indices can only mean empty; the ring holds
    // ringSize - 1 messages.
    const int32_t next = (write + 1) % ringSize;
    if (next == readIndex.load(std::memory_order_acquire)) {
        // Full: the newest message is dropped, so the unread ones are not lost as a whole.
        overruns.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    ReceivedMessage& slot = received[write];
    std::memcpy(slot.bytes, accumulator, 4);
    slot.timeNs = timeNs;
    // The release store comes after the slot is written. The reader's acquire load of writeIndex
    // therefore never sees an index whose message is not complete.
    writeIndex.store(next, std::memory_order_release);
}

void MIDIDriver::appendSysex(const uint8_t* bytes, size_t length) {
    if (!enabled.load(std::memory_order_acquire) || !isInput || length == 0) return;
    const uint64_t written = sysexWritten.load(std::memory_order_relaxed);
    const uint64_t used = written - sysexRead.load(std::memory_order_acquire);
    // A chunk goes in whole or not at all. The counters only grow and are reduced modulo the
    // capacity when used as positions, so their difference is the number of unread bytes.
    if (used + length >= sysexCapacity) {
        // One line until the idle side has reported the count: a stream of chunks must not
        // flood the log from the receive thread.
        if (sysexDrops.fetch_add(1, std::memory_order_relaxed) == 0)
            quorel::logError() << "Major error not enough space in sysex temporary buffer!";
        return;
    }
    const size_t at = static_cast<size_t>(written % sysexCapacity);
    // Splits the copy at the end of the buffer. With capacity 8, 6 bytes written, 3 read and a
    // chunk of 4: position 6, two bytes to the end, two at the start. Without a wrap the second
    // copy has length 0.
    const size_t first = std::min(length, sysexCapacity - at);
    std::memcpy(sysexBuffer.get() + at, bytes, first);
    std::memcpy(sysexBuffer.get(), bytes + first, length - first);
    sysexWritten.store(written + length, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Audio side

bool MIDIDriver::takeMessage(ReceivedMessage& out) {
    if (!isInput) return false;
    const int32_t read = readIndex.load(std::memory_order_relaxed);
    if (read == writeIndex.load(std::memory_order_acquire)) return false;
    // The message is copied out before readIndex moves on, since the writer may reuse the slot as
    // soon as it sees the new index.
    out = received[read];
    readIndex.store((read + 1) % ringSize, std::memory_order_release);
    return true;
}

bool MIDIDriver::hasMessages() const {
    return isInput && readIndex.load(std::memory_order_relaxed) != writeIndex.load(std::memory_order_acquire);
}

void MIDIDriver::dropReceived() {
    if (!isInput) return;
    // The reader moves only its own index: the writer's stays its own.
    readIndex.store(writeIndex.load(std::memory_order_acquire), std::memory_order_release);
    sysexRead.store(sysexWritten.load(std::memory_order_acquire), std::memory_order_release);
}

size_t MIDIDriver::sysexPending() const {
    if (!isInput) return 0;
    return static_cast<size_t>(sysexWritten.load(std::memory_order_acquire) - sysexRead.load(std::memory_order_relaxed));
}

size_t MIDIDriver::takeSysex(uint8_t* out) {
    if (!isInput) return 0;
    const uint64_t read = sysexRead.load(std::memory_order_relaxed);
    const uint64_t written = sysexWritten.load(std::memory_order_acquire);
    // Takes whatever is there at this moment, which may be more than an earlier sysexPending
    // reported, as the receive thread goes on writing. The caller's buffer must therefore have
    // room for sysexCapacity - 1 bytes.
    const size_t length = static_cast<size_t>(written - read);
    if (length == 0) return 0;
    const size_t at = static_cast<size_t>(read % sysexCapacity);
    const size_t first = std::min(length, sysexCapacity - at);
    std::memcpy(out, sysexBuffer.get() + at, first);
    std::memcpy(out + first, sysexBuffer.get(), length - first);
    sysexRead.store(written, std::memory_order_release);
    return length;
}

size_t MIDIDriver::messageLength(uint8_t status) {
    // The low four bits of a channel message are the channel and do not affect the length: C5
    // becomes C0 and gives 2, 93 becomes 90 and gives 3.
    if (status < 0xF0) {
        const uint8_t kind = status & 0xF0;
        return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
    }
    if (status == 0xF1 || status == 0xF3) return 2;
    if (status == 0xF2) return 3;
    return 1;
}

void MIDIDriver::send(const uint8_t message[3], int32_t sampleOffset, uint64_t blockStartNs, double blockSeconds,
                      double inverseBlockSize) {
    if (!clientMade) return;
    const size_t length = messageLength(message[0]);
    // The offset's share of the block, in nanoseconds. Sample 128 of a 512-sample block lasting
    // 0.01 s gives 0.25 * 0.01 s = 2,500,000 ns after the block start.
    const double offsetNs = static_cast<double>(sampleOffset) * 1e9 * inverseBlockSize * blockSeconds;
    // A negative offset is sent at the block start, as converting a negative double to an unsigned
    // integer is undefined.
    const uint64_t timeNs = blockStartNs + static_cast<uint64_t>(offsetNs > 0.0 ? offsetNs : 0.0);
    MIDIBackend* service = backend();
    if (virtualPort) {
        if (ownEndpoint != 0) service->received(ownEndpoint, message, length, timeNs);
    } else if (destination != 0) {
        service->send(outputPort, destination, message, length, timeNs);
    }
}

void MIDIDriver::sysexCompleted(MIDIDriver* driver) {
    // Reached only when the backend has taken the message; a refused one is not counted.
    driver->sysexCompletions.fetch_add(1, std::memory_order_relaxed);
}

void MIDIDriver::sendSysex(const uint8_t* data, size_t length) {
    if (!clientMade || data == nullptr || length == 0) return;
    MIDIBackend* service = backend();
    // Only a complete message, F0 to F7, for another program's destination takes the backend's
    // system-exclusive path, where the packet size limit does not apply. Fragments, and anything
    // from a virtual port, go out as a single packet below.
    if (data[0] == 0xF0 && data[length - 1] == 0xF7 && !virtualPort) {
        if (destination != 0 && service->sendSysex(outputPort, destination, data, length)) sysexCompleted(this);
        return;
    }
    // One packet, timed now; a packet holds at most 65535 bytes.
    if (length > 65535) return;
    if (virtualPort) {
        if (ownEndpoint != 0) service->received(ownEndpoint, data, length, midiHostTimeNs());
    } else if (destination != 0) {
        service->send(outputPort, destination, data, length, midiHostTimeNs());
    }
}

void MIDIDriver::setEndpointName(const std::string& name) {
    // Only virtual ports have an endpoint of their own to rename; the names of other programs'
    // endpoints are not touched. The entry in endpoints() is left as it is.
    if (!virtualPort || ownEndpoint == 0 || !clientMade) return;
    backend()->setName(ownEndpoint, cutName(name, nameCapacity));
}
