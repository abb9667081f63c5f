#pragma once
// Audio Unit preset files (".aupreset", the unit's class info as an XML property list) in the
// preset folders "Audio/Presets/<company>/<unit>" of the user and local data folders (there
// is no network domain here): finding and creating a unit's folder, the sorted tree of the
// files that belong to a unit, restoring a unit from a file and writing one. Main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audiounit/AudioComponent.h"
#include "platform/audiounit/PathTree.h"

class PlistObject;

namespace quorel {

using PresetTree = PathTree;

// Folder domain codes; any other value means the user domain.
constexpr int32_t auDomainUser = -32763;
constexpr int32_t auDomainLocal = -32765;
constexpr int32_t auDomainNetwork = -32764;

// Result codes (0 is success).
constexpr int32_t auPresetMissingArgument = -50;
constexpr int32_t auPresetNoColon = -2070;
constexpr int32_t auPresetObjectFailed = -4960;
constexpr int32_t auPresetNoLibrary = 123;
constexpr int32_t auPresetCreateFailed = 127;

// The unit's component name split at its first ":" (white space after it skipped).
int32_t getAUNameAndCompany(AudioUnit unit, std::string* name, std::string* company);
// The unit's preset folder in the domain, made with its missing parents when create is set.
int32_t getAUPresetFolder(AudioUnit unit, int32_t domain, bool create, std::string& folder);
// The tree of the unit's preset files in the domain, sorted case-insensitively level by
// level; null when there are none. The caller deletes it.
PresetTree* buildAUPresetTree(AudioUnit unit, int32_t domain);
// The files of a tree, depth first in tree order.
std::vector<std::string> presetTreeFiles(const PresetTree& tree);
// The property list of a preset file (null when it cannot be read or parsed; error says why).
PlistObject* readAUPresetFile(const std::string& path, std::string* error = nullptr);
// Writes the list atomically (a temporary file renamed over the target); false on failure.
bool writeAUPresetFile(const std::string& path, const PlistObject& list);
int32_t restoreAUPresetFile(AudioUnit unit, const std::string& path);
// Writes the unit's class info with "name" set to the file's base name.
int32_t saveAUPresetFile(AudioUnit unit, const std::string& path);

// Largest preset file read: a bigger one is refused.
constexpr uintmax_t maxAUPresetFileBytes = 16u << 20;

}  // namespace quorel
