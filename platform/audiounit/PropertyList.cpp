// Property-list nodes and the XML form over TinyXML.

#include "platform/audiounit/PropertyList.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "base/Base64.h"
#include "base/OutsideXML.h"
#include "platform/cf/TextEncoding.h"

// The maker functions hand their caller a reference. The caller gives it back with release, or
// passes it on to a container through appendTaking or setTaking.
PlistObject* PlistObject::makeDictionary() { return new PlistObject(Kind::dictionary); }
PlistObject* PlistObject::makeArray() { return new PlistObject(Kind::array); }
// Copies by length, so the text needs no terminator and the node doesn't depend on the caller's
// buffer afterwards.
PlistObject* PlistObject::makeString(std::string_view text) {
    auto* node = new PlistObject(Kind::string);
    node->textValue.assign(text.data(), text.size());
    return node;
}
PlistObject* PlistObject::makeInteger(int64_t value) {
    auto* node = new PlistObject(Kind::integer);
    node->integerValue = value;
    return node;
}
PlistObject* PlistObject::makeReal(double value) {
    auto* node = new PlistObject(Kind::real);
    node->realValue = value;
    return node;
}
PlistObject* PlistObject::makeBoolean(bool value) {
    auto* node = new PlistObject(Kind::boolean);
    node->booleanValue = value;
    return node;
}
PlistObject* PlistObject::makeData(const void* bytes, size_t length) {
    auto* node = new PlistObject(Kind::data);
    const auto* begin = static_cast<const uint8_t*>(bytes);
    // With length 0 the pointer isn't touched, so an empty data node can be made from a null
    // pointer.
    if (length > 0) node->dataValue.assign(begin, begin + length);
    return node;
}

// Gives up one reference per child and doesn't delete children outright: a child that someone else
// retained lives on. A container placed inside itself, directly or through others, would hold its
// own count above zero and never get here.
PlistObject::~PlistObject() {
    for (PlistObject* item : items) item->release();
    for (auto& entry : entries) entry.second->release();
}

PlistObject* PlistObject::retain() {
    // Relaxed order is enough, as the caller must already hold a reference and the node can't
    // disappear meanwhile.
    references.fetch_add(1, std::memory_order_relaxed);
    return this;
}

void PlistObject::release() {
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire and release order makes writes by other threads that dropped theirs visible
    // before the destructor runs.
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// Copies the whole subtree, so changes to the copy don't reach the original. A child that sits in
// two places becomes two separate nodes.
PlistObject* PlistObject::deepCopy() const {
    auto* copy = new PlistObject(type);
    copy->textValue = textValue;
    copy->integerValue = integerValue;
    copy->realValue = realValue;
    copy->booleanValue = booleanValue;
    copy->dataValue = dataValue;
    // The fresh copy's reference goes straight into the container. Using append here would retain
    // it once more and leak it.
    for (PlistObject* item : items) copy->items.push_back(item->deepCopy());
    for (const auto& [key, value] : entries) copy->entries.emplace(key, value->deepCopy());
    return copy;
}

// Reads integers and reals alike; other kinds, booleans and numeric strings included, give 0.0.
// Integers beyond 2^53 may be rounded.
double PlistObject::number() const {
    if (type == Kind::integer) return static_cast<double>(integerValue);
    if (type == Kind::real) return realValue;
    return 0.0;
}

// Takes its own reference, so the caller keeps the one it has. On a node that isn't an array, or
// for a null item, nothing happens.
void PlistObject::append(PlistObject* item) {
    if (type == Kind::array && item != nullptr) items.push_back(item->retain());
}

void PlistObject::appendTaking(PlistObject* item) {
    append(item);
    // The caller's reference is dropped even when append refused the item, so handing something to
    // the wrong kind of node doesn't leak it.
    plistRelease(item);
}

// Returns a borrowed pointer: it stays good while the dictionary holds the entry, so retain it
// before a set or remove of that key if it's needed longer. Other kinds have no entries and give
// null.
PlistObject* PlistObject::find(const std::string& key) const {
    auto found = entries.find(key);
    return found == entries.end() ? nullptr : found->second;
}

void PlistObject::set(const std::string& key, PlistObject* value) {
    if (type != Kind::dictionary || value == nullptr) return;
    // Retained before the old value is released, because both may be the same node. If the
    // dictionary held its sole reference, releasing first would delete it; this way the count goes
    // from 1 to 2 and back to 1.
    value->retain();
    // emplace leaves an existing entry as it is, so the old value is still there to be released
    // and replaced below.
    auto [place, inserted] = entries.emplace(key, value);
    if (!inserted) {
        place->second->release();
        place->second = value;
    }
}

void PlistObject::setTaking(const std::string& key, PlistObject* value) {
    set(key, value);
    plistRelease(value);
}

void PlistObject::remove(const std::string& key) {
    auto found = entries.find(key);
    if (found == entries.end()) return;
    found->second->release();
    entries.erase(found);
}

// Leaves out untouched when it returns false, so a caller can preset a default. A missing key and
// a value that isn't a number look the same to it.
bool PlistObject::getInt32(const std::string& key, int32_t& out) const {
    const PlistObject* value = find(key);
    if (value == nullptr) return false;
    if (value->is(Kind::integer)) {
        // Keeps the low 32 bits, so a code written as an unsigned number fits too: 4294967295
        // comes out as -1, with the same bits.
        out = static_cast<int32_t>(static_cast<uint32_t>(value->integer()));
        return true;
    }
    if (value->is(Kind::real)) {
        out = static_cast<int32_t>(value->real());
        return true;
    }
    return false;
}

// ---- Writer ---------------------------------------------------------------------------------------

namespace {

// The reader folds runs of white space into one space and trims the ends of a text (the way plist
// files written by hand are read); white space that would be lost so is written as references,
// which the reader keeps as they are.
void escapeInto(std::string& out, const std::string& text) {
    // Works on bytes; UTF-8 sequences pass through the default branch unchanged. Quotes need no
    // escape because the result is used as element text, not in attributes.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        case ' ':
            // A space is at risk at the start, at the end and after another space. "a  b" becomes
            // "a &#32;b": the first space follows a letter and stays plain, the second follows a
            // space and is written as a reference.
            if (i == 0 || i + 1 == text.size() || text[i - 1] == ' ')
                out += "&#32;";
            else
                out += ' ';
            break;
        default: out += c;
        }
    }
}

// Appends one node and its subtree with depth tabs before each line. Calls itself for children one
// level deeper, so the depth of the tree is the depth of the recursion.
void writeNode(std::string& out, const PlistObject& node, int depth) {
    const std::string indent(static_cast<size_t>(depth), '\t');
    switch (node.kind()) {
    case PlistObject::Kind::dictionary:
        if (node.dictionary().empty()) {
            out += indent + "<dict/>\n";
            break;
        }
        out += indent + "<dict>\n";
        for (const auto& [key, value] : node.dictionary()) {
            out += indent + "\t<key>";
            escapeInto(out, key);
            out += "</key>\n";
            // The value comes directly after its key on the same level, the pairing readDictionary
            // expects.
            writeNode(out, *value, depth + 1);
        }
        out += indent + "</dict>\n";
        break;
    case PlistObject::Kind::array:
        if (node.count() == 0) {
            out += indent + "<array/>\n";
            break;
        }
        out += indent + "<array>\n";
        for (size_t i = 0; i < node.count(); ++i) writeNode(out, *node.at(i), depth + 1);
        out += indent + "</array>\n";
        break;
    case PlistObject::Kind::string:
        out += indent + "<string>";
        escapeInto(out, node.text());
        out += "</string>\n";
        break;
    case PlistObject::Kind::integer:
        out += indent + "<integer>" + std::to_string(node.integer()) + "</integer>\n";
        break;
    case PlistObject::Kind::real: {
        char text[64];
        // Writes the shortest digits that read back as the same double, whatever the locale, so
        // 0.1 stays "0.1". The result has no terminator, hence the string is built up to
        // result.ptr.
        auto result = std::to_chars(text, text + sizeof(text), node.real());
        out += indent + "<real>" + std::string(text, result.ptr) + "</real>\n";
        break;
    }
    case PlistObject::Kind::boolean:
        out += indent + (node.boolean() ? "<true/>\n" : "<false/>\n");
        break;
    case PlistObject::Kind::data: {
        std::string encoded;
        quorel::base64Encode(node.bytes().data(), node.bytes().size(), encoded);
        out += indent + "<data>\n";
        // Breaks the encoded text into lines of 68 characters: 150 characters give lines of 68, 68
        // and 14. The reader drops the white space again, and empty data writes no line between
        // the tags.
        for (size_t at = 0; at < encoded.size(); at += 68) out += indent + encoded.substr(at, 68) + "\n";
        out += indent + "</data>\n";
        break;
    }
    }
}

}  // namespace

std::string writeXMLPropertyList(const PlistObject& root) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    // The top node starts at depth 0, level with the plist tag.
    writeNode(out, root, 0);
    out += "</plist>\n";
    return out;
}

// ---- Reader ---------------------------------------------------------------------------------------

namespace {

// Every "&" outside comments and CDATA starts an entity reference XML knows or a reference to a
// character XML allows. TinyXML drops a stray one and the text saves back as another, so such a
// list is refused as XML is.
bool referencesWellFormed(std::string_view text) {
    // Scans the raw text before any parsing, so it has to step over comments and CDATA itself; an
    // "&" there is plain text.
    for (size_t i = 0; i < text.size(); ++i) {
        std::string_view rest = text.substr(i);
        if (rest.starts_with("<!--") || rest.starts_with("<![CDATA[")) {
            // The fourth character tells the two openings apart: "-" in a comment, "C" in CDATA.
            // Each has its own end mark.
            const size_t end = text.find(rest[3] == '-' ? "-->" : "]]>", i);
            if (end == std::string_view::npos) return true;  // the parser reports the open section
            i = end;
            continue;
        }
        if (text[i] != '&') continue;
        const size_t semicolon = text.find(';', i);
        if (semicolon == std::string_view::npos) return false;
        // The name is all that lies between "&" and the next semicolon, however far away. In "a &
        // b; c" it is " b", which is neither a known name nor a number, so the text is refused.
        const std::string_view name = text.substr(i + 1, semicolon - i - 1);
        if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") continue;
        if (!name.starts_with('#')) return false;
        // Just the lower-case x marks a hexadecimal reference, as in XML. "&#X41;" goes on as
        // decimal and fails at the X.
        const bool hex = name.starts_with("#x");
        const std::string_view digits = name.substr(hex ? 2 : 1);
        // At most eight digits keep code within 32 bits: the largest, FFFFFFFF, just fits. Without
        // the limit a long number could wrap round to an allowed character.
        if (digits.empty() || digits.size() > 8) return false;
        uint32_t code = 0;
        for (char c : digits) {
            const auto byte = static_cast<unsigned char>(c);
            if (!(std::isdigit(byte) || (hex && std::isxdigit(byte)))) return false;
            // For "&#x41;" code goes from 4 to 4 * 16 + 1 = 65. A letter counts from 10, so "f"
            // gives 15.
            code = code * (hex ? 16 : 10) + static_cast<uint32_t>(std::isdigit(byte) ? c - '0' : std::tolower(byte) - 'a' + 10);
        }
        // Only characters XML allows: a NUL would end the text where TinyXML stores it.
        const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                             (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
        // Surrogates fall in the gap between the ranges, so "&#xD800;" is refused like "&#0;".
        if (!allowed) return false;
    }
    return true;
}

// TinyXML returns null for an element without text, such as an empty string element. The empty
// string in its place lets callers build strings and views without a check. The pointer belongs to
// the document, so nodes must copy the text.
const char* textOf(const TiXmlElement* element) {
    const char* text = element->GetText();
    return text != nullptr ? text : "";
}

// Declared ahead because dictionaries and nodes read each other recursively.
PlistObject* readNode(const TiXmlElement* element, std::string& error);

// Walks the children in pairs of key and value. On failure it returns null with error set, and
// releasing the dictionary also frees the values read so far.
PlistObject* readDictionary(const TiXmlElement* element, std::string& error) {
    PlistObject* dictionary = PlistObject::makeDictionary();
    for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (child->ValueStr() != "key") {
            error = "dictionary entry without a key: <" + child->ValueStr() + ">";
            dictionary->release();
            return nullptr;
        }
        const TiXmlElement* valueElement = child->NextSiblingElement();
        if (valueElement == nullptr) {
            error = "dictionary key without a value";
            dictionary->release();
            return nullptr;
        }
        PlistObject* value = readNode(valueElement, error);
        if (value == nullptr) {
            dictionary->release();
            return nullptr;
        }
        // Hands over the reference from readNode. When a key occurs twice, the later value
        // replaces the earlier one.
        dictionary->setTaking(textOf(child), value);
        // Moves to the value, so that the loop's own step lands on the next key and not on the
        // value just read.
        child = valueElement;
    }
    return dictionary;
}

// Returns a new node the caller owns, or null with the reason in error. A failure anywhere below
// makes the enclosing containers release what they have and return null as well.
PlistObject* readNode(const TiXmlElement* element, std::string& error) {
    const std::string& tag = element->ValueStr();
    if (tag == "dict") return readDictionary(element, error);
    if (tag == "array") {
        PlistObject* array = PlistObject::makeArray();
        for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement()) {
            PlistObject* item = readNode(child, error);
            if (item == nullptr) {
                array->release();
                return nullptr;
            }
            array->appendTaking(item);
        }
        return array;
    }
    if (tag == "string") return PlistObject::makeString(textOf(element));
    if (tag == "true" || tag == "false") return PlistObject::makeBoolean(tag == "true");
    if (tag == "integer") {
        std::string_view text = textOf(element);
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n')) text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n')) text.remove_suffix(1);
        // from_chars accepts neither leading white space nor a plus sign, so both are removed
        // before it runs.
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        int64_t value = 0;
        auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        // A number too large for int64_t gets a second try as unsigned; a negative one can't fit
        // there and remains an error. 18446744073709551615 is kept as the same 64 bits, which is
        // -1 in the node.
        if (result.ec == std::errc::result_out_of_range && !text.empty() && text.front() != '-') {
            // Unsigned 64-bit values are written as they are.
            uint64_t unsignedValue = 0;
            result = std::from_chars(text.data(), text.data() + text.size(), unsignedValue);
            value = static_cast<int64_t>(unsignedValue);
        }
        // The number must use up the whole text: "12.5" stops at the point and is refused instead
        // of being read as 12.
        if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
            error = "not an integer: " + std::string(text.substr(0, 40));
            return nullptr;
        }
        return PlistObject::makeInteger(value);
    }
    if (tag == "real") {
        std::string_view text = textOf(element);
        while (!text.empty() && std::strchr(" \t\n", text.front()) != nullptr) text.remove_prefix(1);
        while (!text.empty() && std::strchr(" \t\n", text.back()) != nullptr) text.remove_suffix(1);
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        double value = 0.0;
        auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
            error = "not a real number: " + std::string(text.substr(0, 40));
            return nullptr;
        }
        return PlistObject::makeReal(value);
    }
    if (tag == "data") {
        std::string compact;
        for (char c : std::string_view(textOf(element)))
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') compact += c;
        // Sized for the most the text can decode to; count then says how many bytes are real, and
        // makeData copies just those. Empty text skips the decoder and gives an empty node.
        std::vector<uint8_t> bytes(quorel::base64DecodeCapacity(compact.size()));
        size_t count = 0;
        int64_t sum = 0;
        if (!compact.empty() && !quorel::base64Decode(compact, count, sum, bytes.data(), bytes.size())) {
            error = "data that is not base64";
            return nullptr;
        }
        return PlistObject::makeData(bytes.data(), count);
    }
    // A date is kept as its text in a string node, without checking its form.
    if (tag == "date") return PlistObject::makeString(textOf(element));
    error = "unknown element <" + tag + ">";
    return nullptr;
}

}  // namespace

// Returns a tree the caller must release, or null. The error pointer may be null; otherwise it
// receives the reason, or an empty string after success. The checks run before the parser: the
// size first, then the nesting, which limits how deep readNode can recurse, then the encoding and
// the references.
PlistObject* readXMLPropertyList(std::string_view text, std::string* error) {
    std::string reason;
    PlistObject* result = nullptr;
    if (text.size() > plistMaxTextBytes) {
        reason = "property list too large";
    } else if (quorel::xmlNestingDepth(text, TIXML_ENCODING_UTF8) > plistMaxDepth) {
        reason = "property list nested too deeply";
    } else if (!quorel::cf::isValidUTF8(text)) {
        // The parser would take stray bytes as the start of a character and swallow the markup
        // after them, so the list would not be saved as it was read.
        reason = "property list is not UTF-8 text";
    } else if (!referencesWellFormed(text)) {
        reason = "not XML: an \"&\" that starts no reference";
    } else {
        // Lives just for this branch. The nodes hold copies of its text, so the tree outlasts it.
        TiXmlDocument document;
        quorel::parseOutsideXML(document, text, "The property list", nullptr, TIXML_ENCODING_UTF8);
        const TiXmlElement* root = document.RootElement();
        if (document.Error() || root == nullptr) {
            reason = std::string("not XML: ") + (document.Error() ? document.ErrorDesc() : "no root element");
        } else if (root->ValueStr() != "plist") {
            reason = "root element is not <plist>";
        } else if (const TiXmlElement* top = root->FirstChildElement(); top == nullptr) {
            reason = "empty property list";
        } else {
            // Only the first element inside the plist element is read. If it fails, reason has
            // been filled on the way down.
            result = readNode(top, reason);
        }
    }
    if (error != nullptr) *error = result != nullptr ? std::string() : reason;
    return result;
}
