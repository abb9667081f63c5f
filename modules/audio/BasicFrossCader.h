#pragma once
// The building-block fader cross: one stereo signal spread by the fade value on the third input.

#include "modules/audio/BasicFaderModule.h"

namespace quorel {

class BasicFrossCader : public BasicFaderModule {
public:
    BasicFrossCader();
    ~BasicFrossCader() override;

    void nameChannels() override;
    void process() override;
    void processDiscrete() override;  // the one-sample step
};

}  // namespace quorel
