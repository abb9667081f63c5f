/*
 * Sends parameter values, messages and MIDI of exported modules as OSC datagrams over UDP to a
 * configured list of servers. Callers that may wait go through sendParameter and queue, while
 * audio callers go through sendFromAudioThread, which only tries its locks and counts what it
 * drops; both hand finished packets to OSCClientThread, which does the sending. serverLock guards
 * the servers and the sender, exportLock the exports and cached module addresses. Where both are
 * held, exportLock is taken first. Host lookups, file writes and listener calls happen with
 * neither held.
 */
#include "osc/OSCClient.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/PluginLog.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/Parameter.h"
#include "core/Preferences.h"
#include "core/StringRoutines.h"
#include "osc/OSCAddressSpace.h"
#include "osc/OSCMonitor.h"

namespace quorel {

namespace {

// Holds a MutexOLD for the length of a scope, so that early returns release it too. Copying is
// ruled out because two copies would unlock twice.
class Held {
public:
    explicit Held(MutexOLD& lock) : lock(lock) { lock.lock(); }
    ~Held() { lock.unlock(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    MutexOLD& lock;
};

// A ';' separates the fields of the stored server list and readServers gives up at an empty name
// or address, so neither may enter the list.
bool validField(const std::string& field) { return !field.empty() && field.find(';') == std::string::npos; }

// One stored server, four fields each closed by ';', as in "3;Desk;localhost;9000;". Records can
// be joined without a separator, and readServers steps through them four pieces at a time.
std::string record(int32_t id, const std::string& name, const std::string& address, int32_t port) {
    return std::to_string(id) + ";" + name + ";" + address + ";" + std::to_string(port) + ";";
}

}  // namespace

OSCDestination::~OSCDestination() {
    // Runs when the last shared reference goes. Queued requests hold one, so the descriptor stays
    // open, and its number cannot be reused, until they have been sent or discarded.
    if (socketFd >= 0) ::close(socketFd);
}

bool buildOSCDatagram(OSCPacketBuffer& packet, bool immediately, const char* address,
                      const std::vector<OSCOutArgument>& arguments) {
    // The tag is either OSC's "immediately" or a default-constructed one; sendFromAudioThread
    // makes the same choice for its packets.
    packet.openBundle(immediately ? OSCTimeTag::immediately() : OSCTimeTag{});
    packet.writeMessage(address, arguments);
    packet.closeBundle();
    return packet.isComplete();
}

OSCClientThread::OSCClientThread(SentHook sent, const std::atomic<uint64_t>* audioDrops)
    : slots(new Slot[audioSlots]), sent(std::move(sent)), audioDrops(audioDrops) {
    // Sequence i marks slot i as free for ticket i. This must be in place before the thread
    // starts, since entry reads the slots at once.
    for (size_t i = 0; i < audioSlots; ++i) slots[i].sequence.store(i, std::memory_order_relaxed);
    logInfo() << "OSCClientThread::OSCClientThread()";
    thread = std::thread([this] { entry(); });
}

OSCClientThread::~OSCClientThread() {
    // Set before the wake-up, so that the woken thread sees it and leaves at once. Requests still
    // queued at that moment are not sent.
    dieFlag.store(true);
    wake.release();
    thread.join();
}

// For callers that may block and allocate: it waits for requestLock and grows a deque. Audio
// threads use addAudioRequest instead.
void OSCClientThread::addRequest(const OSCPacketBuffer& packet, std::shared_ptr<OSCDestination> destination,
                                 int32_t serverId) {
    {
        std::lock_guard<std::mutex> hold(requestLock);
        if (dieFlag.load()) return;
        requests.push_back({packet, std::move(destination), serverId});
    }
    wake.release();
}

// A bounded multi-producer ring: each slot's sequence says whose turn it is, so producers on
// several audio threads claim slots with one compare-and-swap and the send thread takes them in
// order. The destination's reference is only ever dropped by the send thread.
bool OSCClientThread::addAudioRequest(const OSCPacketBuffer& packet, const std::shared_ptr<OSCDestination>& destination,
                                      int32_t serverId) {
    size_t at = enqueueAt.load(std::memory_order_relaxed);
    Slot* slot = nullptr;
    while (true) {
        slot = &slots[at & (audioSlots - 1)];
        size_t sequence = slot->sequence.load(std::memory_order_acquire);
        // Zero: the slot is free for this ticket. Negative: it still holds a request from one lap
        // earlier, so the ring is full. Positive: another producer took the ticket. With eight
        // slots, ticket 8 maps to slot 0 and finds 0 or 1 there until ticket 0 has been sent, then
        // 8.
        auto difference = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(at);
        if (difference == 0) {
            // A failed exchange loads the current counter into "at", so the next round tries a
            // fresh ticket.
            if (enqueueAt.compare_exchange_weak(at, at + 1, std::memory_order_relaxed)) break;
        } else if (difference < 0) {
            return false;
        } else {
            at = enqueueAt.load(std::memory_order_relaxed);
        }
    }
    slot->request.packet = packet;
    // The send thread emptied this pointer before it freed the slot, so the assignment releases no
    // earlier destination on the audio thread.
    slot->request.destination = destination;
    slot->request.serverId = serverId;
    // Publishes the request: the release store pairs with the acquire load in entry, so the send
    // thread sees the three fields complete.
    slot->sequence.store(at + 1, std::memory_order_release);
    wake.release();
    return true;
}

void OSCClientThread::send(const Request& request) {
    ::sendto(request.destination->socketFd, request.packet.data(), request.packet.getPacketSize(), 0,
             reinterpret_cast<const sockaddr*>(&request.destination->address), sizeof(sockaddr_in));
    if (sent) sent(request.serverId, request.packet);
}

void OSCClientThread::entry() {
    logInfo() << "OSCClientThread::entry()";
    std::deque<Request> work;
    while (!dieFlag.load()) {
        // The timeout brings the thread round without a request too, so that the drop count below
        // is looked at even when nothing gets queued.
        wake.try_acquire_for(std::chrono::milliseconds(2000));
        if (dieFlag.load()) break;
        {
            // The requests are moved out under the lock and sent after it, so callers of
            // addRequest never wait for the network.
            std::lock_guard<std::mutex> hold(requestLock);
            while (!requests.empty()) {
                work.push_back(std::move(requests.front()));
                requests.pop_front();
            }
        }
        for (const Request& request : work) send(request);
        work.clear();
        while (true) {
            Slot& slot = slots[dequeueAt & (audioSlots - 1)];
            // Stops at the first ticket not yet published, even if later ones are, which keeps the
            // order. The producer still filling that slot wakes the thread again when it is done.
            if (slot.sequence.load(std::memory_order_acquire) != dequeueAt + 1) break;
            send(slot.request);
            // Dropped before the slot is handed back: after the store below a producer may already
            // be writing to it.
            slot.request.destination.reset();
            // Opens the slot for the ticket one lap on; with eight slots, ticket 0 leaves 8
            // behind, the value that ticket 8 waits for.
            slot.sequence.store(dequeueAt + audioSlots, std::memory_order_release);
            ++dequeueAt;
        }
        // The audio thread only counts its drops; the logging is left to this thread and happens
        // once in its life.
        if (!dropsLogged && audioDrops != nullptr && audioDrops->load(std::memory_order_relaxed) != 0) {
            dropsLogged = true;
            logError() << "OSCClient: messages of OSC modules were dropped (tables busy, send ring full or "
                          "message too long); the count is kept";
        }
    }
    logInfo() << "OSCClientThread exited";
}

OSCClient::OSCClient() {
    if (NameChangeBroadcaster* broadcaster = NameChangeBroadcaster::instance()) broadcaster->addListener(this);
    // Comes before the sender is started, so the list is complete when sending begins.
    readServers();
    int32_t value = readPreference(pref::oscClient);
    if (value == 1) setEnabled(true);
    value = 0;
    readConfigInt(pref::oscNormalizeParameterValuesOut.name, &value);
    setNormalizeOut(value == 1);
    // Back to 0, so that the previous setting cannot stand in for this one if the read stores
    // nothing.
    value = 0;
    readConfigInt(pref::oscAlternateTimestamps.name, &value);
    alternateTimestamps = value == 1;
    logInfo() << "OSCClient - alternateTimestamps: " << (alternateTimestamps ? 1 : 0);
}

OSCClient::~OSCClient() {
    if (NameChangeBroadcaster* broadcaster = NameChangeBroadcaster::existingInstance())
        broadcaster->removeListener(this);
    // Groups are remembered by UID, not by pointer, so one that has been destroyed since is simply
    // not found.
    for (const std::string& uid : listenedGroups)
        if (auto* group = dynamic_cast<DorvelGroup*>(Dorvel::findByUID(uid))) group->removeGroupListener(this);
    // Joins the send thread before the list is cleared: its hook calls monitorSent on this object
    // and reads the servers.
    setEnabled(false);
    Held hold(serverLock);
    servers.clear();
    exports.clear();
}

void OSCClient::setEnabled(bool on) {
    if (on && !sender) {
        // The thread keeps a hook into this object and a pointer to its drop counter, so it must
        // end before the client does; the destructor sees to that.
        auto made = std::make_unique<OSCClientThread>(
            [this](int32_t serverId, const OSCPacketBuffer& packet) { monitorSent(serverId, packet); }, &audioDrops);
        Held hold(serverLock);
        sender = std::move(made);
        enabled.store(true);
    } else if (!on && sender) {
        // The flag is only a quick way out for callers. What decides is sender itself, which queue
        // and sendFromAudioThread test under serverLock.
        enabled.store(false);
        std::unique_ptr<OSCClientThread> ending;
        {
            // Senders queue only while they hold this lock: none can reach the thread once it is taken out.
            Held hold(serverLock);
            ending = std::move(sender);
        }
        ending.reset();  // joins; its monitor hook may take the server-list lock meanwhile
    }
}

void OSCClient::setNormalizeOut(bool flag) {
    normalizeOut = flag;
    logInfo() << "OSCClient - normalizeParameterValues: " << (flag ? 1 : 0);
}

// Resolves the host and opens a UDP socket for it. The lookup can take long, so callers hold no
// lock here. Null means a bad port, an unknown host or a socket error, and each is logged.
std::shared_ptr<OSCDestination> OSCClient::openSocket(const std::string& address, int32_t port) {
    addrinfo hints{};
    // Limited to IPv4, so the result is a sockaddr_in and the fixed-size copy below fits.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (port < 1 || port > 65535 || ::getaddrinfo(address.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        logError() << "OSCClient: Couldn't decipher host name " << address;
        return nullptr;
    }
    auto destination = std::make_shared<OSCDestination>();
    std::memcpy(&destination->address, found->ai_addr, sizeof(sockaddr_in));
    ::freeaddrinfo(found);
    // After the copy, which overwrites the whole structure; no service was given to the lookup, so
    // the port comes from here. htons puts it in network byte order: 9000, or 0x2328, goes out as
    // 0x23, 0x28.
    destination->address.sin_port = htons(uint16_t(port));
    destination->socketFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (destination->socketFd < 0) {
        logError() << "OSCClient: unable to make socket " << address << " : " << port << " with error " << errno;
        return nullptr;
    }
    // A zero address and port bind to all local interfaces and a port picked by the system.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::bind(destination->socketFd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        logError() << "OSCClient: could not bind " << address << " : " << port << " with error " << errno;
        // The destination is released on return, and its destructor closes the socket.
        return nullptr;
    }
    return destination;
}

void OSCClient::readServers() {
    std::string text;
    readConfigString(pref::oscServers.name, &text);
    std::vector<std::string> pieces;
    splitString(text, ";", pieces);
    for (size_t at = 0; at < pieces.size(); at += 4) {
        bool whole = at + 4 <= pieces.size();
        // -1 stands for a missing id here and for a missing port below; text that is not a number
        // reads as 0.
        int32_t id = whole && !pieces[at].empty() ? int32_t(std::strtol(pieces[at].c_str(), nullptr, 10)) : -1;
        int32_t port = whole && !pieces[at + 3].empty() ? int32_t(std::strtol(pieces[at + 3].c_str(), nullptr, 10)) : -1;
        if (!whole || id == -1 || port == -1 || pieces[at + 1].empty() || pieces[at + 2].empty()) {
            // This record and everything after it are kept as they stand, for the next run.
            for (size_t rest = at; rest < pieces.size(); ++rest) unreadServers += pieces[rest] + ";";
            return;
        }
        // Raised before the socket is tried: a server that cannot be opened keeps its id in the
        // saved text, so a new server must not be given the same one.
        lastId = std::max(lastId, id);
        std::shared_ptr<OSCDestination> destination = openSocket(pieces[at + 2], port);
        if (!destination) {
            // A host that cannot be resolved now is not lost: saveServers writes its record back
            // after the live ones.
            unreadServers += record(id, pieces[at + 1], pieces[at + 2], port);
            continue;
        }
        Held hold(serverLock);
        servers[id] = OSCTarget{pieces[at + 1], pieces[at + 2], port, destination};
    }
}

// Gathers the text under the lock and writes it after release, so that audio sends, which only try
// the lock, are not dropped for the length of a file write.
void OSCClient::saveServers() {
    std::string text;
    {
        Held hold(serverLock);
        for (const auto& [id, target] : servers)
            if (!sessionOnly.count(id)) text += record(id, target.name, target.address, target.port);
    }
    writeConfigString(pref::oscServers.name, text + unreadServers);
}

// Common part of addServer and addSessionServer. The id is assigned only once the socket is open;
// on failure the caller's id is left as it was and nothing is stored.
bool OSCClient::addTarget(const std::string& name, const std::string& address, int32_t port, int32_t& id,
                          bool stored) {
    if (!validField(name) || !validField(address)) return false;
    std::shared_ptr<OSCDestination> destination = openSocket(address, port);
    if (!destination) return false;
    {
        Held hold(serverLock);
        // Counts up and never goes back when a server is removed, so an old id does not come to
        // mean another server during a run.
        id = ++lastId;
        servers[id] = OSCTarget{name, address, port, destination};
        if (!stored) sessionOnly[id] = true;
    }
    if (stored) saveServers();
    return true;
}

void OSCClient::addListener(OSCClientListener* listener) {
    if (listener != nullptr && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void OSCClient::removeListener(OSCClientListener* listener) { std::erase(listeners, listener); }

bool OSCClient::addServer(const std::string& name, const std::string& address, int32_t port, int32_t& id,
                          OSCClientListener* origin) {
    if (!addTarget(name, address, port, id, true)) return false;
    // Goes through a copy, so that a listener may register or unregister from inside its callback
    // without upsetting the loop. The origin made the change itself and is not told.
    for (OSCClientListener* listener : std::vector<OSCClientListener*>(listeners))
        if (listener != origin) listener->serverAdded(name, id);
    return true;
}

bool OSCClient::addSessionServer(const std::string& name, const std::string& address, int32_t port, int32_t& id) {
    if (!addTarget(name, address, port, id, false)) return false;
    for (OSCClientListener* listener : std::vector<OSCClientListener*>(listeners)) listener->serverAdded(name, id);
    logInfo() << "OSCClient: server " << name << " (" << address << ":" << port
              << ") named by a loaded file is used for this session only";
    return true;
}

bool OSCClient::editServer(int32_t id, const std::string& name, const std::string& address, int32_t port,
                           OSCClientListener* origin) {
    if (!validField(name) || !validField(address)) return false;
    {
        Held hold(serverLock);
        // A first check, so that an unknown id costs no host lookup. It is repeated after the
        // lookup, because the server may have been removed while no lock was held.
        if (!servers.count(id)) return false;
    }
    // Resolved and opened without the lock: the audio thread's sends only try-lock it and would
    // be dropped for as long as a host lookup takes.
    std::shared_ptr<OSCDestination> destination = openSocket(address, port);
    if (!destination) return false;
    {
        Held hold(serverLock);
        auto found = servers.find(id);
        if (found == servers.end()) return false;
        // Sends already queued keep the old destination alive until they are done.
        found->second = OSCTarget{name, address, port, destination};
    }
    // The session-only mark is untouched by an edit, so such a server still stays out of the saved
    // list.
    saveServers();
    // Told after the lock is released, so that a listener may read the list again.
    for (OSCClientListener* listener : std::vector<OSCClientListener*>(listeners))
        if (listener != origin) listener->serverChanged(name, id);
    return true;
}

bool OSCClient::removeServer(int32_t id, OSCClientListener* origin) {
    {
        Held hold(serverLock);
        if (servers.erase(id) == 0) return false;
        // The two locks are taken one after the other, never nested: holding serverLock while
        // waiting for exportLock would reverse the order used by queue and could deadlock.
        sessionOnly.erase(id);
    }
    {
        Held hold(exportLock);
        for (auto it = exports.begin(); it != exports.end();) it = it->second == id ? exports.erase(it) : std::next(it);
    }
    saveServers();
    for (OSCClientListener* listener : std::vector<OSCClientListener*>(listeners))
        if (listener != origin) listener->serverRemoved(id);
    return true;
}

std::vector<int32_t> OSCClient::getServerIds() {
    Held hold(serverLock);
    std::vector<int32_t> ids;
    for (const auto& entry : servers) ids.push_back(entry.first);
    return ids;
}

// Copies the fields out under the lock, so the caller keeps no reference into a list that may
// change. An unknown id leaves the arguments as they were.
bool OSCClient::getServerInfo(int32_t id, std::string& name, std::string& address, int32_t& port) {
    Held hold(serverLock);
    auto found = servers.find(id);
    if (found == servers.end()) return false;
    name = found->second.name;
    address = found->second.address;
    port = found->second.port;
    return true;
}

bool OSCClient::isExported(const std::string& uid, int32_t id) {
    Held hold(exportLock);
    auto range = exports.equal_range(uid);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == id) return true;
    return false;
}

bool OSCClient::addExport(const std::string& uid, int32_t id) {
    {
        Held hold(serverLock);
        if (!servers.count(id)) return false;
    }
    // isExported takes exportLock itself, so it is asked before the block below takes that lock.
    if (isExported(uid, id)) return false;
    Dorvel* module = Dorvel::findByUID(uid);
    {
        Held hold(exportLock);
        exports.emplace(uid, id);
        // Built here, where allocating is allowed; sendMIDI later reads only this cached text on
        // the audio thread. The empty leaf leaves a trailing "/", ready for a name to follow.
        if (module != nullptr) moduleAddresses[uid] = buildAddress(module, "");
    }
    if (module != nullptr && module->getParentGroup() != nullptr) {
        DorvelGroup* group = module->getParentGroup();
        group->addGroupListener(this);  // a second registration is ignored
        listenedGroups.insert(group->getUID());
    }
    return true;
}

bool OSCClient::removeExport(const std::string& uid, int32_t id) {
    Held exportHold(exportLock);
    Held serverHold(serverLock);
    if (!servers.count(id)) return false;
    auto range = exports.equal_range(uid);
    if (range.first == range.second) return false;
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == id) {
            exports.erase(it);
            // The erase invalidated the iterator, so the loop must end here.
            break;
        }
    return true;
}

std::vector<std::string> OSCClient::getExports(int32_t id) {
    Held exportHold(exportLock);
    Held serverHold(serverLock);
    std::vector<std::string> uids;
    if (!servers.count(id)) return uids;
    // Entries of one uid lie next to each other, so comparing with the last one added is enough to
    // avoid repeats.
    for (const auto& [uid, server] : exports)
        if (server == id && (uids.empty() || uids.back() != uid)) uids.push_back(uid);
    return uids;
}

void OSCClient::forgetModule(const std::string& uid) {
    Held hold(exportLock);
    exports.erase(uid);
    moduleAddresses.erase(uid);
}

void OSCClient::groupChanged(const DorvelGroupEvent& event) {
    // A module leaving its group loses its exports to all servers and its cached address.
    if (event.kind == DorvelGroupEvent::moduleRemoved && event.module != nullptr) forgetModule(event.module->getUID());
}

void OSCClient::nameChanged(NamedObject* object, const std::string&, const std::string&) {
    // A group's name is part of the address of the modules below it, so one rename refreshes the
    // whole cache, not a single entry.
    if (dynamic_cast<Dorvel*>(object) != nullptr) refreshModuleAddresses();
}

void OSCClient::refreshModuleAddresses() {
    // Held for the whole rebuild. An audio send that falls into it fails its tryLock and is
    // counted as dropped.
    Held hold(exportLock);
    for (auto& [uid, address] : moduleAddresses)
        if (Dorvel* module = Dorvel::findByUID(uid)) address = buildAddress(module, "");
}

void OSCClient::formatArguments(std::string& text, const OSCOutArgument* arguments, size_t count) {
    char number[64];
    for (size_t i = 0; i < count; ++i) {
        const OSCOutArgument& argument = arguments[i];
        if (argument.kind == OSCOutArgument::kindFloat) {
            // A float printed with %f needs at most 39 digits before the point and 6 after it, so
            // 64 characters suffice. 0.5 becomes " 0.500000".
            std::snprintf(number, sizeof number, " %f", double(argument.floatValue));
            text += number;
        } else if (argument.kind == OSCOutArgument::kindText) {
            text += " ";
            text += argument.text != nullptr ? argument.text : "";
        } else {
            text += " " + std::to_string(argument.intValue);
        }
    }
}

// Made from the datagram on the send thread, so that callers on the audio thread build no text.
void OSCClient::monitorSent(int32_t serverId, const OSCPacketBuffer& packet) {
    // Asked first, so that no text is built while nobody is monitoring.
    OSCMonitor* monitor = OSCMonitor::ifMonitoring();
    if (monitor == nullptr) return;
    std::string line;
    {
        Held hold(serverLock);
        auto found = servers.find(serverId);
        // The name is copied under the lock and the monitor is called without it. A server removed
        // since the message was queued leaves the name empty.
        if (found != servers.end()) line = found->second.name;
    }
    line += " : ";
    frameOSCDatagram(packet.data(), packet.getPacketSize(), [&](const OSCMessageView& message) {
        line.append(message.address, message.addressLength);
        for (const OSCInArgument& argument : parseOSCArguments(message.arguments, message.argumentsLength))
            appendOSCArgumentText(line, argument);
    });
    monitor->addOutgoing(line);
}

void OSCClient::sendMessage(const std::string& uid, const char* address, const OSCOutArgument* arguments,
                            size_t count) {
    sendFromAudioThread(uid, address, nullptr, arguments, count);
}

void OSCClient::sendMIDI(const std::string& uid, const char* name, const OSCOutArgument* arguments, size_t count) {
    sendFromAudioThread(uid, nullptr, name, arguments, count);
}

// Never waits: a lock held elsewhere, an oversized message or a full ring costs the message and
// raises audioDrops. A module without exports returns uncounted. Exactly one of address and name
// is given; a name is appended to the module's cached address.
void OSCClient::sendFromAudioThread(const std::string& uid, const char* address, const char* name,
                                    const OSCOutArgument* arguments, size_t count) {
    if (!enabled.load(std::memory_order_relaxed)) return;
    if (!exportLock.tryLock()) {
        audioDrops.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    auto range = exports.equal_range(uid);
    if (range.first == range.second) {
        exportLock.unlock();
        return;
    }
    char composed[OSCPacketBuffer::capacity];
    if (address == nullptr) {
        // The module's address and the name with the naming rule applied, written in place.
        auto found = moduleAddresses.find(uid);
        size_t length = found == moduleAddresses.end() ? 0 : found->second.size();
        size_t nameLength = std::strlen(name);
        // Equality is refused too, because the terminating zero needs a place. Without a cached
        // address there is nothing to put before the name.
        if (length == 0 || length + nameLength >= sizeof composed) {
            exportLock.unlock();
            audioDrops.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        std::memcpy(composed, found->second.data(), length);
        // With the cached address "/Lead/Osc_1/" the name "Note On" gives "/Lead/Osc_1/Note_On".
        for (size_t i = 0; i < nameLength; ++i)
            composed[length + i] = std::strchr(" #*,/?[]{}", name[i]) != nullptr ? '_' : name[i];
        composed[length + nameLength] = 0;
        address = composed;
    }
    OSCPacketBuffer packet;
    packet.openBundle(alternateTimestamps ? OSCTimeTag::immediately() : OSCTimeTag{});
    packet.writeMessage(address, arguments, count);
    packet.closeBundle();
    // The second lock is tried only for a complete packet, so on either failure exportLock is the
    // only one to release.
    if (!packet.isComplete() || !serverLock.tryLock()) {
        exportLock.unlock();
        audioDrops.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // setEnabled may have taken the thread out after the flag was read at the top, so it is tested
    // again under the lock.
    if (sender)
        for (auto it = range.first; it != range.second; ++it) {
            auto target = servers.find(it->second);
            if (target == servers.end()) continue;
            // Counted per destination: one message that finds the ring full for two servers adds
            // two.
            if (!sender->addAudioRequest(packet, target->second.destination, it->second))
                audioDrops.fetch_add(1, std::memory_order_relaxed);
        }
    serverLock.unlock();
    exportLock.unlock();
}

// Collects names from the module upwards and writes them in reverse. The outermost group, the one
// without a parent, is left out. A module "Osc 1" in a group "Lead" of that group, with the leaf
// "Cut off", gives "/Lead/Osc_1/Cut_off". Empty names are skipped, so they leave no double "/".
std::string OSCClient::buildAddress(Dorvel* module, const std::string& leaf) {
    std::vector<std::string> names;
    if (!module->getName().empty()) names.push_back(module->getName());
    for (DorvelGroup* group = module->getParentGroup(); group && group->getParentGroup(); group = group->getParentGroup())
        if (!group->getName().empty()) names.push_back(group->getName());
    std::string address = "/";
    for (auto it = names.rbegin(); it != names.rend(); ++it) address += replaceOSCNameCharacters(*it) + "/";
    return address + replaceOSCNameCharacters(leaf);
}

// Builds the datagrams once and queues the same ones for each server the module is exported to,
// the value before its text. A value that does not fit drops both; a text that does not fit is
// left out while the value still goes.
void OSCClient::queue(const std::string& uid, const std::string& address, const std::vector<OSCOutArgument>& arguments,
                      const std::string& textAddress, const std::string& text) {
    OSCPacketBuffer value;
    if (!buildOSCDatagram(value, alternateTimestamps, address.c_str(), arguments)) {
        // exportLock also guards overflowLogged, which limits the message to one per module.
        Held hold(exportLock);
        if (overflowLogged.insert(uid).second)
            logError() << "OSCClient: message to " << address << " does not fit a packet and is dropped";
        return;
    }
    OSCPacketBuffer label;
    bool withText = !textAddress.empty() &&
                    buildOSCDatagram(label, alternateTimestamps, textAddress.c_str(), {OSCOutArgument::ofText(text.c_str())});
    Held exportHold(exportLock);
    Held serverHold(serverLock);
    if (!sender) return;
    auto range = exports.equal_range(uid);
    for (auto it = range.first; it != range.second; ++it) {
        auto target = servers.find(it->second);
        if (target == servers.end()) continue;
        sender->addRequest(value, target->second.destination, it->second);
        if (withText) sender->addRequest(label, target->second.destination, it->second);
    }
}

void OSCClient::sendParameter(Parameter* parameter) {
    if (!enabled.load() || parameter == nullptr || parameter->getModule() == nullptr) return;
    Dorvel* module = parameter->getModule();
    std::string uid = module->getUID();
    {
        // Checked early, so that parameters of modules without exports cost no address or text
        // building.
        Held hold(exportLock);
        if (exports.find(uid) == exports.end()) return;
    }
    std::string address = buildAddress(module, parameter->getName());
    std::string textAddress, text;
    // Choices are sent twice: their number, and their shown text under the same address with
    // "_str" added.
    if (parameter->isChoice() || parameter->hasAttribute("isDynamicChoice")) {
        textAddress = address + "_str";
        parameter->getValue(text);
    }
    OSCOutArgument argument;
    // Declared outside the switch because the argument keeps only a pointer to the characters,
    // which must live until queue has written the packet.
    std::string stringValue;
    switch (parameter->getType()) {
        case Parameter::typeDouble: {
            double value = 0.0;
            parameter->getValue(value);
            if (normalizeOut)
                argument = OSCOutArgument::ofFloat(float(parameter->toNormalized()));
            else if (parameter->getCurve() == 4 || parameter->getCurve() == 5)
                argument = OSCOutArgument::ofFloat(value != 0.0 ? float(20.0 * std::log10(value)) : -9999.0f);
            else
                argument = OSCOutArgument::ofFloat(float(value));
            break;
        }
        case Parameter::typeText:
            stringValue = parameter->getStringValue();
            argument = OSCOutArgument::ofText(stringValue.c_str());
            break;
        default: {
            int32_t value = 0;
            parameter->getValue(value);
            // Normalising changes the type as well: the receiver gets a float instead of an
            // integer.
            argument = normalizeOut ? OSCOutArgument::ofFloat(float(parameter->toNormalized()))
                                    : OSCOutArgument{OSCOutArgument::kindInt2, 0.0f, value, nullptr};
            break;
        }
    }
    queue(uid, address, {argument}, textAddress, text);
}

}  // namespace quorel

// Generates the members of Singleton for OSCClient in this translation unit.
template class quorel::Singleton<quorel::OSCClient>;
