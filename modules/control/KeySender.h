#pragma once
// Types on the computer's keyboard from inside a patch: a trigger on "Key Down Trigger" presses
// the chosen key (with the chosen modifier held), one on "Key Up Trigger" releases it. Keys reach
// the system only when the user has switched that on in the preferences ("KeySender.postKeys"
// = 1, the User Interface pane's "Let Key Sender modules type keys"): otherwise any layout,
// preset or remote control signal could type into a focused window.
//
// Threads: the block tick (audio thread) queues presses and releases in a lock-free ring; the
// GUI tick posts them, a bounded number per tick, and the module releases on destruction what
// it left pressed.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "core/GuiIdleListener.h"
#include "core/PreferenceKeys.h"
#include "modules/shared/TerminalClock.h"
#include "platform/keyevents/KeyEvents.h"

namespace quorel {

class KeySender : public Dorvel, public ClockListener, public GuiIdleListener {
public:
    static constexpr int32_t idModifier = 0;
    static constexpr int32_t idKey = 1;
    static constexpr size_t queueLength = 1024;
    // Entries posted per GUI tick at most; the rest are dropped (and logged).
    static constexpr size_t entriesPerTick = 64;
    static constexpr const char* preferenceKey = pref::keySenderPostKeys.name;

    KeySender();
    ~KeySender() override;

    void nameChannels() override;
    void initialize() override;
    void resetStaticDSP() override;
    void dspInfoChanged() override;
    void process() override {}  // no outputs: the block tick does the work
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void clockTick(int64_t cycleId, int32_t phase) override;
    void onGuiIdle(double elapsedMilliseconds) override;

    // Tests post through a recording poster; null gives the system's back.
    void setPoster(keyevents::Poster* poster) { this->poster = poster; }
    size_t queued() const;

    // The code tables: the modifier's and the key's code, -1 for "None".
    static int32_t modifierCode(int32_t index);
    static int32_t keyCode(int32_t index);

private:
    void push(int32_t entry);
    void send(int32_t code, bool down);
    keyevents::Poster& target() { return poster != nullptr ? *poster : keyevents::systemPoster(); }

    TerminalClock clockLink;
    DorvelContext* idleContext = nullptr;
    keyevents::Poster* poster = nullptr;
    std::atomic<int32_t> modifier{0};
    std::atomic<int32_t> key{0};
    // Single producer (audio thread), single consumer (GUI thread): 1 press, 0 release.
    std::array<int8_t, queueLength> ring{};
    std::atomic<size_t> writeIndex{0};
    std::atomic<size_t> readIndex{0};
    std::atomic<size_t> overflow{0};
    // GUI thread only.
    std::vector<int32_t> pressed;  // codes this module posted down and not yet up
    bool offLogged = false;
};

}  // namespace quorel
