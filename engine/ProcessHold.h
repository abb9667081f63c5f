#pragma once
// Keeps the host's process calls out of the patch while the thread that holds it replaces the
// patch (a state, a layout file, a new patch): the calls made meanwhile play silence, and those
// already under way on other threads are waited for first, for a bounded time. Holds nest. An
// instance without a host (the application's own, the tests') has no process calls to hold.

#include "engine/DorvelInstance.h"
#include "engine/PluginHostInterface.h"

namespace quorel {

class ProcessHold {
public:
    explicit ProcessHold(DorvelInstance& instance)
        : host(instance.hostLink), taken(host == nullptr || host->holdProcessCalls()) {}
    ~ProcessHold() {
        if (host != nullptr) host->releaseProcessCalls(taken);
    }
    ProcessHold(const ProcessHold&) = delete;
    ProcessHold& operator=(const ProcessHold&) = delete;
    // No process call is inside the patch, nor can one enter it: false when a call under way did
    // not end in time, or the holding thread is itself inside one, and the patch must stay as it is.
    bool held() const { return taken; }

private:
    PluginHostInterface* host;
    bool taken;
};

}  // namespace quorel
