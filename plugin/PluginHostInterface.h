#pragma once
// How the engine instance and the plug-in device reach the plug-in object: automation, the host's
// idle request, latency and tail reports. The instance's hostLink is the plug-in object itself.

#include <cstdint>

namespace quorel {

class PluginHostInterface {
public:
    virtual ~PluginHostInterface() = default;
    // Begin-edit, automate, end-edit of host parameter index.
    virtual void automateWithGesture(int32_t index, float value) = 0;
    virtual void automate(int32_t index, float value) = 0;
    virtual void hostIdle() = 0;
    virtual void setLatencyMs(double milliseconds) = 0;
    virtual void setTailMs(double milliseconds) = 0;
};

}  // namespace quorel
