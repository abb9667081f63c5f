/*
 * Turns a semicolon-separated text into numbers and moves a position through them as note-ons
 * arrive. rebuildList() parses the text and replaces the list; step() reads it and passes the
 * chosen number to publish(), which hands it to the idle side. The passthrough variant steps from
 * process(), the terminal one also from clockTick(), for which it attaches to the clock in
 * initialize(). List and position belong together: a position other than 0 is stored only with the
 * lock held.
 */
#include "modules/midi/MIDINoteOnToValueList.h"

#include <algorithm>
#include <cfloat>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/NumberText.h"
#include "core/OSCCallback.h"
#include "core/Parameter.h"
#include "core/StringRoutines.h"
#include "modules/shared/CommandTable.h"
#include "modules/shared/ControlKinds.h"

namespace quorel {

// Ports: MIDI in 1, then sample in "Input Trigger for reset"; the passthrough variant MIDI out 1.
// 0 "Modulation"  hard range of a float, user and preset range 0 .. 1, hidden
// 1 "Values"      text area, ""

namespace {

const commands::Command ownCommands[] = {
    {"value_list_set", "Set the value list :\n[string]"},
};

}  // namespace

MIDINoteOnToValueList::MIDINoteOnToValueList(bool passthroughVariant)
    : passthrough(passthroughVariant), idle(*this, {idModulation}, "Note On To Value List") {
    typeId = passthrough ? "com.quorel.MIDINoteOnToValueList1" : "com.quorel.MIDINoteOnToValueList";
    typeName = "Note On To Value List";
    NamedObject::setName("Note On To Value List");
    numMidiIn = 1;
    numSampleIn = 1;
    numMidiOut = passthrough ? 1 : 0;
    flags &= ~(flagMIDILearn | flagRandomizeParameters);
    // The hard range is wide so that the user range can be moved well beyond 0 .. 1; publish()
    // applies the user range.
    auto* modulation = new Parameter(this, idModulation, translate("Modulation"), controlHidden, true, 0.0, -FLT_MAX,
                                     FLT_MAX, 0.01, "", 3, Parameter::curveLinear, "");
    modulation->setUserMin(0.0);
    modulation->setUserMax(1.0);
    modulation->setPresetRange(0.0, 1.0);
    parameters.emplace(idModulation, modulation);
    parameters.emplace(idValues, new Parameter(this, idValues, translate("Values"), "", controlTextArea, true, "",
                                               Parameter::curveLinear));
    list.reserve(32);
}

MIDINoteOnToValueList::~MIDINoteOnToValueList() {
    // Mirrors initialize(): only the terminal variant was attached to the clock.
    if (!passthrough) clockLink.detach(this, getContext(), dspInfo);
}

void MIDINoteOnToValueList::initialize() {
    if (!passthrough) clockLink.attach(this, getContext(), dspInfo);
    idle.listen(getContext());
}

void MIDINoteOnToValueList::resetStaticDSP() {
    // One half of a pair with dspInfoChanged(): the clock link is told before the settings change
    // and again after it.
    if (!passthrough) clockLink.beforeChange(dspInfo);
}

void MIDINoteOnToValueList::dspInfoChanged() {
    if (!passthrough) clockLink.afterChange(this, getContext(), dspInfo);
}

// The MIDI input comes first, the trigger second (the base makes sample ports first).
void MIDINoteOnToValueList::nameChannels() {
    // The kind test makes a repeated call harmless: once the MIDI port is first, nothing is
    // swapped back. The channel ids are then rewritten to match the new order.
    if (inputPorts.size() == 2 && inputPorts[0].kind == portSample) {
        std::swap(inputPorts[0], inputPorts[1]);
        for (uint32_t k = 0; k < 2; ++k) inputPorts[k].channelId = k;
    }
    midi::namePort(inputPorts, portSample, 0, translate("Input Trigger for reset"));
}

void MIDINoteOnToValueList::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1 || id == idValues) rebuildList();
}

// Parsing is done before the lock is taken, so the audio thread finds it busy only for the swap
// and the position check.
void MIDINoteOnToValueList::rebuildList() {
    Parameter* text = getParameter(idValues);
    if (text == nullptr) return;
    std::string trimmed;
    trim(text->getStringValue(), trimmed);
    std::vector<std::string> pieces;
    splitString(trimmed, ";", pieces);
    std::vector<double> numbers;
    for (const std::string& piece : pieces) {
        // A piece that does not convert is left out and the later ones close up: "0;x;0.5" gives
        // two numbers, with 0.5 at index 1.
        double v = 0.0;
        if (QStringToDouble(piece, v)) numbers.push_back(v);
    }
    ScopedLock guard(lock);
    // The old numbers move into the local vector, which is destroyed after the guard, so their
    // memory is freed with the lock already released. When a list of five shrinks to two, a
    // position of 3 goes back to 0.
    list.swap(numbers);
    // Under the lock, so the audio thread never reads a position beyond a shortened list.
    if (position.load(std::memory_order_relaxed) >= list.size()) position.store(0, std::memory_order_relaxed);
}

std::vector<double> MIDINoteOnToValueList::values() {
    ScopedLock guard(lock);
    return list;
}

// With a user range of 0 to 1, a listed 1.5 is published as 1. The user minimum must not exceed
// the maximum, as std::clamp requires.
void MIDINoteOnToValueList::publish(double value) {
    if (Parameter* modulation = getParameter(idModulation))
        value = std::clamp(value, modulation->getUserMin(), modulation->getUserMax());
    idle.post(0, value);
}

void MIDINoteOnToValueList::step() {
    const double* trigger = sampleInputs.empty() ? nullptr : sampleInput(0);
    // One hit is enough: several trigger samples in a block make one reset, and their offsets are
    // not used.
    bool fired = false;
    if (trigger != nullptr)
        for (uint32_t k = 0; k < portBlockSize && !fired; ++k) fired = trigger[k] == 1.0;
    const std::vector<MIDIEvent>* events = midiInputs.empty() ? nullptr : &midiInputs[0];
    // The lock is tried last, so a block without events does not touch it here, and code below
    // this branch runs with the lock held. When the lock is busy, the block's note-ons are not
    // counted.
    if (events == nullptr || events->empty() || !lock.tryLock()) {
        if (!fired) return;
        // Needs no lock, since 0 is the start position for a list of any length, even an empty
        // one.
        position.store(0, std::memory_order_relaxed);
        if (lock.tryLock()) {
            if (!list.empty()) publish(list[0]);
            lock.unlock();
        }
        return;
    }
    // The trigger goes first: a block's note-ons then step on from the first value.
    uint64_t at = position.load(std::memory_order_relaxed);
    if (fired) {
        at = 0;
        if (!list.empty()) publish(list[0]);
    }
    for (const MIDIEvent& event : *events) {
        if (!midi::isNoteOn(event)) continue;
        // With no numbers to step through, each note-on publishes the user minimum.
        if (list.empty()) {
            at = 0;
            if (Parameter* modulation = getParameter(idModulation)) publish(modulation->getUserMin());
            continue;
        }
        // The position moves before the value is read: with "0;0.25;0.5" at position 0, three
        // note-ons publish 0.25, 0.5 and 0.
        ++at;
        if (at >= list.size()) at = 0;
        publish(list[at]);
    }
    // Stored before unlocking; otherwise a rebuild could shorten the list in between and this
    // store would bring back an index beyond its end.
    position.store(at, std::memory_order_relaxed);
    lock.unlock();
}

void MIDINoteOnToValueList::process() {
    step();
    // The events are passed on unchanged, even when step() found the list busy.
    if (passthrough && !midiInputs.empty() && !midiOutputs.empty())
        midiOutputs[0].insert(midiOutputs[0].end(), midiInputs[0].begin(), midiInputs[0].end());
}

void MIDINoteOnToValueList::stop() {
    Dorvel::stop();
    clearChannels(true, portAllKinds);
    // Only the position goes back; no value is published here, so the next note-on steps to the
    // second number.
    position.store(0, std::memory_order_relaxed);
}

void MIDINoteOnToValueList::clockTick(int64_t cycleId, int32_t) {
    // The passthrough variant steps in process(); stepping on the tick as well would count its
    // note-ons twice.
    if (passthrough || getMode() != modeProcessing) return;
    bool cabled = false;
    for (const ChannelInfo& port : inputPorts) cabled = cabled || port.connectionCount > 0;
    if (!cabled) return;
    // Comes before step(), which reads the input buffers.
    processAsSink(cycleId, true);
    step();
}

void MIDINoteOnToValueList::getCommands(std::vector<std::string>& names) {
    Dorvel::getCommands(names);
    commands::appendNames(ownCommands, names);
}

bool MIDINoteOnToValueList::getCommandHelp(const std::string& name, std::string& help) {
    // The base is asked first; the own table is searched only when the base has no help for the
    // name.
    return Dorvel::getCommandHelp(name, help) || commands::findHelp(ownCommands, name, help);
}

void MIDINoteOnToValueList::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    if (commands::commandOf(address) != "value_list_set") {
        Dorvel::executeCommand(address, arguments);
        return;
    }
    if (arguments.empty() || arguments.front().type != OSCArgument::typeString) {
        logError() << "Note On To Value List: value_list_set takes a string";
        return;
    }
    Parameter* text = getParameter(idValues);
    if (text == nullptr) return;
    // The command changes the text parameter, not the list, so text and list cannot drift apart:
    // rebuildList() remains the one place that fills the list.
    setParameterValue(text, arguments.front().stringValue);
    fireParameterUpdate(text, true);
}

}  // namespace quorel
