/*
 * One class serves two forms, fixed at construction: the pass-through form works in process(),
 * while the terminal form registers through clockLink and works from clockTick().
 */
#include "modules/control/MIDIDummy.h"

#include <vector>

#include "core/DorvelContext.h"
#include "core/MIDIEvent.h"

namespace quorel {

MIDIDummy::MIDIDummy(bool terminal) : terminalForm(terminal) {
    typeId = terminalForm ? "com.quorel.MIDIDummyTerminal" : "com.quorel.MIDIDummy";
    typeName = "MIDI Dummy";
    NamedObject::setName("MIDI Dummy");
    numMidiIn = 1;
    numMidiOut = terminalForm ? 0 : 1;
    uiKind = uiNone;
    flags &= ~(flagRandomizeParameters | flagPresets);
}

MIDIDummy::~MIDIDummy() {
    if (terminalForm) clockLink.detach(this, getContext(), dspInfo);
}

void MIDIDummy::initialize() {
    if (terminalForm) clockLink.attach(this, getContext(), dspInfo);
}

void MIDIDummy::resetStaticDSP() {
    if (terminalForm) clockLink.beforeChange(dspInfo);
}

void MIDIDummy::dspInfoChanged() {
    if (terminalForm) clockLink.afterChange(this, getContext(), dspInfo);
}

void MIDIDummy::process() {
    // The terminal form asks for no MIDI output, so its events end here.
    if (midiInputs.empty() || midiOutputs.empty()) return;
    std::vector<MIDIEvent>& out = midiOutputs[0];
    for (const MIDIEvent& event : midiInputs[0]) out.push_back(event);
}

void MIDIDummy::clockTick(int64_t cycleId, int32_t phase) {
    (void)phase;
    // Ticks keep coming while the terminal is attached; without a cable on the first port, or
    // outside processing mode, nothing upstream is pulled.
    if (getMode() != modeProcessing || inputPorts.empty() || inputPorts[0].connectionCount <= 0) return;
    processAsSink(cycleId, true);
}

}  // namespace quorel
