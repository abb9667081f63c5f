/*
 * Writes an accepted cable step count to the configuration and updates both process-wide values
 * together; 4 steps give a size of 0.25.
 */
#include "gui/prefs/CableSteps.h"

#include "base/PluginLog.h"
#include "core/Preferences.h"
#include "plugin/DorvelApp.h"

namespace quorel {

void setCableSteps(int32_t steps) {
    if (steps < 1 || steps > maximumCableSteps) {
        logError() << "setCableSteps: " << steps << " refused";
        return;
    }
    writeConfigInt(cableStepsKey, steps);
    cableSteps = steps;
    cableStepSize = 1.0f / static_cast<float>(steps);
}

}  // namespace quorel
