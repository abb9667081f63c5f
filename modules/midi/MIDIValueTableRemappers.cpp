/*
 * Rewrites the second data byte of passing controller and note messages, either through a table of
 * 128 numbers or by scaling into a window. parameterChanged reads the parameters, holds them to
 * 0..127 and stores the results in atomics; process loads those while it copies the messages,
 * which leave in the order they came. fillTableRun works from outside through the parameters, so a
 * drawn curve takes the same road into the table as a single edit.
 */
#include "modules/midi/MIDIValueTableRemappers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Table remappers: MIDI in 1; MIDI out 1
// 0 .. 127  "Value %3d" / "Velocity %3d"  choice of "%3d" 0 .. 127, value k, cache key "0127"
//
// CC Value Scaler: MIDI in 1; MIDI out 1
// 0 "Lowest Value"   slider 0 .. 127, 0
// 1 "Highest Value"  slider 0 .. 127, 127

MIDIValueTableRemapper::MIDIValueTableRemapper(const char* entryFormat, bool zero) : zeroAsOne(zero) {
    numMidiIn = 1;
    numMidiOut = 1;
    std::vector<std::string> choices;
    for (int v = 0; v < 128; ++v) {
        char text[8];
        std::snprintf(text, sizeof text, "%3d", v);
        choices.emplace_back(text);
    }
    for (int32_t k = 0; k < 128; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, entryFormat, static_cast<int>(k));
        // The table starts as the identity, matching the parameter defaults, so values pass
        // unchanged until an entry is edited.
        table[k].store(static_cast<uint8_t>(k), std::memory_order_relaxed);
        auto* parameter = new Parameter(this, k, name, controlChoice, true, static_cast<double>(k), 0.0, 127.0, 1.0,
                                        "", 0, Parameter::curveLinear, "");
        parameter->setChoices(choices);
        parameter->setAttribute("useCachedChoice", "1");
        parameter->setAttribute("cachedChoiceName", "0127");
        parameters.emplace(k, parameter);
    }
}

MIDIValueTableRemapper::~MIDIValueTableRemapper() = default;

// A stored value outside 0..127 (a hand-edited layout, OSC) is held to it: the entry becomes a
// data byte.
void MIDIValueTableRemapper::storeEntry(int32_t k) {
    int32_t v = std::clamp(intOf(getParameter(k), k), 0, 127);
    // Lifting 0 to 1 comes after the clamp, so a stored -5 also ends as 1. A note-on with velocity
    // 0 would be read as a note-off.
    if (zeroAsOne && v == 0) v = 1;
    table[k].store(static_cast<uint8_t>(v), std::memory_order_relaxed);
}

void MIDIValueTableRemapper::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1) {
        for (int32_t k = 0; k < 128; ++k) storeEntry(k);
    } else if (id >= 0 && id < 128) {
        storeEntry(id);
    }
}

MIDICCValueRemapper::MIDICCValueRemapper() : MIDIValueTableRemapper("Value %3d", false) {
    typeId = "com.quorel.MIDICCValueRemapper";
    typeName = "CC Value Remapper";
    NamedObject::setName("CC Value Remapper");
}

void MIDICCValueRemapper::process() {
    if (midiInputs.empty() || midiOutputs.empty()) return;
    std::vector<MIDIEvent>& out = midiOutputs[0];
    for (const MIDIEvent& event : midiInputs[0]) {
        MIDIEvent copy = event;
        if (midi::kindOf(event) == midi::controlChange) copy.data2 = entry(event.data2);
        out.push_back(copy);
    }
}

// Any form other than 0 counts as the note-off form. Stored zeros are lifted to 1 in the note-on
// form alone, since a note-off may carry velocity 0.
MIDINoteVelocityRemapper::MIDINoteVelocityRemapper(int form)
    : MIDIValueTableRemapper("Velocity %3d", form == 0), noteOffForm(form == 0 ? 0 : 1) {
    typeId = noteOffForm == 0 ? "com.quorel.MIDINoteVelocityRemapper" : "com.quorel.MIDINoteOffVelocityRemapper";
    typeName = noteOffForm == 0 ? "Note Velocity Remapper" : "Note Off Velocity Remapper";
    NamedObject::setName(typeName);
}

void MIDINoteVelocityRemapper::process() {
    if (midiInputs.empty() || midiOutputs.empty()) return;
    std::vector<MIDIEvent>& out = midiOutputs[0];
    for (const MIDIEvent& event : midiInputs[0]) {
        MIDIEvent copy = event;
        const uint8_t kind = midi::kindOf(event);
        // A note-on of velocity 0 is a note-off to the note-on form and no 0x80 to the other.
        const bool changed = noteOffForm == 0 ? kind == midi::noteOn && event.data2 != 0 : kind == midi::noteOff;
        if (changed) copy.data2 = entry(event.data2);
        out.push_back(copy);
    }
}

MIDICCValueScaler::MIDICCValueScaler() {
    typeId = "com.quorel.MIDICCValueScaler";
    typeName = "CC Value Scaler";
    NamedObject::setName("CC Value Scaler");
    numMidiIn = 1;
    numMidiOut = 1;
    for (const auto& [id, name, value] : {std::tuple{idLowest, "Lowest Value", 0.0}, std::tuple{idHighest, "Highest Value", 127.0}})
        parameters.emplace(id, new Parameter(this, id, translate(name), controlSlider, true, value, 0.0, 127.0, 1.0, "",
                                             0, Parameter::curveLinear, ""));
}

MIDICCValueScaler::~MIDICCValueScaler() = default;

void MIDICCValueScaler::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // Either end affects both stored numbers, so both are read again: lowest 100 with highest 20
    // gives a range of 80 starting at 20.
    if (id != -1 && id != idLowest && id != idHighest) return;
    // Stored values outside the window's range are held to it.
    const int32_t lo = std::clamp(intOf(getParameter(idLowest)), 0, 127);
    const int32_t hi = std::clamp(intOf(getParameter(idHighest), 127), 0, 127);
    range.store(static_cast<float>(std::abs(hi - lo)), std::memory_order_relaxed);
    lowest.store(std::min(lo, hi), std::memory_order_relaxed);
}

void MIDICCValueScaler::process() {
    if (midiInputs.empty() || midiOutputs.empty()) return;
    // Single precision in this order: with the defaults the factor is exactly 1.
    const float factor = (1.0f / 127.0f) * range.load(std::memory_order_relaxed);
    const auto low = static_cast<float>(lowest.load(std::memory_order_relaxed));
    std::vector<MIDIEvent>& out = midiOutputs[0];
    for (const MIDIEvent& event : midiInputs[0]) {
        MIDIEvent copy = event;
        if (midi::kindOf(event) == midi::controlChange) {
            // With a window of 20..80, value 64 gives 60 / 127 * 64 + 20, about 50.24, and leaves
            // as 50.
            const float x = factor * static_cast<float>(midi::keyOf(event.data2)) + low;
            // The limit matters while the window is being changed, as its two halves are stored
            // one after the other: a new range of 127 read with an old lowest of 100 would reach
            // 227.
            copy.data2 = static_cast<uint8_t>(std::min(static_cast<int32_t>(x), 127));
        }
        out.push_back(copy);
    }
}

void fillTableRun(Dorvel& module, int32_t first, double firstValue, int32_t last, double lastValue, CurveShape shape) {
    // Indexes are held first and keep their values, so a run asked to start at -10 has its first
    // value at entry 0. The swap lets the loop count upwards.
    first = std::clamp(first, 0, 127);
    last = std::clamp(last, 0, 127);
    if (first > last) {
        std::swap(first, last);
        std::swap(firstValue, lastValue);
    }
    // A value that is not a number would pass through the clamp, so it is replaced by 0 first.
    const double a = std::isnan(firstValue) ? 0.0 : std::clamp(firstValue, 0.0, 127.0);
    const double b = std::isnan(lastValue) ? 0.0 : std::clamp(lastValue, 0.0, 127.0);
    for (int32_t k = first; k <= last; ++k) {
        // A run of one entry takes the last value; dividing here would be 0 by 0.
        const double t = last == first ? 1.0 : static_cast<double>(k - first) / static_cast<double>(last - first);
        double s = t;
        // Both curves still run from 0 to 1. Halfway between the values 0 and 100 the linear shape
        // gives 50, this one 24 and log10 74.
        if (shape == CurveShape::exponential) s = (std::pow(10.0, t) - 1.0) / 9.0;
        if (shape == CurveShape::log10) s = std::log10(1.0 + 9.0 * t);
        Parameter* parameter = module.getParameter(k);
        if (parameter == nullptr) continue;
        // The value is set before the update is announced, because storeEntry reads it back from
        // the parameter.
        module.setParameterValue(parameter, static_cast<int32_t>(std::lround(a + (b - a) * s)));
        module.fireParameterUpdate(parameter, true);
    }
}

}  // namespace quorel
