#include "modules/midi/shared/MonitorText.h"

#include <cstring>

namespace quorel {

LineRing::LineRing(size_t lineCount) : count(lineCount == 0 ? 1 : lineCount), lines(new char[count * lineBytes]()) {}

void LineRing::push(const char* text) {
    char* slot = &lines[oldest * lineBytes];
    const size_t length = strnlen(text, lineBytes - 1);
    std::memcpy(slot, text, length);
    slot[length] = '\0';
    oldest = (oldest + 1) % count;
}

void LineRing::clear() {
    for (size_t k = 0; k < count; ++k) lines[k * lineBytes] = '\0';
}

TextHandOver::TextHandOver(size_t capacity) : bytes(capacity < 1 ? 1 : capacity), storage(new char[3 * bytes]()) {}

void TextHandOver::publish() {
    backIndex = middle.exchange(backIndex | fresh, std::memory_order_acq_rel) & ~fresh;
}

const char* TextHandOver::take() {
    if ((middle.load(std::memory_order_relaxed) & fresh) == 0) return nullptr;
    frontIndex = middle.exchange(frontIndex, std::memory_order_acq_rel) & ~fresh;
    return buffer(frontIndex);
}

}  // namespace quorel
