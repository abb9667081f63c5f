/*
 * Turns OSC messages into big-endian bytes and received bytes back into arguments. Writing is a
 * small state machine: openBundle, writeMessage and closeBundle append to one fixed buffer, and an
 * element's byte count is patched in by fillCount once the element's end is known. Reading starts
 * with readOSCMessage, which splits a block into address and argument bytes; the two parse
 * functions then follow the type-tag string or, when it is absent or malformed, guess the type
 * word by word. Strings on both sides take the length that paddedLength gives.
 */
#include "osc/OSCPacket.h"

#include <cstdio>
#include <cstring>

#include "base/PluginLog.h"

namespace quorel {

namespace {

constexpr uint32_t bundleCountPlaceholder = 0xAAAAAAAA;
constexpr uint32_t messageCountPlaceholder = 0xBBBBBBBB;
constexpr char bundleMarker[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};

// At least one NUL is always counted, so a length that is already a multiple of 4 grows by a whole
// word: 3 characters take 4 bytes, 4 take 8, and an empty string takes 4.
size_t paddedLength(size_t characters) { return 4 * (characters / 4 + 1); }

uint32_t readWord(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

float readFloat(const uint8_t* p) {
    uint32_t word = readWord(p);
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// A padded string of printable ASCII starting at `at`: the bytes from there to the end are a
// multiple of 4, the NUL lies inside and is followed by NULs up to a multiple of 4. Returns the
// bytes it occupies, or 0 when the check fails.
size_t checkedString(const uint8_t* block, size_t at, size_t length) {
    // The first test also keeps length - at from wrapping round in the second.
    if (at >= length || (length - at) % 4 != 0) return 0;
    size_t end = at;
    while (end < length && block[end] >= 0x20 && block[end] <= 0x7E) ++end;
    if (end == length || block[end] != 0) return 0;
    size_t occupied = paddedLength(end - at);
    if (occupied > length - at) return 0;
    for (size_t i = end; i < at + occupied; ++i)
        if (block[i] != 0) return 0;
    return occupied;
}

// The type-tag string at the block's start: its padded length, or 0 when it fails the check.
size_t checkedTypeTags(const uint8_t* block, size_t length) {
    if (length % 4 != 0) return 0;
    return checkedString(block, 0, length);
}

// Guesses the type of the word at `at`. Returns the bytes consumed, 0 for a word of no known type.
size_t guessWord(const uint8_t* block, size_t at, size_t length, bool escapedComma, OSCInArgument& argument) {
    // Order decides, since one word can pass for several types. The narrow integer range is tried
    // first: 1.0f has the bits 1065353216, far above 1000000, so it falls through to the float
    // test. A float 0.0 has no bit set and comes out as integer 0. Callers guarantee four bytes at
    // `at`.
    int32_t word = int32_t(readWord(block + at));
    if (word >= -1000 && word <= 1000000) {
        argument = oscIntArgument(word);
        return 4;
    }
    float value = readFloat(block + at);
    // The lower bound turns away tiny positive values, which some text looks like: four blanks
    // read as a float are about 1.4e-19, so they go on to the string check. A NaN fails the
    // comparisons and goes on too.
    if (value >= -1000.0f && value <= 1000000.0f && (value <= 0.0f || value >= 1e-6f)) {
        argument = oscFloatArgument(value);
        return 4;
    }
    if (size_t occupied = checkedString(block, at, length)) {
        // Two leading commas stand for a text that itself begins with one: the first is skipped,
        // so ",,ab" becomes ",ab". The returned size still counts it.
        argument = oscTextArgument(reinterpret_cast<const char*>(block + at + (escapedComma && at == 0 ? 1 : 0)));
        return occupied;
    }
    return 0;
}

void guessList(const uint8_t* block, size_t length, std::vector<OSCInArgument>& arguments) {
    size_t at = 0;
    while (length - at >= 4) {
        OSCInArgument argument;
        size_t used = guessWord(block, at, length, false, argument);
        if (used == 0) {
            at += 4;
            continue;
        }
        arguments.push_back(std::move(argument));
        at += used;
    }
}

bool guessSingle(const uint8_t* block, size_t length, bool escapedComma, OSCInArgument& argument) {
    size_t at = 0;
    while (length - at >= 4) {
        size_t used = guessWord(block, at, length, escapedComma, argument);
        if (used != 0) return true;
        int32_t native;
        std::memcpy(&native, block + at, sizeof native);
        logError() << "Heuristic unknown type: " << native;
        at += 4;
    }
    return false;
}

bool beginsWithTwoCommas(const uint8_t* block, size_t length) {
    return length >= 2 && block[0] == ',' && block[1] == ',';
}

// Walks the typed arguments after a checked tag string; `take` returns false to stop.
template <typename Take>
void walkTyped(const uint8_t* block, size_t length, size_t tagsLength, Take&& take) {
    size_t at = tagsLength;
    // Starts behind the comma; checkedTypeTags has made sure that a NUL ends the loop inside the
    // block. With ",if" the tags take 4 bytes, the integer is read at 4 and the float at 8.
    for (size_t tag = 1; block[tag] != 0; ++tag) {
        switch (block[tag]) {
            case 'i':
            case 'f':
                if (length - at < 4) return;
                if (!take(block[tag] == 'i' ? oscIntArgument(int32_t(readWord(block + at)))
                                            : oscFloatArgument(readFloat(block + at))))
                    return;
                at += 4;
                break;
            case 's':
            case 'S':
                if (size_t occupied = checkedString(block, at, length)) {
                    if (!take(oscTextArgument(reinterpret_cast<const char*>(block + at)))) return;
                    at += occupied;
                } else {
                    logInfo() << "OSCServer: Type tag said this arg is a string but it's not!";
                }
                break;
            default:
                break;  // unknown tags consume no bytes
        }
    }
}

}  // namespace

OSCInArgument oscIntArgument(int32_t value) {
    OSCInArgument argument;
    argument.type = OSCInArgument::typeInt;
    argument.intValue = value;
    return argument;
}

OSCInArgument oscFloatArgument(float value) {
    OSCInArgument argument;
    argument.type = OSCInArgument::typeFloat;
    argument.floatValue = value;
    return argument;
}

OSCInArgument oscTextArgument(std::string text) {
    OSCInArgument argument;
    argument.type = OSCInArgument::typeString;
    argument.stringValue = std::move(text);
    return argument;
}

bool OSCPacketBuffer::isComplete() const {
    return !overflow && (state == State::finished || (state == State::singleMessage && !argumentsPending));
}

// The caller must have asked fits() first: the capacity is not checked here.
void OSCPacketBuffer::putWord(uint32_t word) {
    bytes[position++] = uint8_t(word >> 24);
    bytes[position++] = uint8_t(word >> 16);
    bytes[position++] = uint8_t(word >> 8);
    bytes[position++] = uint8_t(word);
}

bool OSCPacketBuffer::putString(const char* text) {
    size_t characters = std::strlen(text);
    size_t occupied = paddedLength(characters);
    if (!fits(occupied)) return false;
    std::memcpy(bytes + position, text, characters);
    std::memset(bytes + position + characters, 0, occupied - characters);
    position += occupied;
    return true;
}

// The count covers what follows the count word itself. A first message "/a" with one integer in a
// bundle has its count at 16 and ends at 32: 4 bytes of address, 4 of tags and 4 of value, so 32 -
// 16 - 4 = 12.
void OSCPacketBuffer::fillCount(size_t countAt) {
    uint32_t count = uint32_t(position - countAt - 4);
    bytes[countAt] = uint8_t(count >> 24);
    bytes[countAt + 1] = uint8_t(count >> 16);
    bytes[countAt + 2] = uint8_t(count >> 8);
    bytes[countAt + 3] = uint8_t(count);
}

bool OSCPacketBuffer::openBundle(OSCTimeTag timeTag) {
    if (state == State::singleMessage || state == State::finished || argumentsPending || overflow) return false;
    // At most 31 bundles are open at once, so bundleCountAt is never indexed past its end.
    if (depth + 1 >= maxDepth) return false;
    bool nested = state != State::empty;
    // Marker and time tag take 16 bytes; a nested bundle has a count word before them. Failing
    // here does not set overflow, so the packet can still be closed and sent.
    if (!fits(nested ? 20 : 16)) return false;
    if (state == State::messageArguments) fillCount(messageCountAt);
    if (nested) {
        bundleCountAt[depth] = position;
        putWord(bundleCountPlaceholder);
    }
    std::memcpy(bytes + position, bundleMarker, sizeof bundleMarker);
    position += sizeof bundleMarker;
    putWord(timeTag.seconds);
    putWord(timeTag.fraction);
    ++depth;
    state = State::elementExpected;
    return true;
}

bool OSCPacketBuffer::writeMessage(const char* address, const OSCOutArgument* arguments, size_t count) {
    if (state == State::singleMessage || state == State::finished || argumentsPending || overflow) return false;
    if (count > maxTags) {
        overflow = true;
        return false;
    }
    char tags[maxTags + 2];
    tags[0] = ',';
    for (size_t i = 0; i < count; ++i) tags[i + 1] = arguments[i].kind == OSCOutArgument::kindFloat ? 'f'
                                                     : arguments[i].kind == OSCOutArgument::kindText ? 's'
                                                                                                      : 'i';
    tags[count + 1] = '\0';

    bool inBundle = state != State::empty;
    if (inBundle) {
        if (!fits(4)) {
            overflow = true;
            return false;
        }
        if (state == State::messageArguments) fillCount(messageCountAt);
        messageCountAt = position;
        putWord(messageCountPlaceholder);
        state = State::messageArguments;
    } else {
        state = State::singleMessage;
    }
    // Stays set when a return below leaves the message half written, which makes later calls
    // refuse and isComplete say no.
    argumentsPending = true;
    if (!putString(address ? address : "") || !putString(tags)) {
        overflow = true;
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        const OSCOutArgument& argument = arguments[i];
        if (argument.kind == OSCOutArgument::kindText) {
            if (!putString(argument.text ? argument.text : "")) {
                overflow = true;
                return false;
            }
            continue;
        }
        if (!fits(4)) {
            overflow = true;
            return false;
        }
        uint32_t word;
        if (argument.kind == OSCOutArgument::kindFloat)
            std::memcpy(&word, &argument.floatValue, sizeof word);
        else
            word = uint32_t(argument.intValue);
        putWord(word);
    }
    argumentsPending = false;
    return true;
}

bool OSCPacketBuffer::closeBundle() {
    if (depth == 0 || argumentsPending || overflow) return false;
    if (state == State::messageArguments) fillCount(messageCountAt);
    --depth;
    if (depth == 0) {
        state = State::finished;
    } else {
        // The depth is already lowered, so this is the index under which openBundle stored the
        // count of the bundle being closed. The outermost bundle has no count word.
        fillCount(bundleCountAt[depth]);
        // Leaving messageArguments keeps the next step from patching messageCountAt again, which
        // would stretch a finished message's count over the bytes after it.
        state = State::elementExpected;
    }
    return true;
}

bool isOSCBundle(const uint8_t* block, size_t length) {
    return length >= 8 && std::memcmp(block, bundleMarker, sizeof bundleMarker) == 0;
}

// The address is checked for its terminating NUL and padding, not for its characters or a leading
// slash. With "/ab" the address takes 4 bytes and the arguments start at 4; they may be empty,
// with length 0.
bool readOSCMessage(const uint8_t* block, size_t length, OSCMessageView& message) {
    if (length == 0) return false;
    const void* nul = std::memchr(block, 0, length);
    if (nul == nullptr) return false;
    size_t characters = size_t(static_cast<const uint8_t*>(nul) - block);
    size_t occupied = paddedLength(characters);
    if (occupied > length) return false;
    for (size_t i = characters; i < occupied; ++i)
        if (block[i] != 0) return false;
    message.address = reinterpret_cast<const char*>(block);
    message.addressLength = characters;
    message.arguments = block + occupied;
    message.argumentsLength = length - occupied;
    return true;
}

std::vector<OSCInArgument> parseOSCArguments(const uint8_t* block, size_t length) {
    std::vector<OSCInArgument> arguments;
    if (length == 0) return arguments;
    if (block[0] != ',') {
        guessList(block, length, arguments);
        return arguments;
    }
    if (beginsWithTwoCommas(block, length)) {
        OSCInArgument argument;
        if (guessSingle(block, length, true, argument)) arguments.push_back(std::move(argument));
        return arguments;
    }
    size_t tagsLength = checkedTypeTags(block, length);
    // A tag string that fails the check is treated as data: guessing starts at the block's first
    // byte, the comma included.
    if (tagsLength == 0) {
        guessList(block, length, arguments);
        return arguments;
    }
    walkTyped(block, length, tagsLength, [&](OSCInArgument&& argument) {
        arguments.push_back(std::move(argument));
        return true;
    });
    return arguments;
}

bool parseFirstOSCArgument(const uint8_t* block, size_t length, OSCInArgument& argument) {
    if (length == 0) return false;
    if (block[0] != ',') return guessSingle(block, length, false, argument);
    if (beginsWithTwoCommas(block, length)) return guessSingle(block, length, true, argument);
    size_t tagsLength = checkedTypeTags(block, length);
    if (tagsLength == 0) return guessSingle(block, length, false, argument);
    bool found = false;
    // Returning false ends the walk after one argument. A string tag whose bytes fail the check
    // does not get here, so a later tag may supply the first argument.
    walkTyped(block, length, tagsLength, [&](OSCInArgument&& first) {
        argument = std::move(first);
        found = true;
        return false;
    });
    return found;
}

void appendOSCArgumentText(std::string& text, const OSCInArgument& argument) {
    text += ' ';
    // The longest %f text of a finite float has a sign, 39 digits, a point and 6 decimals, 47
    // characters in all, so 64 bytes hold it.
    char number[64];
    switch (argument.type) {
        case OSCInArgument::typeString:
            text += argument.stringValue;
            return;
        case OSCInArgument::typeFloat:
            std::snprintf(number, sizeof number, "%f", double(argument.floatValue));
            break;
        default:
            std::snprintf(number, sizeof number, "%d", argument.intValue);
            break;
    }
    text += number;
}

}  // namespace quorel
