#pragma once
// The OSC address space: a tree of containers and leaves (methods), each leaf holding its
// handlers in registration order, and the dispatch of an address pattern into it. The tree
// keeps no lock of its own: the server guards it with its tree lock.

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "osc/OSCPacket.h"

namespace quorel {

// Called on the receive thread with the message's address as sent (the pattern), the handler's
// user data, the argument block and the sender (null when unknown).
using OSCMethodHandler = void (*)(const char* address, void* userData, size_t argumentsLength,
                                  const uint8_t* arguments, OSCTimeTag timeTag, const sockaddr_in* sender);

struct OSCMethod {
    std::vector<OSCMethodHandler> handlers;
    std::vector<void*> userData;
};

struct OSCContainer {
    OSCContainer* parent = nullptr;
    std::vector<std::string> childNames;                   // order of creation
    std::vector<std::unique_ptr<OSCContainer>> children;   // same order
    std::map<std::string, OSCContainer*, std::less<>> childByName;  // the same children, for literal parts
    std::vector<std::string> methodNames;                  // order of creation
    std::map<std::string, OSCMethod, std::less<>> methods;  // order of dispatch

    // Names holding "/" are refused (null, false).
    OSCContainer* addChild(const std::string& name);
    OSCContainer* findChild(const std::string& name) const;
    bool hasChild(const std::string& name) const { return findChild(name) != nullptr; }
    void removeChild(OSCContainer* child);
    bool renameChild(OSCContainer* child, const std::string& name);

    // A method of the same name is replaced. appendHandler adds a pair only once.
    bool setMethod(const std::string& name, OSCMethodHandler handler, void* userData);
    bool appendHandler(const std::string& name, OSCMethodHandler handler, void* userData);
    bool removeMethod(const std::string& name);
    // Removes one (handler, user data) pair; the leaf goes with its last handler.
    void removeHandler(const std::string& name, OSCMethodHandler handler, void* userData);
    bool renameMethod(const std::string& oldName, const std::string& newName);
    bool hasMethod(const std::string& name) const { return methods.count(name) != 0; }
};

// One handler to call for a matched message.
struct OSCHandlerCall {
    OSCMethodHandler handler = nullptr;
    void* userData = nullptr;
};

// The most handlers one message reaches; later matches are left out.
constexpr size_t maxOSCHandlerCalls = 100;

// Matches a name against an OSC 1.0 address-pattern part ('?', '*', '[...]' with ranges and
// '!', '{a,b}', '\' escapes). Patterns from the network are bounded in work: one that needs
// more than a fixed number of steps does not match.
bool matchOSCPattern(const char* pattern, size_t patternLength, const std::string& name);

// Collects the handlers that the pattern (the address after its first "/") reaches under the
// container, in the order they are to run. Returns their number (at most maxOSCHandlerCalls).
size_t dispatchOSC(const OSCContainer& container, const char* pattern, size_t patternLength,
                   OSCHandlerCall (&calls)[maxOSCHandlerCalls]);

// The naming rule for modules and parameters: space and # * , / ? [ ] { } become '_'.
std::string replaceOSCNameCharacters(const std::string& name);

}  // namespace quorel
