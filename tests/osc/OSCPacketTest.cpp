/*
 * Checks the OSC wire format in both directions: OSCPacketBuffer writes messages and nested
 * bundles, frameOSCDatagram splits a datagram into messages, and the argument parsers decode what
 * follows an address. The expected bytes are put together by small helpers that do not use the
 * writer for bundles, so a mistake in the writer cannot hide in the expectation. The helpers can
 * also build datagrams larger or more broken than the writer would produce. One table of argument
 * blocks serves both parsers, which have to agree on the first argument.
 */
#include "osc/OSCPacket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace quorel {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(std::initializer_list<int> values) {
    Bytes bytes;
    for (int v : values) bytes.push_back(uint8_t(v));
    return bytes;
}

// Takes the string's length, not its first NUL, so callers pass an explicit count.
// std::string("#bundle", 8) includes the literal's terminating NUL as the eighth byte.
Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Big-endian, as OSC sends numbers and counts: word(0x14) is 00 00 00 14.
Bytes word(uint32_t w) { return bytesOf({int(w >> 24), int((w >> 16) & 255), int((w >> 8) & 255), int(w & 255)}); }

Bytes packetOf(const OSCPacketBuffer& buffer) {
    return Bytes(buffer.data(), buffer.data() + buffer.getPacketSize());
}

// Lists the addresses in the order of delivery. Each is copied by pointer and length while the
// datagram is still there.
std::vector<std::string> addressesOf(const Bytes& datagram) {
    std::vector<std::string> addresses;
    frameOSCDatagram(datagram.data(), datagram.size(), [&](const OSCMessageView& message) {
        addresses.emplace_back(message.address, message.addressLength);
    });
    return addresses;
}

// A bare message with one integer, outside any bundle. For "/m1" it is 4 bytes of address, 4 of
// tags and 4 of data, 12 in all.
Bytes message(const std::string& address) {
    OSCPacketBuffer buffer;
    EXPECT_TRUE(buffer.writeMessage(address.c_str(), {OSCOutArgument::ofInt(1)}));
    return packetOf(buffer);
}

// The header is the marker and the time tag 0, 1 (immediately), 16 bytes, and each element follows
// its own byte count. Elements are not checked, so a test can put in an empty one or nest without
// the writer's limits.
Bytes bundleOf(const std::vector<Bytes>& elements) {
    Bytes bundle = textBytes(std::string("#bundle", 8)) + word(0) + word(1);
    for (const Bytes& element : elements) bundle = bundle + word(uint32_t(element.size())) + element;
    return bundle;
}

TEST(OSCPacketBuffer, OneFloatMessageInABundleIsFortyBytes) {
    OSCPacketBuffer buffer;
    ASSERT_TRUE(buffer.openBundle(OSCTimeTag::immediately()));
    ASSERT_TRUE(buffer.writeMessage("/mixer/gain", {OSCOutArgument::ofFloat(0.5f)}));
    ASSERT_TRUE(buffer.closeBundle());
    EXPECT_TRUE(buffer.isComplete());
    // The element's count 0x14 is 20: 12 for the padded address, 4 for the tags, 4 for the float.
    // With the header and the count itself that makes 16 + 4 + 20 = 40 bytes.
    Bytes expected = textBytes(std::string("#bundle", 8)) + word(0) + word(1) + word(0x14) +
                     textBytes(std::string("/mixer/gain\0", 12)) + textBytes(std::string(",f\0\0", 4)) +
                     word(0x3F000000);
    EXPECT_EQ(packetOf(buffer), expected);
}

TEST(OSCPacketBuffer, WritesEveryKindAndNestedCounts) {
    OSCPacketBuffer buffer;
    ASSERT_TRUE(buffer.openBundle(OSCTimeTag::immediately()));
    // The second argument has 3 in its first field and still goes out with an i tag, carrying -2
    // as FF FF FF FE.
    ASSERT_TRUE(buffer.writeMessage("/a", {OSCOutArgument::ofText("hello"), OSCOutArgument{3, 0.0f, -2, nullptr}}));
    ASSERT_TRUE(buffer.openBundle(OSCTimeTag::immediately()));
    ASSERT_TRUE(buffer.writeMessage("/b", {}));
    ASSERT_TRUE(buffer.closeBundle());
    ASSERT_TRUE(buffer.closeBundle());
    Bytes first = textBytes(std::string("/a\0\0,si\0hello\0\0\0", 16)) + word(0xFFFFFFFE);
    // A message without arguments still carries a tag string, a comma padded to four bytes. The
    // inner bundle is therefore 16 + 4 + 8 = 28 bytes, and that is the count the outer one must
    // hold for it.
    Bytes second = textBytes(std::string("/b\0\0,\0\0\0", 8));
    EXPECT_EQ(packetOf(buffer), bundleOf({first, bundleOf({second})}));
}

TEST(OSCPacketBuffer, RefusalsAndLimits) {
    OSCPacketBuffer nested;
    // The outermost bundle takes 16 bytes and each nested one 20, its count included, so 31 levels
    // make 16 + 30 * 20 = 616. The refused 32nd must leave the packet as it was, so that the open
    // levels can still be closed.
    for (int i = 0; i < 31; ++i) ASSERT_TRUE(nested.openBundle({})) << i;
    size_t size = nested.getPacketSize();
    EXPECT_FALSE(nested.openBundle({}));
    EXPECT_EQ(nested.getPacketSize(), size);
    for (int i = 0; i < 31; ++i) ASSERT_TRUE(nested.closeBundle());
    // A close with nothing open is refused but does not spoil the finished packet, and nothing can
    // be added once the outermost bundle is closed.
    EXPECT_FALSE(nested.closeBundle());
    EXPECT_TRUE(nested.isComplete());
    EXPECT_FALSE(nested.writeMessage("/late", {}));

    OSCPacketBuffer single;
    // A message outside a bundle is a whole packet by itself, so every later open, write or close
    // is refused.
    ASSERT_TRUE(single.writeMessage("/only", {}));
    EXPECT_TRUE(single.isComplete());
    EXPECT_FALSE(single.openBundle({}));
    EXPECT_FALSE(single.writeMessage("/second", {}));
    EXPECT_FALSE(single.closeBundle());
}

TEST(OSCPacketBuffer, AMessageThatDoesNotFitIsReportedAndNeverComplete) {
    std::string longText(2000, 'x');
    OSCPacketBuffer buffer;
    ASSERT_TRUE(buffer.openBundle({}));
    size_t before = buffer.getPacketSize();
    // A message that does not fit leaves its first parts in the buffer. The overflow sticks and
    // closing is refused, so a sender has to go by isComplete(), not by the size.
    EXPECT_FALSE(buffer.writeMessage("/big", {OSCOutArgument::ofText(longText.c_str())}));
    EXPECT_TRUE(buffer.overflowed());
    EXPECT_FALSE(buffer.closeBundle());
    EXPECT_FALSE(buffer.isComplete());
    EXPECT_LE(buffer.getPacketSize(), OSCPacketBuffer::capacity);
    EXPECT_GT(buffer.getPacketSize(), before);  // the count, address and tags went in

    std::vector<OSCOutArgument> many(300, OSCOutArgument::ofInt(1));
    OSCPacketBuffer tooMany;
    EXPECT_FALSE(tooMany.writeMessage("/many", many));
    EXPECT_TRUE(tooMany.overflowed());

    // 250 floats fill the packet before the tag limit.
    OSCPacketBuffer full;
    ASSERT_TRUE(full.openBundle({}));
    // This would need 16 for the header, 4 for the count, 4 for the address, 208 for the tags and
    // 824 for the floats, 1056 bytes. The floats that fit are written, which fills the buffer
    // exactly.
    EXPECT_FALSE(full.writeMessage("/f", std::vector<OSCOutArgument>(206, OSCOutArgument::ofFloat(1))));
    EXPECT_EQ(full.getPacketSize(), OSCPacketBuffer::capacity);
}

TEST(OSCFraming, BundlesAreHandledBreadthFirst) {
    // The nested bundle waits in a queue until its parent's elements are read, so /m4 comes before
    // /m2 although it stands behind it.
    Bytes datagram = bundleOf({message("/m1"), bundleOf({message("/m2"), message("/m3")}), message("/m4")});
    EXPECT_EQ(addressesOf(datagram), (std::vector<std::string>{"/m1", "/m4", "/m2", "/m3"}));
}

TEST(OSCFraming, WriterOutputFramesBack) {
    OSCPacketBuffer buffer;
    ASSERT_TRUE(buffer.openBundle(OSCTimeTag::immediately()));
    ASSERT_TRUE(buffer.writeMessage("/x/y", {OSCOutArgument::ofFloat(2.5f), OSCOutArgument::ofText("t")}));
    ASSERT_TRUE(buffer.closeBundle());
    std::vector<OSCInArgument> decoded;
    Bytes datagram = packetOf(buffer);
    // The return value is the number of messages delivered.
    ASSERT_EQ(frameOSCDatagram(datagram.data(), datagram.size(), [&](const OSCMessageView& m) {
                  EXPECT_EQ(std::string(m.address, m.addressLength), "/x/y");
                  decoded = parseOSCArguments(m.arguments, m.argumentsLength);
              }),
              1u);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0].floatValue, 2.5f);
    EXPECT_EQ(decoded[1].stringValue, "t");
}

TEST(OSCFraming, MalformedDatagramsAreDropped) {
    struct Case {
        const char* name;
        Bytes datagram;
        std::vector<std::string> addresses;
    };
    Bytes m1 = message("/m1");
    // What was read before a bad element is still delivered, so the cases with m1 in front expect
    // it. A count has to be a multiple of four and fit in the bytes left. 0xFFFFFFFC is a multiple
    // of four, and in 32 bits 20 + 0xFFFFFFFC wraps to 16, so it must be compared with the
    // remainder and not added to the position. Twelve bytes with the marker are too short for a
    // header and are not taken for a message named #bundle either.
    std::vector<Case> cases = {
        {"empty datagram", Bytes(), {}},
        {"ten bytes", Bytes(10, 0), {}},
        {"bundle marker in 12 bytes", textBytes(std::string("#bundle", 8)) + word(0), {}},
        {"four zero bytes: empty address", Bytes(4, 0), {""}},
        {"no NUL in the address", textBytes("/abc"), {}},
        {"padding not NUL", textBytes(std::string("/a\0x", 4)), {}},
        {"count of 6 ends the list", bundleOf({m1}) + word(6) + Bytes(8, 0), {"/m1"}},
        {"count past the end", bundleOf({m1}) + word(0x7FFFFFFC) + Bytes(4, 0), {"/m1"}},
        {"huge count", bundleOf({}) + word(0xFFFFFFFC) + Bytes(8, 0), {}},
        {"zero count element", bundleOf({Bytes()}), {}},
        {"empty bundle", bundleOf({}), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(addressesOf(c.datagram), c.addresses) << c.name;
}

TEST(OSCFraming, DeepNestingAndManyElementsStayBounded) {
    Bytes inner = message("/deep");
    // Each level adds 20 bytes, so the datagram grows to 16 + 600 * 20 = 12016. Only one item
    // waits at any time, so the depth alone does not fill the queue.
    for (int i = 0; i < 600; ++i) inner = bundleOf({inner});
    EXPECT_EQ(addressesOf(inner), (std::vector<std::string>{"/deep"}));

    // 400 elements are more than the queue takes, and the surplus is dropped.
    std::vector<Bytes> elements(400, message("/e"));
    size_t delivered = addressesOf(bundleOf(elements)).size();
    EXPECT_EQ(delivered, maxQueuedOSCItems);  // the outer bundle's slot is free once its elements are read
}

struct ArgumentCase {
    const char* name;
    Bytes block;
    std::vector<OSCInArgument> expected;
};

OSCInArgument anInt(int32_t v) { return oscIntArgument(v); }
OSCInArgument aFloat(float v) { return oscFloatArgument(v); }
OSCInArgument aText(const std::string& v) { return oscTextArgument(v); }

// Puts the type number before each value, so that a text 7 and an integer 7 do not compare equal,
// and a failure prints something readable.
std::string describe(const std::vector<OSCInArgument>& arguments) {
    std::string text;
    for (const OSCInArgument& a : arguments) {
        text += std::to_string(a.type) + ":";
        appendOSCArgumentText(text, a);
        text += ";";
    }
    return text;
}

// A block is what follows the address. One that starts with a comma and readable tags is decoded
// by its tags; otherwise each word is guessed to be an integer, a float or text, and a word that
// fits none is skipped. Two commas in front mean untyped text that itself begins with a comma.
std::vector<ArgumentCase> argumentCases() {
    // A tag that yields no value consumes no data. In ",sf" the bytes 3F C0 00 00 are no printable
    // string, so the same word goes to f and gives 1.5; in ",di" the d is passed over and i reads
    // the 9. Numeric tags end with the data, so ",ii" with one word gives one integer. In the
    // block of nine bytes the last one is ignored.
    return {
        {"empty block", {}, {}},
        {"typed int", textBytes(std::string(",i\0\0", 4)) + word(7), {anInt(7)}},
        {"untyped int", word(7), {anInt(7)}},
        {"untyped float", word(0x3F000000), {aFloat(0.5f)}},
        {"untyped zero is an int", word(0), {anInt(0)}},
        {"untyped text", textBytes(std::string("abcd\0\0\0\0", 8)), {aText("abcd")}},
        {"escaped comma", textBytes(std::string(",,abc\0\0\0", 8)), {aText(",abc")}},
        {"s then f with a bad string", textBytes(std::string(",sf\0", 4)) + word(0x3FC00000), {aFloat(1.5f)}},
        {"d then i", textBytes(std::string(",di\0", 4)) + word(9), {anInt(9)}},
        {"typed S and f", textBytes(std::string(",Sf\0hi\0\0", 8)) + word(0x40000000), {aText("hi"), aFloat(2.0f)}},
        {"numeric tag past the end", textBytes(std::string(",ii\0", 4)) + word(3), {anInt(3)}},
        {"many tags no data", textBytes(std::string(",iiiiiii\0\0\0\0", 12)), {}},
        {"tags not printable fall back to guessing", textBytes(std::string(",\x01\0\0", 4)) + word(5),
         {anInt(5)}},
        {"tag string without NUL", textBytes(",iii"), {}},
        {"untyped mix, unknown word skipped", word(0x7F800000) + word(12) + word(0xC2C80000), {anInt(12), aFloat(-100.0f)}},
        {"tiny positive float is unknown", word(0x30000001), {}},
        {"NaN is unknown", word(0x7FC00000), {}},
        {"odd length typed block", textBytes(std::string(",i\0\0\0\0\0\x07\0", 9)), {anInt(7)}},
    };
}

TEST(OSCArguments, ListDecoding) {
    for (const ArgumentCase& c : argumentCases()) {
        EXPECT_EQ(describe(parseOSCArguments(c.block.data(), c.block.size())), describe(c.expected)) << c.name;
    }
}

TEST(OSCArguments, FirstArgumentMatchesTheList) {
    for (const ArgumentCase& c : argumentCases()) {
        OSCInArgument first;
        bool found = parseFirstOSCArgument(c.block.data(), c.block.size(), first);
        if (c.expected.empty()) {
            EXPECT_FALSE(found) << c.name;
        } else {
            // Ends the test here, since comparing an argument that was not filled in would say
            // nothing.
            ASSERT_TRUE(found) << c.name;
            EXPECT_EQ(describe({first}), describe({c.expected.front()})) << c.name;
        }
    }
    // A tag string with no tags is neither an argument nor the text ",".
    Bytes onlyComma = textBytes(std::string(",\0\0\0", 4));
    OSCInArgument unused;
    EXPECT_FALSE(parseFirstOSCArgument(onlyComma.data(), onlyComma.size(), unused));
}

TEST(OSCArguments, TextForm) {
    // The text is appended, each argument after one blank, which lets a caller start with the
    // address. Floats get six decimals.
    std::string text = "x";
    appendOSCArgumentText(text, anInt(-3));
    appendOSCArgumentText(text, aFloat(0.25f));
    appendOSCArgumentText(text, aText("name"));
    EXPECT_EQ(text, "x -3 0.250000 name");
}

}  // namespace
}  // namespace quorel
