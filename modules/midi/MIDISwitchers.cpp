#include "modules/midi/MIDISwitchers.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/OutputChoice.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// MIDI Switcher:   MIDI in 1; MIDI out 16
// MIDI Switcher 2: MIDI in "MIDI to send to output", "MIDI to control switcher"; MIDI out N
// 0        "Active Output"  choice "Output 1" .. "Output N"
// 1 .. N   "Processing Mode Output k"  hidden, 0 .. 2: 0 on the active output, 1 elsewhere
// N + 1    "Close Notes on Output Change"  on
// N + 2    "Keep Track of Notes by Output, No Automatic Closing"  off (MIDI Switcher 2)
// 18, N + 3 "Close Sustain Pedal on Output Change"  off

MIDISwitcherBase::MIDISwitcherBase(uint32_t outputs, bool separateControl)
    : MIDINoteMonitor(16),
      numOutputs(outputs),
      twoInputs(separateControl),
      sustainId(static_cast<int32_t>(outputs) + (separateControl ? 3 : 2)),
      idle(*this, {idActiveOutput, idActiveOutput}, separateControl ? "MIDI Switcher 2 ports" : "MIDI Switcher") {
    typeName = separateControl ? "MIDI Switcher 2 ports" : "MIDI Switcher";
    NamedObject::setName(typeName);
    numMidiIn = separateControl ? 2 : 1;
    numMidiOut = numOutputs;
    idle.setPublisher([this](size_t slot, double value) {
        const auto output = static_cast<int32_t>(value);
        if (slot == slotPublished)
            publishOutputState(output);
        else if (activeOutput.load(std::memory_order_relaxed) == output)  // unless a switch came since
            publishOutputChoice(*this, output, numOutputs, false);
    });
    idle.publishOnIdleSide(slotInitialState);
    idle.setFollowUp([this](size_t) {
        for (uint32_t id = 0; id <= numOutputs; ++id) sendAlongLinksToOSC(getParameter(static_cast<int32_t>(id)));
    });

    auto* active = new Parameter(this, idActiveOutput, translate("Active Output"), controlChoice, true, 0.0, 0.0,
                                 numOutputs - 1.0, 1.0, "", 0, Parameter::curveLinear, "");
    std::vector<std::string> choices;
    const std::string outputWord = translate("Output ");
    const std::string mirrorWord = translate("Processing Mode Output");
    char text[128];
    for (uint32_t k = 1; k <= numOutputs; ++k) {
        if (separateControl) {
            std::snprintf(text, sizeof text, "%s%d", outputWord.c_str(), static_cast<int>(k));
            choices.emplace_back(text);
        } else {
            choices.push_back(translate("Output " + std::to_string(k)));
        }
    }
    active->setChoices(choices);
    parameters.emplace(idActiveOutput, active);
    for (uint32_t k = 1; k <= numOutputs; ++k) {
        const auto id = static_cast<int32_t>(k);
        std::string name;
        if (separateControl) {
            std::snprintf(text, sizeof text, "%s %d", mirrorWord.c_str(), static_cast<int>(k));
            name = text;
        } else {
            name = translate("Processing Mode Output " + std::to_string(k));
        }
        parameters.emplace(id, new Parameter(this, id, name, controlHidden, true, 0.0, 0.0, 2.0, 1.0, "", 0,
                                             Parameter::curveLinear, ""));
    }
    parameters.emplace(closeNotesId(), makeCheckBox(this, closeNotesId(), "Close Notes on Output Change", true));
    if (separateControl)
        parameters.emplace(numOutputs + 2, makeCheckBox(this, static_cast<int32_t>(numOutputs) + 2,
                                                        "Keep Track of Notes by Output, No Automatic Closing", false));
    parameters.emplace(sustainId, makeCheckBox(this, sustainId, "Close Sustain Pedal on Output Change", false));
}

MIDISwitcherBase::~MIDISwitcherBase() = default;

void MIDISwitcherBase::initialize() { idle.listen(getContext()); }

void MIDISwitcherBase::publishOutputState(int32_t output) { publishOutputChoice(*this, output, numOutputs); }

void MIDISwitcherBase::postLoad() {
    Dorvel::postLoad();
    // On the instance's thread with the links made and processing held: published at once, the
    // mirrors set for a save that follows a render without idle calls.
    idle.post(slotPublished, activeOutput.load(std::memory_order_relaxed));
}

void MIDISwitcherBase::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    const auto outputs = static_cast<int32_t>(numOutputs);
    if (id == -1 || id == idActiveOutput) {
        // A stored value outside the outputs is held to them.
        int32_t output = intOf(getParameter(idActiveOutput));
        if (output < 0) output = 0;
        if (output >= outputs) output = outputs - 1;
        activeOutput.store(output, std::memory_order_relaxed);
        // At initialisation the idle side shows the state in the switcher's own parameters
        // only: the links do not exist yet. A load publishes it once they do (postLoad).
        idle.post(id == -1 ? slotInitialState : slotPublished, output);
        closeNotesOnChange.store(boolOf(getParameter(closeNotesId()), true), std::memory_order_relaxed);
        closeSustainOnChange.store(boolOf(getParameter(sustainId)), std::memory_order_relaxed);
        if (twoInputs)
            keepTrackByOutput.store(boolOf(getParameter(outputs + 2)), std::memory_order_relaxed);
        return;
    }
    if (id >= 1 && id <= outputs) {
        // Other values stay in the mirror until the next publishing.
        if (intOf(parameter, 1) != 0) return;
        activeOutput.store(id - 1, std::memory_order_relaxed);
        idle.post(slotPublished, id - 1);
    } else if (id == closeNotesId()) {
        closeNotesOnChange.store(boolOf(parameter, true), std::memory_order_relaxed);
    } else if (id == sustainId) {
        const bool on = boolOf(parameter);
        closeSustainOnChange.store(on, std::memory_order_relaxed);
        if (!on) sustainClearRequested.store(true, std::memory_order_release);
    }
}

int32_t MIDISwitcherBase::beginBlock() {
    if (sustainClearRequested.exchange(false, std::memory_order_acquire)) sustainMask = 0;
    if (const uint64_t refusedNotes = takeRefused(); refusedNotes > 0) idle.countRefused(refusedNotes);
    const int32_t current = activeOutput.load(std::memory_order_relaxed);
    if (current != previousOutput) closeOutput(previousOutput, 0, 0, nullptr);
    // A skipped block (muted, bypassed, not pulled) may have missed a publication.
    const int64_t block = dspInfo != nullptr ? dspInfo->blockSize : 0;
    if (lastCycleId != 0 && currentCycle > lastCycleId && currentCycle - lastCycleId > block) idle.post(slotPublished, current);
    lastCycleId = currentCycle;
    return current;
}

void MIDISwitcherBase::closeOutput(int32_t output, int32_t offset, int32_t allOffOffset,
                                   const MIDIEvent* programChange) {
    if (output < 0 || static_cast<size_t>(output) >= midiOutputs.size()) return;
    std::vector<MIDIEvent>& out = midiOutputs[static_cast<size_t>(output)];
    if (closeNotesOnChange.load(std::memory_order_relaxed)) {
        if (programChange != nullptr) {
            // The two controllers carry the program change's other fields (the single-input
            // form) or none (the control-input form: allOffOffset then equals offset).
            for (uint8_t controller : {midi::allNotesOff, midi::allSoundOff}) {
                MIDIEvent event = twoInputs ? MIDIEvent{} : *programChange;
                event.status = static_cast<uint8_t>(midi::controlChange | midi::channelOf(*programChange));
                event.data1 = controller;
                event.data2 = 0;
                event.sampleOffset = allOffOffset;
                out.push_back(event);
            }
        }
        for (uint32_t c = 0; c < midi::channelCount; ++c) closeNotes(out, offset, c);
    }
    if (closeSustainOnChange.load(std::memory_order_relaxed)) {
        midi::appendPedalReleases(out, sustainMask, offset);
        sustainMask = 0;
    }
}

void MIDISwitcherBase::forward(const MIDIEvent& event, int32_t output) {
    if (closeSustainOnChange.load(std::memory_order_relaxed)) midi::followPedal(sustainMask, event);
    midiOutputs[static_cast<size_t>(output)].push_back(event);
    trackEvent(event);
}

void MIDISwitcherBase::switchByProgram(const MIDIEvent& programChange, int32_t newOutput, int32_t allOffOffset) {
    // The output already active is closed all the same.
    closeOutput(activeOutput.load(std::memory_order_relaxed), programChange.sampleOffset, allOffOffset,
                &programChange);
    activeOutput.store(newOutput, std::memory_order_relaxed);
    idle.post(slotPublished, newOutput);
}

MIDISwitcher::MIDISwitcher() : MIDISwitcherBase(16, false) { typeId = "com.quorel.MIDISwitcher"; }

MIDISwitcher::~MIDISwitcher() = default;

void MIDISwitcher::process() {
    if (midiInputs.empty() || midiOutputs.size() < numOutputs) return;
    int32_t current = beginBlock();
    for (const MIDIEvent& event : midiInputs[0]) {
        if (midi::kindOf(event) == midi::programChange) {
            // The all-off controllers go at the start of the block, the note-offs at the change.
            switchByProgram(event, event.data1 & 0x0F, 0);
            current = event.data1 & 0x0F;
            continue;
        }
        forward(event, current);
    }
    endBlock(current);
}

namespace {

unsigned int checkedOutputs(unsigned int n) { return n == 32 || n == 64 || n == 128 ? n : 16u; }

}  // namespace

MIDISwitcher2::MIDISwitcher2(unsigned int outputs) : MIDISwitcherBase(checkedOutputs(outputs), true) {
    if (numOutputs == 16) {
        typeId = "com.quorel.MIDISwitcher2";
    } else {
        char text[64];
        std::snprintf(text, sizeof text, "com.quorel.MIDISwitcher2_%u", numOutputs);
        typeId = text;
    }
}

MIDISwitcher2::~MIDISwitcher2() = default;

void MIDISwitcher2::nameChannels() {
    midi::namePort(inputPorts, portMIDI, 0, translate("MIDI to send to output"));
    midi::namePort(inputPorts, portMIDI, 1, translate("MIDI to control switcher"));
}

void MIDISwitcher2::parameterChanged(int32_t id, Parameter* parameter) {
    MIDISwitcherBase::parameterChanged(id, parameter);
    // The two switches are never on together: turning one on turns the other off, which runs
    // this handler again for it.
    if (id == closeNotesId()) {
        if (!boolOf(parameter, true) || !keepTrackByOutput.load(std::memory_order_relaxed)) return;
        if (Parameter* other = getParameter(keepTrackId())) {
            setParameterValue(other, false);
            fireParameterUpdate(other, true);
        }
    } else if (id == keepTrackId()) {
        const bool on = boolOf(parameter);
        keepTrackByOutput.store(on, std::memory_order_relaxed);
        if (!on) {
            forgetRequested.store(true, std::memory_order_release);
        } else if (closeNotesOnChange.load(std::memory_order_relaxed)) {
            if (Parameter* other = getParameter(closeNotesId())) {
                setParameterValue(other, false);
                fireParameterUpdate(other, true);
            }
        }
    }
}

void MIDISwitcher2::process() {
    if (midiInputs.size() < 2 || midiOutputs.size() < numOutputs) return;
    if (forgetRequested.exchange(false, std::memory_order_acquire)) notesByOutput.clear();
    int32_t current = beginBlock();
    const std::vector<MIDIEvent>& data = midiInputs[0];
    const std::vector<MIDIEvent>& control = midiInputs[1];
    // Both lists are in time order: merging them is the stable sort by offset, data events
    // first at equal offsets, with no list of our own to fill.
    size_t d = 0, c = 0;
    while (d < data.size() || c < control.size()) {
        if (c < control.size() && midi::kindOf(control[c]) != midi::programChange) {
            ++c;  // only program changes control the switcher
            continue;
        }
        const bool takeControl =
            c < control.size() && (d == data.size() || control[c].sampleOffset < data[d].sampleOffset);
        if (takeControl) {
            const MIDIEvent& event = control[c++];
            const auto output = static_cast<int32_t>(event.data1 % numOutputs);
            switchByProgram(event, output, event.sampleOffset);
            current = output;
            continue;
        }
        const MIDIEvent& event = data[d++];
        int32_t destination = current;
        if (keepTrackByOutput.load(std::memory_order_relaxed)) {
            const uint32_t channel = midi::channelOf(event);
            const uint8_t note = midi::keyOf(event.data1);
            if (midi::isNoteOn(event))
                notesByOutput.add(channel, note, event.detune, current, handOver());
            else if (midi::isNoteOff(event))
                if (const int32_t earlier = notesByOutput.take(channel, note, event.detune); earlier >= 0)
                    destination = earlier;
        }
        forward(event, destination);
    }
    endBlock(current);
}

MIDISwitcher2::NoteOutputs::NoteOutputs() { clear(); }

void MIDISwitcher2::NoteOutputs::clear() {
    for (auto& row : plain)
        for (int16_t& entry : row) entry = -1;
    detunedCount = 0;
}

void MIDISwitcher2::NoteOutputs::add(uint32_t channel, uint8_t note, float detune, int32_t output,
                                     IdleHandOver& report) {
    if (detune == 0.0f) {
        if (plain[channel][note] < 0) plain[channel][note] = static_cast<int16_t>(output);
        return;
    }
    for (uint32_t k = 0; k < detunedCount; ++k)
        if (detuned[k].channel == channel && detuned[k].note == note && detuned[k].detune == detune) return;
    if (detunedCount == detunedCapacity) {
        report.countRefused();
        return;
    }
    detuned[detunedCount++] = Detuned{static_cast<uint8_t>(channel), note, detune, output};
}

int32_t MIDISwitcher2::NoteOutputs::take(uint32_t channel, uint8_t note, float detune) {
    if (detune == 0.0f) {
        const int32_t output = plain[channel][note];
        plain[channel][note] = -1;
        return output;
    }
    for (uint32_t k = 0; k < detunedCount; ++k) {
        if (detuned[k].channel != channel || detuned[k].note != note || detuned[k].detune != detune) continue;
        const int32_t output = detuned[k].output;
        std::memmove(&detuned[k], &detuned[k + 1], (detunedCount - k - 1) * sizeof(Detuned));
        --detunedCount;
        return output;
    }
    return -1;
}

}  // namespace quorel
