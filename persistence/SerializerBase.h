#pragma once
// The root of the serializers and the text operations that every XML writer and reader of
// layouts, selections and presets shares: entity escaping and the conversion between the
// system encoding (UTF-8) and ISO-8859-1, the encoding every written document declares.

#include <ostream>
#include <string>
#include <string_view>

namespace quorel {

class SerializerBase {
public:
    SerializerBase() = default;
    virtual ~SerializerBase();

    // Writes the escaped text in one write: no quotes, no newline.
    static void writeEscaped(std::ostream& out, std::string_view text);
    // Appends the escaped text to result, for an attribute: tab, line feed and carriage return
    // as character references, which a reader keeps; any other control character, which XML
    // does not allow, as U+FFFD.
    static void escape(std::string& result, std::string_view text);
    // As escape, and also keeps the white space of an element's text through a read, which
    // condenses raw white space: line ends and tabs become character references, and so does a
    // space at either end of the text or after another space.
    static void escapeText(std::string& result, std::string_view text);
    // The escaping of escape (and of escapeText) for a text in UTF-8 that goes into a document
    // declared ISO-8859-1: characters up to U+00FF as their Latin-1 byte, those beyond as
    // character references, so the file holds only what it declares. A byte that starts no
    // UTF-8 character is written as it is.
    static void escapeLatin1(std::string& result, std::string_view text);
    static void escapeTextLatin1(std::string& result, std::string_view text);
    // A text read from a field that older writers filled with the system's UTF-8 bytes unconverted,
    // in a tree whose texts parseDocumentXML gave in UTF-8: when its characters are all Latin-1 and
    // their bytes are UTF-8 with at least one character beyond ASCII, they are those older bytes
    // and are answered; otherwise the text as it is.
    static std::string legacyText(std::string_view text);
    // result = text converted to ISO-8859-1, or an unchanged copy when a character has no
    // Latin-1 form or the converted text would not fit in 2047 bytes.
    static void toLatin1(std::string& result, const std::string& text);
    // result = text converted from ISO-8859-1, or an unchanged copy under the same limit.
    static void fromLatin1(std::string& result, const std::string& text);
};

}  // namespace quorel
