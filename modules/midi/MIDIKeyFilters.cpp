/*
 * Splits the MIDI input between two outputs by on/off switches, looked up with a number taken from
 * the message. MIDIKeyFilter does the work; the six small classes at the end only hand it a Key,
 * which fixes the switch count, the defaults, the names and how the number is found. The
 * constructor makes the parameters, parameterChanged() copies their states into atomics, and
 * process() picks the route() for the Key, which reads those atomics while it sorts the events.
 */
#include "modules/midi/MIDIKeyFilters.h"

#include <cstdio>
#include <string>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/midi/shared/ControllerNames.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI in 1; MIDI out "Filtered Output", "Rejected Output"
// ids 0 .. keys - 1: one check box per key; id keys: the option (not in the Channel Filter)
//
// | member           | tested kind | key                  | keys | switch name              | default |
// | Aftertouch       | 0xA0        | data1 & 0x7F         | 128  | "%s Aftertouch:%3d"      | off     |
// | CC               | 0xB0        | data1 & 0x7F         | 128  | " CC#%3d : %s"           | off     |
// | PC               | 0xC0        | data1, 128 up reject | 128  | "Program Change #%3d"    | off     |
// | Note             | 0x80, 0x90  | data1 & 0x7F         | 128  | "%s Note:%3d"            | off     |
// | Channel Pressure | 0xD0        | data1 & 0x7F, >15 rej| 16   | "Channel Pressure" k + 1 | on      |
// | Channel          | every event | status & 0x0F        | 16   | "Channel" k + 1          | on      |

namespace {

struct Member {
    // At most 128, the size of keyEnabled. It is also the parameter id of the option, which
    // follows the last switch.
    uint32_t keys;
    bool defaultOn;
    const char* option;  // null: no option
};

Member memberOf(MIDIKeyFilter::Key key) {
    switch (key) {
        case MIDIKeyFilter::Key::aftertouch:
            return {128, false, "Send non-Aftertouch messages to rejected output"};
        case MIDIKeyFilter::Key::controller:
            return {128, false, "Send non-CC messages to rejected output"};
        case MIDIKeyFilter::Key::program:
            return {128, false, "Send non-Program Change messages to rejected output"};
        case MIDIKeyFilter::Key::note:
            return {128, false, "Send non-Note messages to rejected output"};
        case MIDIKeyFilter::Key::channelPressure:
            return {16, true, "Send non-Channel Pressure messages to rejected output"};
        case MIDIKeyFilter::Key::channel:
            break;
    }
    // Key::channel ends up here. It needs no option because every event yields a channel number,
    // so there are no other messages to place.
    return {16, true, nullptr};
}

// k is the zero-based key that keyFor() returns. The last two kinds show it plus one, so the
// switch for channel number 0 reads "Channel 1", while note, controller and program names show k
// itself.
std::string switchName(MIDIKeyFilter::Key key, uint32_t k) {
    char text[128];
    const int number = static_cast<int>(k);
    switch (key) {
        case MIDIKeyFilter::Key::aftertouch:
            return midi::noteText("%s Aftertouch:%3d", k);
        case MIDIKeyFilter::Key::note:
            return midi::noteText("%s Note:%3d", k);
        case MIDIKeyFilter::Key::controller:
            // k indexes controllerNames directly and must stay below the 128 keys of this member.
            // A text too long for the buffer is cut by snprintf, not written past its end.
            std::snprintf(text, sizeof text, " CC#%3d : %s", number, controllerNames[k]);
            return text;
        case MIDIKeyFilter::Key::program:
            std::snprintf(text, sizeof text, "Program Change #%3d", number);
            return text;
        case MIDIKeyFilter::Key::channelPressure:
            std::snprintf(text, sizeof text, "%s %d", translate("Channel Pressure").c_str(), number + 1);
            return text;
        case MIDIKeyFilter::Key::channel:
            break;
    }
    std::snprintf(text, sizeof text, "%s %d", translate("Channel").c_str(), number + 1);
    return text;
}

}  // namespace

// The argument is named apart from the field, so key below means the member, which the initializer
// list has already set.
MIDIKeyFilter::MIDIKeyFilter(Key which, const char* id, const char* name) : key(which) {
    typeId = id;
    typeName = name;
    NamedObject::setName(name);
    numMidiIn = 1;
    numMidiOut = 2;
    const Member member = memberOf(key);
    keyCount = member.keys;
    hasOption = member.option != nullptr;
    for (uint32_t k = 0; k < keyCount; ++k) {
        // Parameter id and key are the same number; parameterChanged() relies on this to index
        // keyEnabled with the id.
        const auto pid = static_cast<int32_t>(k);
        // Sets the mirror to the parameter's default, so both agree before any change arrives.
        // With 16 keys the entries from 16 up are not set here, and keyFor() yields no index that
        // reaches them.
        keyEnabled[k].store(member.defaultOn, std::memory_order_relaxed);
        parameters.emplace(pid, new Parameter(this, pid, switchName(key, k), member.defaultOn, controlCheckBox, true,
                                              Parameter::curveLinear));
    }
    // The option starts off, like its mirror, so messages of other kinds go to the filtered output
    // until it is switched on.
    if (hasOption) {
        const auto pid = static_cast<int32_t>(keyCount);
        // Only the Note Filter's option text goes through the catalogue.
        const std::string text = key == Key::note ? translate(member.option) : std::string(member.option);
        parameters.emplace(pid, new Parameter(this, pid, text, false, controlCheckBox, true, Parameter::curveLinear));
    }
}

MIDIKeyFilter::~MIDIKeyFilter() = default;

void MIDIKeyFilter::nameChannels() { midi::nameTwoOutputs(outputPorts); }

// Keeps the atomics in step with the parameters. An id of -1 rereads them all, an id below
// keyCount updates that one switch, and the id equal to keyCount updates the option where there is
// one; other ids change nothing here.
void MIDIKeyFilter::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1) {
        for (uint32_t k = 0; k < keyCount; ++k)
            keyEnabled[k].store(boolOf(getParameter(static_cast<int32_t>(k))), std::memory_order_relaxed);
        if (hasOption) sendNonMatchingToRejected.store(boolOf(getParameter(optionId())), std::memory_order_relaxed);
    } else if (id >= 0 && id < static_cast<int32_t>(keyCount)) {
        keyEnabled[id].store(boolOf(parameter), std::memory_order_relaxed);
    } else if (hasOption && id == optionId()) {
        sendNonMatchingToRejected.store(boolOf(parameter), std::memory_order_relaxed);
    }
}

// K is known at compile time, so each instance keeps only its own test. A note-on with data1 60
// gives 60 in the Note Filter and -1 in the CC Filter.
template <MIDIKeyFilter::Key K>
int32_t MIDIKeyFilter::keyFor(const MIDIEvent& event) {
    const uint8_t kind = midi::kindOf(event);
    if constexpr (K == Key::aftertouch) return kind == midi::polyPressure ? midi::keyOf(event.data1) : -1;
    if constexpr (K == Key::controller) return kind == midi::controlChange ? midi::keyOf(event.data1) : -1;
    if constexpr (K == Key::program) {
        if (kind != midi::programChange) return -1;
        // The number is tested rather than masked: 130 gives -2 and is rejected, where masking to
        // 7 bits would have used the switch of program 2.
        return event.data1 < 128 ? event.data1 : -2;
    }
    // Note-on and note-off share the key's switch, so both ends of a note go the same way as long
    // as that switch is not changed in between.
    if constexpr (K == Key::note) return kind == midi::noteOff || kind == midi::noteOn ? midi::keyOf(event.data1) : -1;
    if constexpr (K == Key::channelPressure) {
        if (kind != midi::channelPressure) return -1;
        // The key is the pressure value, not the channel. Only 0 to 15 have a switch: 15 uses the
        // last one, 16 gives -2.
        return midi::keyOf(event.data1) < 16 ? midi::keyOf(event.data1) : -2;
    }
    return midi::channelOf(event);
}

// One loop per member, so that the key is found without a choice per event.
template <MIDIKeyFilter::Key K>
void MIDIKeyFilter::route() {
    std::vector<MIDIEvent>* outputs[2] = {&midiOutputs[0], &midiOutputs[1]};
    // Read once per block, unlike the switches, which are read for each event; a change of the
    // option therefore takes effect with the next block.
    const bool othersRejected = sendNonMatchingToRejected.load(std::memory_order_relaxed);
    for (const MIDIEvent& event : midiInputs[0]) {
        const int32_t k = keyFor<K>(event);
        // Stays false for -2, so a message of the tested kind without a switch is rejected even
        // when the option lets other kinds pass.
        bool pass = false;
        if (k >= 0)
            pass = keyEnabled[k].load(std::memory_order_relaxed);
        else if (k == -1)
            pass = !othersRejected;
        outputs[pass ? 0 : 1]->push_back(event);
    }
}

// Chooses the loop once per block. With no input or fewer than two outputs nothing is routed,
// which route() depends on since it indexes them unchecked.
void MIDIKeyFilter::process() {
    if (midiInputs.empty() || midiOutputs.size() < 2) return;
    switch (key) {
        case Key::aftertouch: return route<Key::aftertouch>();
        case Key::controller: return route<Key::controller>();
        case Key::program: return route<Key::program>();
        case Key::note: return route<Key::note>();
        case Key::channelPressure: return route<Key::channelPressure>();
        case Key::channel: return route<Key::channel>();
    }
}

// This class and the five below add no state or overrides, so a change to MIDIKeyFilter reaches
// all six.
MIDIAftertouchFilter::MIDIAftertouchFilter()
    : MIDIKeyFilter(Key::aftertouch, "com.quorel.MIDIAftertouchFilter", "Aftertouch Filter") {}

MIDICCFilter::MIDICCFilter() : MIDIKeyFilter(Key::controller, "com.quorel.MIDICCFilter", "CC Filter") {}

MIDIPCFilter::MIDIPCFilter() : MIDIKeyFilter(Key::program, "com.quorel.MIDIPCFilter", "PC Filter") {}

// The type id is spelt with "Midi" here and in the Channel Filter, but with "MIDI" in the other
// four.
MIDINoteFilter::MIDINoteFilter() : MIDIKeyFilter(Key::note, "com.quorel.MidiNoteFilter", "Note Filter") {}

MIDIChannelPressureFilter::MIDIChannelPressureFilter()
    : MIDIKeyFilter(Key::channelPressure, "com.quorel.MIDIChannelPressureFilter", "Channel Pressure Filter") {}

// Has parameters 0 to 15 only; optionId() returns -1, and route() never consults the option
// because keyFor() gives no negative key here.
MIDIChannelFilter::MIDIChannelFilter() : MIDIKeyFilter(Key::channel, "com.quorel.MidiChannelFilter", "Channel Filter") {}

}  // namespace quorel
