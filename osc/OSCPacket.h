#pragma once
// OSC 1.0 binary encoding as the system writes and reads it: the packet writer (one fixed
// 1024-byte packet per datagram, no allocation), the framing of a received datagram into its
// messages, and the decoding of a message's argument block, typed or untyped. Nothing here
// touches a socket or a lock, so the readers can be fed arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/OSCCallback.h"

namespace quorel {

// One argument handed to the writer. Text is not copied: it must stay alive until the message
// is written.
struct OSCOutArgument {
    static constexpr int32_t kindFloat = 0;
    static constexpr int32_t kindText = 1;
    static constexpr int32_t kindInt = 2;
    static constexpr int32_t kindInt2 = 3;  // written like kindInt

    int32_t kind = kindFloat;
    float floatValue = 0.0f;
    int32_t intValue = 0;
    const char* text = nullptr;

    static OSCOutArgument ofFloat(float value) { return {kindFloat, value, 0, nullptr}; }
    static OSCOutArgument ofInt(int32_t value) { return {kindInt, 0.0f, value, nullptr}; }
    static OSCOutArgument ofText(const char* value) { return {kindText, 0.0f, 0, value}; }
};

// A decoded argument: kind 0 int32, 1 float32, 2 text. It is the argument record that
// callbacks receive, so decoded messages reach them without a copy.
using OSCInArgument = OSCArgument;
OSCInArgument oscIntArgument(int32_t value);
OSCInArgument oscFloatArgument(float value);
OSCInArgument oscTextArgument(std::string text);

struct OSCTimeTag {
    uint32_t seconds = 0;
    uint32_t fraction = 0;

    static OSCTimeTag immediately() { return {0, 1}; }
};

class OSCPacketBuffer {
public:
    static constexpr size_t capacity = 1024;
    static constexpr int maxDepth = 32;      // open bundles stay below this
    static constexpr size_t maxTags = 206;

    // False when refused or when the bundle header does not fit; nothing is written then.
    bool openBundle(OSCTimeTag timeTag);
    // False when refused or when a piece did not fit: the packet is then unusable (overflowed())
    // and must not be sent, as its byte counts still hold their placeholders.
    bool writeMessage(const char* address, const OSCOutArgument* arguments, size_t count);
    bool writeMessage(const char* address, const std::vector<OSCOutArgument>& arguments) {
        return writeMessage(address, arguments.data(), arguments.size());
    }
    bool closeBundle();

    size_t getPacketSize() const { return position; }
    const uint8_t* data() const { return bytes; }
    bool overflowed() const { return overflow; }
    // A whole packet: the outermost bundle closed, or a single message fully written.
    bool isComplete() const;

private:
    enum class State { empty, singleMessage, elementExpected, messageArguments, finished };

    bool fits(size_t size) const { return position + size <= capacity; }
    void putWord(uint32_t word);
    bool putString(const char* text);
    void fillCount(size_t countAt);

    uint8_t bytes[capacity] = {};
    size_t position = 0;
    State state = State::empty;
    size_t messageCountAt = 0;
    size_t bundleCountAt[maxDepth] = {};
    int depth = 0;
    bool argumentsPending = false;  // the type-tag string still expects arguments
    bool overflow = false;
};

// One message inside a datagram: its address (without the NUL) and its argument block. Both
// point into the datagram.
struct OSCMessageView {
    const char* address = nullptr;
    size_t addressLength = 0;
    const uint8_t* arguments = nullptr;
    size_t argumentsLength = 0;
};

// Frames a datagram into its messages, bundles breadth first (the messages directly in a bundle,
// then those of each nested bundle in turn); malformed datagrams, bundles and messages are
// dropped without a word. At most maxQueuedItems blocks are held at a time: elements beyond are
// dropped. Returns the number of messages delivered. No allocation, no recursion.
constexpr size_t maxQueuedOSCItems = 200;
template <typename Visit>
size_t frameOSCDatagram(const uint8_t* data, size_t length, Visit&& visit);

// Checks a message block by the address rule; false drops it.
bool readOSCMessage(const uint8_t* block, size_t length, OSCMessageView& message);

// Decodes an argument block (the bytes after the padded address).
std::vector<OSCInArgument> parseOSCArguments(const uint8_t* block, size_t length);
// Decodes only the first argument; false when there is none.
bool parseFirstOSCArgument(const uint8_t* block, size_t length, OSCInArgument& argument);
// Appends a blank and the argument as text (%d, %f, or the text as it stands).
void appendOSCArgumentText(std::string& text, const OSCInArgument& argument);

// Whether a block is a bundle (the marker "#bundle" and NUL).
bool isOSCBundle(const uint8_t* block, size_t length);

template <typename Visit>
size_t frameOSCDatagram(const uint8_t* data, size_t length, Visit&& visit) {
    if (length % 4 != 0) return 0;
    struct Block {
        const uint8_t* start;
        size_t length;
    };
    Block queue[maxQueuedOSCItems];
    size_t head = 0, tail = 0, used = 0;
    auto push = [&](const uint8_t* start, size_t size) {
        if (used == maxQueuedOSCItems) return;
        queue[tail] = {start, size};
        tail = (tail + 1) % maxQueuedOSCItems;
        ++used;
    };
    push(data, length);
    size_t delivered = 0;
    while (used != 0) {
        Block block = queue[head];
        head = (head + 1) % maxQueuedOSCItems;
        --used;
        if (isOSCBundle(block.start, block.length)) {
            if (block.length < 16) continue;
            size_t offset = 16;
            while (block.length - offset >= 4) {
                const uint8_t* p = block.start + offset;
                uint32_t count = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
                if (count % 4 != 0 || count > block.length - offset - 4) break;
                push(p + 4, count);
                offset += 4 + count;
            }
            continue;
        }
        OSCMessageView message;
        if (!readOSCMessage(block.start, block.length, message)) continue;
        ++delivered;
        visit(message);
    }
    return delivered;
}

}  // namespace quorel
