#pragma once
// Making a group polyphonic, removing its polyphony and changing the container's settings. The
// container takes the group's place in its parent: the cables move to the container's ports of
// the same kind and channel, and parameter links of the container move to the group (and
// back).

#include <cstdint>
#include <string>
#include <vector>

#include "core/LinkInfo.h"
#include "gui/main/CommandBase.h"

namespace quorel {

class PolyphonicDorvel;

// The container's settings as the polyphony dialog gives them.
struct PolyphonySettings {
    uint64_t voices = 1;
    int32_t stealingPriority = 0;
    int32_t noteProtection = 0;
    bool retrigger = false;

    static PolyphonySettings of(const PolyphonicDorvel& container);
    void applyTo(PolyphonicDorvel& container) const;
    bool operator==(const PolyphonySettings&) const = default;
};

// "Polyphonize": the group in its parent wrapped in a new polyphonic container.
class PolyphonizeCommand : public CommandBase {
public:
    PolyphonizeCommand(DorvelGroup* parent, DorvelGroup* group, const PolyphonySettings& settings,
                       DorvelInstance* instance);
    // False, the group back in place, when the group cannot be polyphonised.
    bool doCommand() override;
    bool undoCommand() override;
    const std::string& getContainerUID() const { return containerUID; }

private:
    std::string parentUID;
    std::string groupUID;
    std::string containerUID;
    PolyphonySettings settings;
    std::vector<LinkInfo> links;
};

// "UnPolyphonize": the container replaced by the group it wraps; undo builds the container again
// under its former uid with all its settings and parameter links.
class UnPolyphonizeCommand : public CommandBase {
public:
    UnPolyphonizeCommand(DorvelGroup* parent, PolyphonicDorvel* container, DorvelInstance* instance);
    bool doCommand() override;
    bool undoCommand() override;
    const std::string& getGroupUID() const { return groupUID; }

private:
    std::string parentUID;
    std::string containerUID;
    std::string groupUID;
    PolyphonySettings settings;
    std::vector<LinkInfo> links;
    std::vector<SavedParameterLink> parameterLinks;
};

// "Polyphonic Adapter": new voice count and voice allocation settings of a container.
class EditPolyphonyCommand : public CommandBase {
public:
    EditPolyphonyCommand(PolyphonicDorvel* container, const PolyphonySettings& settings, DorvelInstance* instance);
    bool doCommand() override;
    bool undoCommand() override;

private:
    bool apply(const PolyphonySettings& target, const PolyphonySettings& from);
    std::string containerUID;
    PolyphonySettings next;
    PolyphonySettings previous;
};

}  // namespace quorel
