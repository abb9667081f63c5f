#pragma once
// The system's font matching (fontconfig): what stands in for looking fonts up in the system's
// font folders by file name.

#include <string>

namespace quorel {

// The file of the font the system picks for the family (it substitutes a family it lacks);
// empty when it has none at all.
std::string matchFontFamily(const std::string& family);

// Any font file the system knows; empty when there is none.
std::string anyFontFile();

}  // namespace quorel
