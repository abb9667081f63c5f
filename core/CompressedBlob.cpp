/*
 * Packs bytes into zlib-compressed base64 text and unpacks them again. Encoding compresses first
 * and then sums and encodes the compressed bytes; decoding runs backwards, checking the text,
 * checksum, compressed length and claimed size before it expands anything. Both directions work in
 * local buffers and swap the result into the caller's object as the last step. Failures are logged
 * under the caller's name and returned as a BlobResult, and a failed allocation takes the same
 * route.
 */
#include "core/CompressedBlob.h"

#include <zlib.h>

#include <charconv>
#include <limits>
#include <new>
#include <stdexcept>

#include "base/Base64.h"
#include "base/PluginLog.h"

namespace quorel {

namespace {

// Resizes without letting an allocation failure escape.
bool tryResize(std::vector<uint8_t>& buffer, size_t size) {
    try {
        buffer.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Both exceptions end here. Swapping with an empty temporary gives the old storage back, which
    // clear() would keep reserved.
    std::vector<uint8_t>().swap(buffer);
    return false;
}

BlobResult outOfMemory(std::string_view who, uint64_t bytes) {
    logError() << who << ": blob needs " << bytes << " bytes, out of memory";
    return BlobResult::OutOfMemory;
}

std::string_view trimBlanks(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

template <typename T>
bool parseDecimal(std::string_view text, T& value) {
    text = trimBlanks(text);
    // from_chars takes no leading plus, so it is removed first: " +42\n" parses as 42. A minus is
    // accepted only for signed types, so "-1" is a valid checksum but not a valid size.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    T parsed{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed, 10);
    // The whole text must be used up: "12x" stops at the x and fails, and a number too large for T
    // comes back as an error. The caller's value is written only on success.
    if (error != std::errc() || end != text.data() + text.size()) return false;
    value = parsed;
    return true;
}

// Decodes a blob's text into a fresh buffer, checking the checksum when there is one.
BlobResult decodeText(std::string_view text, bool hasChecksum, int64_t checksum, std::vector<uint8_t>& bytes,
                      std::string_view who, bool logMismatch) {
    // The buffer is sized from the text length alone. How many bytes the text really holds is
    // known only after decoding, when the buffer is cut to that count.
    const size_t capacity = base64DecodeCapacity(text.size());
    if (!tryResize(bytes, capacity)) return outOfMemory(who, capacity);
    size_t count = 0;
    int64_t sum = 0;
    if (!base64Decode(text, count, sum, bytes.data(), bytes.size())) {
        logError() << who << ": blob text is not valid base64";
        return BlobResult::BadText;
    }
    bytes.resize(count);
    if (hasChecksum && sum != checksum) {
        if (logMismatch) logError() << who << ": blob checksum mismatch, stored " << checksum << ", decoded " << sum;
        return BlobResult::ChecksumMismatch;
    }
    return BlobResult::Ok;
}

}  // namespace

namespace blobdetail {

void logMissing(std::string_view who, std::string_view name) {
    logError() << who << ": blob value \"" << name << "\" is missing";
}

void logBadNumber(std::string_view who, std::string_view name, std::string_view value) {
    // Only the first 64 characters are quoted, so a damaged value of any length still gives a
    // short log line.
    logError() << who << ": blob value \"" << name << "\" is not a valid number: \"" << value.substr(0, 64) << "\"";
}

}  // namespace blobdetail

const char* blobResultText(BlobResult result) {
    switch (result) {
        case BlobResult::Ok: return "ok";
        case BlobResult::CompressFailed: return "compression failed";
        case BlobResult::OutOfMemory: return "out of memory";
        case BlobResult::MissingValue: return "value missing";
        case BlobResult::BadNumber: return "bad number";
        case BlobResult::BadText: return "bad base64 text";
        case BlobResult::ChecksumMismatch: return "checksum mismatch";
        case BlobResult::LengthMismatch: return "compressed length mismatch";
        case BlobResult::SizeTooLarge: return "stored size too large";
        case BlobResult::CorruptData: return "corrupt compressed data";
        case BlobResult::SizeMismatch: return "size mismatch";
    }
    // Reached only by a value outside the enumeration. With no default case above, compilers can
    // warn when a new result has no text.
    return "unknown";
}

bool parseBlobSize(std::string_view text, uint64_t& value) { return parseDecimal(text, value); }

bool parseBlobChecksum(std::string_view text, int64_t& value) { return parseDecimal(text, value); }

BlobResult encodeBlob(const void* bytes, size_t length, CompressedBlob& blob, std::string_view who) {
    // uLong has 32 bits on some platforms, Windows among them, where a longer size_t would be cut
    // silently by the casts below.
    if (length > std::numeric_limits<uLong>::max()) {
        logError() << who << " compress error: " << Z_BUF_ERROR;
        return BlobResult::CompressFailed;
    }
    std::vector<uint8_t> compressed;
    // compressBound gives the worst case, so incompressible input fits too. The variable goes into
    // compress as the capacity and comes back as the length actually written.
    uLongf compressedLength = compressBound(static_cast<uLong>(length));
    if (!tryResize(compressed, compressedLength)) return outOfMemory(who, compressedLength);
    const int status = compress(compressed.data(), &compressedLength, static_cast<const Bytef*>(bytes),
                                static_cast<uLong>(length));
    if (status != Z_OK) {
        logError() << who << " compress error: " << status;
        return BlobResult::CompressFailed;
    }
    std::string text;
    int64_t checksum = 0;
    if (!tryBase64Encode(compressed.data(), compressedLength, text, checksum))
        return outOfMemory(who, compressedLength);
    // The caller's blob is first touched here, after the last step that can fail, so an error
    // leaves its earlier contents whole.
    blob.text.swap(text);
    blob.uncompressedSize = length;
    blob.checksum = checksum;
    blob.hasChecksum = true;
    blob.compressedLength = compressedLength;
    return BlobResult::Ok;
}

BlobResult decodeBlob(const CompressedBlob& blob, std::vector<uint8_t>& out, std::string_view who, bool logMismatch) {
    // Cleared before any check, so each early return below leaves the caller with an empty buffer.
    out.clear();
    std::vector<uint8_t> compressed;
    BlobResult result = decodeText(blob.text, blob.hasChecksum, blob.checksum, compressed, who, logMismatch);
    if (result != BlobResult::Ok) return result;
    if (blob.compressedLength != 0 && compressed.size() != blob.compressedLength) {
        logError() << who << ": blob decodes to " << compressed.size() << " compressed bytes, stored length "
                   << blob.compressedLength;
        return BlobResult::LengthMismatch;
    }

    // Checked before anything is allocated: a stored size no zlib stream of this length can
    // reach is a damaged or hostile value.
    const uint64_t claimed = blob.uncompressedSize;
    // Multiplied in 64 bits. Ten compressed bytes can reach 10320, so a claim of 10321 is refused.
    const uint64_t reachable = static_cast<uint64_t>(compressed.size()) * maxInflationRatio;
    // The limits are refused with >= because one byte is added to the claim below, and the sum
    // must still fit both uLong and size_t.
    if (claimed > reachable || claimed >= std::numeric_limits<uLong>::max() ||
        claimed >= std::numeric_limits<size_t>::max()) {
        logError() << who << ": blob claims " << claimed << " bytes from " << compressed.size()
                   << " compressed bytes";
        return BlobResult::SizeTooLarge;
    }

    // One spare byte tells a stream that expands beyond the stored size from one that fits.
    std::vector<uint8_t> expanded;
    if (!tryResize(expanded, static_cast<size_t>(claimed) + 1)) return outOfMemory(who, claimed + 1);
    uLongf expandedLength = static_cast<uLongf>(expanded.size());
    const int status = uncompress(expanded.data(), &expandedLength, compressed.data(),
                                  static_cast<uLong>(compressed.size()));
    // Tested ahead of the general error case, so that zlib running short of memory isn't reported
    // as damaged data.
    if (status == Z_MEM_ERROR) return outOfMemory(who, claimed);
    // With a claim of 100 the buffer holds 101: a stream of 90 or 101 bytes returns Z_OK with the
    // wrong length, and a longer one fills the buffer and returns Z_BUF_ERROR.
    if (status == Z_BUF_ERROR || (status == Z_OK && expandedLength != claimed)) {
        logError() << who << ": blob expands to "
                   << (status == Z_OK ? std::to_string(expandedLength) : "more than " + std::to_string(claimed))
                   << " bytes, stored size " << claimed;
        return BlobResult::SizeMismatch;
    }
    if (status != Z_OK) {
        logError() << who << ": blob compressed data is damaged or truncated, uncompress error: " << status;
        return BlobResult::CorruptData;
    }
    // Drops the spare byte, leaving exactly the stored size.
    expanded.resize(static_cast<size_t>(claimed));
    out.swap(expanded);
    return BlobResult::Ok;
}

// Here the checksum is mandatory and a mismatch is logged. No size is stored, so the length of the
// result is whatever the text decodes to.
BlobResult decodePlainBlob(std::string_view text, int64_t checksum, std::vector<uint8_t>& out,
                           std::string_view who) {
    out.clear();
    std::vector<uint8_t> bytes;
    BlobResult result = decodeText(text, true, checksum, bytes, who, true);
    if (result == BlobResult::Ok) out.swap(bytes);
    return result;
}

}  // namespace quorel
