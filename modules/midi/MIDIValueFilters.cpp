/*
 * Splits a MIDI stream in two by a number range: each event is copied to the first output if it
 * passes and to the second if not, so none is lost and the order within an output is kept.
 * MIDIValueFilter does this for five kinds of value, told apart by its Tested tag, and
 * MIDINoteFilterRange does it for note numbers. In both, parameterChanged puts the two bounds in
 * order and stores them as atomics, and process loads them once per block, so one block is judged
 * by one set of loaded bounds.
 */
#include "modules/midi/MIDIValueFilters.h"

#include <algorithm>
#include <tuple>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI in 1; MIDI out "Filtered Output", "Rejected Output"
// 0 "Min Value"  slider 0 .. 127 (pitch bend 16383), default 0
// 1 "Max Value"  slider 0 .. 127 (pitch bend 16383), default the top
//
// Note Filter (Range):
// 0 "Min Note"  integer 0 .. 127, 128 note labels, default 0
// 1 "Max Note"  integer 0 .. 127, 128 note labels, default 127
// 2 "Send non-Note messages to rejected output"  check box, off

namespace {

// Whole steps from 0 to top, as the bounds are read back as integers and compared with whole MIDI
// values.
Parameter* makeBound(ParameterSource* owner, int32_t id, const char* name, double value, double top) {
    return new Parameter(owner, id, translate(name), controlSlider, true, value, 0.0, top, 1.0, "", 0,
                         Parameter::curveLinear, "");
}

}  // namespace

// The tag is set ahead of the body, which takes the range from it. The defaults span the full
// range, so a new filter passes the events of its kind until a bound is moved.
MIDIValueFilter::MIDIValueFilter(Tested which, const char* id, const char* name) : tested(which) {
    typeId = id;
    typeName = name;
    NamedObject::setName(name);
    numMidiIn = 1;
    numMidiOut = 2;
    // Pitch bend has two 7-bit data bytes: 127 * 128 + 127 = 16383.
    const double top = tested == Tested::pitchBend ? 16383.0 : 127.0;
    if (tested == Tested::pitchBend) rangeMax.store(0, std::memory_order_relaxed);
    parameters.emplace(idMin, makeBound(this, idMin, "Min Value", 0.0, top));
    parameters.emplace(idMax, makeBound(this, idMax, "Max Value", top, top));
}

MIDIValueFilter::~MIDIValueFilter() = default;

void MIDIValueFilter::nameChannels() { midi::nameTwoOutputs(outputPorts); }

// Either bound may be the larger: Min 100 and Max 20 store 20 .. 100. Both are read again when one
// changes, because which is the lower depends on the pair.
void MIDIValueFilter::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id != -1 && id != idMin && id != idMax) return;
    const int32_t a = intOf(getParameter(idMin));
    const int32_t b = intOf(getParameter(idMax));
    rangeMin.store(std::min(a, b), std::memory_order_relaxed);
    rangeMax.store(std::max(a, b), std::memory_order_relaxed);
}

// Gives the value to test, or -1 for an event of another kind, which process then sends to the
// rejected output. A new Tested entry needs its own case here, or it would be read as pitch bend.
int32_t MIDIValueFilter::numberOf(const MIDIEvent& event) const {
    const uint8_t kind = midi::kindOf(event);
    switch (tested) {
        case Tested::aftertouchPressure:
            return kind == midi::polyPressure ? midi::keyOf(event.data2) : -1;
        case Tested::controllerValue:
            return kind == midi::controlChange ? midi::keyOf(event.data2) : -1;
        case Tested::channelPressure:
            // Channel pressure has a single data byte, so its value is in data1 and not in data2
            // as in the cases around it.
            return kind == midi::channelPressure ? midi::keyOf(event.data1) : -1;
        case Tested::noteVelocity:
            // Note-offs are tested too, by their own release velocity.
            return kind == midi::noteOff || kind == midi::noteOn ? midi::keyOf(event.data2) : -1;
        case Tested::pitchBend:
            break;
    }
    // The high part is in data2: 64 and 0 give 8192, the centre position.
    return kind == midi::pitchBend ? event.data2 * 128 + event.data1 : -1;
}

void MIDIValueFilter::process() {
    // Both outputs must exist, because index 1 is used below without a further check.
    if (midiInputs.empty() || midiOutputs.size() < 2) return;
    const int32_t low = rangeMin.load(std::memory_order_relaxed);
    const int32_t high = rangeMax.load(std::memory_order_relaxed);
    for (const MIDIEvent& event : midiInputs[0]) {
        const int32_t v = numberOf(event);
        // Both ends belong to the range: 20 .. 100 passes 20 and 100 and rejects 101. The test for
        // v >= 0 keeps other kinds out whatever the bounds are.
        const bool pass = v >= 0 && low <= v && v <= high;
        midiOutputs[pass ? 0 : 1].push_back(event);
    }
}

// This and the four classes after it add no behaviour: each picks the value to test, a type id and
// a name for the shared base.
MIDIAftertouchPressureFilter::MIDIAftertouchPressureFilter()
    : MIDIValueFilter(Tested::aftertouchPressure, "com.quorel.MIDIAftertouchPressureFilter",
                      "Aftertouch Pressure Filter") {}

MIDICCValueFilter::MIDICCValueFilter()
    : MIDIValueFilter(Tested::controllerValue, "com.quorel.MIDICCValueFilter", "CC Value Filter") {}

MIDIChannelPressurePressureFilter::MIDIChannelPressurePressureFilter()
    : MIDIValueFilter(Tested::channelPressure, "com.quorel.MIDIChannelPressurePressureFilter",
                      "Channel Pressure Pressure Filter") {}

MIDINoteVelocityFilter::MIDINoteVelocityFilter()
    : MIDIValueFilter(Tested::noteVelocity, "com.quorel.MIDINoteVelocityFilter", "Note Velocity Filter") {}

MIDIPitchbendValueFilter::MIDIPitchbendValueFilter()
    : MIDIValueFilter(Tested::pitchBend, "com.quorel.MIDIPitchbendValueFilter", "Pitchbend Value Filter") {}

MIDINoteFilterRange::MIDINoteFilterRange() {
    typeId = "com.quorel.MIDINoteFilterRange";
    typeName = "Note Filter (Range)";
    NamedObject::setName("Note Filter (Range)");
    numMidiIn = 1;
    numMidiOut = 2;
    std::vector<std::string> labels;
    // The position in the list is the note number, so the chosen index can be compared with a note
    // directly.
    for (uint32_t k = 0; k < midi::keyCount; ++k) labels.push_back(midi::noteText("%s Note:%3d", k));
    for (const auto& [id, name, value] : {std::tuple{idMinNote, "Min Note", 0}, std::tuple{idMaxNote, "Max Note", 127}}) {
        auto* p = new Parameter(this, id, translate(name), value, controlChoice, true, "", 0, 127, Parameter::curveLinear);
        p->setChoices(labels);
        // The two bounds have the same labels and so give the same cache name; a parameter with
        // other labels must not use it.
        p->setAttribute("useCachedChoice", "1");
        p->setAttribute("cachedChoiceName", "MIDINotes");
        parameters.emplace(id, p);
    }
    parameters.emplace(idNonNotesRejected,
                       makeCheckBox(this, idNonNotesRejected, "Send non-Note messages to rejected output", false));
}

MIDINoteFilterRange::~MIDINoteFilterRange() = default;

void MIDINoteFilterRange::nameChannels() { midi::nameTwoOutputs(outputPorts); }

// As in MIDIValueFilter, the bounds may come in either order; here they are also clamped, since a
// stored note has to fit the label list.
void MIDINoteFilterRange::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1 || id == idMinNote || id == idMaxNote) {
        // A stored value outside 0 .. 127 is held to the note range.
        const int32_t a = std::clamp(intOf(getParameter(idMinNote)), 0, 127);
        const int32_t b = std::clamp(intOf(getParameter(idMaxNote)), 0, 127);
        // The cast relies on the clamp above: without it, 300 would wrap to 44 and not end up at
        // 127.
        minNote.store(static_cast<uint8_t>(std::min(a, b)), std::memory_order_relaxed);
        maxNote.store(static_cast<uint8_t>(std::max(a, b)), std::memory_order_relaxed);
    }
    if (id == -1 || id == idNonNotesRejected)
        sendNonNotesToRejected.store(boolOf(getParameter(idNonNotesRejected)), std::memory_order_relaxed);
}

void MIDINoteFilterRange::process() {
    if (midiInputs.empty() || midiOutputs.size() < 2) return;
    const uint8_t low = minNote.load(std::memory_order_relaxed);
    const uint8_t high = maxNote.load(std::memory_order_relaxed);
    const bool othersRejected = sendNonNotesToRejected.load(std::memory_order_relaxed);
    for (const MIDIEvent& event : midiInputs[0]) {
        // Holds for all events that are not notes; the range has no say in them.
        bool pass = !othersRejected;
        // The mask drops the channel and the bit in which note-off (0x80) and note-on (0x90)
        // differ, so one comparison catches both: 0x93 becomes 0x80. Poly pressure (0xA0) stays
        // 0xA0 and counts as a non-note, though it carries a note number.
        if ((event.status & 0xE0) == midi::noteOff) {
            const uint8_t note = midi::keyOf(event.data1);
            // Tests the note number alone, so a note's on and off go to the same output as long as
            // the bounds do not change in between.
            pass = low <= note && note <= high;
        }
        midiOutputs[pass ? 0 : 1].push_back(event);
    }
}

}  // namespace quorel
