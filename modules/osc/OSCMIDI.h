#pragma once
// OSC MIDI: every MIDI event on the input goes out as one OSC message "<module address>/MIDI"
// (status, data 1, data 2 as int32, optionally the detune as float32), and messages received at
// the module's "MIDI" command become MIDI events at the start of the next processed block. With
// nothing pulling its output the module runs from the clock tick after each block.
//
// Threads: received events are appended on the OSC receive thread under "DOSCM"; the audio
// thread only try-locks it (busy: the events wait a block) and hands its messages to the OSC
// client's send thread without a wait or an allocation.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "core/MIDIEvent.h"
#include "modules/shared/TerminalClock.h"

namespace quorel {

class OSCMIDI : public Dorvel, public ClockListener {
public:
    static constexpr int32_t idSendDetune = 0;
    // Events waiting while nothing processes the module: beyond this the oldest are dropped.
    static constexpr size_t maxPendingEvents = 4096;
    // Received events moved to the output per block, so that its list never grows on the audio thread.
    static constexpr size_t eventsPerBlock = 256;

    OSCMIDI();
    ~OSCMIDI() override;

    void dspInfoChanged() override;
    void process() override;
    void start() override;
    void stop() override;
    void resetStaticDSP() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;
    void clockTick(int64_t cycleId, int32_t phase) override;

    uint64_t droppedEvents() const { return dropped.load(std::memory_order_relaxed); }

private:
    void run(int64_t cycle);

    std::atomic<bool> sendDetune{true};
    std::atomic<bool> started{false};
    int64_t lastSentCycle = INT64_MAX;
    MutexOLD lock{"DOSCM"};
    std::vector<MIDIEvent> pending;  // under lock
    bool dropsLogged = false;        // under lock
    std::atomic<uint64_t> dropped{0};
    TerminalClock clockLink;
};

}  // namespace quorel
