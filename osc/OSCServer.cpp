#include "osc/OSCServer.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "base/PluginLog.h"
#include "base/ServiceHooks.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/NameChangeBroadcaster.h"
#include "core/Parameter.h"
#include "core/ParameterSource.h"
#include "engine/MainDispatchQueue.h"
#include "engine/Preferences.h"
#include "osc/OSCClient.h"

namespace quorel {

namespace {

// Set on the receive thread while it runs handlers with the tree lock held: a tree change that
// a handler's work leads to then goes ahead under the lock already held instead of waiting on it.
thread_local bool holdingTreeLock = false;

class TreeGuard {
public:
    explicit TreeGuard(MutexOLD& lock) : lock(lock), taken(!holdingTreeLock) {
        if (taken) lock.lock();
    }
    ~TreeGuard() {
        if (taken) lock.unlock();
    }

private:
    MutexOLD& lock;
    bool taken;
};

constexpr double valueEpsilon = 0.00001;

// Sets a gain parameter (curves 4 and 5) from a value in decibels; false when nothing changed.
bool setDecibels(Parameter* parameter, ParameterSource* owner, double decibels, double floor) {
    double current = 0.0;
    parameter->getValue(current);
    double currentDecibels = current > 0.0 ? 20.0 * std::log10(current) : -9999.0;
    if (std::fabs(currentDecibels - decibels) <= valueEpsilon) return false;
    if (decibels < floor) {
        owner->setParameterValue(parameter, 0.0f);
        return true;
    }
    double limit = parameter->getCurve() == 4 ? 10.0 : 100.0;
    if (decibels > limit) return false;
    owner->setParameterValue(parameter, std::pow(10.0, decibels * 0.05));
    return true;
}

bool inUserRange(Parameter* parameter, double value) {
    return value >= parameter->getUserMin() && value <= parameter->getUserMax();
}

void parameterHandler(const char*, void* userData, size_t length, const uint8_t* block, OSCTimeTag,
                      const sockaddr_in*) {
    auto* parameter = static_cast<Parameter*>(userData);
    ParameterSource* owner = parameter->getOwner();
    OSCInArgument argument;
    if (owner == nullptr || !parseFirstOSCArgument(block, length, argument)) return;
    bool gain = parameter->getCurve() == 4 || parameter->getCurve() == 5;
    bool set = false;
    switch (argument.type) {
        case OSCInArgument::typeString:
            if (parameter->isChoice()) {
                const std::vector<std::string>& choices = parameter->getChoices();
                int32_t current = 0;
                parameter->getValue(current);
                for (size_t i = 0; i < choices.size(); ++i)
                    if (choices[i] == argument.stringValue) {
                        if (int32_t(i) != current) {
                            owner->setParameterValue(parameter, int32_t(i));
                            set = true;
                        }
                        break;
                    }
            } else if (argument.stringValue != parameter->getStringValue()) {
                owner->setParameterValue(parameter, argument.stringValue);
                set = true;
            }
            break;
        case OSCInArgument::typeFloat: {
            double value = argument.floatValue;
            OSCServer* server = OSCServer::existingInstance();
            if (server != nullptr && server->isNormalizeIn()) {
                double mapped = 0.0;
                if (parameter->fromNormalized(mapped, value)) {
                    owner->setParameterValue(parameter, mapped);
                    set = true;
                }
            } else if (gain) {
                set = setDecibels(parameter, owner, value, -9999.0);
            } else if (inUserRange(parameter, value)) {
                double current = 0.0;
                parameter->getValue(current);
                if (std::fabs(current - value) > valueEpsilon) {
                    owner->setParameterValue(parameter, argument.floatValue);
                    set = true;
                }
            }
            break;
        }
        default: {
            double value = argument.intValue;
            if (gain) {
                set = setDecibels(parameter, owner, value, -9999.5);  // -10000 and below: silence
            } else if (inUserRange(parameter, value)) {
                double current = 0.0;
                parameter->getValue(current);
                if (std::fabs(current - value) > valueEpsilon) {
                    owner->setParameterValue(parameter, argument.intValue);
                    set = true;
                }
            }
            break;
        }
    }
    if (set) owner->fireParameterUpdateWithoutEcho(parameter);
}

void listenerHandler(const char* address, void* userData, size_t length, const uint8_t* block, OSCTimeTag,
                     const sockaddr_in*) {
    static_cast<OSCCallback*>(userData)->executeCommand(address, parseOSCArguments(block, length));
}

// The pool changes only on the main thread: the request travels through the dispatch queue.
// The address is the pattern as sent, so the kind comes with the leaf's handler.
template <int32_t kind>
void mediaPoolHandler(const char*, void*, size_t length, const uint8_t* block, OSCTimeTag, const sockaddr_in*) {
    OSCInArgument argument;
    if (!parseFirstOSCArgument(block, length, argument) || argument.type != OSCInArgument::typeString) return;
    DispatchEvent event(kind, std::string_view(argument.stringValue).substr(0, 2046));
    if (MainDispatchQueue* queue = MainDispatchQueue::instance()) queue->push(event);
}

std::vector<std::string> splitAddress(const std::string& address) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t slash = address.find('/', start);
        if (slash == std::string::npos) {
            if (start < address.size()) parts.push_back(address.substr(start));
            return parts;
        }
        parts.push_back(address.substr(start, slash - start));
        start = slash + 1;
    }
}

std::string withSuffix(const std::string& name, bool (*taken)(const void*, const std::string&), const void* where) {
    if (!taken(where, name)) return name;
    for (int i = 1;; ++i) {
        std::string candidate = name + "_" + std::to_string(i);
        if (!taken(where, candidate)) return candidate;
    }
}

}  // namespace

OSCServer::OSCServer() {
    int32_t enabled = 0;
    readConfigInt("OSC.server", &enabled);
    if (NameChangeBroadcaster* broadcaster = NameChangeBroadcaster::instance()) broadcaster->addListener(this);
    if (enabled == 1) start();
    int32_t normalize = 0;
    readConfigInt("OSC.normalizeParameterValuesIn", &normalize);
    setNormalizeIn(normalize == 1);
}

OSCServer::~OSCServer() {
    if (NameChangeBroadcaster* broadcaster = NameChangeBroadcaster::existingInstance())
        broadcaster->removeListener(this);
    stop();
}

void OSCServer::setNormalizeIn(bool flag) {
    normalizeIn = flag;
    logInfo() << "OSCServer - normalizeParameterValues: " << (flag ? 1 : 0);
}

void OSCServer::buildCommands() {
    root = std::make_unique<OSCContainer>();
    root->setMethod("mediapool_load", mediaPoolHandler<DispatchEvent::loadFile>, nullptr);
    root->setMethod("mediapool_unload", mediaPoolHandler<DispatchEvent::unloadFile>, nullptr);
}

bool OSCServer::startReceiver() {
    int32_t configured = 3211;
    readConfigInt("OSC.serverPortPlugin", &configured);
    port = uint16_t(configured);
    int32_t everyInterface = 0;
    readConfigInt("OSC.serverEveryInterface", &everyInterface);
    receiver = std::make_unique<OSCThread>(port, everyInterface == 1,
                                           [this](const uint8_t* data, size_t length, const sockaddr_in& sender) {
                                               handleDatagram(data, length, &sender);
                                           });
    if (!receiver->start()) {
        receiver.reset();
        logInfo() << "OSCThread died";
        return false;
    }
    return true;
}

void OSCServer::start() {
    if (receiver) return;
    if (!running) buildCommands();
    running = true;
    startReceiver();
}

void OSCServer::stop() {
    if (!running) return;
    receiver.reset();  // ends and joins the receive thread
    running = false;
    TreeGuard guard(treeLock);
    root.reset();
    containerByUID.clear();
    uidByContainer.clear();
    suffixedModuleNames.clear();
    suffixedParameterNames.clear();
}

void OSCServer::restart() {
    if (!running) return;
    receiver.reset();
    startReceiver();
}

void OSCServer::handleDatagram(const uint8_t* data, size_t length, const sockaddr_in* sender) {
    if (length % 4 != 0) return;
    treeLock.lock();
    holdingTreeLock = true;
    if (root) {
        std::string address;
        frameOSCDatagram(data, length, [&](const OSCMessageView& message) {
            if (!root || message.addressLength == 0 || message.address[0] != '/') return;
            OSCHandlerCall calls[maxOSCHandlerCalls];
            size_t count = dispatchOSC(*root, message.address + 1, message.addressLength - 1, calls);
            for (size_t i = 0; i < count; ++i)
                calls[i].handler(message.address, calls[i].userData, message.argumentsLength, message.arguments,
                                 OSCTimeTag::immediately(), sender);
        });
    }
    holdingTreeLock = false;
    treeLock.unlock();
}

OSCContainer* OSCServer::getDorvelNode(Dorvel* module, bool create) {
    if (!root) return nullptr;
    if (module == nullptr || module->getParentGroup() == nullptr) return root.get();
    std::string uid = module->getUID();
    if (auto found = containerByUID.find(uid); found != containerByUID.end()) return found->second;
    if (!create) return nullptr;
    OSCContainer* parent = getDorvelNode(module->getParentGroup(), true);
    std::string name = withSuffix(
        replaceOSCNameCharacters(module->getName()),
        [](const void* where, const std::string& n) { return static_cast<const OSCContainer*>(where)->hasChild(n); },
        parent);
    if (name != replaceOSCNameCharacters(module->getName())) suffixedModuleNames[uid] = name;
    OSCContainer* container;
    {
        TreeGuard guard(treeLock);
        container = parent->addChild(name);
    }
    containerByUID[uid] = container;
    uidByContainer[container] = uid;
    return container;
}

std::string OSCServer::leafNameFor(Parameter* parameter, OSCContainer* container) {
    std::string base = replaceOSCNameCharacters(parameter->getName());
    std::string name = withSuffix(
        base,
        [](const void* where, const std::string& n) { return static_cast<const OSCContainer*>(where)->hasMethod(n); },
        container);
    if (name != base && parameter->getOwner() != nullptr)
        suffixedParameterNames[{parameter->getOwner()->getSourceUID(), parameter->getId()}] = name;
    return name;
}

std::string OSCServer::removeLeafName(Parameter* parameter) {
    if (parameter->getOwner() != nullptr) {
        auto key = std::make_pair(parameter->getOwner()->getSourceUID(), parameter->getId());
        if (auto found = suffixedParameterNames.find(key); found != suffixedParameterNames.end()) {
            std::string name = found->second;
            suffixedParameterNames.erase(found);
            return name;
        }
    }
    return replaceOSCNameCharacters(parameter->getName());
}

void OSCServer::addParameter(Parameter* parameter) {
    if (!running || parameter == nullptr) return;
    OSCContainer* container = getDorvelNode(parameter->getModule(), true);
    if (container == nullptr) return;
    std::string name = leafNameFor(parameter, container);
    TreeGuard guard(treeLock);
    container->setMethod(name, parameterHandler, parameter);
}

void OSCServer::removeParameter(Parameter* parameter) {
    if (!running || parameter == nullptr) return;
    OSCContainer* container = getDorvelNode(parameter->getModule(), false);
    if (container == nullptr) return;
    std::string name = removeLeafName(parameter);
    TreeGuard guard(treeLock);
    container->removeMethod(name);
}

void OSCServer::addMethod(const std::string& moduleUID, const std::string& command, OSCCallback* callback) {
    if (!running) return;
    OSCContainer* container = containerOf(moduleUID);
    if (container == nullptr) {
        auto* module = dynamic_cast<Dorvel*>(callback);
        container = getDorvelNode(module, true);
    }
    if (container == nullptr) return;
    TreeGuard guard(treeLock);
    container->setMethod(command, listenerHandler, callback);
}

bool OSCServer::removeMethod(const std::string& moduleUID, const std::string& command) {
    if (!running) return false;
    auto found = containerByUID.find(moduleUID);
    if (found == containerByUID.end()) return false;
    TreeGuard guard(treeLock);
    found->second->removeMethod(command);
    return true;
}

void OSCServer::forgetSubtree(OSCContainer* container) {
    for (const auto& child : container->children) forgetSubtree(child.get());
    auto found = uidByContainer.find(container);
    if (found == uidByContainer.end()) return;
    containerByUID.erase(found->second);
    suffixedModuleNames.erase(found->second);
    uidByContainer.erase(found);
}

void OSCServer::removeDorvel(ParameterSource* source) {
    if (!running || source == nullptr) return;
    auto found = containerByUID.find(source->getSourceUID());
    if (found == containerByUID.end()) return;
    OSCContainer* container = found->second;
    forgetSubtree(container);
    TreeGuard guard(treeLock);
    container->parent->removeChild(container);
}

bool OSCServer::addAddressListener(const std::string& address, OSCCallback* listener) {
    if (!running) return false;
    std::vector<std::string> parts = splitAddress(address);
    TreeGuard guard(treeLock);
    if (parts.empty()) {
        root->appendHandler(address, listenerHandler, listener);
        return false;
    }
    OSCContainer* container = root.get();
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        OSCContainer* next = container->findChild(parts[i]);
        container = next ? next : container->addChild(parts[i]);
    }
    container->appendHandler(parts.back(), listenerHandler, listener);
    return true;
}

bool OSCServer::removeAddressListener(const std::string& address, OSCCallback* listener) {
    if (!running) return false;
    std::vector<std::string> parts = splitAddress(address);
    TreeGuard guard(treeLock);
    if (parts.empty()) {
        root->removeHandler(address, listenerHandler, listener);
        return true;
    }
    std::vector<OSCContainer*> path{root.get()};
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        OSCContainer* next = path.back()->findChild(parts[i]);
        if (next == nullptr) return true;
        path.push_back(next);
    }
    path.back()->removeHandler(parts.back(), listenerHandler, listener);
    for (size_t i = path.size() - 1; i >= 1; --i) {
        OSCContainer* container = path[i];
        if (!container->methods.empty() || !container->children.empty() || uidByContainer.count(container)) break;
        container->parent->removeChild(container);
    }
    return true;
}

void OSCServer::nameChanged(NamedObject* object, const std::string& oldName, const std::string& newName) {
    if (!running) return;
    if (auto* module = dynamic_cast<Dorvel*>(object)) {
        auto found = containerByUID.find(module->getUID());
        if (found == containerByUID.end()) return;
        OSCContainer* container = found->second;
        suffixedModuleNames.erase(module->getUID());
        std::string base = replaceOSCNameCharacters(newName);
        std::string name = withSuffix(
            base,
            [](const void* where, const std::string& n) {
                return static_cast<const OSCContainer*>(where)->hasChild(n);
            },
            container->parent);
        if (name != base) suffixedModuleNames[module->getUID()] = name;
        TreeGuard guard(treeLock);
        container->parent->renameChild(container, name);
        return;
    }
    if (auto* parameter = dynamic_cast<Parameter*>(object)) {
        if (parameter->getModule() == nullptr) return;
        OSCContainer* container = getDorvelNode(parameter->getModule(), false);
        if (container == nullptr || container == root.get()) return;
        std::string oldLeaf;
        auto key = std::make_pair(parameter->getOwner()->getSourceUID(), parameter->getId());
        if (auto found = suffixedParameterNames.find(key); found != suffixedParameterNames.end()) {
            oldLeaf = found->second;
            suffixedParameterNames.erase(found);
        } else {
            oldLeaf = replaceOSCNameCharacters(oldName);
        }
        std::string newLeaf = leafNameFor(parameter, container);
        TreeGuard guard(treeLock);
        container->renameMethod(oldLeaf, newLeaf);
    }
}

OSCContainer* OSCServer::containerOf(const std::string& key) {
    if (!root) return nullptr;
    if (key == "/") return root.get();
    auto found = containerByUID.find(key);
    return found == containerByUID.end() ? nullptr : found->second;
}

std::vector<std::string> OSCServer::getMethodNames(const std::string& key) {
    OSCContainer* container = containerOf(key);
    return container ? container->methodNames : std::vector<std::string>{};
}

std::string OSCServer::getAddress(const std::string& key, const std::string& leaf) {
    OSCContainer* container = containerOf(key);
    if (container == nullptr) return leaf;
    std::string path;
    for (OSCContainer* at = container; at->parent != nullptr; at = at->parent) {
        const auto& names = at->parent->childNames;
        for (size_t i = 0; i < names.size(); ++i)
            if (at->parent->children[i].get() == at) path = names[i] + "/" + path;
    }
    return "/" + path + leaf;
}

namespace {
OSCServerInterface* provideServer() { return OSCServer::instance(); }
OSCClientInterface* provideClient() { return OSCClient::instance(); }
}  // namespace

void installOSCServices() {
    setOSCServerProvider(&provideServer);
    setOSCClientProvider(&provideClient);
    ServiceHooks& hooks = serviceHooks();
    // A place already taken (a test's own service) is left alone. The client goes first: its
    // sends may come from handlers the server runs.
    if (hooks.closeOSCClient == nullptr) hooks.closeOSCClient = [] { OSCClient::destroy(); };
    if (hooks.closeOSCServer == nullptr) hooks.closeOSCServer = [] { OSCServer::destroy(); };
}

}  // namespace quorel
