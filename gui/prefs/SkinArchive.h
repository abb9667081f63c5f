#pragma once
// Skins from zip archives: which skin an archive holds, and copying its files into a "Skins"
// folder. Archives come from outside: an archive whose entries climb out of their folder ("..")
// or are symbolic links, that holds too many entries or too many bytes, or whose skin name is not
// a plain folder name, is refused as a whole; extraction goes to a hidden staging folder first, so a
// failure leaves no half-installed skin. Needs only the toolkit's base library (archives are read
// through its virtual file system). Main thread.

#include <cstdint>
#include <string>

namespace quorel {

inline constexpr size_t skinArchiveMaximumEntries = 4096;
inline constexpr uint64_t skinArchiveMaximumBytes = uint64_t{64} << 20;

// A name usable as one folder name: not empty, ".", "..", and without "/", "\" or NUL.
bool isPlainSkinName(const std::string& name);

// The skin the archive holds: the name of its first root folder when it has one, which must
// hold a file "skin" or "SKIN"; else, with such a file in the root, the archive's own file name
// without folder and extension. Empty when the archive holds no skin, is no readable zip
// archive, or is refused by the checks above.
std::string findSkinInArchive(const std::string& archivePath);

// Copies the files of the skin's level (the first root folder, or the root; sub-folders are not
// entered; "SKIN" becomes "skin") into skinsFolder/skinName, made when missing with the owner and
// permissions of skinsFolder, each file given those of the skin folder. Files already there that
// the archive lacks stay. False, with the reason and nothing changed in the skin folder, when any
// file cannot be read whole or written, the archive is refused, or the target is no folder of
// its own inside skinsFolder.
bool extractSkin(const std::string& archivePath, const std::string& skinsFolder, const std::string& skinName,
                 std::string& reason);

}  // namespace quorel
