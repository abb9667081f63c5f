/*
 * Checks Base64 encoding and decoding with fixed vectors, random round trips, malformed text and
 * buffers that are too small. Two helpers hand the functions output that already holds junk, so a
 * result left unset shows. Both directions also return a checksum of the raw bytes, and the two
 * must agree.
 */
#include "base/Base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

struct Decoded {
    bool ok = false;
    std::vector<uint8_t> bytes;
    int64_t checksum = 0;
};

Decoded decode(std::string_view text) {
    Decoded result;
    std::vector<uint8_t> buffer(base64DecodeCapacity(text.size()));
    // A failed decode has to set the count to zero itself; if 99 stayed, resize would leave bytes
    // where the tests expect none.
    size_t count = 99;
    result.ok = base64Decode(text, count, result.checksum, buffer.data(), buffer.size());
    buffer.resize(count);
    result.bytes = buffer;
    return result;
}

std::string encode(const std::vector<uint8_t>& bytes, int64_t* checksum = nullptr) {
    // The encoder must replace this content, not append to it, even for empty input.
    std::string text = "previous";
    int64_t sum = base64Encode(bytes.data(), bytes.size(), text);
    if (checksum) *checksum = sum;
    return text;
}

TEST(Base64, KnownEncodings) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* text;
        int64_t checksum;
    };
    // The checksum adds the bytes as signed 8-bit values: 0x80, 0x7F, 0x00 gives -128 + 127 + 0 =
    // -1. The last row covers '+' and '/', the two alphabet characters that are neither letters
    // nor digits.
    const Case cases[] = {
        {{}, "", 0},
        {{'a', 'b', 'c'}, "YWJj", 294},
        {{0xFF}, "/w==", -1},
        {{0xFF, 0xFE}, "//4=", -3},
        {{'M', 'a', 'n', 'M'}, "TWFuTQ==", 'M' + 'a' + 'n' + 'M'},
        {{0x80, 0x7F, 0x00}, "gH8A", -1},
        {{0xFB, 0xFF, 0xBF}, "+/+/", -5 - 1 - 65},
    };
    for (const Case& c : cases) {
        int64_t checksum = 0;
        EXPECT_EQ(encode(c.bytes, &checksum), c.text);
        EXPECT_EQ(checksum, c.checksum) << c.text;
        Decoded back = decode(c.text);
        EXPECT_TRUE(back.ok) << c.text;
        EXPECT_EQ(back.bytes, c.bytes) << c.text;
        EXPECT_EQ(back.checksum, c.checksum) << c.text;
    }
}

TEST(Base64, RoundTripAgreesOnChecksumForEveryLength) {
    std::mt19937 random(7);
    // These lengths meet every remainder modulo 3, hence every amount of padding: 4 bytes must
    // give 4 * ((4 + 2) / 3) = 8 characters.
    for (size_t length = 0; length < 200; ++length) {
        std::vector<uint8_t> bytes(length);
        for (auto& b : bytes) b = static_cast<uint8_t>(random());
        int64_t checksum = 0;
        std::string text = encode(bytes, &checksum);
        ASSERT_EQ(text.size(), 4 * ((length + 2) / 3));
        EXPECT_EQ(text.find_first_not_of(std::string(base64Alphabet) + "="), std::string::npos);
        EXPECT_EQ(checksum, byteChecksum(bytes.data(), bytes.size()));
        Decoded back = decode(text);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.bytes, bytes) << length;
        EXPECT_EQ(back.checksum, checksum) << length;
    }
}

TEST(Base64, UnpaddedTextOfFourKCharactersGivesThreeKBytes) {
    std::string text(4000, 'A');
    // 7 and 64 share no factor, so 64 characters in a row use the whole alphabet. 4000 characters
    // make 1000 full groups, so encoding the bytes again needs no padding.
    for (size_t i = 0; i < text.size(); ++i) text[i] = base64Alphabet[(i * 7) % 64];
    Decoded back = decode(text);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.bytes.size(), 3000u);
    EXPECT_EQ(back.checksum, byteChecksum(back.bytes.data(), back.bytes.size()));
    EXPECT_EQ(encode(back.bytes), text);
}

TEST(Base64, DecodingStopsAtPaddingAndAcceptsShortFinalGroups) {
    EXPECT_EQ(decode("/w==gH8A").bytes, std::vector<uint8_t>{0xFF});
    EXPECT_EQ(decode("//4=gH8A").bytes, (std::vector<uint8_t>{0xFF, 0xFE}));
    // Without padding, two characters carry 12 bits and give one byte; three carry 18 bits and
    // give two.
    EXPECT_EQ(decode("/w").bytes, std::vector<uint8_t>{0xFF});
    EXPECT_EQ(decode("//4").bytes, (std::vector<uint8_t>{0xFF, 0xFE}));
    EXPECT_TRUE(decode("/w==A").ok);  // the stray character lies after the padding
}

TEST(Base64, MalformedTextIsLoggedAndGivesNothing) {
    // A lone last character holds 6 bits, less than a byte, so "YWJjY" fails as a whole and its
    // three good bytes are dropped too. Whitespace is not skipped, and '=' may not be among the
    // first two characters of a group.
    const char* cases[] = {"YW*j", "Y", "YWJjY", "=WJj", "Y=Jj", "YWJ\n", "YW J", "YWJj\xC3\xA9=="};
    for (const char* text : cases) {
        test::LogCapture log;
        Decoded back = decode(text);
        EXPECT_FALSE(back.ok) << text;
        EXPECT_TRUE(back.bytes.empty()) << text;
        EXPECT_EQ(back.checksum, 0) << text;
        auto errors = log.texts("E:");
        ASSERT_EQ(errors.size(), 1u) << text;
        EXPECT_NE(errors[0].find("base64Decode: "), std::string::npos) << errors[0];
    }
}

TEST(Base64, NeverWritesBeyondTheGivenCapacity) {
    std::string text = encode(std::vector<uint8_t>(30, 0x11));
    for (size_t capacity : {0u, 1u, 29u}) {
        test::LogCapture log;
        // Eight guard bytes follow the stated capacity; they differ from the decoded 0x11, so a
        // write past the limit shows.
        std::vector<uint8_t> buffer(capacity + 8, 0xEE);
        size_t count = 5;
        int64_t checksum = 5;
        EXPECT_FALSE(base64Decode(text, count, checksum, buffer.data(), capacity));
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(checksum, 0);
        for (size_t i = capacity; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << capacity;
        ASSERT_EQ(log.texts("E:").size(), 1u);
        EXPECT_NE(log.texts("E:")[0].find("output buffer full"), std::string::npos);
    }
    std::vector<uint8_t> exact(30);
    size_t count = 0;
    int64_t checksum = 0;
    EXPECT_TRUE(base64Decode(text, count, checksum, exact.data(), exact.size()));
    EXPECT_EQ(count, 30u);
}

TEST(Base64, DecodeCapacityRule) {
    // Three quarters of the length, rounded down, plus ten: 5 characters give 3 + 10.
    EXPECT_EQ(base64DecodeCapacity(0), 10u);
    EXPECT_EQ(base64DecodeCapacity(4), 13u);
    EXPECT_EQ(base64DecodeCapacity(5), 13u);
    EXPECT_EQ(base64DecodeCapacity(4000), 3010u);
}

}  // namespace
}  // namespace quorel
