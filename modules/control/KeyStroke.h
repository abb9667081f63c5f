#pragma once
// Presses and releases of computer keys, typed while the module's window is active, as signals:
// the key's number with a one-sample trigger on "Key Down Trigger" or "Key Up Trigger". A key
// held down gives one press however long the system repeats it.
//
// Threads: the window's key handler (GUI thread) records changes under the module's lock; the
// audio thread only tries the lock and, when it is busy, leaves the changes for the next block.

#include <array>
#include <cstdint>

#include "base/Mutex.h"
#include "core/Dorvel.h"

namespace quorel {

class KeyStroke : public Dorvel {
public:
    // Codes from 300 on (the toolkit's special keys: arrows, function keys) count as 0.
    static constexpr int32_t codeCount = 300;

    KeyStroke();
    ~KeyStroke() override;

    void nameChannels() override;
    void process() override;

    // What the window's key handler calls: a toolkit key code (letters upper case), down or up.
    void keyEvent(int32_t code, bool down);
    // Changes waiting for a block.
    size_t pendingCount();

private:
    static constexpr int8_t none = -1;

    MutexOLD lock{"DKStroke", false};
    std::array<int8_t, codeCount> pending{};  // none, 0 released, 1 pressed
    std::array<bool, codeCount> held{};
};

}  // namespace quorel
