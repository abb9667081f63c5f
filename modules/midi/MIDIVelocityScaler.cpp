/*
 * Gives each note-on a new velocity and swallows the notes that come out silent. parameterChanged
 * turns the three parameters into a window and a factor, which process loads once per block.
 * suppressedNotes links the two halves of a dropped note: the note-on puts its key in, the
 * matching note-off takes it out and is dropped as well. Keys the table refuses are counted and
 * handed to the idle side.
 */
#include "modules/midi/MIDIVelocityScaler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI in 1; MIDI out 1
// 0 "Lowest Velocity"   0 .. 127, step 1, 0
// 1 "Highest Velocity"  0 .. 127, step 1, 127
// 2 "Main Attenuation"  0 .. 2, step 0.01, precision 3, 1

MIDIVelocityScaler::MIDIVelocityScaler() : idle(*this, {}, "Velocity Scaler") {
    typeId = "com.quorel.MidiVelocityScaler";
    typeName = "Velocity Scaler";
    NamedObject::setName("Velocity Scaler");
    numMidiIn = 1;
    numMidiOut = 1;
    for (const auto& [id, name, value, top, step, precision] :
         {std::tuple{idLowest, "Lowest Velocity", 0.0, 127.0, 1.0, 0}, std::tuple{idHighest, "Highest Velocity", 127.0, 127.0, 1.0, 0},
          std::tuple{idAttenuation, "Main Attenuation", 1.0, 2.0, 0.01, 3}})
        parameters.emplace(id, new Parameter(this, id, translate(name), controlSlider, true, value, 0.0, top, step, "",
                                             static_cast<uint16_t>(precision), Parameter::curveLinear, ""));
}

MIDIVelocityScaler::~MIDIVelocityScaler() = default;

void MIDIVelocityScaler::initialize() { idle.listen(getContext()); }

void MIDIVelocityScaler::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // Stored values outside the ranges (a hand-edited layout, OSC) are held to them.
    if (id == -1 || id == idLowest || id == idHighest) {
        // Lowest 100 with highest 40 is stored as a low end of 40 and a width of 60, so reversed
        // bounds give the same window.
        const int32_t lo = std::clamp(intOf(getParameter(idLowest)), 0, 127);
        const int32_t hi = std::clamp(intOf(getParameter(idHighest), 127), 0, 127);
        windowLow.store(std::min(lo, hi), std::memory_order_relaxed);
        windowWidth.store(static_cast<float>(std::abs(hi - lo)), std::memory_order_relaxed);
    }
    if (id == -1 || id == idAttenuation) {
        const double a = doubleOf(getParameter(idAttenuation), 1.0);
        // A value that is not a number is tested for first, as the clamp would let it through.
        mainAttenuation.store(std::isnan(a) ? 1.0 : std::clamp(a, 0.0, 2.0), std::memory_order_relaxed);
    }
}

void MIDIVelocityScaler::process() {
    if (midiInputs.empty() || midiOutputs.empty()) return;
    const auto low = static_cast<float>(windowLow.load(std::memory_order_relaxed));
    const float width = windowWidth.load(std::memory_order_relaxed);
    const double attenuation = mainAttenuation.load(std::memory_order_relaxed);
    std::vector<MIDIEvent>& out = midiOutputs[0];
    uint64_t refused = 0;
    for (const MIDIEvent& event : midiInputs[0]) {
        const midi::NoteKey key{midi::keyOf(event.data1), event.detune};
        if (midi::isNoteOn(event)) {
            // Single precision in this order, then the attenuation in double; truncated.
            const float x = static_cast<float>(midi::keyOf(event.data2)) * (1.0f / 127.0f) * width + low;
            // Window 20..80, velocity 64 and attenuation 0.5 give about 50.24 * 0.5 = 25.12, sent
            // as 25. An attenuation above 1 can pass 127, hence the limit.
            const auto r = std::min(static_cast<int32_t>(static_cast<double>(x) * attenuation), 127);
            // A note-on sent with velocity 0 would mean a note-off, so it is dropped, even when
            // its key is refused.
            if (r == 0) {
                if (!suppressedNotes.insert(key, key)) ++refused;
                continue;
            }
            MIDIEvent copy = event;
            copy.data2 = static_cast<uint8_t>(r);
            out.push_back(copy);
        } else if (midi::isNoteOff(event)) {
            // A key found here belongs to a dropped note-on; other note-offs go on.
            if (!suppressedNotes.erase(key)) out.push_back(event);
        } else {
            out.push_back(event);
        }
    }
    if (refused > 0) idle.countRefused(refused);
}

}  // namespace quorel
