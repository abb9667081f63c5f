/*
 * Sets up the shared matrix base with size 8, mono and full clearing.
 */
#include "modules/audio/AudioMatrix.h"

namespace quorel {

AudioMatrix::AudioMatrix() : AudioMatrixBase(8, false, false) {
    typeId = "com.quorel.AudioMatrix";
    typeName = "Audio Matrix";
}

AudioMatrix::~AudioMatrix() = default;

}  // namespace quorel
