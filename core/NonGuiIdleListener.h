#pragma once
// Objects that need regular work away from the audio thread and outside any window.

namespace quorel {

class NonGuiIdleListener {
public:
    virtual ~NonGuiIdleListener() = default;
    virtual void onNonGuiIdle() = 0;
};

}  // namespace quorel
