#pragma once
// Mixes two stereo signals into one: left signal times the left gain plus right signal times
// the right gain, positioned by "Fader".

#include "modules/audio/FaderModule.h"

namespace quorel {

class CrossFader : public FaderModule {
public:
    CrossFader();
    ~CrossFader() override;

    void process() override;
    void processDiscrete() override;  // the one-sample step
};

}  // namespace quorel
