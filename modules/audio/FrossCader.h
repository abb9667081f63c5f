#pragma once
// Spreads one stereo signal over two stereo outputs: the left pair carries it times the left
// gain, the right pair times the right gain, positioned by "Fader".

#include "modules/audio/FaderModule.h"

namespace quorel {

class FrossCader : public FaderModule {
public:
    FrossCader();
    ~FrossCader() override;

    void process() override;
    void processDiscrete() override;  // the one-sample step
};

}  // namespace quorel
