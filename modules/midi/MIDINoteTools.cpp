/*
 * Three small modules that control when notes and controllers end. The closer passes its input
 * through while the monitor base tracks the sounding notes, and on a trigger merges their endings
 * into the output. The two latches turn repeated presses into on and off by keeping one state per
 * key or controller number, which initialize() clears and process() flips.
 */
#include "modules/midi/MIDINoteTools.h"

#include <cstring>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Note Closer: MIDI in 1, sample or discrete in "Send Notes Off Trigger"; MIDI out 1; no window
// Note Latch:  MIDI in 1; MIDI out 1; no window
// CC Latch:    MIDI in 1; MIDI out 1
//   0 "Reset all CCs"  push button, not saved

MIDINoteCloser::MIDINoteCloser(int variant)
    : MIDINoteMonitor(16), triggerVariant(variant), idle(*this, {}, "MIDI Note Closer") {
    typeId = variant == 0 ? "com.quorel.MIDINoteCloser" : "com.quorel.discrete.MIDINoteCloser";
    typeName = "MIDI Note Closer";
    NamedObject::setName("MIDI Note Closer");
    numMidiIn = 1;
    numMidiOut = 1;
    // Variant 0 takes the trigger as a sample input, any other variant as a discrete one;
    // process() and nameChannels() make the same choice and must stay in step with it.
    if (variant == 0)
        numSampleIn = 1;
    else
        numDiscreteIn = 1;
    uiKind = uiNone;
    flags &= ~(flagRandomizeParameters | flagPresets);
    // Room for each key of each channel plus the detuned notes, so that one closing of them all
    // fits without allocating on the audio thread.
    closing.reserve(midi::channelCount * midi::keyCount + MIDINoteMonitor::detunedCapacity);
}

MIDINoteCloser::~MIDINoteCloser() = default;

void MIDINoteCloser::initialize() { idle.listen(getContext()); }

void MIDINoteCloser::nameChannels() {
    midi::namePort(inputPorts, triggerVariant == 0 ? portSample : portDiscrete, 0,
                   translate("Send Notes Off Trigger"));
}

// Endings are gathered in the list with the offset of the trigger, not sent directly, because
// process() still has to merge them with the input.
void MIDINoteCloser::closeAll(int32_t offset) {
    for (uint32_t c = 0; c < midi::channelCount; ++c) closeNotes(closing, offset, c);
}

void MIDINoteCloser::process() {
    if (midiInputs.empty() || midiOutputs.empty()) return;
    const std::vector<MIDIEvent>& in = midiInputs[0];
    // The whole block is tracked first: a trigger closes notes that start after it, too.
    for (const MIDIEvent& event : in) trackEvent(event);
    // Notes the monitor could not take are passed on as a count, to be reported on the idle side.
    if (const uint64_t refusedNotes = takeRefused(); refusedNotes > 0) idle.countRefused(refusedNotes);
    // Clearing keeps the reserved room for the next block.
    closing.clear();
    if (triggerVariant != 0) {
        if (!discreteInputs.empty())
            for (const DiscreteEvent& event : discreteInputs[0])
                if (event.kind == DiscreteEvent::valueKind && event.value == 1.0)
                    closeAll(static_cast<int32_t>(event.sampleOffset));
    } else if (!sampleInputs.empty() && sampleInputs[0] != nullptr) {
        const double* trigger = sampleInputs[0];
        // Truncated toward zero the sample is 1: from 1.0 up to, not including, 2.0.
        for (uint32_t i = 0; i < portBlockSize; ++i)
            if (trigger[i] >= 1.0 && trigger[i] < 2.0) closeAll(static_cast<int32_t>(i));
    }
    // Passed events and closing events are each in time order; at equal offsets the passed
    // ones come first.
    std::vector<MIDIEvent>& out = midiOutputs[0];
    // A merge of two ordered lists: input at 0 and 10 with an ending at 10 goes out as 0, 10,
    // ending. The passed event comes first at a tie, so a note starting on the trigger's sample is
    // started before it is ended.
    size_t p = 0, c = 0;
    while (p < in.size() || c < closing.size()) {
        // The end of the closing list is tested first, so that neither list is read past its last
        // entry.
        if (c == closing.size() || (p < in.size() && in[p].sampleOffset <= closing[c].sampleOffset))
            out.push_back(in[p++]);
        else
            out.push_back(closing[c++]);
    }
}

MIDINoteLatch::MIDINoteLatch() {
    typeId = "com.quorel.MIDINoteLatch";
    typeName = "Note Latch";
    NamedObject::setName("Note Latch");
    numMidiIn = 1;
    numMidiOut = 1;
    uiKind = uiNone;
    flags &= ~(flagRandomizeParameters | flagPresets);
}

MIDINoteLatch::~MIDINoteLatch() = default;

// Forgets the latched notes without sending anything for them.
void MIDINoteLatch::initialize() {
    std::memset(noteLatched, 0, sizeof noteLatched);
    std::memset(noteChannel, 0, sizeof noteChannel);
}

// Only sounding note-ons and "all notes off" have an effect. Note-offs are dropped, which is what
// keeps a note on after its key is let go.
void MIDINoteLatch::process() {
    if (midiInputs.empty() || midiOutputs.empty()) return;
    std::vector<MIDIEvent>& out = midiOutputs[0];
    for (const MIDIEvent& event : midiInputs[0]) {
        const uint8_t kind = midi::kindOf(event);
        const uint8_t channel = midi::channelOf(event);
        if (kind == midi::controlChange && event.data1 == midi::allNotesOff) {
            // Ends the latched notes of all channels, whatever channel the message came on, each
            // on the channel stored when it was latched. The message itself is not passed on.
            for (uint32_t k = 0; k < midi::keyCount; ++k) {
                if (noteLatched[k] == 0) continue;
                out.push_back(midi::makeEvent(static_cast<uint8_t>(midi::noteOn | noteChannel[k]),
                                              static_cast<uint8_t>(k), 0, event.sampleOffset));
                noteLatched[k] = 0;
                noteChannel[k] = 0;
            }
        } else if (kind == midi::noteOn && event.data2 != 0) {
            const uint8_t k = midi::keyOf(event.data1);
            MIDIEvent copy = event;
            copy.status = static_cast<uint8_t>(midi::noteOn | channel);
            // Key 60 at velocity 90 goes out as it came and is latched; the next press of 60 goes
            // out with velocity 0 and frees the entry.
            if (noteLatched[k] == 0) {
                noteLatched[k] = 1;
                noteChannel[k] = channel;
            } else {
                copy.data2 = 0;
                noteLatched[k] = 0;
                noteChannel[k] = 0;
            }
            out.push_back(copy);
        }
    }
}

MIDICCLatch::MIDICCLatch() {
    typeId = "com.quorel.MIDICCLatch";
    typeName = "CC Latch";
    NamedObject::setName("CC Latch");
    numMidiIn = 1;
    numMidiOut = 1;
    flags &= ~(flagRandomizeParameters | flagPresets);
    auto* reset = new Parameter(this, idResetAll, translate("Reset all CCs"), false, controlPushButton, true,
                                Parameter::curveLinear);
    // A button, not a state: not saved, and a recall sets it without pressing it.
    reset->setSaveable(false);
    reset->setStrictBool(true);
    parameters.emplace(idResetAll, reset);
}

MIDICCLatch::~MIDICCLatch() = default;

void MIDICCLatch::initialize() { std::memset(ccLatched, 0, sizeof ccLatched); }

void MIDICCLatch::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // Only the press counts; the button going back to false requests nothing.
    if (id == idResetAll && boolOf(parameter)) resetPending.store(true, std::memory_order_release);
}

void MIDICCLatch::process() {
    if (midiInputs.empty() || midiOutputs.empty()) return;
    std::vector<MIDIEvent>& out = midiOutputs[0];
    // Taking the flag and clearing it in one step makes several presses between blocks a single
    // reset. It runs before the events, so its messages at offset 0 come first and a controller in
    // the same block starts from the cleared state.
    if (resetPending.exchange(false, std::memory_order_acquire)) {
        // Always on channel 1: the table does not remember channels.
        for (uint32_t k = 0; k < midi::keyCount; ++k) {
            if (ccLatched[k] == 0) continue;
            midi::appendController(out, 0, static_cast<uint8_t>(k), 0, 0);
            ccLatched[k] = 0;
        }
    }
    for (const MIDIEvent& event : midiInputs[0]) {
        // Only a full 127 toggles. Other values, such as the 0 a pedal sends when let go, are
        // dropped together with everything that is not a controller.
        if (midi::kindOf(event) != midi::controlChange || event.data2 != 127) continue;
        const uint8_t k = midi::keyOf(event.data1);
        MIDIEvent copy = event;
        // Reads the state before the next line flips it. For one controller the inputs 127, 0, 127
        // give 127, nothing, 0.
        copy.data2 = ccLatched[k] == 0 ? 127 : 0;
        ccLatched[k] = ccLatched[k] == 0 ? 1 : 0;
        out.push_back(copy);
    }
}

}  // namespace quorel
