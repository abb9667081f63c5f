#pragma once
// The process-wide OSC client: the user's list of target servers (kept in "OSC.servers"), the
// table of modules exported to them, and the send thread, the only code that sends datagrams.
// Callers compose one bundle with one message per datagram on their own thread and queue it;
// nobody but the send thread waits on a socket.

#include <netinet/in.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/Mutex.h"
#include "core/DorvelGroupListener.h"
#include "core/NameChangeBroadcaster.h"
#include "core/OSCClientInterface.h"
#include "core/Singleton.h"
#include "osc/OSCPacket.h"

namespace quorel {

class Dorvel;

// One open UDP endpoint. Shared with the queued sends that use it, so removing or editing a
// server never closes a socket a queued datagram still needs.
struct OSCDestination {
    sockaddr_in address{};
    int socketFd = -1;
    ~OSCDestination();
};

struct OSCTarget {
    std::string name;
    std::string address;
    int32_t port = 0;
    std::shared_ptr<OSCDestination> destination;
};

// The send thread. Two hand-overs feed it: a locked queue for callers that may wait (parameter
// changes from the GUI, automation or the receive thread), and a fixed ring of prepared packets
// for the audio thread, which neither waits nor allocates there.
class OSCClientThread {
public:
    static constexpr size_t audioSlots = 256;  // a power of two
    // Called on the send thread for each datagram sent, with the id of its server.
    using SentHook = std::function<void(int32_t serverId, const OSCPacketBuffer& packet)>;

    OSCClientThread(SentHook sent, const std::atomic<uint64_t>* audioDrops);
    ~OSCClientThread();  // ends the thread; what is still queued is dropped
    void addRequest(const OSCPacketBuffer& packet, std::shared_ptr<OSCDestination> destination, int32_t serverId);
    // Lock-free and allocation-free; false when the ring is full (the datagram is dropped).
    bool addAudioRequest(const OSCPacketBuffer& packet, const std::shared_ptr<OSCDestination>& destination,
                         int32_t serverId);

private:
    struct Request {
        OSCPacketBuffer packet;
        std::shared_ptr<OSCDestination> destination;
        int32_t serverId = 0;
    };
    struct Slot {
        std::atomic<size_t> sequence{0};
        Request request;
    };
    void entry();
    void send(const Request& request);

    std::mutex requestLock;  // "OSCCREQA"
    std::deque<Request> requests;
    std::unique_ptr<Slot[]> slots;
    std::atomic<size_t> enqueueAt{0};
    size_t dequeueAt = 0;  // the send thread's own
    std::counting_semaphore<> wake{0};
    std::atomic<bool> dieFlag{false};
    SentHook sent;
    const std::atomic<uint64_t>* audioDrops;
    bool dropsLogged = false;
    std::thread thread;
};

// An OSC client window: told of servers added, changed and removed by anyone but itself.
class OSCClientListener {
public:
    virtual ~OSCClientListener() = default;
    virtual void serverAdded(const std::string& name, int32_t id) = 0;
    virtual void serverChanged(const std::string& name, int32_t id) = 0;
    virtual void serverRemoved(int32_t id) = 0;
};

class OSCClient : public Singleton<OSCClient>,
                  public OSCClientInterface,
                  public DorvelGroupListener,
                  public NameChangeListener {
public:
    ~OSCClient() override;

    void setEnabled(bool on);
    bool isEnabled() const { return enabled.load(); }
    bool mightSend() const override { return enabled.load(); }
    void setNormalizeOut(bool flag);
    bool isAlternateTimestamps() const { return alternateTimestamps; }

    static std::shared_ptr<OSCDestination> openSocket(const std::string& address, int32_t port);

    // Names and addresses holding ';' or empty ones are refused, as is a port outside 1..65535.
    // origin: the window that made the change; every other listener is told.
    bool addServer(const std::string& name, const std::string& address, int32_t port, int32_t& id,
                   OSCClientListener* origin = nullptr);
    bool editServer(int32_t id, const std::string& name, const std::string& address, int32_t port,
                    OSCClientListener* origin = nullptr);
    bool removeServer(int32_t id, OSCClientListener* origin = nullptr);
    void addListener(OSCClientListener* listener);
    void removeListener(OSCClientListener* listener);
    std::vector<int32_t> getServerIds();
    bool getServerInfo(int32_t id, std::string& name, std::string& address, int32_t& port);
    // A server of this session only (named by a loaded layout): used, never stored.
    bool addSessionServer(const std::string& name, const std::string& address, int32_t port, int32_t& id);
    void saveServers();

    bool isExported(const std::string& uid, int32_t id);
    bool addExport(const std::string& uid, int32_t id);
    bool removeExport(const std::string& uid, int32_t id);
    std::vector<std::string> getExports(int32_t id);
    void forgetModule(const std::string& uid);

    void sendParameter(Parameter* parameter) override;

    // Audio thread (the OSC modules): one message to every server the module is exported to.
    // Never waits and never allocates: the tables are only try-locked and the packet goes
    // through the send thread's ring; a message that finds them busy or the ring full is
    // dropped and counted. sendMessage uses the address as given; sendMIDI the module's own
    // address followed by the name.
    void sendMessage(const std::string& uid, const char* address, const OSCOutArgument* arguments, size_t count);
    void sendMIDI(const std::string& uid, const char* name, const OSCOutArgument* arguments, size_t count);
    uint64_t droppedAudioMessages() const { return audioDrops.load(std::memory_order_relaxed); }

    // A module removed from a group it was exported from is exported no more.
    void groupChanged(const DorvelGroupEvent& event) override;
    // Renames change the addresses of exported modules.
    void nameChanged(NamedObject* object, const std::string& oldName, const std::string& newName) override;

    // "/" + enclosing group names (the outermost group left out) + module name + "/" + leaf.
    static std::string buildAddress(Dorvel* module, const std::string& leaf);
    // The monitor text of arguments: a blank and "%f", the text, or the decimal value each.
    static void formatArguments(std::string& text, const OSCOutArgument* arguments, size_t count);

private:
    friend class Singleton<OSCClient>;
    OSCClient();

    void readServers();
    bool addTarget(const std::string& name, const std::string& address, int32_t port, int32_t& id, bool stored);
    void sendFromAudioThread(const std::string& uid, const char* address, const char* name,
                             const OSCOutArgument* arguments, size_t count);
    void refreshModuleAddresses();
    void monitorSent(int32_t serverId, const OSCPacketBuffer& packet);
    void queue(const std::string& uid, const std::string& address, const std::vector<OSCOutArgument>& arguments,
               const std::string& textAddress, const std::string& text);

    std::atomic<bool> enabled{false};
    std::unique_ptr<OSCClientThread> sender;
    std::map<int32_t, OSCTarget> servers;
    std::multimap<std::string, int32_t> exports;
    int32_t lastId = 0;
    // Stored records that could not be read or opened: written back after the known ones.
    std::string unreadServers;
    std::map<int32_t, bool> sessionOnly;
    std::set<std::string> overflowLogged;  // modules whose oversized message was logged, under exportLock
    // "/" + enclosing groups + module name + "/" of every exported module, under exportLock: the
    // audio thread reads them instead of walking names.
    std::map<std::string, std::string> moduleAddresses;
    std::set<std::string> listenedGroups;  // uids of the groups this client listens to
    std::atomic<uint64_t> audioDrops{0};
    std::vector<OSCClientListener*> listeners;  // the windows; changed and called on the GUI thread
    MutexOLD serverLock{"OSCCS"};
    MutexOLD exportLock{"OSCCB2OSC"};
    bool normalizeOut = false;
    bool alternateTimestamps = false;
};

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<OSCClient>;

// Writes a bundle with one message; false (nothing to send) when it does not fit a packet.
bool buildOSCDatagram(OSCPacketBuffer& packet, bool immediately, const char* address,
                      const std::vector<OSCOutArgument>& arguments);

}  // namespace quorel
