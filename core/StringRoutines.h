#pragma once
// Splitting, replacing, trimming and line reading of byte strings (no locale involved).

#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace quorel {

// Both append to out the pieces between occurrences of separator (empty pieces included);
// a text without the separator gives one piece. The piece after the last separator is always
// appended by splitFields, and only when it is not empty by splitString.
// An empty separator is refused with an error line and gives the whole text as one piece.
void splitFields(std::string_view text, std::string_view separator, std::vector<std::string>& out);
void splitString(std::string_view text, std::string_view separator, std::vector<std::string>& out);

// out = source with every occurrence of search replaced. An empty search is refused with an
// error line and gives out = source.
void replaceAll(std::string_view source, std::string& out, std::string_view search,
                std::string_view replacement);

// out = text without leading and trailing blanks, tabs, line ends, vertical tabs and form feeds.
void trim(std::string_view text, std::string& out);

// The text with the ASCII capitals A to Z made small; other bytes (UTF-8 included) unchanged.
std::string asciiLowercase(std::string text);

// Reads one line ending in "\n", "\r" or "\r\n" (the end is not stored).
// False only when nothing was read because the stream was at its end.
bool getLine(std::istream& stream, std::string& line);

// out = text as the system encoding (UTF-8) holds it: a valid text shorter than 1024 bytes is
// copied up to its first NUL; any other text is copied unchanged.
void toNativeString(std::string_view text, std::string& out);

}  // namespace quorel
