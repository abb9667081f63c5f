#pragma once
// The record of one shared or installed group: what a catalog file lists for it, and what the
// group factory keeps for every group file it offers.

#include <cstdint>
#include <exception>
#include <string>

namespace quorel {

struct CatalogEntry {
    std::string name;
    std::string description;  // the element's text
    std::string email;
    // An absolute http or https address, a path relative to the catalog's folder, or (for an
    // installed group) the full path of its group file.
    std::string url;
    std::string author;
    std::string displayPath;  // palette levels separated by the two characters backslash, "t"
    std::string type;         // the module type id: remote and installed groups match by it
    uint32_t versionMajor = 1;
    uint32_t versionMinor = 0;
    uint32_t dorvelVersionMajor = 0;
    uint32_t dorvelVersionMinor = 9;

    bool operator==(const CatalogEntry&) const = default;
};

class CatalogException : public std::exception {
public:
    explicit CatalogException(std::string text) : message(std::move(text)) {}
    const char* what() const noexcept override { return message.c_str(); }

private:
    std::string message;
};

}  // namespace quorel
