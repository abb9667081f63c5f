#pragma once
// The fixed 8 x 8 mono audio matrix; it clears all eight outputs before every block.

#include "modules/audio/AudioMatrixBase.h"

namespace quorel {

class AudioMatrix : public AudioMatrixBase {
public:
    AudioMatrix();
    ~AudioMatrix() override;
};

}  // namespace quorel
