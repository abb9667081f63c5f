/*
 * Keeps the latest differing input event in an atomic and later turns it into the module's name.
 * showEvents, reached from process or clockTick, compares each event with the stored one, stores a
 * difference and then raises changed; onNonGuiIdle takes the flag down, reads the value and calls
 * setName. The release store on changed pairs with the acquire exchange, so whoever sees the flag
 * also sees the value stored before it. The terminal form has no output and hooks itself to a
 * clock in initialize.
 */
#include "modules/midi/ValueDisplays.h"

#include <cstdio>

#include "base/Translation.h"
#include "core/DorvelContext.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "modules/midi/shared/MonitorText.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// MIDI Value Display: MIDI in 1 (passthrough: MIDI out 1)
// 0 "User-friendly display"  check box, off, host-listed only
// Discrete Value Display: discrete in 1 (passthrough: discrete out 1); no parameters, no window

ValueDisplayBase::ValueDisplayBase(bool terminal) : terminalForm(terminal) {
    flags &= ~(flagRandomizeParameters | flagPresets);
}

// Unregisters from the context remembered in initialize rather than from whatever getContext
// returns by now, so the removal matches the earlier registration.
ValueDisplayBase::~ValueDisplayBase() {
    if (terminalForm) clockLink.detach(this, getContext(), dspInfo);
    if (idleContext != nullptr) idleContext->removeNonGuiIdleListener(this);
}

void ValueDisplayBase::initialize() {
    if (terminalForm) clockLink.attach(this, getContext(), dspInfo);
    // The null test keeps a repeated initialize from registering twice; without a context nothing
    // is registered and a later call can still do it.
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addNonGuiIdleListener(this);
    }
}

void ValueDisplayBase::resetStaticDSP() {
    if (terminalForm) clockLink.beforeChange(dspInfo);
}

void ValueDisplayBase::dspInfoChanged() {
    if (terminalForm) clockLink.afterChange(this, getContext(), dspInfo);
}

void ValueDisplayBase::clockTick(int64_t cycleId, int32_t) {
    // Emptiness is tested before port 0 is indexed. A passthrough instance, a mode other than
    // processing or an unconnected input makes the tick do nothing.
    if (!terminalForm || getMode() != modeProcessing || inputPorts.empty() || inputPorts[0].connectionCount <= 0) return;
    processAsSink(cycleId, true);
    showEvents();
}

void ValueDisplayBase::getCommands(std::vector<std::string>& names) { (void)names; }

MIDIValueDisplay::MIDIValueDisplay(int terminal) : ValueDisplayBase(terminal == 1) {
    typeId = terminalForm ? "com.quorel.MIDI.ValueDisplay.Terminal" : "com.quorel.MIDI.ValueDisplay";
    typeName = terminalForm ? "MIDI Value Display (Terminal)" : "MIDI Value Display";
    NamedObject::setName("MIDI Value Display");
    numMidiIn = 1;
    numMidiOut = terminalForm ? 0 : 1;
    auto* friendly = makeCheckBox(this, idUserFriendly, "User-friendly display", false);
    friendly->setListed(false);
    friendly->setHostListed(true);
    parameters.emplace(idUserFriendly, friendly);
    for (int32_t id : {idMode, idOpenUI})
        if (Parameter* standard = getParameter(id)) standard->setListed(false);
}

void MIDIValueDisplay::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // An id of -1 stands for all parameters at once, so it refreshes the cached flag too. The idle
    // side reads that atomic and not the parameter.
    if (id == -1 || id == idUserFriendly)
        userFriendly.store(boolOf(getParameter(idUserFriendly)), std::memory_order_relaxed);
}

void MIDIValueDisplay::showEvents() {
    if (midiInputs.empty()) return;
    uint32_t bytes = lastBytes.load(std::memory_order_relaxed);
    for (const MIDIEvent& event : midiInputs[0]) {
        // Packs the three bytes into one word so a single atomic store can never mix two messages:
        // 0x90, 0x3C, 0x64 become 0x903C64.
        const uint32_t now = static_cast<uint32_t>(event.status) << 16 | static_cast<uint32_t>(event.data1) << 8 |
                             event.data2;
        if (now != bytes) {
            bytes = now;
            lastBytes.store(bytes, std::memory_order_relaxed);
            changed.store(true, std::memory_order_release);
        }
        // Sits outside the comparison, so repeated messages still reach the output although they
        // cause no rename.
        if (!terminalForm && !midiOutputs.empty()) midiOutputs[0].push_back(event);
    }
}

void MIDIValueDisplay::onNonGuiIdle() {
    // The flag is cleared before the value is read: a change that arrives in between raises it
    // again and is shown on the next idle call. Several changes between two calls give one rename,
    // with the latest message.
    if (!changed.exchange(false, std::memory_order_acquire)) return;
    const uint32_t bytes = lastBytes.load(std::memory_order_relaxed);
    MIDIEvent event;
    event.status = static_cast<uint8_t>(bytes >> 16);
    event.data1 = static_cast<uint8_t>(bytes >> 8);
    event.data2 = static_cast<uint8_t>(bytes);
    if (userFriendly.load(std::memory_order_relaxed))
        midi::describeMessage(event, text, 511);
    else
        std::snprintf(text, sizeof text, "%x - %x - %x", event.status, event.data1, event.data2);
    // Through the engine instance, which renames the module on its own thread.
    Dorvel::setName(text);
}

DiscreteValueDisplay::DiscreteValueDisplay(int terminal) : ValueDisplayBase(terminal == 1) {
    typeId = terminalForm ? "com.quorel.discrete.ValueDisplay.Terminal" : "com.quorel.discrete.ValueDisplay";
    typeName = terminalForm ? "Discrete Value Display (Terminal)" : "Discrete Value Display";
    NamedObject::setName("Discrete Value Display");
    numDiscreteIn = 1;
    numDiscreteOut = terminalForm ? 0 : 1;
    flags &= ~flagModeParameters;
    uiKind = uiNone;
    if (Parameter* standard = getParameter(idMode)) standard->setListed(false);
}

void DiscreteValueDisplay::showEvents() {
    if (discreteInputs.empty()) return;
    double last = lastValue.load(std::memory_order_relaxed);
    for (const DiscreteEvent& event : discreteInputs[0]) {
        // Only value events are compared. NaN is neither below nor above anything, so it is not
        // stored and raises no flag, and a first value of 0.0 equals the initial one and leaves
        // the name alone.
        if (event.kind == DiscreteEvent::valueKind && (event.value < last || event.value > last)) {
            last = event.value;
            lastValue.store(last, std::memory_order_relaxed);
            changed.store(true, std::memory_order_release);
        }
        if (!terminalForm && !discreteOutputs.empty()) discreteOutputs[0].push_back(event);
    }
}

void DiscreteValueDisplay::onNonGuiIdle() {
    if (!changed.exchange(false, std::memory_order_acquire)) return;
    std::string shown;
    doubleToString(shown, false, lastValue.load(std::memory_order_relaxed));
    Dorvel::setName(shown);
}

}  // namespace quorel
