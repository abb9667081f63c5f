/*
 * Turns bytes into Base64 text and back, summing the same raw bytes as signed values on the way,
 * so both directions give the same checksum for the same data. Encoding fills a private string and
 * hands it over only when complete; decoding writes straight into the caller's buffer and sets its
 * totals only on success. The decoder's table is built from the encoder's alphabet at compile
 * time, so the two cannot drift apart.
 */
#include "base/Base64.h"

#include <array>
#include <cstdio>
#include <limits>
#include <new>
#include <stdexcept>

#include "base/PluginLog.h"

namespace quorel {

namespace {

constexpr int8_t notInAlphabet = -1;

constexpr std::array<int8_t, 256> makeIndexTable() {
    std::array<int8_t, 256> table{};
    // Zero is the index of 'A', so unused entries need a value of their own.
    for (auto& entry : table) entry = notInAlphabet;
    for (size_t i = 0; i < base64Alphabet.size(); ++i)
        table[static_cast<uint8_t>(base64Alphabet[i])] = static_cast<int8_t>(i);
    return table;
}

constexpr std::array<int8_t, 256> indexTable = makeIndexTable();

// 0xFF counts as -1 and 0x80 as -128, so a sum can be negative, or zero for non-empty data.
inline int64_t signedByte(uint8_t byte) { return static_cast<int8_t>(byte); }

}  // namespace

int64_t byteChecksum(const void* bytes, size_t length) {
    const auto* in = static_cast<const uint8_t*>(bytes);
    int64_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum += signedByte(in[i]);
    return sum;
}

bool tryBase64Encode(const void* bytes, size_t length, std::string& text, int64_t& checksum) {
    checksum = 0;
    const size_t groups = length / 3 + (length % 3 != 0 ? 1 : 0);
    // The work buffer keeps the historical size rule; it is always at least the text length.
    const bool representable = length <= (std::numeric_limits<size_t>::max() / 2 - 16);
    std::string result;
    if (representable) {
        try {
            result.reserve(static_cast<size_t>((static_cast<double>(length) + 2.0) * 1.3333333333333333 + 10.0));
            result.resize(groups * 4);
        } catch (const std::bad_alloc&) {
            result = std::string();
        } catch (const std::length_error&) {
            result = std::string();
        }
    }
    // An oversized length and a failed allocation both arrive here with an empty result. Zero
    // bytes need no groups and go on to succeed with empty text.
    if (groups > 0 && result.size() != groups * 4) {
        std::fputs("base64.encode running out of memory!\n", stdout);
        std::fflush(stdout);
        logError() << "base64.encode running out of memory! (" << length << " bytes)";
        return false;
    }

    const auto* in = static_cast<const uint8_t*>(bytes);
    char* out = result.data();
    size_t i = 0;
    int64_t sum = 0;
    for (; i + 3 <= length; i += 3, out += 4) {
        const uint8_t b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
        sum += signedByte(b0) + signedByte(b1) + signedByte(b2);
        // Bytes 77, 97, 110 give the indexes 19, 22, 5, 46 and so the text "TWFu".
        out[0] = base64Alphabet[b0 >> 2];
        out[1] = base64Alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out[2] = base64Alphabet[((b1 & 15) << 2) | (b2 >> 6)];
        out[3] = base64Alphabet[b2 & 63];
    }
    if (i < length) {
        const uint8_t b0 = in[i];
        const bool hasB1 = i + 1 < length;
        // A missing second byte reads as 0, which leaves the spare low bits zero: a single 0xFF
        // becomes "/w==" with checksum -1.
        const uint8_t b1 = hasB1 ? in[i + 1] : 0;
        sum += signedByte(b0) + (hasB1 ? signedByte(b1) : 0);
        out[0] = base64Alphabet[b0 >> 2];
        out[1] = base64Alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out[2] = hasB1 ? base64Alphabet[(b1 & 15) << 2] : '=';
        out[3] = '=';
    }
    // Nothing changes text before this point, so the input may even lie in text's own storage.
    text.swap(result);
    checksum = sum;
    return true;
}

int64_t base64Encode(const void* bytes, size_t length, std::string& text) {
    int64_t checksum = 0;
    return tryBase64Encode(bytes, length, text, checksum) ? checksum : 0;
}

size_t base64DecodeCapacity(size_t textLength) {
    return static_cast<size_t>(static_cast<double>(textLength) * 0.75) + 10;
}

bool base64Decode(std::string_view text, size_t& count, int64_t& checksum, uint8_t* buffer, size_t capacity) {
    count = 0;
    checksum = 0;
    const size_t length = text.size();

    size_t produced = 0;
    int64_t sum = 0;
    // Bytes stored before a failure stay in the buffer; only count and checksum remain 0.
    auto fail = [&](const char* what, size_t position) {
        logError() << "base64Decode: " << what << " at offset " << position << " of " << length;
        return false;
    };
    auto index = [&](size_t position) { return indexTable[static_cast<uint8_t>(text[position])]; };
    auto store = [&](uint8_t byte) {
        if (produced >= capacity) return false;
        buffer[produced++] = byte;
        sum += signedByte(byte);
        return true;
    };

    for (size_t i = 0; i < length; i += 4) {
        // One character carries six bits, too few for a byte. A final group of two or three
        // characters is accepted without padding.
        if (i + 1 == length) return fail("lone final character", i);
        const int a = index(i), b = index(i + 1);
        if (a == notInAlphabet) return fail("invalid character", i);
        if (b == notInAlphabet) return fail("invalid character", i + 1);
        if (!store(static_cast<uint8_t>((a << 2) | ((b >> 4) & 3)))) return fail("output buffer full", i);
        if (i + 2 < length) {
            // '=' is not in the table, so it has to be tested before the lookup; in the first two
            // places of a group it counts as invalid.
            if (text[i + 2] == '=') break;
            const int c = index(i + 2);
            if (c == notInAlphabet) return fail("invalid character", i + 2);
            // The cast drops the bits the previous byte already used: b = 22 and c = 5 give 352 |
            // 1 = 353, stored as 97.
            if (!store(static_cast<uint8_t>((b << 4) | ((c >> 2) & 15)))) return fail("output buffer full", i + 2);
            if (i + 3 < length) {
                if (text[i + 3] == '=') break;
                const int d = index(i + 3);
                if (d == notInAlphabet) return fail("invalid character", i + 3);
                if (!store(static_cast<uint8_t>((c << 6) | d))) return fail("output buffer full", i + 3);
            }
        }
    }
    count = produced;
    checksum = sum;
    return true;
}

}  // namespace quorel
