#pragma once
// Two modules that show the latest thing on their input as their own name, read on their box in
// the patch canvas: the MIDI Value Display the last differing message (raw bytes in hexadecimal,
// or decoded with "User-friendly display"), the Discrete Value Display the last differing value.
// Each has a passthrough form (the input copied to one output) and a terminal form.
//
// Threads: the audio thread notes the latest input in atomics; the non-GUI idle side formats it
// and posts the rename to the engine instance. The audio thread neither formats nor queues
// events, so a burst of changes cannot fill the instance's queue; the last one always stays.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"
#include "modules/shared/TerminalClock.h"

namespace quorel {

class ValueDisplayBase : public Dorvel, public ClockListener, public NonGuiIdleListener {
public:
    ~ValueDisplayBase() override;

    void initialize() override;
    void resetStaticDSP() override;
    void dspInfoChanged() override;
    void process() override { showEvents(); }
    void start() override {}
    void clockTick(int64_t cycleId, int32_t phase) override;
    // No commands, so no OSC commands either.
    void getCommands(std::vector<std::string>& names) override;

    bool isTerminal() const { return terminalForm; }

protected:
    explicit ValueDisplayBase(bool terminal);
    virtual void showEvents() = 0;

    bool terminalForm = true;
    std::atomic<bool> changed{false};

private:
    TerminalClock clockLink;
    DorvelContext* idleContext = nullptr;
};

class MIDIValueDisplay : public ValueDisplayBase {
public:
    static constexpr int32_t idUserFriendly = 0;

    // 1 the terminal form, anything else the passthrough form.
    explicit MIDIValueDisplay(int terminal = 0);

    void parameterChanged(int32_t id, Parameter* parameter) override;
    void onNonGuiIdle() override;

protected:
    void showEvents() override;

private:
    std::atomic<uint32_t> lastBytes{0};  // status << 16 | data1 << 8 | data2
    std::atomic<bool> userFriendly{false};
    char text[512] = {};  // idle side: kept from one message to the next
};

class DiscreteValueDisplay : public ValueDisplayBase {
public:
    explicit DiscreteValueDisplay(int terminal = 0);
    void onNonGuiIdle() override;

protected:
    void showEvents() override;

private:
    std::atomic<double> lastValue{0.0};
};

}  // namespace quorel
