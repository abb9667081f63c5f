#pragma once
// The vocabulary of the layout XML: fixed texts, the words of modes, port kinds and widget
// kinds, and the number formatting and attribute parsing that writer and reader share.
// Numbers are written as a classic-locale stream writes them and parsed without the process
// locale, whatever locale the host has set.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

class TiXmlDocument;
class TiXmlElement;

namespace quorel {

inline constexpr std::string_view layoutDeclaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
inline constexpr std::string_view schemaInstanceURI = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr std::string_view placeholderTypeId = "com.quorel.UnknownDorvel";

// 0 "process", 1 "mute", 2 "passthrough"; anything else is written as "process".
const char* modeWord(uint32_t mode);
// "mute" 1, "passthrough" and "bypass" 2, anything else (or null) 0.
uint32_t modeFromWord(const char* word);

// "samples", "midi", "magnitudes", "frequencies", "discrete"; kinds outside 0..4 "magnitudes".
const char* portKindWord(uint32_t kind);
// The Channel reader's rule: the four named words, anything else a magnitude port.
uint32_t portKindFromWord(const char* word);

// The word of a widget kind, null for a kind without one.
const char* widgetKindWord(int32_t kind);
// 0 for a word the table does not hold.
int32_t widgetKindFromWord(const char* word);

void writeTabs(std::ostream& out, int32_t count);
// Six significant digits in the shorter of fixed and exponent form ("%g"), "." always.
void appendNumber(std::string& out, double value);
void writeNumber(std::ostream& out, double value);
// The same six digits when they read back to the very value, otherwise the shortest text that
// does: for bounds that decide whether a reloaded value still fits its range.
void writeExactNumber(std::ostream& out, double value);
void appendExactNumber(std::string& out, double value);
void writeNumber(std::ostream& out, int64_t value);
void writeNumber(std::ostream& out, uint64_t value);
inline void writeNumber(std::ostream& out, int32_t value) { writeNumber(out, static_cast<int64_t>(value)); }
inline void writeNumber(std::ostream& out, uint32_t value) { writeNumber(out, static_cast<uint64_t>(value)); }
inline void writeNumber(std::ostream& out, float value) { writeNumber(out, static_cast<double>(value)); }

// The leading base-10 number of the text (after blanks and a sign), saturated to the type;
// 0 without digits. A negative text reads as 0 for the unsigned form.
int64_t parseLeadingInteger(const char* text);
uint64_t parseLeadingUnsigned(const char* text);

// Attribute readers: def when the attribute is absent.
int32_t readInt(const TiXmlElement* element, const char* name, int32_t def);
uint32_t readUnsigned(const TiXmlElement* element, const char* name, uint32_t def);
// True with the value when the attribute is present and parses; present but unparsable gives
// false with out = 0 (the caller logs); absent gives false with out untouched.
bool readDouble(const TiXmlElement* element, const char* name, double& out);
// The same reading of an attribute text already fetched (null: false, out untouched).
bool readDoubleText(const char* text, double& out);
// The attribute's text, empty when absent.
std::string readText(const TiXmlElement* element, const char* name);
// The attribute equals the word exactly.
bool attributeIs(const TiXmlElement* element, const char* name, const char* word);

// Parses a layout, selection or preset document from outside (the checks of parseOutsideXML).
// A text in ISO-8859-1, as every document of ours declares, is read as that, and every text of
// the tree comes out in UTF-8, character references beyond Latin-1 included (TinyXML's own
// Latin-1 reading cuts those to one byte). A character XML does not allow, raw or as a reference
// (a control character, a surrogate, U+FFFE, U+FFFF, past U+10FFFF), reads as U+FFFD, with one
// log line for the text. stop as parseOutsideXML gives it, in the text's bytes.
bool parseDocumentXML(TiXmlDocument& document, std::string& text, std::string_view what, size_t* stop = nullptr);
bool parseDocumentXML(TiXmlDocument& document, std::string_view text, std::string_view what, size_t* stop = nullptr);

// ---- The Parameter and CustomData elements: layouts and preset files hold them alike -----------

// How a Parameter element writes its bounds: a layout keeps them exact, so that a reloaded value
// still fits its range; a preset file at six significant digits.
enum class BoundsText { sixDigits, exact };

struct ParameterElement {
    int32_t id = 0;
    double userMin = 0.0;
    double userMax = 0.0;
    bool lockedForRandom = false;
    double mutationFactor = 0.0;
    std::string value;
};

// The element's line at depth tabs.
void appendParameterElement(std::string& out, int32_t depth, const ParameterElement& element, BoundsText bounds);
// The line of one named text (an empty value is the caller's to leave out).
void appendCustomDataElement(std::string& out, int32_t depth, std::string_view name, std::string_view value);

// A number attribute as read: absent, present but no finite number (value 0), or a value.
struct ElementNumber {
    bool present = false;
    bool valid = false;
    double value = 0.0;
};

// A Parameter element as read; each reader decides what an absent or damaged part means to it.
struct ParameterElementRead {
    bool hasId = false;  // false: no "id" or no whole number in it
    int32_t id = 0;
    // The element's text in UTF-8; the text of a value that is no file name goes through
    // SerializerBase::legacyText (older writers put it in unconverted).
    std::string value;
    ElementNumber userMin;
    ElementNumber userMax;
    ElementNumber mutationFactor;
    bool hasLock = false;
    bool lockedForRandom = false;
};
ParameterElementRead readParameterElement(const TiXmlElement& element);
// The id alone, as readParameterElement reads it.
bool readParameterElementId(const TiXmlElement& element, int32_t& id);
// The text of the element's first child when that child is text, else empty.
std::string elementText(const TiXmlElement& element);
// False for a CustomData element without a name or without text. Name and text are read as
// SerializerBase::legacyText reads them.
bool readCustomDataElement(const TiXmlElement& element, std::string& name, std::string& value);

}  // namespace quorel
