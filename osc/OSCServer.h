#pragma once
// The process-wide OSC server: the address space that mirrors every module (a container) and
// parameter (a leaf) of every instance, the module commands and the listeners of OSC modules,
// and the receive thread that dispatches received messages into it under the tree lock "OSCO".
// It listens on 127.0.0.1 unless the user opens it to the network ("OSC.serverEveryInterface").

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Mutex.h"
#include "core/NamedObject.h"
#include "core/OSCServerInterface.h"
#include "core/Singleton.h"
#include "osc/OSCAddressSpace.h"
#include "osc/OSCThread.h"

namespace quorel {

class Dorvel;

// An open server window, told of every change of the tree. A key is "/" for the root or a
// module uid. Called on the thread that changes the tree (never the receive thread's handlers'
// deferred work: module commands reach the tree from the instance's thread).
class OSCServerWindow {
public:
    virtual ~OSCServerWindow() = default;
    virtual void addNode(const std::string& parentKey, const std::string& uid, const std::string& name) = 0;
    virtual void addLeaf(const std::string& key, const std::string& leaf) = 0;
    virtual void removeNode(const std::string& uid) = 0;
    virtual void removeLeaf(const std::string& key, const std::string& leaf) = 0;
    virtual void renameNode(const std::string& uid, const std::string& name) = 0;
    virtual void renameLeaf(const std::string& key, const std::string& oldLeaf, const std::string& newLeaf) = 0;
};

class OSCServer : public Singleton<OSCServer>, public OSCServerInterface, public NameChangeListener {
public:
    ~OSCServer() override;

    // Reads "OSC.serverPortPlugin" and "OSC.serverEveryInterface", builds the tree and starts the
    // receive thread. The server runs (accepts registrations) even when the socket cannot be bound.
    void start();
    void stop();
    // A new receive thread on the port read again; the tree stays.
    void restart();
    bool isRunning() const override { return running; }
    bool hasReceiveThread() const { return receiver != nullptr; }
    uint16_t getPort() const { return receiver ? receiver->boundPort() : port; }
    void setNormalizeIn(bool flag);
    bool isNormalizeIn() const { return normalizeIn; }

    // OSCServerInterface.
    void addParameter(Parameter* parameter) override;
    void removeParameter(Parameter* parameter) override;
    void addMethod(const std::string& moduleUID, const std::string& command, OSCCallback* callback) override;
    bool removeMethod(const std::string& moduleUID, const std::string& command) override;
    void removeDorvel(ParameterSource* module) override;

    // Listener leaves at addresses of their own (without the leading "/").
    bool addAddressListener(const std::string& address, OSCCallback* listener);
    bool removeAddressListener(const std::string& address, OSCCallback* listener);

    // Fills a tree built later (a server started from its window): every parameter of the
    // parameter pool, then the commands of every module, which then re-add their own listeners.
    void registerAllParameters();

    void nameChanged(NamedObject* object, const std::string& oldName, const std::string& newName) override;

    // The server window's queries: a key is "/" for the root or a module uid.
    std::vector<std::string> getMethodNames(const std::string& key);
    std::string getAddress(const std::string& key, const std::string& leaf);
    // Child containers by module uid; those of listener addresses share the key "".
    std::map<std::string, std::string> getChildNodes(const std::string& key);
    // The help text of a leaf: the built-in commands for "/", else the module's own.
    bool getHelp(const std::string& key, const std::string& leaf, std::string& help);
    void addWindow(OSCServerWindow* window);
    void removeWindow(OSCServerWindow* window);

    // Frames one datagram and runs its handlers, under the tree lock (the receive thread).
    void handleDatagram(const uint8_t* data, size_t length, const sockaddr_in* sender);

private:
    friend class Singleton<OSCServer>;
    OSCServer();

    OSCContainer* getDorvelNode(Dorvel* module, bool create);
    OSCContainer* containerOf(const std::string& key);
    std::string leafNameFor(Parameter* parameter, OSCContainer* container);
    std::string removeLeafName(Parameter* parameter);
    void forgetSubtree(OSCContainer* container);
    void buildCommands();
    bool startReceiver();
    std::string keyOf(OSCContainer* container);
    // A handler whose work removes a leaf while a message's handlers run: the removed leaf's
    // handlers still waiting in that list are skipped (their user data may be gone).
    void dropPendingCalls(const OSCContainer& container, const std::string& leaf);
    void dropPendingCalls(const OSCContainer& subtree);
    void dropPendingCall(OSCMethodHandler handler, void* userData);
    template <typename Fn>
    void tellWindows(Fn fn) {
        for (OSCServerWindow* window : windows) fn(window);
    }

    bool running = false;
    std::map<std::string, OSCContainer*> containerByUID;
    std::map<OSCContainer*, std::string> uidByContainer;
    std::map<std::string, std::string> suffixedModuleNames;
    std::map<std::pair<std::string, int32_t>, std::string> suffixedParameterNames;
    std::unique_ptr<OSCContainer> root;
    MutexOLD treeLock{"OSCO"};
    std::unique_ptr<OSCThread> receiver;
    std::vector<OSCServerWindow*> windows;
    // The handler list of the message being handled; only the receive thread touches it.
    OSCHandlerCall* runningCalls = nullptr;
    size_t runningCount = 0;
    uint16_t port = 3211;
    bool normalizeIn = false;
};

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<OSCServer>;

// The help text of a built-in root command; false for other names.
bool getBuiltinOSCHelp(const std::string& name, std::string& help);

// Installs the server and client providers and the OSC service hooks.
void installOSCServices();

}  // namespace quorel
