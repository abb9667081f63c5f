#pragma once
// What the device tests share: a module that other parameters link to, an engine instance with
// a real clock and non-GUI idle list, and control changes written short.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/Clock.h"
#include "core/MIDIEvent.h"
#include "core/NonGuiIdleListener.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "devices/MIDIParamsSource.h"
#include "modules/shared/IdleHandOver.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel::test::devices {

using midi::ev;
using midi::Msg;
using midi::msgs;

inline MIDIEvent cc(uint8_t channel, uint8_t controller, uint8_t value, int32_t offset = 0) {
    return ev(static_cast<uint8_t>(0xB0 | channel), controller, value, offset);
}

// A module with one parameter (id 0) that sources link to: a double 0 .. 1000 in steps of 1.
class LinkTarget : public TestModule {
public:
    LinkTarget() {
        typeId = "com.quorel.LinkTarget";
        level = new Parameter(this, 0, "Level", 1, true, 100.0, 0.0, 1000.0, 1.0, "", 0, Parameter::curveLinear, "");
        parameters.emplace(0, level);
    }
    double value() const {
        double v = 0.0;
        level->getValue(v);
        return v;
    }
    Parameter* level = nullptr;
};

inline bool link(Parameter* from, Parameter* to) {
    return ParameterPool::instance()->linkParameters(from, to, nullptr, false);
}

// Announcements and relative steps the audio side handed over, published as the idle tick does.
inline void idleTick(MIDIParamsSource& source) {
    if (IdleHandOver* announcer = source.getAnnouncer()) announcer->onNonGuiIdle();
}

// An engine instance that ticks its clock and its non-GUI idle list when the test says so, and
// applies renames at once (it runs on the test's thread).
class ClockedContext : public FakeContext {
public:
    void addNonGuiIdleListener(NonGuiIdleListener* listener) override {
        if (listener) idle.push_back(listener);
    }
    bool removeNonGuiIdleListener(NonGuiIdleListener* listener) override {
        auto found = std::find(idle.begin(), idle.end(), listener);
        if (found == idle.end()) return false;
        idle.erase(found);
        return true;
    }
    void addPreClockListener(ClockListener* listener) override { clock.addPreClockListener(listener); }
    void addPostClockListener(ClockListener* listener) override { clock.addPostClockListener(listener); }
    bool removePreClockListener(ClockListener* listener) override { return clock.removePreClockListener(listener); }
    bool removePostClockListener(ClockListener* listener) override { return clock.removePostClockListener(listener); }
    void pushEvent(int32_t kind, const InstanceEvent* record) override {
        FakeContext::pushEvent(kind, record);
        if (kind == InstanceEvent::renameModule && record != nullptr)
            if (Dorvel* module = Dorvel::findByUID(record->uid)) module->applyName(record->payload.text);
    }
    void tickIdle() {
        const std::vector<NonGuiIdleListener*> listeners = idle;
        for (NonGuiIdleListener* listener : listeners) listener->onNonGuiIdle();
    }
    // One block: the pre-clock listeners, then the post-clock ones.
    void block(int64_t cycle) {
        clock.firePreClock(cycle);
        clock.firePostClock(cycle);
    }

    Clock clock;
    std::vector<NonGuiIdleListener*> idle;
};

}  // namespace quorel::test::devices
