#pragma once
// The per-user preferences service: typed values under string keys, one file per preference domain at
// <root>/<domain>/preferences, root being $XDG_CONFIG_HOME (default ~/.config). Values written in the
// process are seen at once by later reads; they reach the disk when the domain is synchronised.
// Every call is thread-safe. Keys and string values are UTF-8 without NUL bytes.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace quorel::cf {

struct PreferenceValue {
    enum class Kind { integer, real, boolean, string };

    Kind kind = Kind::integer;
    int64_t integer = 0;
    double real = 0.0;
    bool boolean = false;
    std::string text;

    static PreferenceValue ofInteger(int64_t value);
    static PreferenceValue ofReal(double value);
    static PreferenceValue ofBoolean(bool value);
    static PreferenceValue ofString(std::string value);
    bool operator==(const PreferenceValue& other) const;
};

using PreferenceMap = std::map<std::string, PreferenceValue, std::less<>>;

// Copies the key's value; false when the domain holds no value under the key.
bool copyPreferenceValue(std::string_view domain, std::string_view key, PreferenceValue& out);
void setPreferenceValue(std::string_view domain, std::string_view key, const PreferenceValue& value);

// Writes the values set in this process since the last synchronisation over what the file holds now
// (so other processes' keys survive), atomically, then reloads. False (with an error line) when the
// file cannot be written; the pending values are kept for the next attempt.
bool synchronizePreferences(std::string_view domain);

// The folder that holds the domain folders; empty selects $XDG_CONFIG_HOME (default ~/.config).
// Changing it forgets every loaded value and every unsynchronised change. Tests point it at a
// temporary folder.
void setPreferencesRoot(const std::string& root);
std::string preferencesRoot();
std::string preferencesFilePath(std::string_view domain);

// The file format: the line "dorvel-preferences 1", then one line per key: kind, tab, key, tab, value,
// with kind "integer", "real", "boolean" ("true"/"false") or "string". Key and string texts escape
// backslash, tab, line ends and other control bytes ("\\", "\t", "\n", "\r", "\xHH"). Empty lines and
// lines starting with "#" are skipped. Parsing fails on the first malformed line, whose number it gives.
std::string formatPreferences(const PreferenceMap& values);
bool parsePreferences(std::string_view text, PreferenceMap& values, size_t& badLine);

}  // namespace quorel::cf
