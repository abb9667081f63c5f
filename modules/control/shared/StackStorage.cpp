/*
 * Sets up the stack modules' port labels and type choice, and mirrors that choice into an atomic
 * flag readable without touching the parameter.
 */
#include "modules/control/shared/StackStorage.h"

#include "base/Translation.h"
#include "core/Parameter.h"
#include "core/ParameterSource.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel::stacks {

void namePorts(std::vector<ChannelInfo>& ports, int32_t kind, std::initializer_list<const char*> names) {
    for (ChannelInfo& port : ports) {
        // Ports of another kind, or numbered past the given names, keep their present name.
        if (port.kind != kind || port.indexInKind >= names.size()) continue;
        port.name = translate(names.begin()[port.indexInKind]);
    }
}

Parameter* makeStackTypeParameter(ParameterSource* owner) {
    // The order matters: followStackType reads index 0 as FIFO and anything else as LIFO.
    static const char* const stackTypes[] = {"FIFO", "LIFO"};
    return makeChoice(owner, idStackType, "Stack Type", stackTypes);
}

void followStackType(int32_t id, ParameterSource& owner, std::atomic<bool>& lifo) {
    if (id != -1 && id != idStackType) return;
    lifo.store(intOf(owner.getParameter(idStackType)) != 0, std::memory_order_relaxed);
}

}  // namespace quorel::stacks
