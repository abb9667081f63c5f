#pragma once
// Binary state inside layout text: zlib-compressed bytes as base64 text, stored beside the
// uncompressed size and the checksum of the compressed bytes. Each user picks the names of
// the values; reading checks everything before it allocates or uncompresses, so a damaged
// or hostile layout gives a log line and a failure, never a crash or a huge allocation.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorel {

enum class BlobResult {
    Ok,
    CompressFailed,    // zlib refused the source
    OutOfMemory,
    MissingValue,      // a named value is absent
    BadNumber,         // the size, checksum or compressed length is not a decimal number
    BadText,           // the text is not base64
    ChecksumMismatch,  // the decoded bytes do not sum to the stored checksum
    LengthMismatch,    // the decoded bytes are not the stored compressed length
    SizeTooLarge,      // the stored size cannot come from so few compressed bytes
    CorruptData,       // zlib found the compressed bytes damaged or cut short
    SizeMismatch,      // the data expands to another size than the stored one
};

const char* blobResultText(BlobResult result);

struct CompressedBlob {
    std::string text;               // base64 of the compressed bytes
    uint64_t uncompressedSize = 0;  // bytes before compression
    int64_t checksum = 0;           // signed byte sum of the compressed bytes
    bool hasChecksum = true;        // false for users that store no checksum
    size_t compressedLength = 0;    // bytes after compression; 0 on reading means not known
};

// No valid zlib stream expands more than this per compressed byte (deflate's limit is 1032).
inline constexpr uint64_t maxInflationRatio = 1032;

// Compresses (zlib default level) and encodes. A zlib error is logged as who, " compress error: "
// and the code.
BlobResult encodeBlob(const void* bytes, size_t length, CompressedBlob& blob, std::string_view who);

// Decodes, checks checksum and compressed length (when known) and uncompresses into out,
// which holds exactly blob.uncompressedSize bytes on success and is empty on failure.
// Every failure is logged with who at its start; a checksum mismatch only when logMismatch is
// set (a caller with a line of its own for it clears it, so one damage gives one line).
BlobResult decodeBlob(const CompressedBlob& blob, std::vector<uint8_t>& out, std::string_view who,
                      bool logMismatch = true);

// An uncompressed blob: base64 text with its checksum (the step sequencer's playing flags).
BlobResult decodePlainBlob(std::string_view text, int64_t checksum, std::vector<uint8_t>& out,
                           std::string_view who);

// Stored numbers: decimal, base 10, surrounding blanks and a leading "+" accepted.
bool parseBlobSize(std::string_view text, uint64_t& value);
bool parseBlobChecksum(std::string_view text, int64_t& value);

// Names under which a user stores its blob; an empty name is not stored.
struct BlobNames {
    std::string_view text;
    std::string_view size;              // empty: a fixed size the user sets before decoding
    std::string_view checksum;          // empty: no checksum
    std::string_view compressedLength;  // optional
    std::string_view compressedFlag;    // optional, stored as "yes"
};

inline constexpr BlobNames vstChunkBlob{"VSTChunk", "VSTChunkSize", "VSTChunkSum", "", "VSTChunkCompressed"};
inline constexpr BlobNames vst3ComponentBlob{"VST3ComponentState", "VST3ComponentStateSize",
                                             "VST3ComponentStateCheckSum", "", ""};
inline constexpr BlobNames vst3ControllerBlob{"VST3ControllerState", "VST3ControllerStateSize",
                                              "VST3ControllerStateCheckSum", "", ""};
inline constexpr BlobNames audioUnitBlob{"ClassInfo", "ClassInfoSize", "ClassInfoSum", "", ""};
inline constexpr BlobNames moduleInterfaceBlob{"pluginData", "pluginDataSize", "", "pluginDataSizeCompressed", ""};
inline constexpr BlobNames sequencerBlob{"sequences", "", "sequencesSum", "sequencesCompressedSize",
                                         "sequencesCompressed"};

// Writes the blob's values into anything with setAttribute(name, value) on strings (a module).
template <typename Holder>
void storeBlob(Holder& holder, const BlobNames& names, const CompressedBlob& blob) {
    holder.setAttribute(std::string(names.text), blob.text);
    if (!names.size.empty()) holder.setAttribute(std::string(names.size), std::to_string(blob.uncompressedSize));
    if (!names.checksum.empty()) holder.setAttribute(std::string(names.checksum), std::to_string(blob.checksum));
    if (!names.compressedLength.empty())
        holder.setAttribute(std::string(names.compressedLength), std::to_string(blob.compressedLength));
    if (!names.compressedFlag.empty()) holder.setAttribute(std::string(names.compressedFlag), "yes");
}

namespace blobdetail {
void logMissing(std::string_view who, std::string_view name);
void logBadNumber(std::string_view who, std::string_view name, std::string_view value);
}  // namespace blobdetail

// Reads the named values from anything with hasAttribute(name) and getAttribute(name) on
// strings into blob; values without a name keep what the caller put there. The flag is not
// read: users that also accept older uncompressed state look at it themselves.
template <typename Holder>
BlobResult loadBlob(Holder& holder, const BlobNames& names, CompressedBlob& blob, std::string_view who) {
    auto fetch = [&](std::string_view name, std::string& value) {
        if (!holder.hasAttribute(std::string(name))) {
            blobdetail::logMissing(who, name);
            return false;
        }
        value = holder.getAttribute(std::string(name));
        return true;
    };
    std::string value;
    if (!fetch(names.text, blob.text)) return BlobResult::MissingValue;
    if (!names.size.empty()) {
        if (!fetch(names.size, value)) return BlobResult::MissingValue;
        if (!parseBlobSize(value, blob.uncompressedSize)) {
            blobdetail::logBadNumber(who, names.size, value);
            return BlobResult::BadNumber;
        }
    }
    blob.hasChecksum = !names.checksum.empty();
    if (blob.hasChecksum) {
        if (!fetch(names.checksum, value)) return BlobResult::MissingValue;
        if (!parseBlobChecksum(value, blob.checksum)) {
            blobdetail::logBadNumber(who, names.checksum, value);
            return BlobResult::BadNumber;
        }
    }
    blob.compressedLength = 0;
    if (!names.compressedLength.empty()) {
        uint64_t length = 0;
        if (!fetch(names.compressedLength, value)) return BlobResult::MissingValue;
        if (!parseBlobSize(value, length) || length == 0 || length > SIZE_MAX) {
            blobdetail::logBadNumber(who, names.compressedLength, value);
            return BlobResult::BadNumber;
        }
        blob.compressedLength = static_cast<size_t>(length);
    }
    return BlobResult::Ok;
}

}  // namespace quorel
