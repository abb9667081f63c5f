/*
 * Turns note numbers, program changes and note velocities into linkable parameters, one class for
 * each. Every decode goes through the block's events, skips those of other kinds, writes the
 * parameter and then hands the change to an announcer. The two single-value classes hold their own
 * announcer and must connect it in started, while the velocity class uses the base's announcer for
 * its range of ids. Check boxes are copied into atomics by parameterChanged, so decode reads a
 * flag and not the parameter.
 */
#include "devices/MIDINoteToParams.h"

#include <cstdio>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/IdleHandOver.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI in 1; the passthrough variants also MIDI out 1.
// Note Number To Param:    0 "Reset to 0 when no note on" check box; 1 "Value" 0 .. 1, hidden
// Program Change To Param: 0 "Value" 0 .. 127, hidden; no window
// Note Velocity To Params: 0 "Reset to 0 on Note Off Message" check box; 1 .. 128 "Note_%03d %s"

namespace {

// Scales 7-bit data to 0 to 1: 127 gives 1 and 64 about 0.504.
constexpr float seventhOf = 1.0f / 127.0f;

// Builds an announcer for a single id, so callers post to index 0. The publisher keeps a reference
// to the owner and a plain pointer to the parameter, so the announcer must not outlive either. It
// fires the parameter as it stands and ignores the posted number.
std::unique_ptr<IdleHandOver> valueAnnouncer(Dorvel& owner, int32_t id, Parameter* value, const std::string& what) {
    auto announcer = std::make_unique<IdleHandOver>(owner, std::vector<int32_t>{id}, what);
    announcer->setPublisher([&owner, value](size_t, double) { owner.fireParameterUpdate(value, true); });
    return announcer;
}

}  // namespace

MIDINoteNumberToParam::MIDINoteNumberToParam(bool passthroughVariant) : MIDIToParamsFlow(passthroughVariant) {
    typeId = passthrough ? "com.quorel.MIDINoteNumberToParam1" : "com.quorel.MIDINoteNumberToParam";
    typeName = "Note Number To Param";
    NamedObject::setName(typeName);
    parameters.emplace(idResetWithoutNote, makeCheckBox(this, idResetWithoutNote, "Reset to 0 when no note on", false));
    valueParameter = new Parameter(this, idValue, translate("Value"), controlHidden, true, 0.0, 0.0, 1.0, 0.01, "", 3,
                                   Parameter::curveLinear, "");
    parameters.emplace(idValue, valueParameter);
    announcer = valueAnnouncer(*this, idValue, valueParameter, typeName);
}

MIDINoteNumberToParam::~MIDINoteNumberToParam() = default;

void MIDINoteNumberToParam::started() { announcer->listen(getContext()); }

// Notes move "Value" without marking the patch as changed.
void MIDINoteNumberToParam::parameterChanged(int32_t id, Parameter* parameter) {
    if (id == idValue) return;
    Dorvel::parameterChanged(id, parameter);
    // An id of -1 stands for no single parameter and rereads the check box as well. Relaxed order
    // is enough, as the flag guards no other data.
    if (id == -1 || id == idResetWithoutNote)
        resetWithoutNote.store(boolOf(getParameter(idResetWithoutNote)), std::memory_order_relaxed);
}

void MIDINoteNumberToParam::decode(const std::vector<MIDIEvent>& events) {
    for (const MIDIEvent& event : events) {
        float value = 0.0f;
        // Note 60 gives about 0.472. A note off passes the test below only with the check box on,
        // and then carries the initial 0; everything else is skipped, so by default the last
        // note's value stays.
        if (midi::isNoteOn(event))
            value = static_cast<float>(event.data1 & 0x7F) * seventhOf;
        else if (!midi::isNoteOff(event) || !resetWithoutNote.load(std::memory_order_relaxed))
            continue;
        setParameterValue(valueParameter, value);
        announcer->post(0, value);
    }
}

MIDIPCToParam::MIDIPCToParam(bool passthroughVariant) : MIDIToParamsFlow(passthroughVariant) {
    typeId = passthrough ? "com.quorel.MIDIPCToParam1" : "com.quorel.MIDIPCToParam";
    typeName = "Program Change To Param";
    NamedObject::setName(typeName);
    uiKind = uiNone;
    valueParameter = new Parameter(this, idValue, translate("Value"), controlHidden, true, 0.0, 0.0, 127.0, 0.01, "", 3,
                                   Parameter::curveLinear, "");
    parameters.emplace(idValue, valueParameter);
    announcer = valueAnnouncer(*this, idValue, valueParameter, typeName);
}

MIDIPCToParam::~MIDIPCToParam() = default;

void MIDIPCToParam::started() { announcer->listen(getContext()); }

void MIDIPCToParam::parameterChanged(int32_t id, Parameter* parameter) {
    // Program changes move "Value" without reaching the base class, as in the note number class.
    if (id == idValue) return;
    Dorvel::parameterChanged(id, parameter);
}

void MIDIPCToParam::decode(const std::vector<MIDIEvent>& events) {
    for (const MIDIEvent& event : events) {
        if (midi::kindOf(event) != midi::programChange) continue;
        // The program number is kept unscaled, counted from 0 as in the message, so data byte 5
        // sets 5.
        setParameterValue(valueParameter, static_cast<int32_t>(event.data1 & 0x7F));
        announcer->post(0, static_cast<double>(event.data1 & 0x7F));
    }
}

MIDINoteVelocityToParams::MIDINoteVelocityToParams(bool passthroughVariant) : MIDIToParamsFlow(passthroughVariant) {
    typeId = passthrough ? "com.quorel.MIDINoteVelocityToParams1" : "com.quorel.MIDINoteVelocityToParams";
    typeName = "Note Velocity To Params";
    NamedObject::setName(typeName);
    parameters.emplace(idResetOnNoteOff, makeCheckBox(this, idResetOnNoteOff, "Reset to 0 on Note Off Message", false));
    for (int32_t note = 0; note < 128; ++note) {
        char name[48];
        std::snprintf(name, sizeof name, "Note_%03d %s", note, midi::noteName(static_cast<uint32_t>(note)));
        // Id 0 is the check box, so each note sits one id higher: note 60 is parameter 61. decode
        // uses noteParameters, indexed by the plain note number, and needs no lookup by id.
        auto* parameter = new Parameter(this, note + 1, name, controlHidden, true, 0.0, 0.0, 1.0, 0.01, "", 0,
                                        Parameter::curveLinear, "");
        parameters.emplace(note + 1, parameter);
        noteParameters[note] = parameter;
    }
    // Covers ids 1 to 128, the notes without the check box.
    makeAnnouncer(1, 128, typeName);
}

MIDINoteVelocityToParams::~MIDINoteVelocityToParams() = default;

void MIDINoteVelocityToParams::parameterChanged(int32_t id, Parameter* parameter) {
    MIDIParamsSource::parameterChanged(id, parameter);
    if (id == -1 || id == idResetOnNoteOff)
        resetOnNoteOff.store(boolOf(getParameter(idResetOnNoteOff)), std::memory_order_relaxed);
}

void MIDINoteVelocityToParams::decode(const std::vector<MIDIEvent>& events) {
    for (const MIDIEvent& event : events) {
        const bool on = midi::isNoteOn(event);
        if (!on && !midi::isNoteOff(event)) continue;
        const int32_t note = event.data1 & 0x7F;
        // A note off counts as velocity 0 whatever its release velocity. Note on at 100 gives
        // about 0.787.
        const int32_t velocity = on ? event.data2 & 0x7F : 0;
        // Learning comes before the zero test and reacts to note on alone, so releasing a key does
        // not pick a parameter.
        if (on) learnParameterId(note + 1);
        // With the check box off a zero is skipped, so the note's parameter keeps its last
        // velocity after release.
        if (velocity == 0 && !resetOnNoteOff.load(std::memory_order_relaxed)) continue;
        Parameter* parameter = noteParameters[note];
        setParameterValue(parameter, static_cast<float>(velocity) * seventhOf);
        announce(parameter);
    }
}

}  // namespace quorel
