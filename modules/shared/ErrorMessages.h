#pragma once
// What a module tells the user of a failure outside the audio thread: a log line, and the text in
// the instance's message box (at most 511 characters reach it).

#include <string>

#include "base/PluginLog.h"
#include "core/Dorvel.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"

namespace quorel {

inline void postErrorMessage(Dorvel& module, const std::string& message) {
    logError() << message;
    DorvelContext* instance = module.getContext();
    if (instance == nullptr) return;
    InstanceEvent event(InstanceEvent::errorMessage, module.getUID());
    event.setText(message);
    instance->pushEvent(InstanceEvent::errorMessage, &event);
}

}  // namespace quorel
