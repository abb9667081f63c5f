/*
 * Builds a module in either a discrete or an audio form, fixed at construction, and sends each
 * processing call to the matching routine. Parameter changes are copied into the atomics chosen
 * and clip, so processing can read the settings without going through the parameter objects.
 */
#include "modules/control/shared/OperatorModule.h"

#include "base/Translation.h"
#include "core/Parameter.h"

namespace quorel {

OperatorModule::OperatorModule(int discrete, const Form& form, const std::vector<std::string>& choices)
    : discreteForm(discrete) {
    typeName = form.typeName;
    NamedObject::setName(form.typeName);
    if (isDiscreteForm()) {
        typeId = form.discreteTypeId;
        numDiscreteIn = form.operands;
        numDiscreteOut = 1;
    } else {
        typeId = form.audioTypeId;
        numSampleIn = form.operands;
        numSampleOut = 1;
    }

    // The operator's value is an index into choices, so 11 choices give the range 0 to 10. The
    // list must not be empty: size() is unsigned, and subtracting 1 from zero would wrap to a huge
    // upper bound.
    auto* op = new Parameter(this, idOperator, translate("Operator"), 3, true, 0.0, 0.0,
                             static_cast<double>(choices.size() - 1), 1.0, "", 0, Parameter::curveLinear, "");
    op->setChoices(choices);
    parameters.emplace(idOperator, op);

    // The discrete form has no clip parameter, which is why parameterChanged tests the form before
    // it touches clip.
    if (!isDiscreteForm())
        parameters.emplace(idClip, new Parameter(this, idClip, translate("Clip out of [-1;1]"), false, 2, true,
                                                 Parameter::curveLinear));
}

OperatorModule::~OperatorModule() = default;

void OperatorModule::process() {
    if (isDiscreteForm())
        processEvents();
    else
        processAudio();
}

void OperatorModule::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1) {
        // After loading: the saved name stays, so no rename here.
        int32_t op = 0;
        // The initial pass looks the parameters up itself and ignores the pointer passed in; a
        // missing or unreadable one leaves the stored setting unchanged.
        if (Parameter* p = getParameter(idOperator); p && p->getValue(op)) chosen.store(op, std::memory_order_relaxed);
        bool on = false;
        if (!isDiscreteForm())
            if (Parameter* p = getParameter(idClip); p && p->getValue(on)) clip.store(on, std::memory_order_relaxed);
        return;
    }
    if (parameter == nullptr) return;
    if (id == idOperator) {
        int32_t op = 0;
        // A value that cannot be read keeps both the previous operator and the name.
        if (!parameter->getValue(op)) return;
        // Relaxed order is enough because the index stands alone: no other data is published with
        // it.
        chosen.store(op, std::memory_order_relaxed);
        nameAfter(op);
    } else if (id == idClip && !isDiscreteForm()) {
        bool on = false;
        if (parameter->getValue(on)) clip.store(on, std::memory_order_relaxed);
    }
}

}  // namespace quorel
