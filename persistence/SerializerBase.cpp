#include "persistence/SerializerBase.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

void appendEscaped(std::string& result, std::string_view text, bool keepWhiteSpace) {
    result.reserve(result.size() + text.size() + text.size() / 20 + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char* entity = entityFor(text[i]);
        if (entity == nullptr && keepWhiteSpace) entity = whiteSpaceEntityFor(text, i);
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

void SerializerBase::escape(std::string& result, std::string_view text) { appendEscaped(result, text, false); }

void SerializerBase::escapeText(std::string& result, std::string_view text) { appendEscaped(result, text, true); }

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
