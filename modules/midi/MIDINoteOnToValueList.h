#pragma once
// Steps through a list of numbers written as text ("0;0.25;0.5"), one step per note-on of any
// channel, and publishes the current number as "Modulation" (held to its user range) for links
// to other parameters. A trigger sample of exactly 1.0 goes back to the first number. Terminal
// and passthrough variants; the list is also set by the OSC command "value_list_set".
//
// Threads: the parameter side rebuilds the list under its lock (and fixes the position there);
// the audio thread only try-locks it and, when it is busy, handles the trigger alone. Values
// are published in the block of their trigger, so linked parameters follow there.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "modules/shared/IdleHandOver.h"
#include "modules/shared/TerminalClock.h"

namespace quorel {

class MIDINoteOnToValueList : public Dorvel, public ClockListener {
public:
    static constexpr int32_t idModulation = 0;
    static constexpr int32_t idValues = 1;

    explicit MIDINoteOnToValueList(bool passthrough = false);
    ~MIDINoteOnToValueList() override;

    void initialize() override;
    void resetStaticDSP() override;
    void dspInfoChanged() override;
    void nameChannels() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;
    void stop() override;
    void clockTick(int64_t cycleId, int32_t phase) override;
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;

    bool isPassthrough() const { return passthrough; }
    // Parameter side: the numbers the list holds now.
    std::vector<double> values();
    uint64_t getPosition() const { return position.load(std::memory_order_relaxed); }
    MutexOLD& listLock() { return lock; }
    IdleHandOver& handOver() { return idle; }

private:
    void rebuildList();
    void step();
    // The value at the position, held to the user range, published.
    void publish(double value);

    bool passthrough = false;
    TerminalClock clockLink;
    MutexOLD lock{"MNOVL"};
    std::vector<double> list;  // under lock
    std::atomic<uint64_t> position{0};
    IdleHandOver idle;
};

}  // namespace quorel
