#pragma once
// Where the "OSC Server" window puts a new node among its parent's children: before the first
// child whose text is greater, byte-wise (upper case before lower case); after equal texts.

#include <string>
#include <vector>

namespace quorel {

inline size_t oscNodeInsertPosition(const std::vector<std::string>& siblings, const std::string& label) {
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].compare(label) > 0) return i;
    return siblings.size();
}

}  // namespace quorel
