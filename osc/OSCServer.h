#pragma once
// The process-wide OSC server: the address space that mirrors every module (a container) and
// parameter (a leaf) of every instance, the module commands and the listeners of OSC modules,
// and the receive thread that dispatches received messages into it under the tree lock "OSCO".
// It listens on 127.0.0.1 unless the user opens it to the network ("OSC.serverEveryInterface").

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/NamedObject.h"
#include "core/OSCServerInterface.h"
#include "core/Singleton.h"
#include "engine/Mutex.h"
#include "osc/OSCAddressSpace.h"
#include "osc/OSCThread.h"

namespace quorel {

class Dorvel;

class OSCServer : public Singleton<OSCServer>, public OSCServerInterface, public NameChangeListener {
public:
    ~OSCServer() override;

    // Reads "OSC.serverPortPlugin" and "OSC.serverEveryInterface", builds the tree and starts the
    // receive thread. The server runs (accepts registrations) even when the socket cannot be bound.
    void start();
    void stop();
    // A new receive thread on the port read again; the tree stays.
    void restart();
    bool isRunning() const { return running; }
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

    void nameChanged(NamedObject* object, const std::string& oldName, const std::string& newName) override;

    // The server window's queries: a key is "/" for the root or a module uid.
    std::vector<std::string> getMethodNames(const std::string& key);
    std::string getAddress(const std::string& key, const std::string& leaf);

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

    bool running = false;
    std::map<std::string, OSCContainer*> containerByUID;
    std::map<OSCContainer*, std::string> uidByContainer;
    std::map<std::string, std::string> suffixedModuleNames;
    std::map<std::pair<std::string, int32_t>, std::string> suffixedParameterNames;
    std::unique_ptr<OSCContainer> root;
    MutexOLD treeLock{"OSCO"};
    std::unique_ptr<OSCThread> receiver;
    uint16_t port = 3211;
    bool normalizeIn = false;
};

// Installs the server and client providers and the OSC service hooks.
void installOSCServices();

}  // namespace quorel
