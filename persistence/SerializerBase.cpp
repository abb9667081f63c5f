#include "persistence/SerializerBase.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace quorel {

namespace {

// Every converted text must fit in this buffer with its terminator; longer ones stay as they are.
constexpr size_t conversionBufferSize = 2048;

const char* entityFor(char c) {
    switch (c) {
        case '"':
            return "&quot;";
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        default:
            return nullptr;
    }
}

// The white space a reader that condenses white space would change.
const char* whiteSpaceEntityFor(std::string_view text, size_t i) {
    switch (text[i]) {
        case '\n':
            return "&#10;";
        case '\r':
            return "&#13;";
        case '\t':
            return "&#9;";
        case ' ':
            return i == 0 || i + 1 == text.size() || text[i - 1] == ' ' ? "&#32;" : nullptr;
        default:
            return nullptr;
    }
}

// The character that starts at text[i] and its length in bytes; length 0 when no well-formed
// UTF-8 character starts there.
char32_t decodeUTF8(std::string_view text, size_t i, size_t& length) {
    const auto lead = static_cast<unsigned char>(text[i]);
    length = 0;
    size_t count = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 2, code = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 3, code = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 4, code = lead & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - i < count) return 0;
    for (size_t k = 1; k < count; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    length = count;
    return code;
}

bool isUTF8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        if (static_cast<unsigned char>(text[i]) >= 0x80) decodeUTF8(text, i, length);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

void appendEscaped(std::string& result, std::string_view text, bool keepWhiteSpace, bool latin1) {
    result.reserve(result.size() + text.size() + text.size() / 20 + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        size_t length = 0;
        const char32_t code = latin1 && static_cast<unsigned char>(text[i]) >= 0x80 ? decodeUTF8(text, i, length) : 0;
        if (length != 0) {
            if (code <= 0xFF)
                result += static_cast<char>(code);
            else
                result += "&#" + std::to_string(static_cast<uint32_t>(code)) + ";";
            i += length - 1;
            continue;
        }
        const char* entity = entityFor(text[i]);
        // A reader turns a raw tab or line end inside an attribute into a space: always a reference.
        if (entity == nullptr && (keepWhiteSpace || text[i] != ' ')) entity = whiteSpaceEntityFor(text, i);
        // No XML document may hold the other control characters, raw or as references: they go
        // as the character the reader makes of them.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (entity == nullptr && byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') entity = "&#65533;";
        if (entity != nullptr)
            result += entity;
        else
            result += text[i];
    }
}

// The input is taken up to its first NUL, as a C string would be.
void convert(std::string& result, const std::string& text, const char* from, const char* to) {
    result = text;
    // Plain ASCII is the same bytes in both encodings: nearly every name and value of a layout,
    // which would otherwise open a converter each.
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return c > 0 && static_cast<unsigned char>(c) < 0x80; });
    if (ascii && text.size() < conversionBufferSize) return;
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) return;
    std::string input(text.c_str());
    char buffer[conversionBufferSize] = {};
    char* inPointer = input.data();
    size_t inLeft = input.size();
    char* outPointer = buffer;
    // One byte is kept back for the terminator.
    size_t outLeft = conversionBufferSize - 1;
    size_t converted = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    bool ok = converted != static_cast<size_t>(-1) && inLeft == 0;
    if (ok) {
        // Stateful encodings may still have bytes to flush; failure there counts as failure.
        ok = iconv(converter, nullptr, nullptr, &outPointer, &outLeft) != static_cast<size_t>(-1);
    }
    iconv_close(converter);
    if (!ok) return;
    buffer[conversionBufferSize - 1] = '\0';
    result.assign(buffer, static_cast<size_t>(outPointer - buffer));
}

}  // namespace

SerializerBase::~SerializerBase() = default;

void SerializerBase::escape(std::string& result, std::string_view text) { appendEscaped(result, text, false, false); }

void SerializerBase::escapeText(std::string& result, std::string_view text) { appendEscaped(result, text, true, false); }

void SerializerBase::escapeLatin1(std::string& result, std::string_view text) {
    appendEscaped(result, text, false, true);
}

void SerializerBase::escapeTextLatin1(std::string& result, std::string_view text) {
    appendEscaped(result, text, true, true);
}

std::string SerializerBase::legacyText(std::string_view text) {
    std::string bytes;
    bool beyondASCII = false;
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        char32_t code = static_cast<unsigned char>(text[i]);
        if (code >= 0x80) code = decodeUTF8(text, i, length);
        // A character beyond Latin-1 came from no older writer's bytes.
        if (length == 0 || code > 0xFF) return std::string(text);
        beyondASCII = beyondASCII || code >= 0x80;
        bytes += static_cast<char>(code);
        i += length;
    }
    return !beyondASCII || isUTF8(bytes) ? bytes : std::string(text);
}

void SerializerBase::writeEscaped(std::ostream& out, std::string_view text) {
    if (text.empty()) return;
    std::string escaped;
    escape(escaped, text);
    out.write(escaped.data(), static_cast<std::streamsize>(escaped.size()));
}

void SerializerBase::toLatin1(std::string& result, const std::string& text) {
    convert(result, text, "UTF-8", "ISO-8859-1");
}

void SerializerBase::fromLatin1(std::string& result, const std::string& text) {
    convert(result, text, "ISO-8859-1", "UTF-8");
}

}  // namespace quorel
