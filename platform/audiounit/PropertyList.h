#pragma once
// Property lists as Audio Units exchange them (class info, presets, names, value strings): a
// reference-counted tree of dictionaries, arrays, strings, numbers, booleans and data, with a
// reader and writer of the standard XML property-list form over TinyXML. A node made by a
// make* function or a copy carries one reference for its maker; containers hold a reference
// to every node they contain. Reference counts are atomic; the contents are not locked.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class PlistObject {
public:
    enum class Kind { dictionary, array, string, integer, real, boolean, data };

    static PlistObject* makeDictionary();
    static PlistObject* makeArray();
    static PlistObject* makeString(std::string_view text);
    static PlistObject* makeInteger(int64_t value);
    static PlistObject* makeReal(double value);
    static PlistObject* makeBoolean(bool value);
    static PlistObject* makeData(const void* bytes, size_t length);

    PlistObject(const PlistObject&) = delete;
    PlistObject& operator=(const PlistObject&) = delete;

    PlistObject* retain();
    void release();
    // A copy of the whole tree with every container new (what a deep, fully mutable copy gives).
    PlistObject* deepCopy() const;

    Kind kind() const { return type; }
    bool is(Kind k) const { return type == k; }

    // Scalars.
    const std::string& text() const { return textValue; }
    int64_t integer() const { return integerValue; }
    double real() const { return realValue; }
    bool boolean() const { return booleanValue; }
    const std::vector<uint8_t>& bytes() const { return dataValue; }
    // A number of either kind as a double; 0 for other kinds.
    double number() const;

    // Arrays: append takes a new reference.
    size_t count() const { return type == Kind::array ? items.size() : entries.size(); }
    PlistObject* at(size_t index) const { return index < items.size() ? items[index] : nullptr; }
    void append(PlistObject* item);
    // Appends and drops the maker's reference (for a freshly made node).
    void appendTaking(PlistObject* item);

    // Dictionaries, keys in byte order (the order the writer uses).
    PlistObject* find(const std::string& key) const;
    void set(const std::string& key, PlistObject* value);
    void setTaking(const std::string& key, PlistObject* value);
    void remove(const std::string& key);
    const std::map<std::string, PlistObject*>& dictionary() const { return entries; }
    // A number stored under key as a signed 32-bit value; false when absent or not a number.
    bool getInt32(const std::string& key, int32_t& out) const;

private:
    explicit PlistObject(Kind k) : type(k) {}
    ~PlistObject();

    std::atomic<int32_t> references{1};
    Kind type;
    std::string textValue;
    int64_t integerValue = 0;
    double realValue = 0.0;
    bool booleanValue = false;
    std::vector<uint8_t> dataValue;
    std::vector<PlistObject*> items;
    std::map<std::string, PlistObject*> entries;
};

// Retains a possibly null node, returns it.
inline PlistObject* plistRetain(PlistObject* object) { return object != nullptr ? object->retain() : nullptr; }
inline void plistRelease(PlistObject* object) {
    if (object != nullptr) object->release();
}

// The XML property-list text of a tree.
std::string writeXMLPropertyList(const PlistObject& root);
// The tree of an XML property list, with one reference for the caller; null with a reason in
// error for anything that is not a well-formed list within the limits (size, nesting depth).
PlistObject* readXMLPropertyList(std::string_view text, std::string* error = nullptr);

// Limits of the reader: inputs from outside (preset files, layouts) never exhaust memory or stack.
constexpr size_t plistMaxTextBytes = 64u << 20;
constexpr int plistMaxDepth = 128;
