/*
 * Follows a byte buffer through encodeBlob, which compresses it and writes it as base64 text with
 * sizes and a checksum, then through storeBlob and loadBlob over an attribute map, and back
 * through decodeBlob. The other tests damage one thing on that path and check which BlobResult
 * comes back, that the output is left empty and what was logged. Order matters in decoding: the
 * checksum covers the compressed bytes and is compared before anything is expanded, so tests aimed
 * at later checks have to rebuild it first. decodePlainBlob takes the same text and checksum
 * without the compression step.
 */
#include "core/CompressedBlob.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/Base64.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

// Stands in for a module's attribute map.
struct Attributes {
    // Left public so the tests can count, overwrite and erase entries without going through the
    // accessors.
    std::map<std::string, std::string> values;
    void setAttribute(const std::string& name, const std::string& value) { values[name] = value; }
    bool hasAttribute(const std::string& name) const { return values.count(name) != 0; }
    // operator[] inserts an empty string for an unknown name, so a reader has to ask hasAttribute
    // first or it changes the map it reads.
    std::string& getAttribute(const std::string& name) { return values[name]; }
};

// The fixed default seed makes the bytes repeatable: std::mt19937 gives the same sequence on every
// platform.
std::vector<uint8_t> sampleState(size_t length, unsigned seed = 3) {
    // Compressible but not trivial: runs of small values with some noise, like sequencer steps.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(length);
    // The base value stays the same for 16 bytes and cycles through 0 to 4: i = 35 gives 35 / 16 =
    // 2, and i = 80 starts again at 0. About one byte in eight has a random number added, of which
    // the cast keeps the low eight bits.
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>((i / 16) % 5 + (random() % 8 == 0 ? random() : 0));
    return bytes;
}

// Uses EXPECT, because the ASSERT macros return without a value and so do not compile in a
// function that returns one.
CompressedBlob encoded(const std::vector<uint8_t>& bytes) {
    CompressedBlob blob;
    EXPECT_EQ(encodeBlob(bytes.data(), bytes.size(), blob, "Test"), BlobResult::Ok);
    return blob;
}

// Replaces the text by the base64 of other compressed bytes, with a matching checksum, so the
// checks behind the checksum are reached.
void replaceCompressed(CompressedBlob& blob, const std::vector<uint8_t>& compressed) {
    // base64Encode returns the checksum of the bytes it was given, so text and checksum agree
    // again.
    blob.checksum = base64Encode(compressed.data(), compressed.size(), blob.text);
    // The old length no longer fits the new bytes. Zero keeps the length comparison out of the
    // way: the truncated case below gets CorruptData, not LengthMismatch.
    blob.compressedLength = 0;
}

std::vector<uint8_t> compressedBytes(const CompressedBlob& blob) {
    std::vector<uint8_t> bytes(base64DecodeCapacity(blob.text.size()));
    size_t count = 0;
    int64_t sum = 0;
    EXPECT_TRUE(base64Decode(blob.text, count, sum, bytes.data(), bytes.size()));
    // The capacity is computed from the text length alone, which cannot tell padding from data, so
    // the buffer is cut to the bytes really decoded.
    bytes.resize(count);
    return bytes;
}

TEST(CompressedBlob, RoundTripThroughAttributes) {
    for (size_t length : {0u, 1u, 64u, 262144u}) {
        std::vector<uint8_t> source = sampleState(length);
        CompressedBlob blob = encoded(source);
        EXPECT_EQ(blob.uncompressedSize, length);
        // Small inputs can grow when compressed, since the stream has its own overhead; even the
        // empty input has to stay below 64 bytes.
        EXPECT_LT(blob.compressedLength, length + 64);
        // Base64 writes four characters for each started group of three bytes: 10 compressed bytes
        // give 4 * (12 / 3) = 16 characters.
        EXPECT_EQ(blob.text.size(), 4 * ((blob.compressedLength + 2) / 3));
        EXPECT_EQ(blob.checksum, byteChecksum(compressedBytes(blob).data(), blob.compressedLength));

        Attributes module;
        storeBlob(module, vstChunkBlob, blob);
        EXPECT_EQ(module.values["VSTChunkSize"], std::to_string(length));
        EXPECT_EQ(module.values["VSTChunkSum"], std::to_string(blob.checksum));
        EXPECT_EQ(module.values["VSTChunkCompressed"], "yes");
        // The three values checked above and one more; a stray attribute would fail here.
        EXPECT_EQ(module.values.size(), 4u);

        CompressedBlob read;
        ASSERT_EQ(loadBlob(module, vstChunkBlob, read, "Test"), BlobResult::Ok);
        std::vector<uint8_t> back;
        ASSERT_EQ(decodeBlob(read, back, "Test"), BlobResult::Ok);
        EXPECT_EQ(back, source);
    }
}

TEST(CompressedBlob, UsersWithoutChecksumOrStoredSize) {
    std::vector<uint8_t> source = sampleState(5000);
    CompressedBlob blob = encoded(source);

    Attributes plug;
    storeBlob(plug, moduleInterfaceBlob, blob);
    EXPECT_EQ(plug.values.count("pluginDataSizeCompressed"), 1u);
    // One value fewer than the VST chunk writes: this user stores no checksum, so decoding has to
    // work without comparing one.
    EXPECT_EQ(plug.values.size(), 3u);
    CompressedBlob read;
    ASSERT_EQ(loadBlob(plug, moduleInterfaceBlob, read, "Test"), BlobResult::Ok);
    EXPECT_FALSE(read.hasChecksum);
    std::vector<uint8_t> back;
    ASSERT_EQ(decodeBlob(read, back, "Test"), BlobResult::Ok);
    EXPECT_EQ(back, source);

    Attributes sequencer;
    storeBlob(sequencer, sequencerBlob, blob);
    EXPECT_EQ(sequencer.values.size(), 4u);
    CompressedBlob fixedSize;
    // Set before loadBlob, because this format stores no size to read. decodeBlob compares the
    // expanded length with it, so a wrong value would end in a size error.
    fixedSize.uncompressedSize = 5000;  // the sequencer knows its size
    ASSERT_EQ(loadBlob(sequencer, sequencerBlob, fixedSize, "Test"), BlobResult::Ok);
    ASSERT_EQ(decodeBlob(fixedSize, back, "Test"), BlobResult::Ok);
    EXPECT_EQ(back, source);
}

TEST(CompressedBlob, TextThatLostACharacterIsRejectedByTheChecksum) {
    CompressedBlob blob = encoded(sampleState(4000));
    // The last position is the third character from the end: base64 padding takes at most two
    // characters, so a data character is removed, not a padding sign. The shortened text still
    // decodes, which is why the result is ChecksumMismatch and not BadText.
    for (size_t position : {size_t{0}, blob.text.size() / 2, blob.text.size() - 3}) {
        test::LogCapture log;
        CompressedBlob damaged = blob;
        damaged.text.erase(position, 1);
        // Starts with three bytes so that the empty check below proves the output was cleared, not
        // just left alone.
        std::vector<uint8_t> out(3, 1);
        EXPECT_EQ(decodeBlob(damaged, out, "Presets"), BlobResult::ChecksumMismatch);
        EXPECT_TRUE(out.empty());
        auto errors = log.texts("E:");
        ASSERT_EQ(errors.size(), 1u);  // rejected before anything was uncompressed
        // rfind with position 0 can match only at the start, so a result of 0 means the message
        // begins with this text.
        EXPECT_EQ(errors[0].rfind("Presets: blob checksum mismatch, stored ", 0), 0u) << errors[0];
    }
}

TEST(CompressedBlob, DamagedValuesBehindAMatchingChecksum) {
    const std::vector<uint8_t> source = sampleState(20000);
    const CompressedBlob good = encoded(source);
    const std::vector<uint8_t> compressed = compressedBytes(good);

    struct Case {
        const char* name;
        // std::function rather than a function pointer, because some of the lambdas capture the
        // compressed bytes.
        std::function<void(CompressedBlob&)> damage;
        BlobResult expected;
        const char* logged;
    };
    // The claimed size is limited by compressed bytes times maxInflationRatio, and one byte above
    // that is refused. Empty text follows the same rule: 0 compressed bytes allow 0 bytes, so the
    // claim of 20000 is too large. A claim within the limit is only found wrong by expanding the
    // stream.
    const Case cases[] = {
        {"size one smaller", [](CompressedBlob& b) { b.uncompressedSize -= 1; }, BlobResult::SizeMismatch,
         "expands to 20000 bytes, stored size 19999"},
        {"size one larger", [](CompressedBlob& b) { b.uncompressedSize += 1; }, BlobResult::SizeMismatch,
         "expands to 20000 bytes, stored size 20001"},
        {"size zero", [](CompressedBlob& b) { b.uncompressedSize = 0; }, BlobResult::SizeMismatch,
         "expands to more than 0 bytes, stored size 0"},
        {"huge size", [](CompressedBlob& b) { b.uncompressedSize = UINT64_MAX; }, BlobResult::SizeTooLarge,
         "claims 18446744073709551615 bytes"},
        {"size beyond what the stream can reach",
         [&](CompressedBlob& b) { b.uncompressedSize = compressed.size() * maxInflationRatio + 1; },
         BlobResult::SizeTooLarge, "claims"},
        {"truncated data",
         [&](CompressedBlob& b) {
             // Keeps the first two thirds: of 9000 bytes, 9000 / 3 = 3000 are dropped and the
             // stream stops before its end.
             replaceCompressed(b, std::vector<uint8_t>(compressed.begin(), compressed.end() - compressed.size() / 3));
         },
         BlobResult::CorruptData, "damaged or truncated"},
        {"flipped byte",
         [&](CompressedBlob& b) {
             std::vector<uint8_t> flipped = compressed;
             // XOR with a nonzero mask is certain to change the byte.
             flipped[flipped.size() / 2] ^= 0x5A;
             replaceCompressed(b, flipped);
         },
         BlobResult::CorruptData, "damaged or truncated"},
        {"not zlib at all", [](CompressedBlob& b) { replaceCompressed(b, std::vector<uint8_t>(100, 0x42)); },
         BlobResult::CorruptData, "damaged or truncated"},
        {"empty text", [](CompressedBlob& b) { replaceCompressed(b, {}); }, BlobResult::SizeTooLarge, "claims"},
        {"bad base64", [](CompressedBlob& b) { b.text[5] = '!'; }, BlobResult::BadText, "not valid base64"},
        {"compressed length differs", [](CompressedBlob& b) { b.compressedLength += 1; }, BlobResult::LengthMismatch,
         "stored length"},
    };
    for (const Case& c : cases) {
        test::LogCapture log;
        // A fresh copy for each case, so damage does not add up.
        CompressedBlob blob = good;
        c.damage(blob);
        std::vector<uint8_t> out;
        EXPECT_EQ(decodeBlob(blob, out, "Test"), c.expected) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
        auto errors = log.texts("E:");
        // Has to stop the test, since back() on an empty vector is undefined.
        ASSERT_FALSE(errors.empty()) << c.name;
        EXPECT_NE(errors.back().find(c.logged), std::string::npos) << c.name << ": " << errors.back();
    }
}

TEST(CompressedBlob, UnreadableStoredValues) {
    Attributes good;
    storeBlob(good, audioUnitBlob, encoded(sampleState(100)));
    struct Case {
        const char* name;
        const char* value;  // null: the value is removed
        BlobResult expected;
    };
    // Removed and empty are different: a null value erases the attribute and gives MissingValue,
    // while an empty string is present but holds no number.
    const Case cases[] = {
        {"ClassInfo", nullptr, BlobResult::MissingValue},
        {"ClassInfoSize", nullptr, BlobResult::MissingValue},
        {"ClassInfoSum", nullptr, BlobResult::MissingValue},
        {"ClassInfoSize", "", BlobResult::BadNumber},
        {"ClassInfoSize", "-5", BlobResult::BadNumber},
        {"ClassInfoSize", "12x", BlobResult::BadNumber},
        {"ClassInfoSize", "0x10", BlobResult::BadNumber},
        {"ClassInfoSize", "99999999999999999999999", BlobResult::BadNumber},
        {"ClassInfoSum", "1.5", BlobResult::BadNumber},
        {"ClassInfoSum", "--3", BlobResult::BadNumber},
    };
    for (const Case& c : cases) {
        test::LogCapture log;
        Attributes module = good;
        if (c.value)
            module.values[c.name] = c.value;
        else
            module.values.erase(c.name);
        CompressedBlob blob;
        EXPECT_EQ(loadBlob(module, audioUnitBlob, blob, "DorvelAU"), c.expected) << c.name << " " << (c.value ? c.value : "");
        EXPECT_EQ(module.values.count(c.name), c.value ? 1u : 0u) << "reading must not insert values";
        auto errors = log.texts("E:");
        // One error only: loading stops at the first value it cannot use.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind(std::string("DorvelAU: blob value \"") + c.name + "\"", 0), 0u) << errors[0];
    }
}

TEST(CompressedBlob, StoredNumbersParseAsDecimal) {
    uint64_t size = 0;
    int64_t sum = 0;
    EXPECT_TRUE(parseBlobSize(" 262144 ", size));
    EXPECT_EQ(size, 262144u);
    EXPECT_TRUE(parseBlobSize("+7", size));
    EXPECT_EQ(size, 7u);
    EXPECT_TRUE(parseBlobSize("18446744073709551615", size));
    EXPECT_EQ(size, UINT64_MAX);
    // The magnitude 9223372036854775808 is one above INT64_MAX, so a parser that reads the digits
    // into an int64_t and negates afterwards would overflow here.
    EXPECT_TRUE(parseBlobChecksum("-9223372036854775808", sum));
    EXPECT_EQ(sum, INT64_MIN);
    // A leading zero must not switch to octal, where 0012 would be 10.
    EXPECT_TRUE(parseBlobChecksum("0012", sum));
    EXPECT_EQ(sum, 12);
}

TEST(CompressedBlob, PlainBlobWithChecksum) {
    std::vector<uint8_t> playing(64);
    for (size_t i = 0; i < playing.size(); ++i) playing[i] = static_cast<uint8_t>(i % 3 == 0 ? 1 : 0xF0);
    std::string text;
    int64_t sum = base64Encode(playing.data(), playing.size(), text);
    std::vector<uint8_t> back;
    ASSERT_EQ(decodePlainBlob(text, sum, back, "seqsPlaying"), BlobResult::Ok);
    EXPECT_EQ(back, playing);

    // Created after the good decode, so the count below covers only the failing one.
    test::LogCapture log;
    // The text is intact and only the stored sum is off by one; back still holds 64 bytes from the
    // first decode and has to be emptied.
    EXPECT_EQ(decodePlainBlob(text, sum + 1, back, "seqsPlaying"), BlobResult::ChecksumMismatch);
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(log.texts("E:").size(), 1u);
}

}  // namespace
}  // namespace quorel
