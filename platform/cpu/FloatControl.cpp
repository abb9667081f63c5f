#include "platform/cpu/FloatControl.h"

#include <xmmintrin.h>

namespace quorel {

uint32_t readFloatControl() { return _mm_getcsr(); }

void writeFloatControl(uint32_t word) { _mm_setcsr(word); }

uint32_t enableFlushDenormals() {
    uint32_t saved = _mm_getcsr();
    _mm_setcsr(saved | flushDenormalsBits);
    return saved;
}

}  // namespace quorel
