#pragma once
// The building-block cross fader: two stereo signals mixed by the fade value on the fifth input.

#include "modules/audio/BasicFaderModule.h"

namespace quorel {

class BasicCrossFader : public BasicFaderModule {
public:
    BasicCrossFader();
    ~BasicCrossFader() override;

    void nameChannels() override;
    void process() override;
    void processDiscrete() override;  // the one-sample step
};

}  // namespace quorel
