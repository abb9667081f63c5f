/*
 * Carries MIDI events out as OSC messages and turns received messages back into MIDI events.
 * executeCommand checks a message and queues its event in pending under the lock; run later moves
 * queued events into the first MIDI output and hands the input events to the OSC client. run is
 * entered from process or, when the output is unconnected, from clockTick, and lastSentCycle keeps
 * one cycle's input from being sent twice.
 */
#include "modules/osc/OSCMIDI.h"

#include <algorithm>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/shared/CommandTable.h"
#include "osc/OSCClient.h"

namespace quorel {

namespace {

const char* const midiCommand = "MIDI";
const commands::Command ownCommands[] = {
    {midiCommand,
     "Send MIDI data as the 3 data bytes of MIDI.\nOptionally sending the detune parameter as a fourth parameter "
     ":\n[int, int, int, float]"}};

// Keeps the low eight bits of an int argument: 300 becomes 44 and -1 becomes 255. An argument of
// another type counts as 0 rather than rejecting the message.
uint8_t lowByte(const OSCArgument& argument) {
    return argument.type == OSCArgument::typeInt ? uint8_t(uint32_t(argument.intValue) & 0xFF) : 0;
}

}  // namespace

OSCMIDI::OSCMIDI() {
    typeId = "com.quorel.OSCMIDI";
    typeName = "OSC MIDI";
    NamedObject::setName("OSC MIDI");
    numMidiIn = 1;
    numMidiOut = 1;
    pending.reserve(32);
    parameters.emplace(idSendDetune, new Parameter(this, idSendDetune, translate("Send detune parameter"), true, 2,
                                                   true, Parameter::curveLinear));
}

OSCMIDI::~OSCMIDI() { clockLink.detach(this, getContext(), dspInfo); }

void OSCMIDI::initialize() {
    OSCClient::instance();  // made here, so the audio thread only looks it up
    // run fills a list only up to its capacity, so this reserve sets how many received events a
    // block can take.
    for (auto& list : midiOutputs) list.reserve(eventsPerBlock);
    clockLink.attach(this, getContext(), dspInfo);
}

void OSCMIDI::resetStaticDSP() { clockLink.beforeChange(dspInfo); }

void OSCMIDI::dspInfoChanged() {
    for (auto& list : midiOutputs) list.reserve(eventsPerBlock);
    clockLink.afterChange(this, getContext(), dspInfo);
}

void OSCMIDI::start() { started.store(true); }

void OSCMIDI::stop() {
    started.store(false);
    Dorvel::stop();
}

void OSCMIDI::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // An id of -1 also re-reads the setting, which stays on if the parameter cannot be found.
    if (id != idSendDetune && id != -1) return;
    bool on = true;
    if (Parameter* detune = getParameter(idSendDetune)) detune->getValue(on);
    sendDetune.store(on, std::memory_order_relaxed);
}

void OSCMIDI::getCommands(std::vector<std::string>& names) {
    Dorvel::getCommands(names);
    commands::appendNames(ownCommands, names);
}

bool OSCMIDI::getCommandHelp(const std::string& name, std::string& help) {
    // The base is asked first, so its help wins if both know a name.
    return Dorvel::getCommandHelp(name, help) || commands::findHelp(ownCommands, name, help);
}

void OSCMIDI::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    if (commands::commandOf(address) != midiCommand) {
        Dorvel::executeCommand(address, arguments);
        return;
    }
    if (!started.load() || (arguments.size() != 3 && arguments.size() != 4)) return;
    MIDIEvent event;
    event.status = lowByte(arguments[0]);
    event.data1 = lowByte(arguments[1]);
    event.data2 = lowByte(arguments[2]);
    event.reserved1 = hostTimeNanos();  // the record's time stamp
    // A fourth argument that is not a float is ignored; the event is still queued with its default
    // detune.
    if (arguments.size() == 4 && arguments[3].type == OSCArgument::typeFloat) event.detune = arguments[3].floatValue;
    ScopedLock hold(lock);
    if (pending.size() >= maxPendingEvents) {
        // Erasing one event before the append holds the queue at its limit. The log line comes
        // once in the module's life, while the counter goes on.
        pending.erase(pending.begin());
        dropped.fetch_add(1, std::memory_order_relaxed);
        if (!dropsLogged) {
            dropsLogged = true;
            logError() << getName() << ": more than " << maxPendingEvents
                       << " OSC MIDI events wait for processing; the oldest are dropped";
        }
    }
    pending.push_back(event);
}

void OSCMIDI::process() { run(currentCycle); }

void OSCMIDI::clockTick(int64_t cycleId, int32_t phase) {
    (void)phase;
    // With a connection on the output, process drives run instead.
    if (getMode() != modeProcessing || outputPorts.empty() || outputPorts[0].connectionCount > 0) return;
    processAsSink(cycleId, true);
    run(cycleId);
}

void OSCMIDI::run(int64_t cycle) {
    if (midiInputs.empty() || midiOutputs.empty()) return;
    // A second call in the same cycle skips the sending but still moves received events. The
    // initial INT64_MAX lets the first cycle through.
    if (cycle != lastSentCycle) {
        OSCClient* client = OSCClient::existingInstance();
        const bool detune = sendDetune.load(std::memory_order_relaxed);
        const std::string& id = uid;
        for (const MIDIEvent& event : midiInputs[0]) {
            // Without a client the cycle's events go unsent, and the cycle still counts as done.
            if (client == nullptr) break;
            OSCOutArgument arguments[4] = {OSCOutArgument::ofInt(event.status), OSCOutArgument::ofInt(event.data1),
                                           OSCOutArgument::ofInt(event.data2), OSCOutArgument::ofFloat(event.detune)};
            client->sendMIDI(id, midiCommand, arguments, detune ? 4 : 3);
        }
        lastSentCycle = cycle;
    }
    if (!lock.tryLock()) return;
    std::vector<MIDIEvent>& out = midiOutputs[0];
    // Staying within the capacity avoids an allocation here. With room for 256 and 300 events
    // pending, 256 move now and 44 stay, in order, for a later call.
    size_t room = out.capacity() > out.size() ? out.capacity() - out.size() : 0;
    size_t moved = std::min(room, pending.size());
    out.insert(out.end(), pending.begin(), pending.begin() + long(moved));
    pending.erase(pending.begin(), pending.begin() + long(moved));
    lock.unlock();
}

}  // namespace quorel
