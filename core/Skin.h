#pragma once
// The skins the editor can show: a map from skin name to the number of the data folder that
// holds it. Only the name list lives here; loading and drawing belong to the widget layer,
// which extends this class. Reached through Singleton<Skin>::instance(); main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorel {

class Skin {
public:
    Skin() = default;
    virtual ~Skin() = default;
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    // Appends every known skin name once, in ascending byte order, after what the vector holds.
    void listNames(std::vector<std::string>& names) const;

    // Records a skin found in, or installed into, the data folder numbered folder.
    void addSkin(const std::string& name, int32_t folder);

protected:
    std::map<std::string, int32_t> skinFolders;  // std::string orders bytes as unsigned values
};

}  // namespace quorel
