/*
 * Cuts, replaces, trims and reads byte strings, writing most results into a string or vector the
 * caller passes in. Both public splitters run one shared loop and differ only in a flag for the
 * empty last piece. The conversion to the system encoding walks the text one UTF-8 sequence at a
 * time to decide which form to copy. Nothing is kept between calls; an empty separator or search
 * text is logged and the input handed back whole.
 */
#include "core/StringRoutines.h"

#include <cstdint>

#include "base/PluginLog.h"

namespace quorel {

namespace {

void split(std::string_view text, std::string_view separator, std::vector<std::string>& out,
           bool keepEmptyLast, const char* who) {
    if (separator.empty()) {
        // Searching for an empty separator would find it everywhere and never advance.
        logError() << who << ": empty separator";
        out.emplace_back(text);
        return;
    }
    size_t start = 0;
    size_t found = text.find(separator);
    // Returning here bypasses the keepEmptyLast test, so an empty text gives one empty piece from
    // both splitters.
    if (found == std::string_view::npos) {
        out.emplace_back(text);
        return;
    }
    // With "," the text "a,,b," gives "a", "" and "b" here and leaves start at 5, the text's size;
    // only keepEmptyLast then adds a final "".
    while (found != std::string_view::npos) {
        out.emplace_back(text.substr(start, found - start));
        start = found + separator.size();
        found = text.find(separator, start);
    }
    if (keepEmptyLast || start < text.size()) out.emplace_back(text.substr(start));
}

// The C library's white-space set in the "C" locale, whatever locale the host has chosen.
bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Length of the valid UTF-8 sequence starting at text[i], or 0 when it is not valid.
size_t utf8SequenceLength(std::string_view text, size_t i) {
    // The cast matters where char is signed: bytes from 0x80 up would compare as negative.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    size_t length;
    uint32_t code;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // Must precede the loop, which reads up to text[i + length - 1].
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond the Unicode range do not survive a round trip.
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000)) return 0;
    if (code >= 0xD800 && code <= 0xDFFF) return 0;
    if (code > 0x10FFFF) return 0;
    return length;
}

}  // namespace

void splitFields(std::string_view text, std::string_view separator, std::vector<std::string>& out) {
    split(text, separator, out, true, "splitFields");
}

void splitString(std::string_view text, std::string_view separator, std::vector<std::string>& out) {
    split(text, separator, out, false, "splitString");
}

// The source must not be a view of out, which is cleared before the source is read.
void replaceAll(std::string_view source, std::string& out, std::string_view search,
                std::string_view replacement) {
    out.clear();
    out.reserve(source.size());
    if (search.empty()) {
        logError() << "replaceAll: empty search text";
        out.assign(source);
        return;
    }
    size_t start = 0;
    size_t found = source.find(search);
    while (found != std::string_view::npos) {
        out.append(source.substr(start, found - start));
        out.append(replacement);
        // The search resumes after the match in source, so replacements are never searched again:
        // "aa" to "a" turns "aaa" into "aa".
        start = found + search.size();
        found = source.find(search, start);
    }
    out.append(source.substr(start));
}

void trim(std::string_view text, std::string& out) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && isWhiteSpace(text[first])) ++first;
    while (last > first && isWhiteSpace(text[last - 1])) --last;
    out.assign(text.substr(first, last - first));
}

std::string asciiLowercase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool getLine(std::istream& stream, std::string& line) {
    line.clear();
    bool sawLineEnd = false;
    for (;;) {
        // Kept as the stream's int type, so a 0xFF byte is not mistaken for the end.
        const auto c = stream.get();
        if (c == std::istream::traits_type::eof()) break;
        if (c == '\n') {
            sawLineEnd = true;
            break;
        }
        if (c == '\r') {
            sawLineEnd = true;
            if (stream.peek() == '\n') stream.get();
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    // An empty line still counts as read, as does a last line without an end mark.
    return sawLineEnd || !line.empty();
}

void toNativeString(std::string_view text, std::string& out) {
    // The system encoding reads a text as a C string: it ends at the first NUL.
    const std::string_view cString = text.substr(0, text.find('\0'));
    constexpr size_t bufferSize = 1024;
    bool survives = cString.size() < bufferSize;
    for (size_t i = 0; survives && i < cString.size();) {
        const size_t length = utf8SequenceLength(cString, i);
        if (length == 0) survives = false;
        // An invalid sequence adds 0, but survives is then false and ends the loop.
        i += length;
    }
    out.assign(survives ? cString : text);
}

}  // namespace quorel
