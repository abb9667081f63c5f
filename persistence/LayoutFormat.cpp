#include "persistence/LayoutFormat.h"

#include <tinyxml.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "core/NumberText.h"

namespace quorel {

namespace {

struct WordEntry {
    int32_t value;
    const char* word;
};

constexpr WordEntry widgetKinds[] = {
    {0, "nogui"},    {1, "slider"},        {2, "checkbox"},     {3, "choice"},
    {4, "textbox"},  {5, "textarea"},      {6, "button"},       {10, "label"},
    {11, "led"},     {13, "largelabel"},   {14, "knob"},        {15, "verticalslider"},
    {16, "gateled"}, {17, "switchbutton"}, {18, "mediumlabel"}, {19, "slidernotext"},
};

constexpr WordEntry noteProtections[] = {{0, "none"}, {1, "all"}, {2, "lowest"}, {3, "highest"}};
constexpr WordEntry stealingPriorities[] = {
    {0, "arbitrary"}, {1, "quietest"}, {2, "closest"}, {3, "oldest"}, {4, "newest"}};

template <size_t N>
const char* wordOf(const WordEntry (&table)[N], int32_t value) {
    for (const WordEntry& entry : table)
        if (entry.value == value) return entry.word;
    return nullptr;
}

template <size_t N>
int32_t valueOf(const WordEntry (&table)[N], const char* word) {
    if (word == nullptr) return 0;
    for (const WordEntry& entry : table)
        if (std::strcmp(entry.word, word) == 0) return entry.value;
    return 0;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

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
const char* noteProtectionWord(int32_t value) {
    const char* word = wordOf(noteProtections, value);
    return word != nullptr ? word : "none";
}
int32_t noteProtectionFromWord(const char* word) { return valueOf(noteProtections, word); }
const char* stealingPriorityWord(int32_t value) {
    const char* word = wordOf(stealingPriorities, value);
    return word != nullptr ? word : "arbitrary";
}
int32_t stealingPriorityFromWord(const char* word) { return valueOf(stealingPriorities, word); }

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

void writeNumber(std::ostream& out, double value) {
    std::string text;
    appendNumber(text, value);
    out << text;
}

void writeExactNumber(std::ostream& out, double value) {
    std::string text;
    appendNumber(text, value);
    double back = 0.0;
    if (std::isfinite(value) && !(QStringToDouble(text, back) && back == value)) {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        if (result.ec == std::errc()) text.assign(buffer, result.ptr);
    }
    out << text;
}

void writeNumber(std::ostream& out, int64_t value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.write(buffer, result.ptr - buffer);
}

void writeNumber(std::ostream& out, uint64_t value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.write(buffer, result.ptr - buffer);
}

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
        if (value < (lowest + digit) / 10) {
            value = lowest;
        } else {
            value = value * 10 - digit;
        }
    }
    if (negative) return value;
    return value == lowest ? std::numeric_limits<int64_t>::max() : -value;
}

uint64_t parseLeadingUnsigned(const char* text) {
    if (text == nullptr) return 0;
    while (isBlank(*text)) ++text;
    if (*text == '-') return 0;
    if (*text == '+') ++text;
    uint64_t value = 0;
    constexpr uint64_t highest = std::numeric_limits<uint64_t>::max();
    for (; *text >= '0' && *text <= '9'; ++text) {
        uint64_t digit = static_cast<uint64_t>(*text - '0');
        value = value > (highest - digit) / 10 ? highest : value * 10 + digit;
    }
    return value;
}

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

std::string readText(const TiXmlElement* element, const char* name) {
    const char* text = element != nullptr ? element->Attribute(name) : nullptr;
    return text != nullptr ? std::string(text) : std::string();
}

bool attributeIs(const TiXmlElement* element, const char* name, const char* word) {
    const char* text = element != nullptr ? element->Attribute(name) : nullptr;
    return text != nullptr && std::strcmp(text, word) == 0;
}

}  // namespace quorel
