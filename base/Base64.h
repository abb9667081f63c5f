#pragma once
// Base64 text of binary state, with the signed byte-sum checksum that travels beside it
// in layouts. The text uses the standard alphabet, "=" padding, no line breaks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorel {

inline constexpr std::string_view base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Sum of the bytes, each taken as a signed 8-bit value.
int64_t byteChecksum(const void* bytes, size_t length);

// Replaces text with the encoding of the bytes and returns their checksum. When the text
// cannot be allocated it returns 0 and leaves text alone; tryBase64Encode tells that case
// apart from a genuine checksum of 0.
int64_t base64Encode(const void* bytes, size_t length, std::string& text);
bool tryBase64Encode(const void* bytes, size_t length, std::string& text, int64_t& checksum);

// Room a decode of a text of this length may need: the integer part of length * 0.75, plus 10.
size_t base64DecodeCapacity(size_t textLength);

// Decodes into buffer (capacity bytes), setting count and checksum of the bytes produced.
// Decoding stops at a "=" in the third or fourth place of a group, or at the end of the text.
// A character outside the alphabet, a lone final character or a buffer too small is logged
// and gives false with count and checksum 0; nothing is written beyond capacity.
bool base64Decode(std::string_view text, size_t& count, int64_t& checksum, uint8_t* buffer, size_t capacity);

}  // namespace quorel
