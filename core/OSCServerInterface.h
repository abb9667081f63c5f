#pragma once
// What the parameter pool needs of the OSC server: a process-wide object that exposes
// parameters and module commands as OSC addresses. The networking side owns the server (its
// own singleton, created at most once per process) and installs a provider here; until a
// provider is installed there is no server and nothing is exposed.

#include <string>

namespace quorel {

class Parameter;
class ParameterSource;
class OSCCallback;

class OSCServerInterface {
public:
    virtual ~OSCServerInterface() = default;
    // Adds the parameter's address under its module's node.
    virtual void addParameter(Parameter* parameter) = 0;
    virtual void removeParameter(Parameter* parameter) = 0;
    // Registers a module command under the module's node; the callback receives its messages.
    virtual void addMethod(const std::string& moduleUID, const std::string& command, OSCCallback* callback) = 0;
    // False when the server is inactive or the module has no node.
    virtual bool removeMethod(const std::string& moduleUID, const std::string& command) = 0;
    // Removes the module's node and its name entries; the module may be null.
    virtual void removeDorvel(ParameterSource* module) = 0;
    // False while the server is closed: every call above is then ignored, and the server takes
    // the pool's parameters and the modules' commands over when it opens.
    virtual bool isRunning() const { return true; }
};

// Returns the process-wide server, creating it on its first call; null once it is gone.
using OSCServerProvider = OSCServerInterface* (*)();

// Installs (or, with null, removes) the provider.
void setOSCServerProvider(OSCServerProvider provider);

// Makes sure the server exists and returns it; null when no provider is installed.
OSCServerInterface* ensureOSCServer();

}  // namespace quorel
