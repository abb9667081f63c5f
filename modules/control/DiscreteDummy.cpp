/*
 * Copies discrete events from input to output in one form. The terminal form has no output: its
 * work starts in clockTick(), with clockLink attached in initialize() and detached in the
 * destructor, and settings changes bracketed by resetStaticDSP() and dspInfoChanged().
 */
#include "modules/control/DiscreteDummy.h"

#include <vector>

#include "core/DiscreteEvent.h"
#include "core/DorvelContext.h"

namespace quorel {

DiscreteDummy::DiscreteDummy(bool terminal) : terminalForm(terminal) {
    typeId = terminalForm ? "com.quorel.DiscreteDummyTerminal" : "com.quorel.DiscreteDummy";
    typeName = "Discrete Dummy";
    NamedObject::setName("Discrete Dummy");
    numDiscreteIn = 1;
    numDiscreteOut = terminalForm ? 0 : 1;
    uiKind = uiNone;
    flags &= ~(flagRandomizeParameters | flagPresets);
}

DiscreteDummy::~DiscreteDummy() {
    if (terminalForm) clockLink.detach(this, getContext(), dspInfo);
}

void DiscreteDummy::initialize() {
    if (terminalForm) clockLink.attach(this, getContext(), dspInfo);
}

void DiscreteDummy::resetStaticDSP() {
    if (terminalForm) clockLink.beforeChange(dspInfo);
}

void DiscreteDummy::dspInfoChanged() {
    if (terminalForm) clockLink.afterChange(this, getContext(), dspInfo);
}

void DiscreteDummy::process() {
    // The terminal form declares zero outputs, so it has nothing to copy to here.
    if (discreteInputs.empty() || discreteOutputs.empty()) return;
    std::vector<DiscreteEvent>& out = discreteOutputs[0];
    for (const DiscreteEvent& event : discreteInputs[0]) out.push_back(event);
}

void DiscreteDummy::clockTick(int64_t cycleId, int32_t phase) {
    (void)phase;
    // Outside processing mode, or with no cable on the input, a tick pulls nothing.
    if (getMode() != modeProcessing || inputPorts.empty() || inputPorts[0].connectionCount <= 0) return;
    processAsSink(cycleId, true);
}

}  // namespace quorel
