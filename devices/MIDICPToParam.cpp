/*
 * Turns channel pressure messages into the single parameter "Value". decode writes the parameter
 * and posts to the announcer, whose publisher ignores the posted number and fires the parameter
 * itself, so the links get the value it holds at that moment. started must connect the announcer
 * to the context first.
 */
#include "devices/MIDICPToParam.h"

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/shared/IdleHandOver.h"

namespace quorel {

// 0 "Value": 0 .. 127, precision 3.
MIDICPToParam::MIDICPToParam(bool passthroughVariant) : MIDIToParamsFlow(passthroughVariant) {
    typeId = passthrough ? "com.quorel.MIDICPToParam1" : "com.quorel.MIDICPToParam";
    typeName = "Channel Pressure To Param";
    NamedObject::setName(typeName);
    uiKind = uiNone;
    valueParameter = new Parameter(this, idValue, translate("Value"), 0, true, 0.0, 0.0, 127.0, 0.01, "", 3,
                                   Parameter::curveLinear, "");
    parameters.emplace(idValue, valueParameter);
    announcer = std::make_unique<IdleHandOver>(*this, std::vector<int32_t>{idValue}, typeName);
    announcer->setPublisher([this](size_t, double) { fireParameterUpdate(valueParameter, true); });
}

MIDICPToParam::~MIDICPToParam() = default;

void MIDICPToParam::started() { announcer->listen(getContext()); }

// Pressure moves "Value" without marking the patch as changed.
void MIDICPToParam::parameterChanged(int32_t id, Parameter* parameter) {
    if (id == idValue) return;
    Dorvel::parameterChanged(id, parameter);
}

void MIDICPToParam::decode(const std::vector<MIDIEvent>& events) {
    for (const MIDIEvent& event : events) {
        // The mask drops the channel, so 0xD0 to 0xDF all match. Pressure stays unscaled: a data
        // byte of 100 sets "Value" to 100.
        if ((event.status & 0xF0) != 0xD0) continue;
        setParameterValue(valueParameter, static_cast<int32_t>(event.data1 & 0x7F));
        announcer->post(0, static_cast<double>(event.data1 & 0x7F));
    }
}

}  // namespace quorel
