#pragma once
// The mono switcher with 16 outputs; program changes pick program AND 15.

#include "modules/audio/AudioSwitcherBase.h"

namespace quorel {

class AudioSwitcher : public AudioSwitcherBase {
public:
    AudioSwitcher();
    ~AudioSwitcher() override;
};

}  // namespace quorel
