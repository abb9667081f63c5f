#pragma once
// What the parameter model needs of the OSC client: a process-wide object that sends a
// changed parameter to the OSC servers exporting its module. The networking side owns the
// client (its own singleton, created at most once per process) and installs a provider
// here; until a provider is installed there is no client and nothing is sent.

namespace quorel {

class Parameter;

class OSCClientInterface {
public:
    virtual ~OSCClientInterface() = default;
    // Sends the parameter's value to every server that exports its module; nothing otherwise.
    virtual void sendParameter(Parameter* parameter) = 0;
    // False when no sendParameter call could send anything now (sending is off).
    virtual bool mightSend() const { return true; }
};

// Returns the process-wide client, creating it on its first call; null once it is gone.
using OSCClientProvider = OSCClientInterface* (*)();

// Installs (or, with null, removes) the provider. Lock-free, like ensureOSCClient.
void setOSCClientProvider(OSCClientProvider provider);

// Makes sure the client exists and returns it; null when no provider is installed.
OSCClientInterface* ensureOSCClient();

}  // namespace quorel
