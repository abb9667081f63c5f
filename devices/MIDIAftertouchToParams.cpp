/*
 * Turns polyphonic aftertouch into the values of 128 note parameters. The constructor builds them,
 * decode writes and announces them, and parameterChanged caches the reset option that decode
 * reads.
 */
#include "devices/MIDIAftertouchToParams.h"

#include <cstdio>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"

namespace quorel {

// 0 "Reset to 0 on Aftertouch value of 0", 1 .. 128 "Note_%03d %s" of note id - 1 and its name.
MIDIAftertouchToParams::MIDIAftertouchToParams(bool passthroughVariant) : MIDIToParamsFlow(passthroughVariant) {
    typeId = passthrough ? "com.quorel.MIDIAftertouchToParams1" : "com.quorel.MIDIAftertouchToParams";
    typeName = "Aftertouch To Params";
    NamedObject::setName(typeName);
    parameters.emplace(idResetOnZero, new Parameter(this, idResetOnZero, translate("Reset to 0 on Aftertouch value of 0"),
                                                    false, 2, true, Parameter::curveLinear));
    for (int32_t note = 0; note < 128; ++note) {
        char name[48];
        std::snprintf(name, sizeof name, "Note_%03d %s", note, midi::noteName(static_cast<uint32_t>(note)));
        auto* parameter =
            new Parameter(this, note + 1, name, 0, true, 0.0, 0.0, 1.0, 0.01, "", 0, Parameter::curveLinear, "");
        parameters.emplace(note + 1, parameter);
        // The same pointer as in the parameters map, so decode can index by note without a lookup.
        noteParameters[note] = parameter;
    }
    makeAnnouncer(1, 128, typeName);
}

MIDIAftertouchToParams::~MIDIAftertouchToParams() = default;

void MIDIAftertouchToParams::parameterChanged(int32_t id, Parameter* parameter) {
    MIDIParamsSource::parameterChanged(id, parameter);
    // An id of -1 also rereads the option; changes of note parameters are skipped.
    if (id != -1 && id != idResetOnZero) return;
    bool on = false;
    if (Parameter* option = getParameter(idResetOnZero)) option->getValue(on);
    resetOnZero = on;
}

void MIDIAftertouchToParams::decode(const std::vector<MIDIEvent>& events) {
    for (const MIDIEvent& event : events) {
        // The low four bits hold the channel, so messages of all channels reach the same note
        // parameters.
        if ((event.status & 0xF0) != 0xA0) continue;
        const int32_t note = event.data1 & 0x7F;
        const int32_t pressure = event.data2 & 0x7F;
        Parameter* parameter = noteParameters[note];
        if (pressure != 0) {
            // Ids are one above the note because 0 is the reset option: note 60 uses id 61.
            learnParameterId(note + 1);
            // Scales 0 to 127 onto 0 to 1, so a pressure of 64 gives about 0.504.
            setParameterValue(parameter, static_cast<float>(pressure) * (1.0f / 127.0f));
            announce(parameter);
        } else if (resetOnZero) {
            // Without the option, a pressure of 0 leaves the last value standing.
            setParameterValue(parameter, 0.0f);
            announce(parameter);
        }
    }
}

}  // namespace quorel
