/*
 * Converts between engine values and the text of a layout file: words for modes and kinds,
 * numbers, and whole Parameter and CustomData elements. Writers append to a string or stream
 * without using the locale; attribute readers take TinyXML elements, fall back on a default for
 * what is absent and clamp integers that do not fit. Whole documents go through parseDocumentXML,
 * which brings the bytes to UTF-8, replaces what XML does not allow and then parses, translating
 * the stop offset back to the caller's text. The functions share no mutable state.
 */
#include "persistence/LayoutFormat.h"

#include <tinyxml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/OutsideXML.h"
#include "base/PluginLog.h"
#include "core/NumberText.h"
#include "persistence/SerializerBase.h"
#include "platform/cf/TextEncoding.h"

namespace quorel {

namespace {

struct WordEntry {
    int32_t value;
    const char* word;
};

// The values have gaps (7 to 9 and 12), so the table is searched by value and not indexed.
constexpr WordEntry widgetKinds[] = {
    {0, "nogui"},    {1, "slider"},        {2, "checkbox"},     {3, "choice"},
    {4, "textbox"},  {5, "textarea"},      {6, "button"},       {10, "label"},
    {11, "led"},     {13, "largelabel"},   {14, "knob"},        {15, "verticalslider"},
    {16, "gateled"}, {17, "switchbutton"}, {18, "mediumlabel"}, {19, "slidernotext"},
};

// Null for a value that is not in the table, so a caller has to test the result before writing it.
template <size_t N>
const char* wordOf(const WordEntry (&table)[N], int32_t value) {
    for (const WordEntry& entry : table)
        if (entry.value == value) return entry.word;
    return nullptr;
}

// A missing or unknown word gives 0, which in widgetKinds is also the value of "nogui"; the two
// cases cannot be told apart from the result.
template <size_t N>
int32_t valueOf(const WordEntry (&table)[N], const char* word) {
    if (word == nullptr) return 0;
    for (const WordEntry& entry : table)
        if (std::strcmp(entry.word, word) == 0) return entry.value;
    return 0;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

// Mode 0 and every value above 2 are written as "process", which modeFromWord reads back as 0.
const char* modeWord(uint32_t mode) {
    switch (mode) {
        case 1:
            return "mute";
        case 2:
            return "passthrough";
        default:
            return "process";
    }
}

uint32_t modeFromWord(const char* word) {
    if (word == nullptr) return 0;
    if (std::strcmp(word, "mute") == 0) return 1;
    // "bypass" is read as a synonym, but modeWord writes mode 2 as "passthrough", so a file that
    // is loaded and saved changes its word.
    if (std::strcmp(word, "passthrough") == 0 || std::strcmp(word, "bypass") == 0) return 2;
    return 0;
}

const char* portKindWord(uint32_t kind) {
    switch (kind) {
        case 0:
            return "samples";
        case 1:
            return "midi";
        case 3:
            return "frequencies";
        case 4:
            return "discrete";
        default:
            return "magnitudes";
    }
}

// Kind 2 has no comparison of its own: "magnitudes", an unknown word and null all end in the final
// return, matching the default case of portKindWord.
uint32_t portKindFromWord(const char* word) {
    if (word != nullptr) {
        if (std::strcmp(word, "samples") == 0) return 0;
        if (std::strcmp(word, "midi") == 0) return 1;
        if (std::strcmp(word, "frequencies") == 0) return 3;
        if (std::strcmp(word, "discrete") == 0) return 4;
    }
    return 2;
}

const char* widgetKindWord(int32_t kind) { return wordOf(widgetKinds, kind); }
int32_t widgetKindFromWord(const char* word) { return valueOf(widgetKinds, word); }

void writeTabs(std::ostream& out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) out.put('\t');
}

void appendNumber(std::string& out, double value) {
    if (std::isnan(value)) {
        out += std::signbit(value) ? "-nan" : "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    out.append(buffer, result.ptr);
}

// Keeps the six-digit text where it reads back as the same double and otherwise replaces it by the
// shortest text that does. 0.5 stays 0.5, while 1234567, first written as 1.23457e+06, reads back
// as 1234570 and is replaced by 1234567.
void appendExactNumber(std::string& out, double value) {
    // Marks where this number begins, so that the read-back and the replacement leave alone what
    // the caller had already put in the string.
    const size_t start = out.size();
    appendNumber(out, value);
    double back = 0.0;
    if (std::isfinite(value) && !(QStringToDouble(std::string_view(out).substr(start), back) && back == value)) {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        if (result.ec == std::errc()) out.replace(start, std::string::npos, buffer, static_cast<size_t>(result.ptr - buffer));
    }
}

// Formatted apart from the stream, so the precision and locale set on it do not change the digits.
void writeNumber(std::ostream& out, double value) {
    std::string text;
    appendNumber(text, value);
    out << text;
}

void writeExactNumber(std::ostream& out, double value) {
    std::string text;
    appendExactNumber(text, value);
    out << text;
}

void writeNumber(std::ostream& out, int64_t value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // Unformatted output: a stream locale with digit grouping cannot put separators into the
    // number.
    out.write(buffer, result.ptr - buffer);
}

void writeNumber(std::ostream& out, uint64_t value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.write(buffer, result.ptr - buffer);
}

// Reads blanks, one sign and then digits, and stops at the first other character: "12abc" gives
// 12, and text without leading digits gives 0. A number that does not fit saturates.
int64_t parseLeadingInteger(const char* text) {
    if (text == nullptr) return 0;
    while (isBlank(*text)) ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    // Accumulated as a negative magnitude so that the most negative value fits.
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        int digit = *text - '0';
        // Tests before multiplying, since signed overflow is undefined. Division truncates toward
        // zero, which for negatives is the exact limit: with value at -922337203685477580, a digit
        // 8 just reaches the lowest value and a digit 9 saturates. Once saturated, value stays
        // below the limit, so further digits keep it there.
        if (value < (lowest + digit) / 10) {
            value = lowest;
        } else {
            value = value * 10 - digit;
        }
    }
    if (negative) return value;
    // The lowest value has no positive counterpart, so negating it would overflow;
    // 9223372036854775808 and everything larger become the maximum here.
    return value == lowest ? std::numeric_limits<int64_t>::max() : -value;
}

uint64_t parseLeadingUnsigned(const char* text) {
    if (text == nullptr) return 0;
    while (isBlank(*text)) ++text;
    // A negative number becomes 0 instead of wrapping round to a huge one.
    if (*text == '-') return 0;
    if (*text == '+') ++text;
    uint64_t value = 0;
    constexpr uint64_t highest = std::numeric_limits<uint64_t>::max();
    for (; *text >= '0' && *text <= '9'; ++text) {
        uint64_t digit = static_cast<uint64_t>(*text - '0');
        // The limit is computed by division because value * 10 could already have wrapped.
        value = value > (highest - digit) / 10 ? highest : value * 10 + digit;
    }
    return value;
}

// def stands in for a missing element or attribute only. An attribute that is there but holds no
// number gives 0, and one out of range is clamped: "3000000000" gives 2147483647.
int32_t readInt(const TiXmlElement* element, const char* name, int32_t def) {
    const char* text = element != nullptr ? element->Attribute(name) : nullptr;
    if (text == nullptr) return def;
    int64_t value = parseLeadingInteger(text);
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

uint32_t readUnsigned(const TiXmlElement* element, const char* name, uint32_t def) {
    const char* text = element != nullptr ? element->Attribute(name) : nullptr;
    if (text == nullptr) return def;
    uint64_t value = parseLeadingUnsigned(text);
    return value > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(value);
}

bool readDouble(const TiXmlElement* element, const char* name, double& out) {
    return readDoubleText(element != nullptr ? element->Attribute(name) : nullptr, out);
}

// Leaves out untouched when there is no text, but sets it to 0.0 when the text is unreadable or
// not finite. Both return false, so a default placed in out beforehand survives an absent
// attribute and not a malformed one.
bool readDoubleText(const char* text, double& out) {
    if (text == nullptr) return false;
    double value = 0.0;
    if (!QStringToDouble(std::string_view(text), value) || !std::isfinite(value)) {
        out = 0.0;
        return false;
    }
    out = value;
    return true;
}

namespace {

// The characters XML 1.0 allows in a document, raw or as a reference.
bool isXMLCharacter(uint64_t code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// A stretch of bytes the rewrite below replaced: where it starts in the rewritten text, its
// length there and its length before.
struct Rewrite {
    size_t at;
    size_t length;
    size_t was;
};

// The length of the character reference at text[at] ("&#") as the parser reads one: up to the
// next ';' (never past a NUL), digits back to the 'x' or the '#'; 0 where it is no reference.
// value is the number its digits give, saturated; a reference with something else among its
// digits ("&#-1;"), which the parser refuses with the whole document, has a value beyond every
// character. One that runs into markup is left to the parser.
size_t characterReference(std::string_view text, size_t at, uint64_t& value) {
    const bool hex = at + 2 < text.size() && text[at + 2] == 'x';
    // The explicit length 2 puts the NUL into the search set; built from the bare literal, the
    // view would end before it.
    const size_t end = text.find_first_of(std::string_view(";\0", 2), at + (hex ? 3 : 2));
    if (end == std::string_view::npos || text[end] != ';') return 0;
    size_t first = end;
    while (first > at + 2 && text[first - 1] != (hex ? 'x' : '#')) --first;
    value = 0;
    bool digitsOnly = true;
    for (size_t i = first; i < end; ++i) {
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else if (c == '<' || c == '>' || c == '&' || c == '"' || c == '\'')
            return 0;
        else
            digitsOnly = false;
        // Saturating at each digit keeps the product within 64 bits however long the reference is.
        // For hexadecimal 41 the steps are 4, then 4 * 16 + 1 = 65.
        value = std::min<uint64_t>(value * (hex ? 16 : 10) + digit, 0x7FFFFFFF);
    }
    if (!digitsOnly) value = 0x7FFFFFFF;
    return end + 1 - at;
}

// The bytes from text[at] (a byte of 0x80 or more) that make one UTF-8 character; 0 where none
// starts there.
size_t wellFormedUTF8Length(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte alone picks the length to test. A byte that cannot start a character, such as
    // 0x80, gets 2 here and is left for the validity check to refuse.
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (text.size() - at < length || !cf::isValidUTF8(text.substr(at, length))) return 0;
    return length;
}

// The UTF-8 text with every character XML does not allow made U+FFFD: raw control characters
// and references to them, to surrogates, to U+FFFE and U+FFFF and past U+10FFFF, which the
// parser would turn into control bytes, byte sequences that are no UTF-8, or nothing; and every
// byte sequence that is no UTF-8 (an overlong form, a surrogate, a lone byte), with the bytes
// that continue it. Comments and the references inside CDATA are left as they are. The parser
// ends at a NUL, and so does this. False, with rewritten untouched, when there is nothing to
// replace.
bool replaceNonCharacters(std::string_view text, std::string& rewritten, std::vector<Rewrite>& rewrites) {
    constexpr std::string_view replacementBytes = "\xEF\xBF\xBD";
    constexpr std::string_view replacementReference = "&#65533;";
    std::string out;
    size_t copied = 0;
    // Copies the untouched stretch since the last replacement, then the substitute. copied is the
    // source position up to which out is complete, so calls must come in ascending order. Nothing
    // is allocated for out until the first replacement.
    auto replace = [&](size_t at, size_t length, std::string_view with) {
        if (out.empty()) out.reserve(text.size() + 64);
        out.append(text.substr(copied, at - copied));
        rewrites.push_back(Rewrite{out.size(), with.size(), length});
        out.append(with);
        copied = at + length;
    };
    bool inCDATA = false;
    // Each branch that consumes several bytes leaves i on the last of them, because the loop's own
    // increment steps past it.
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t length = wellFormedUTF8Length(text, i);
            if (length != 0) {
                i += length - 1;
                continue;
            }
            size_t bad = 1;
            // Takes up to three continuation bytes with the bad one, so that a broken sequence
            // becomes a single U+FFFD: E2 82 followed by "A" is replaced as two bytes, and the "A"
            // is kept.
            while (bad < 4 && i + bad < text.size() && (static_cast<unsigned char>(text[i + bad]) & 0xC0) == 0x80)
                ++bad;
            replace(i, bad, replacementBytes);
            i += bad - 1;
            continue;
        }
        // Lets ordinary characters through early. Besides control characters, what goes on is what
        // can open a reference, a comment or a CDATA section, or close the latter.
        if (c >= 0x20 && c != '&' && c != '<' && c != ']') continue;
        if (c == 0) break;
        if (c == '<' && text.compare(i, 4, "<!--") == 0) {
            const size_t close = text.find("-->", i + 4);
            // An unclosed comment runs to the end of the text, so there is nothing further to
            // replace; what was replaced before it still counts.
            if (close == std::string_view::npos) break;
            i = close + 2;
        } else if (c == '<' && text.compare(i, 9, "<![CDATA[") == 0) {
            inCDATA = true;
            i += 8;
        } else if (c == ']' && inCDATA && text.compare(i, 3, "]]>") == 0) {
            inCDATA = false;
            i += 2;
        } else if (c == '&' && !inCDATA && i + 2 < text.size() && text[i + 1] == '#') {
            uint64_t value = 0;
            const size_t length = characterReference(text, i, value);
            if (length != 0 && !isXMLCharacter(value)) replace(i, length, replacementReference);
            // Skips an accepted reference as well as a replaced one. With length 0 the scan simply
            // goes on at the next character.
            if (length != 0) i += length - 1;
        } else if (c < 0x20 && !isXMLCharacter(c)) {
            replace(i, 1, replacementBytes);
        }
    }
    if (rewrites.empty()) return false;
    // Appends what follows the last replacement, including any part the loop did not reach after a
    // NUL or an unclosed comment.
    out.append(text.substr(copied));
    rewritten = std::move(out);
    return true;
}

// The offset in the text before the rewrites of an offset in the rewritten text.
size_t offsetBeforeRewrites(size_t offset, const std::vector<Rewrite>& rewrites) {
    // Signed, because a rewrite can also shrink the text, as when a long reference gives way to
    // the eight-byte one.
    std::ptrdiff_t grown = 0;
    for (const Rewrite& rewrite : rewrites) {
        if (rewrite.at >= offset) break;
        // An offset inside a replacement maps to the start of what was replaced. With one raw
        // control byte at 10 made three bytes, offset 12 maps to 10, while offset 20 lies behind
        // it and maps to 18.
        if (rewrite.at + rewrite.length > offset) return static_cast<size_t>(static_cast<std::ptrdiff_t>(rewrite.at) - grown);
        grown += static_cast<std::ptrdiff_t>(rewrite.length) - static_cast<std::ptrdiff_t>(rewrite.was);
    }
    return static_cast<size_t>(static_cast<std::ptrdiff_t>(offset) - grown);
}

}  // namespace

// The order matters: Latin-1 has to be converted before the replacement pass, which would
// otherwise take its high bytes for broken UTF-8 and lose the accented letters. The parser then
// gets whichever string holds the final bytes. A non-null stop receives an offset into text as the
// caller passed it.
bool parseDocumentXML(TiXmlDocument& document, std::string& text, std::string_view what, size_t* stop) {
    const auto high = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    // Pure ASCII is the same in both encodings, so the conversion and its copy are made only when
    // a high byte is present.
    const bool latin1 =
        outsideXMLEncoding(text) == TIXML_ENCODING_LEGACY && std::any_of(text.begin(), text.end(), high);
    std::string converted;
    if (latin1) converted = cf::latin1ToUTF8(text);
    std::string& utf8 = latin1 ? converted : text;
    std::string rewritten;
    std::vector<Rewrite> rewrites;
    const bool replaced = replaceNonCharacters(utf8, rewritten, rewrites);
    if (replaced)
        logError() << what << ": " << rewrites.size()
                   << " characters that XML does not allow or bytes that are no UTF-8, read as U+FFFD";
    size_t parsedStop = 0;
    const bool parsed = parseOutsideXMLInPlace(document, replaced ? rewritten : utf8, what,
                                               stop != nullptr ? &parsedStop : nullptr, TIXML_ENCODING_UTF8);
    if (stop != nullptr) {
        *stop = replaced ? offsetBeforeRewrites(parsedStop, rewrites) : parsedStop;
        // Undone in reverse order: the rewrites first, then the conversion, in which each high
        // byte grew to two. For the bytes 61 E9 62 a stop of 4 counts 1, 3, 4 and gives 3. text is
        // still intact here, since the parser worked on another string.
        if (latin1) {
            size_t at = 0;
            for (size_t reached = 0; at < text.size() && reached < *stop; ++at) reached += high(text[at]) ? 2 : 1;
            *stop = at;
        }
    }
    return parsed;
}

bool parseDocumentXML(TiXmlDocument& document, std::string_view text, std::string_view what, size_t* stop) {
    // The parse needs a string it may write to, so a read-only view is copied first.
    std::string copy(text);
    return parseDocumentXML(document, copy, what, stop);
}

// An absent attribute and an empty one both give an empty string; a caller that must tell them
// apart has to ask the element itself.
std::string readText(const TiXmlElement* element, const char* name) {
    const char* text = element != nullptr ? element->Attribute(name) : nullptr;
    return text != nullptr ? std::string(text) : std::string();
}

bool attributeIs(const TiXmlElement* element, const char* name, const char* word) {
    const char* text = element != nullptr ? element->Attribute(name) : nullptr;
    return text != nullptr && std::strcmp(text, word) == 0;
}

// bounds decides how userMin and userMax are written; mutationFactor gets six digits either way.
// The value passes through the text escaping, so it may hold markup characters.
void appendParameterElement(std::string& out, int32_t depth, const ParameterElement& element, BoundsText bounds) {
    auto bound = [&](double value) {
        if (bounds == BoundsText::exact)
            appendExactNumber(out, value);
        else
            appendNumber(out, value);
    };
    // A negative depth would turn into an enormous count when cast to size_t, so it is raised to 0
    // first.
    out.append(static_cast<size_t>(std::max(depth, 0)), '\t');
    out += "<Parameter id=\"";
    out += std::to_string(element.id);
    out += "\" userMin=\"";
    bound(element.userMin);
    out += "\" userMax=\"";
    bound(element.userMax);
    out += element.lockedForRandom ? "\" lockedForRandom=\"true\" mutationFactor=\""
                                   : "\" lockedForRandom=\"false\" mutationFactor=\"";
    appendNumber(out, element.mutationFactor);
    out += "\">";
    SerializerBase::escapeTextLatin1(out, element.value);
    out += "</Parameter>\n";
}

void appendCustomDataElement(std::string& out, int32_t depth, std::string_view name, std::string_view value) {
    out.append(static_cast<size_t>(std::max(depth, 0)), '\t');
    out += "<CustomData name=\"";
    SerializerBase::escapeLatin1(out, name);
    out += "\">";
    // Line breaks and runs of blanks survive the reader's white-space condensing.
    SerializerBase::escapeTextLatin1(out, value);
    out += "</CustomData>\n";
}

// Stricter than readInt: after leading blanks and a plus sign, the whole rest must be a number
// that fits int32_t. " +12" gives 12, while "12a", "12 " and an empty text are refused and leave
// id as it was.
bool readParameterElementId(const TiXmlElement& element, int32_t& id) {
    const char* text = element.Attribute("id");
    if (text == nullptr) return false;
    std::string_view view(text);
    while (!view.empty() && (view.front() == ' ' || view.front() == '\t')) view.remove_prefix(1);
    // std::from_chars accepts a minus sign but no plus sign, so that one is removed by hand.
    if (!view.empty() && view.front() == '+') view.remove_prefix(1);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value, 10);
    if (view.empty() || error != std::errc() || end != view.data() + view.size()) return false;
    id = value;
    return true;
}

// Looks at the first child only: text that follows a comment or a nested element is not found, and
// the result is empty.
std::string elementText(const TiXmlElement& element) {
    const TiXmlNode* child = element.FirstChild();
    const TiXmlText* text = child != nullptr ? child->ToText() : nullptr;
    return text != nullptr && text->Value() != nullptr ? std::string(text->Value()) : std::string();
}

ParameterElementRead readParameterElement(const TiXmlElement& element) {
    ParameterElementRead read;
    read.hasId = readParameterElementId(element, read.id);
    read.value = elementText(element);
    auto number = [&](const char* name, ElementNumber& out) {
        const char* text = element.Attribute(name);
        // present and valid are kept apart so that the caller can tell a missing number from a
        // malformed one, which reads as 0.0 with valid false.
        out.present = text != nullptr;
        out.valid = out.present && readDoubleText(text, out.value);
    };
    number("userMin", read.userMin);
    number("userMax", read.userMax);
    number("mutationFactor", read.mutationFactor);
    const char* lock = element.Attribute("lockedForRandom");
    read.hasLock = lock != nullptr;
    // Only the exact word "true" locks; hasLock tells whether the attribute was there at all.
    read.lockedForRandom = read.hasLock && std::strcmp(lock, "true") == 0;
    return read;
}

// False, with name and value untouched, unless there is a name attribute and the first child is
// text. Both strings pass through legacyText, which readParameterElement does not apply to its
// value.
bool readCustomDataElement(const TiXmlElement& element, std::string& name, std::string& value) {
    const char* key = element.Attribute("name");
    const TiXmlNode* child = element.FirstChild();
    if (key == nullptr || child == nullptr || child->ToText() == nullptr) return false;
    name = SerializerBase::legacyText(key);
    value = SerializerBase::legacyText(elementText(element));
    return true;
}

}  // namespace quorel
