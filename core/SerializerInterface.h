#pragma once
// What the module core needs of the preset serializer: writing a module's presets to a preset
// file, asking whether a file holds presets of the module's type, and reading them into the
// module through its preset operations. The persistence layer implements it and installs its
// serializer here at start-up; until then preset files are refused with an error line.

#include <string>

namespace quorel {

class Dorvel;

class PresetSerializerInterface {
public:
    virtual ~PresetSerializerInterface() = default;
    // Writes the module's presets as a preset file; a file that cannot be opened is skipped.
    virtual void savePresetsToFile(Dorvel& module, const std::string& path) = 0;
    // True when the file parses and names the module's type.
    virtual bool presetsBelongsToDorvel(Dorvel& module, const std::string& path) = 0;
    // Reads the file's presets into the module (addPreset, renamePreset, setPresetParameter,
    // setPresetAttribute); a file of another type loads nothing.
    virtual void loadPresetsFromFile(Dorvel& module, const std::string& path) = 0;
};

// Installs (or, with null, removes) the serializer. Main thread, before modules run commands.
void setPresetSerializer(PresetSerializerInterface* serializer);

// The installed serializer; null when none is installed.
PresetSerializerInterface* presetSerializer();

}  // namespace quorel
