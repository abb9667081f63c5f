#include "modules/midi/MIDICCTypeRemapper.h"

#include <algorithm>
#include <cstdlib>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI in 1; MIDI out 1
// 0 "Remap Type From"  choice of the encodings, 0
// 1 "Remap Type To"    choice of the encodings, 0
// 2 "Current Value"    text box 0 .. 127, step 0.01, 0

namespace {

const char* const encodings[] = {"Absolute (7 bit)", "Relative (2nd complement)", "Relative (binary offset)",
                                 "Relative (MSB)"};

struct Change {
    bool increase = false;
    int32_t magnitude = 0;
};

Change decode(int32_t type, int32_t v, int32_t current) {
    switch (type) {
        case MIDICCTypeRemapper::absolute: return {v > current, std::abs(v - current)};
        case MIDICCTypeRemapper::twosComplement: return v <= 63 ? Change{true, v} : Change{false, 128 - v};
        case MIDICCTypeRemapper::binaryOffset: return v >= 65 ? Change{true, v - 64} : Change{false, 64 - v};
        default: return v <= 64 ? Change{true, v} : Change{false, v - 64};
    }
}

}  // namespace

// A relative form carries at most what its own decoding reads back (a larger step is sent as the
// largest it can carry), and no change is sent as a byte that reads back as none: the plain
// bytes would be 128 (two's complement) or +64 (sign bit).
uint8_t MIDICCTypeRemapper::encode(int32_t type, bool increase, int32_t m, int32_t current) {
    switch (type) {
        case absolute: return static_cast<uint8_t>(std::clamp(current, 0, 127));
        case twosComplement:
            if (m == 0) return 0;
            return static_cast<uint8_t>(increase ? std::min(m, 63) : 128 - std::min(m, 64));
        case binaryOffset: return static_cast<uint8_t>(increase ? 64 + std::min(m, 63) : 64 - std::min(m, 64));
        default:
            if (m == 0) return 0;
            return static_cast<uint8_t>(increase ? std::min(m, 64) : 64 + std::min(m, 63));
    }
}

MIDICCTypeRemapper::MIDICCTypeRemapper() : idle(*this, {idCurrentValue}, "CC Type Remapper") {
    typeId = "com.quorel.MIDICCTypeRemapper";
    typeName = "CC Type Remapper";
    NamedObject::setName("CC Type Remapper");
    numMidiIn = 1;
    numMidiOut = 1;
    parameters.emplace(idFrom, makeChoice(this, idFrom, "Remap Type From", encodings));
    parameters.emplace(idTo, makeChoice(this, idTo, "Remap Type To", encodings));
    parameters.emplace(idCurrentValue, new Parameter(this, idCurrentValue, translate("Current Value"), controlTextBox,
                                                     true, 0.0, 0.0, 127.0, 0.01, "", 0, Parameter::curveLinear, ""));
}

MIDICCTypeRemapper::~MIDICCTypeRemapper() = default;

void MIDICCTypeRemapper::initialize() { idle.listen(getContext()); }

void MIDICCTypeRemapper::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1 || id == idFrom) fromType.store(intOf(getParameter(idFrom)), std::memory_order_relaxed);
    if (id == -1 || id == idTo) toType.store(intOf(getParameter(idTo)), std::memory_order_relaxed);
    // The tracked value stays a 7-bit value whatever a layout or OSC hands over.
    const int32_t value = std::clamp(intOf(getParameter(idCurrentValue)), 0, 127);
    if (id == -1) {
        currentValue.store(value, std::memory_order_relaxed);
    } else if (id == idCurrentValue) {
        previousValue.store(currentValue.load(std::memory_order_relaxed), std::memory_order_relaxed);
        currentValue.store(value, std::memory_order_relaxed);
        valueSetByUser.store(true, std::memory_order_release);
    }
}

void MIDICCTypeRemapper::process() {
    if (midiInputs.empty() || midiOutputs.empty()) return;
    std::vector<MIDIEvent>& out = midiOutputs[0];
    const int32_t from = fromType.load(std::memory_order_relaxed);
    const int32_t to = toType.load(std::memory_order_relaxed);
    if (valueSetByUser.exchange(false, std::memory_order_acquire) && lastEvent.status != 0) {
        const int32_t previous = previousValue.load(std::memory_order_relaxed);
        const int32_t current = currentValue.load(std::memory_order_relaxed);
        MIDIEvent again = lastEvent;
        again.sampleOffset = 0;
        again.data2 = encode(to, current > previous, std::abs(current - previous), current);
        out.push_back(again);
    }
    bool moved = false;
    int32_t current = currentValue.load(std::memory_order_relaxed);
    for (const MIDIEvent& event : midiInputs[0]) {
        if (midi::kindOf(event) != midi::controlChange) continue;
        lastEvent = event;
        if (from < 0 || from > 3) {
            out.push_back(event);
            continue;
        }
        const int32_t v = midi::keyOf(event.data2);
        const Change change = decode(from, v, current);
        if (from == absolute) {
            current = v;
        } else {
            // A step that would leave 0..127 is refused whole; the change still goes out.
            const int32_t next = current + (change.increase ? change.magnitude : -change.magnitude);
            if (next >= 0 && next <= 127) current = next;
        }
        moved = true;
        MIDIEvent copy = event;
        if (to != from) copy.data2 = encode(to, change.increase, change.magnitude, current);
        out.push_back(copy);
    }
    if (moved) {
        currentValue.store(current, std::memory_order_relaxed);
        idle.post(0, current);
    }
}

}  // namespace quorel
