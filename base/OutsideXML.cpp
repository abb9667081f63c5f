#include "base/OutsideXML.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/PluginLog.h"

namespace quorel {

namespace {

using Byte = const unsigned char*;

// TinyXML's own character classes, locale and all: the scan must agree with the parser.
bool isWhite(unsigned char c) { return std::isspace(c) || c == '\n' || c == '\r'; }
bool isNameStart(unsigned char c) { return c >= 127 || std::isalpha(c) || c == '_'; }
bool isNameChar(unsigned char c) { return c >= 127 || std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == ':'; }

bool startsWith(Byte at, Byte end, std::string_view word, bool ignoreCase = false) {
    if (static_cast<size_t>(end - at) < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        const unsigned char c = at[i];
        const unsigned char lowered = ignoreCase && c < 128 ? static_cast<unsigned char>(std::tolower(c)) : c;
        if (lowered != static_cast<unsigned char>(word[i])) return false;
    }
    return true;
}

Byte findByte(Byte from, Byte end, unsigned char c) {
    if (from >= end) return nullptr;
    return static_cast<Byte>(std::memchr(from, c, static_cast<size_t>(end - from)));
}

Byte findWord(Byte from, Byte end, std::string_view word) {
    if (from >= end) return nullptr;
    const auto* found = std::search(from, end, word.begin(), word.end());
    return found == end ? nullptr : found;
}

// Walks TinyXML's way through the text. Every step answers null where the parser would stop with
// an error: nothing after that point is parsed, so the scan may stop there as well.
class NestingScan {
public:
    NestingScan(std::string_view text, bool utf8)
        : begin(reinterpret_cast<Byte>(text.data())), end(begin + text.size()), utf8(utf8) {
        for (int c = 0; c < 256; ++c) {
            const auto byte = static_cast<unsigned char>(c);
            classes[c] = static_cast<uint8_t>((isWhite(byte) ? whiteClass : 0) | (isNameStart(byte) ? nameStartClass : 0) |
                                              (isNameChar(byte) ? nameCharClass : 0));
        }
    }

    size_t run() const {
        size_t depth = 0;
        size_t deepest = 0;
        Byte at = begin;
        while (at != nullptr && at < end) {
            if (*at != '<') {
                at = textEnd(at, '<');
            } else if (startsWith(at, end, "<?xml", true)) {
                at = declarationEnd(at + 5);
            } else if (startsWith(at, end, "<!--")) {
                at = past(findWord(at + 4, end, "-->"), 3);
            } else if (startsWith(at, end, "<![CDATA[")) {
                at = past(findWord(at + 9, end, "]]>"), 3);
            } else if (depth > 0 && startsWith(at, end, "</")) {
                // The parser takes it as the end tag of the open element or stops.
                --depth;
                at = past(findByte(at + 2, end, '>'), 1);
            } else if (end - at > 1 && isNameStartByte(at[1])) {
                // The parser has made the element by now, even if its tag turns out broken.
                deepest = std::max(deepest, depth + 1);
                bool empty = false;
                at = startTagEnd(at + 1, empty);
                if (at != nullptr && !empty) ++depth;
            } else {
                // "<!" declarations and anything else: read to the first '>', quotes and all.
                at = past(findByte(at + 1, end, '>'), 1);
            }
        }
        return deepest;
    }

private:
    Byte begin;
    Byte end;
    bool utf8;
    // The classes of every byte, asked of the locale once per scan rather than once per byte.
    enum : uint8_t { whiteClass = 1, nameStartClass = 2, nameCharClass = 4 };
    uint8_t classes[256];

    bool isWhiteByte(unsigned char c) const { return (classes[c] & whiteClass) != 0; }
    bool isNameStartByte(unsigned char c) const { return (classes[c] & nameStartClass) != 0; }
    bool isNameCharByte(unsigned char c) const { return (classes[c] & nameCharClass) != 0; }

    static Byte past(Byte at, size_t length) { return at != nullptr ? at + length : nullptr; }

    Byte skipWhite(Byte at) const {
        while (at < end) {
            // In UTF-8 the parser also steps over byte order marks wherever it skips blanks.
            if (utf8 && end - at >= 3 && at[0] == 0xEF &&
                ((at[1] == 0xBB && at[2] == 0xBF) || (at[1] == 0xBF && (at[2] == 0xBE || at[2] == 0xBF)))) {
                at += 3;
                continue;
            }
            if (!isWhiteByte(*at)) break;
            ++at;
        }
        return at;
    }

    // One character of text or of a quoted value: in UTF-8 a lead byte takes its whole length
    // whatever follows it, and an entity reaches as far as the parser lets it.
    Byte stepCharacter(Byte at) const {
        const int length = utf8 ? TiXmlBase::utf8ByteTable[*at] : 1;
        if (length <= 0) return nullptr;
        if (length == 1) return *at == '&' ? entityEnd(at) : at + 1;
        return end - at > length ? at + length : end;
    }

    // A character reference runs to the next ';' and is good when the characters just before it,
    // back to the nearest 'x' (or '#'), are digits: it may swallow markup on the way.
    Byte entityEnd(Byte at) const {
        if (end - at < 3 || at[1] != '#') return at + 1;
        const bool hex = at[2] == 'x';
        if (hex && end - at < 4) return nullptr;
        Byte semicolon = findByte(at + (hex ? 3 : 2), end, ';');
        if (semicolon == nullptr) return nullptr;
        for (Byte digit = semicolon - 1; *digit != (hex ? 'x' : '#'); --digit) {
            if (!(hex ? std::isxdigit(*digit) : std::isdigit(*digit))) return nullptr;
        }
        return semicolon + 1;
    }

    // Text up to the stop byte, character by character as the parser reads it: the stop byte or the
    // end. A byte at a time only in UTF-8; otherwise from '&' to '&', each stretch searched once.
    Byte textEnd(Byte at, unsigned char stop) const {
        if (utf8) {
            while (at != nullptr && at < end && *at != stop) at = stepCharacter(at);
            return at;
        }
        Byte found = findByte(at, end, stop);
        Byte limit = found != nullptr ? found : end;
        while (Byte reference = findByte(at, limit, '&')) {
            at = entityEnd(reference);
            if (at == nullptr) return nullptr;
            if (at > limit) {
                found = findByte(at, end, stop);
                limit = found != nullptr ? found : end;
            }
        }
        return limit;
    }

    // From just past an opening quote to just past its closing quote.
    Byte quotedEnd(Byte at, unsigned char quote) const {
        at = textEnd(at, quote);
        if (at == nullptr || end - at < 2) return nullptr;
        return at + 1;
    }

    // name = value, quoted or not.
    Byte attributeEnd(Byte at) const {
        at = skipWhite(at);
        if (at >= end || !isNameStartByte(*at)) return nullptr;
        while (at < end && isNameCharByte(*at)) ++at;
        at = skipWhite(at);
        if (at >= end || *at != '=') return nullptr;
        at = skipWhite(at + 1);
        if (at >= end) return nullptr;
        if (*at == '"' || *at == '\'') return quotedEnd(at + 1, *at);
        for (; at < end && !isWhiteByte(*at) && *at != '/' && *at != '>'; ++at)
            if (*at == '"' || *at == '\'') return nullptr;
        return at < end ? at : nullptr;
    }

    // From just past the '<' of a start tag to just past the tag; empty for "/>". In UTF-8 the
    // parser steps over byte order marks before the name too.
    Byte startTagEnd(Byte at, bool& empty) const {
        at = skipWhite(at);
        if (at >= end || !isNameStartByte(*at)) return nullptr;
        while (at < end && isNameCharByte(*at)) ++at;
        for (;;) {
            at = skipWhite(at);
            if (at >= end) return nullptr;
            if (*at == '/') {
                empty = true;
                return end - at > 1 && at[1] == '>' ? at + 2 : nullptr;
            }
            if (*at == '>') return at + 1;
            at = attributeEnd(at);
            if (at == nullptr) return nullptr;
        }
    }

    // Only the three words it knows are read as attributes; anything else is stepped over to the
    // next blank or '>'.
    Byte declarationEnd(Byte at) const {
        while (at != nullptr && at < end) {
            if (*at == '>') return at + 1;
            at = skipWhite(at);
            if (startsWith(at, end, "version", true) || startsWith(at, end, "encoding", true) ||
                startsWith(at, end, "standalone", true)) {
                at = attributeEnd(at);
            } else {
                while (at < end && *at != '>' && !isWhiteByte(*at)) ++at;
            }
        }
        return nullptr;
    }
};

bool startsUTF8(std::string_view name) {
    auto lowered = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    auto starts = [&](std::string_view word) {
        return name.size() >= word.size() &&
               std::equal(word.begin(), word.end(), name.begin(), [&](char w, char c) { return w == lowered(c); });
    };
    return starts("utf-8") || starts("utf8");
}

}  // namespace

TiXmlEncoding outsideXMLEncoding(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) return TIXML_ENCODING_UTF8;
    size_t at = 0;
    while (at < text.size() && isWhite(static_cast<unsigned char>(text[at]))) ++at;
    const auto* start = reinterpret_cast<Byte>(text.data()) + at;
    const auto* end = reinterpret_cast<Byte>(text.data()) + text.size();
    if (!startsWith(start, end, "<?xml", true)) return TIXML_ENCODING_LEGACY;
    // A declaration without an encoding is UTF-8.
    const size_t close = text.find('>', at);
    const std::string_view declaration = text.substr(at, close == std::string_view::npos ? text.npos : close - at);
    const size_t word = declaration.find("encoding");
    if (word == std::string_view::npos) return TIXML_ENCODING_UTF8;
    size_t value = declaration.find_first_of("\"'", word);
    if (value == std::string_view::npos) return TIXML_ENCODING_UTF8;
    return startsUTF8(declaration.substr(value + 1)) ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY;
}

size_t xmlNestingDepth(std::string_view text, TiXmlEncoding encoding) {
    return NestingScan(text, encoding == TIXML_ENCODING_UTF8).run();
}

size_t xmlTreeDepth(const TiXmlNode& document) {
    size_t deepest = 0;
    std::vector<std::pair<const TiXmlNode*, size_t>> open{{&document, 0}};
    while (!open.empty()) {
        auto [node, depth] = open.back();
        open.pop_back();
        deepest = std::max(deepest, depth);
        for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling())
            if (child->ToElement() != nullptr) open.emplace_back(child, depth + 1);
    }
    return deepest;
}

namespace {

// The parse of text, which padded holds with four NULs behind it.
bool parsePadded(TiXmlDocument& document, std::string_view text, const char* padded, std::string_view what,
                 size_t* stop, TiXmlEncoding encoding) {
    if (encoding == TIXML_ENCODING_UNKNOWN) encoding = outsideXMLEncoding(text);
    if (stop != nullptr) *stop = 0;
    if (xmlNestingDepth(text, encoding) > maxXMLNesting) {
        logError() << what << ": refused, its elements are nested deeper than " << maxXMLNesting << " levels";
        return false;
    }
    // Row and column tracking rescans the text at every node: a text that parses goes without it,
    // and one that does not is parsed again with it, so that its error names the row.
    document.SetTabSize(0);
    const char* stopped = document.Parse(padded, nullptr, encoding);
    if (document.Error()) {
        document.Clear();
        document.SetTabSize(4);
        stopped = document.Parse(padded, nullptr, encoding);
    }
    if (stop != nullptr) {
        const size_t offset = stopped != nullptr ? static_cast<size_t>(stopped - padded) : text.size();
        *stop = std::min(offset, text.size());
    }
    return !document.Error();
}

// In UTF-8 TinyXML steps over a multi-byte character's whole length without looking for the
// end of the text, so a text cut inside one is read past its end: NULs behind it end every step.
constexpr size_t parsePadding = 4;

}  // namespace

bool parseOutsideXML(TiXmlDocument& document, std::string_view text, std::string_view what, size_t* stop,
                     TiXmlEncoding encoding) {
    std::string padded;
    padded.reserve(text.size() + parsePadding);
    padded.append(text).append(parsePadding, '\0');
    return parsePadded(document, text, padded.c_str(), what, stop, encoding);
}

bool parseOutsideXMLInPlace(TiXmlDocument& document, std::string& text, std::string_view what, size_t* stop,
                            TiXmlEncoding encoding) {
    const size_t size = text.size();
    text.append(parsePadding, '\0');
    const bool parsed = parsePadded(document, std::string_view(text.data(), size), text.c_str(), what, stop, encoding);
    text.resize(size);
    return parsed;
}

std::string xmlFaultText(const TiXmlDocument& document) {
    // TinyXML's word for a text in which it found no element, whatever the text holds.
    if (document.ErrorId() == TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY) return "it holds no XML";
    std::string fault = document.ErrorDesc() != nullptr ? document.ErrorDesc() : "not well-formed";
    if (!fault.empty() && fault.back() == '.') fault.pop_back();
    return fault + " at row " + std::to_string(document.ErrorRow()) + ", column " + std::to_string(document.ErrorCol());
}

bool readOutsideXMLFile(const std::string& nativePath, std::string& text) {
    constexpr std::uintmax_t maxBytes = 1ull << 30;
    std::ifstream in(nativePath, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::uintmax_t>(size) > maxBytes) return false;
    in.seekg(0, std::ios::beg);
    // With room for the parse's padding, so that parsing the text in place copies nothing.
    text.reserve(static_cast<size_t>(size) + parsePadding);
    text.assign(static_cast<size_t>(size), '\0');
    if (size > 0 && !in.read(text.data(), size)) {
        text.clear();
        return false;
    }
    // In place: each line end becomes one byte, so the text only ever moves down.
    char* const begin = text.data();
    char* const end = begin + text.size();
    char* from = static_cast<char*>(std::memchr(begin, '\r', text.size()));
    if (from == nullptr) return true;
    char* to = from;
    while (from < end) {
        // from is at a '\r'.
        *to++ = '\n';
        ++from;
        if (from < end && *from == '\n') ++from;
        char* next = static_cast<char*>(std::memchr(from, '\r', static_cast<size_t>(end - from)));
        if (next == nullptr) next = end;
        std::memmove(to, from, static_cast<size_t>(next - from));
        to += next - from;
        from = next;
    }
    text.resize(static_cast<size_t>(to - begin));
    return true;
}

}  // namespace quorel
