#pragma once
// The process-wide OSC client: the user's list of target servers (kept in "OSC.servers"), the
// table of modules exported to them, and the send thread, the only code that sends datagrams.
// Callers compose one bundle with one message per datagram on their own thread and queue it;
// nobody but the send thread waits on a socket.

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/OSCClientInterface.h"
#include "core/Singleton.h"
#include "engine/Mutex.h"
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

class OSCClientThread {
public:
    OSCClientThread();
    ~OSCClientThread();  // ends the thread; what is still queued is dropped
    void addRequest(const OSCPacketBuffer& packet, std::shared_ptr<OSCDestination> destination);

private:
    struct Request {
        OSCPacketBuffer packet;
        std::shared_ptr<OSCDestination> destination;
    };
    void entry();

    std::mutex requestLock;  // "OSCCREQA"
    std::condition_variable wake;
    std::deque<Request> requests;
    bool dieFlag = false;
    std::thread thread;
};

class OSCClient : public Singleton<OSCClient>, public OSCClientInterface {
public:
    ~OSCClient() override;

    void setEnabled(bool on);
    bool isEnabled() const { return enabled.load(); }
    void setNormalizeOut(bool flag);
    bool isAlternateTimestamps() const { return alternateTimestamps; }

    static std::shared_ptr<OSCDestination> openSocket(const std::string& address, int32_t port);

    // Names and addresses holding ';' or empty ones are refused, as is a port outside 1..65535.
    bool addServer(const std::string& name, const std::string& address, int32_t port, int32_t& id);
    bool editServer(int32_t id, const std::string& name, const std::string& address, int32_t port);
    bool removeServer(int32_t id);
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

    // "/" + enclosing group names (the outermost group left out) + module name + "/" + leaf.
    static std::string buildAddress(Dorvel* module, const std::string& leaf);

private:
    friend class Singleton<OSCClient>;
    OSCClient();

    void readServers();
    bool addTarget(const std::string& name, const std::string& address, int32_t port, int32_t& id, bool stored);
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
    MutexOLD serverLock{"OSCCS"};
    MutexOLD exportLock{"OSCCB2OSC"};
    bool normalizeOut = false;
    bool alternateTimestamps = false;
};

// Writes a bundle with one message; false (nothing to send) when it does not fit a packet.
bool buildOSCDatagram(OSCPacketBuffer& packet, bool immediately, const char* address,
                      const std::vector<OSCOutArgument>& arguments);

}  // namespace quorel
