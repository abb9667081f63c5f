#include "modules/spectral/FrequencyInversion.h"

namespace quorel {

// Ports: frequency input 1, frequency output 1.
FrequencyInversion::FrequencyInversion() : SpectralTwin(SpectralKind::frequency) {
    typeId = "com.quorel.FrequencyInversion";
    typeName = "Frequency Inversion";
    NamedObject::setName(typeName);
    setTwinPorts(1, 1);
    uiKind = uiNone;
    flags &= ~(flagRandomizeParameters | flagPresets);
}

FrequencyInversion::~FrequencyInversion() = default;

void FrequencyInversion::process() {
    if (!framesReady()) return;
    const float* const* in = twinInput(0);
    float* const* out = twinOutput(0);
    const uint32_t h = bins();
    for (uint32_t i = 0; i < frames(); ++i) {
        // The peak of this frame alone; values at or below 0 (and no numbers) never raise it.
        float peak = 0.0f;
        for (uint32_t k = 0; k < h; ++k)
            if (in[i][k] > peak) peak = in[i][k];
        for (uint32_t k = 0; k < h; ++k) out[i][k] = peak - in[i][k];
    }
}

}  // namespace quorel
