#pragma once
// Objects told on the main thread, at a limited rate, that the GUI side is idle.

namespace quorel {

class GuiIdleListener {
public:
    virtual ~GuiIdleListener() = default;
    // elapsedMilliseconds: time since this list last notified its listeners.
    virtual void onGuiIdle(double elapsedMilliseconds) = 0;
};

}  // namespace quorel
