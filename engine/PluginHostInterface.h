#pragma once
// How the engine instance and the plug-in device reach the plug-in object: automation, the host's
// idle request, latency and tail reports, the editor's size, edits. The instance's hostLink is the plug-in object itself.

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
    // Asks the host to resize the editor's window to width by height logical pixels (the host's
    // audioMasterSizeWindow); the editor's rectangle answers the new size from now on. True when
    // the host did it.
    virtual bool sizeWindow(int32_t width, int32_t height) = 0;
    // The patch was edited since the host was last told (the instance's thread, once an idle tick
    // at most): the host marks its project changed.
    virtual void patchEdited() {}
    // The patch is about to be replaced on this thread (see ProcessHold): the host's process
    // calls play silence from now until the matching release, after those under way on other
    // threads have left. False when one did not leave in time, or this thread is inside one: the
    // patch must then stay. The release says what the hold answered; holds nest.
    virtual bool holdProcessCalls() { return true; }
    virtual void releaseProcessCalls(bool /*held*/) {}
};

}  // namespace quorel
