/*
 * Converts between UTF-16 and Latin-1 text, and between 16-byte class ids and their hex forms.
 * Both id parsers end in the same digit reader, which leaves either a complete id or sixteen zero
 * bytes.
 */
#include "platform/vst3/VST3Text.h"

#include <cstdio>
#include <cstring>

namespace quorel::vst3 {

std::string toLatin1(const Steinberg::char16* text, size_t capacity) {
    std::string out;
    if (text == nullptr) return out;
    // The capacity is tested before the unit is read, so an array without a terminator is not
    // overrun.
    for (size_t i = 0; i < capacity && text[i] != 0; ++i)
        out.push_back(text[i] < 0x100 ? static_cast<char>(text[i]) : '?');
    return out;
}

void toString128(const std::string& text, Steinberg::char16* out, size_t capacity) {
    if (capacity == 0) return;
    size_t i = 0;
    // Going through unsigned char keeps high bytes positive: 0xE9 becomes 0x00E9, not 0xFFE9 where
    // char is signed.
    for (; i + 1 < capacity && i < text.size(); ++i) out[i] = static_cast<unsigned char>(text[i]);
    out[i] = 0;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Needs 32 readable characters, since it checks digits but no length.
bool digitsToBytes(const char* digits, Steinberg::TUID out) {
    for (int i = 0; i < 16; ++i) {
        const int high = hexValue(digits[2 * i]);
        const int low = hexValue(digits[2 * i + 1]);
        if (high < 0 || low < 0) {
            std::memset(out, 0, 16);
            return false;
        }
        // For example, "4F" gives 4 * 16 + 15 = 79.
        out[i] = static_cast<Steinberg::int8>(high * 16 + low);
    }
    return true;
}

}  // namespace

std::string classIdText(const void* id) {
    const auto* b = static_cast<const unsigned char*>(id);
    char text[40];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

bool classIdFromText(const std::string& text, Steinberg::TUID out) {
    std::memset(out, 0, 16);
    // The size is tested first, which makes the fixed dash positions valid to index.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}' || text[9] != '-' || text[14] != '-' ||
        text[19] != '-' || text[24] != '-')
        return false;
    std::string digits;
    for (char c : text.substr(1, 36))
        if (c != '-') digits.push_back(c);
    // A dash standing where a digit belongs leaves fewer than 32 digits and is rejected here,
    // before the reader could run past the end.
    return digits.size() == 32 && digitsToBytes(digits.c_str(), out);
}

std::string classIdDigits(const void* id) {
    const auto* b = static_cast<const unsigned char*>(id);
    std::string out;
    char pair[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", b[i]);
        out += pair;
    }
    return out;
}

bool classIdFromDigits(const char* digits, Steinberg::TUID out) { return digitsToBytes(digits, out); }

}  // namespace quorel::vst3
