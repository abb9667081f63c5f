#pragma once
// No bus: every input goes to its own output through its strip's volume and mute. Solo, pan
// and main volume are not offered and have no effect.

#include "modules/audio/Mixer.h"

namespace quorel {

class MixerStraightOut : public Mixer {
public:
    explicit MixerStraightOut(unsigned stripCount);
    ~MixerStraightOut() override;

    void nameChannels() override;
    void process() override;
    void setStripName(int32_t strip, const std::string& name) override;
    bool hasStripOutputs() const override { return true; }
    void updatePanGains(uint32_t) override {}
    void formatPan(std::string&, double) override {}
};

}  // namespace quorel
