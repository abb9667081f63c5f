#pragma once
// The N x N audio matrix (N = 8, 16, 32 or 64), mono or in stereo pairs. It zeroes only the
// outputs it wrote in the last block, so wide matrices with few crosspoints stay cheap.

#include <cstdint>

#include "modules/audio/AudioMatrixBase.h"

namespace quorel {

class AudioMatrix2 : public AudioMatrixBase {
public:
    explicit AudioMatrix2(int n, bool stereoForm = false);
    ~AudioMatrix2() override;

    void nameChannels() override;
};

}  // namespace quorel
