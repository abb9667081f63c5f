#pragma once
// Turns each frequency frame upside down: every bin's frequency f becomes the frame's highest
// frequency minus f. No parameters, no window, no presets.

#include "modules/spectral/shared/SpectralTwin.h"

namespace quorel {

class FrequencyInversion : public SpectralTwin {
public:
    FrequencyInversion();
    ~FrequencyInversion() override;

    void process() override;
};

}  // namespace quorel
