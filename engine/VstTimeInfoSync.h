#pragma once
// The host's time information as the engine's transport record.

#include "core/TransportInfo.h"
#include "platform/vst2/VstInterface.h"

namespace quorel {

// Copies each group of the host's time information that its validity flags mark; a missing or
// inconsistent bar start is worked out from the quarter-note position (logged once, through
// barsWarned). Audio thread: no allocation, no lock.
void syncFromVstTimeInfo(const VstTimeInfo& time, TransportInfo& info, bool& barsWarned);

}  // namespace quorel
