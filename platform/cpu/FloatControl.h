#pragma once
// The processor's SSE floating-point control word (MXCSR), for the spans of audio work that
// must run with denormals flushed. Only call these when the processor has SSE2.

#include <cstdint>

namespace quorel {

// Flush-to-zero (0x8000) and denormals-are-zero (0x0040).
inline constexpr uint32_t flushDenormalsBits = 0x8040;

uint32_t readFloatControl();
void writeFloatControl(uint32_t word);
// Sets both flush bits and returns the word in force before, for writeFloatControl afterwards.
uint32_t enableFlushDenormals();

}  // namespace quorel
