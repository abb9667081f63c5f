#pragma once
// The switcher with N = 16, 32, 64 or 128 outputs, mono or in stereo pairs; program changes
// pick program mod N.

#include "modules/audio/AudioSwitcherBase.h"

namespace quorel {

class AudioSwitcher2 : public AudioSwitcherBase {
public:
    explicit AudioSwitcher2(int n, bool stereoForm = false);
    ~AudioSwitcher2() override;

    void nameChannels() override;
};

}  // namespace quorel
