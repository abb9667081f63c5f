#pragma once
// "Edit group properties": a group's name, author, display path and version and, for a nested
// group, its port counts. New ports are matched with the old ones by kind and index within
// the kind: a cable or a user-given port name survives wherever its port still exists.

#include <cstdint>
#include <string>
#include <vector>

#include "core/DorvelPorts.h"
#include "core/LinkInfo.h"
#include "gui/main/CommandBase.h"
#include "gui/main/GroupCommands.h"

namespace quorel {

class EditGroupCommand : public CommandBase {
public:
    EditGroupCommand(DorvelGroup* group, DorvelInstance* instance);
    // The first do asks for the properties once (false when cancelled); later ones apply what
    // was given.
    bool doCommand() override;
    bool undoCommand() override;

    // For each old port (by position), the position of the new port of the same kind and index
    // within the kind, or -1.
    static std::vector<int32_t> portMap(const std::vector<ChannelInfo>& oldPorts,
                                        const std::vector<ChannelInfo>& newPorts);
    // The records of the parent that name the group carried over to the new ports: the inputs
    // pass takes the records into the group, the outputs pass those out of it; records whose
    // port is gone are dropped.
    static void remapLinks(const DorvelGroup& group, const std::vector<ChannelInfo>& oldPorts,
                           const std::vector<ChannelInfo>& newPorts, const std::vector<LinkInfo>& records,
                           std::vector<LinkInfo>& out, bool outputs);

private:
    // Rebuilds the ports with the counts, unlinking the cables first and linking what fits.
    void rebuildPorts(DorvelGroup& group, DorvelGroup& parent, const GroupProperties& counts,
                      const std::vector<LinkInfo>& innerBefore, const std::vector<LinkInfo>& outerBefore,
                      bool forward);
    void applyProperties(DorvelGroup& group, const GroupProperties& to, const GroupProperties& from);

    std::string groupUID;
    bool isTopLevel = true;
    GroupProperties before;
    GroupProperties after;
    std::vector<ChannelInfo> oldInputs, oldOutputs;
    std::vector<LinkInfo> outerLinks, innerLinks;
    std::vector<LinkInfo> remappedOuterLinks, remappedInnerLinks;
    bool dialogDone = false;
};

}  // namespace quorel
