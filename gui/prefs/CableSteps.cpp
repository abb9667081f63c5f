#include "gui/prefs/CableSteps.h"

#include "base/PluginLog.h"
#include "engine/Preferences.h"

namespace quorel {

namespace {

int32_t g_cableSteps = defaultCableSteps;
float g_cableStepsReciprocal = 1.0f / static_cast<float>(defaultCableSteps);

bool inRange(int32_t steps) { return steps >= 1 && steps <= maximumCableSteps; }

void apply(int32_t steps) {
    g_cableSteps = steps;
    g_cableStepsReciprocal = 1.0f / static_cast<float>(steps);
}

}  // namespace

int32_t cableSteps() { return g_cableSteps; }

float cableStepsReciprocal() { return g_cableStepsReciprocal; }

void loadCableSteps() {
    int32_t steps = defaultCableSteps;
    readConfigInt(cableStepsKey, &steps);
    if (!inRange(steps)) {
        logError() << cableStepsKey << " " << steps << " is out of range; using " << defaultCableSteps;
        steps = defaultCableSteps;
    }
    apply(steps);
}

void setCableSteps(int32_t steps) {
    if (!inRange(steps)) {
        logError() << "setCableSteps: " << steps << " refused";
        return;
    }
    writeConfigInt(cableStepsKey, steps);
    apply(steps);
}

}  // namespace quorel
