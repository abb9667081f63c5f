#pragma once
// Commands that move modules between groups or change the group on display: grouping the
// selection into a new group, showing another group, merging a loaded layout into the shown
// group.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/LinkInfo.h"
#include "core/WindowPlacement.h"
#include "gui/main/CommandBase.h"

namespace quorel {

class GLObject;

// What the group properties dialog gives a new group.
struct GroupProperties {
    // sample, MIDI, discrete, frequency and magnitude inputs, then the same outputs
    int32_t sampleIn = 0, midiIn = 0, discreteIn = 0, frequencyIn = 0, magnitudeIn = 0;
    int32_t sampleOut = 0, midiOut = 0, discreteOut = 0, frequencyOut = 0, magnitudeOut = 0;
    std::string author, name, displayPath;
    uint16_t versionMajor = 1, versionMinor = 0;
};

// Asks the user for a new group's properties (filled in with the group's own first); false
// when cancelled. The default shows the group properties dialog over the canvas.
using GroupPropertiesAsker = std::function<bool(DorvelGroup& group, GroupProperties& properties)>;
void setGroupPropertiesAsker(GroupPropertiesAsker asker);
// Asks through the installed asker.
bool askGroupProperties(DorvelGroup& group, GroupProperties& properties);

// The login name of the user running the process (at most 255 characters; empty without one).
std::string loginName();

// "Group Selection": the selected modules (with the cables between them) into a new group in
// their group. The properties are asked for once; a redo makes the group again with them and
// the first group's uid.
class GroupSelectionCommand : public CommandBase {
public:
    GroupSelectionCommand(DorvelGroup* parent, const std::vector<GLObject*>& selection, const WindowPlacement& position,
                          DorvelInstance* instance);
    // False (graph untouched) when the dialog was cancelled or the selection could not be
    // captured.
    bool doCommand() override;
    bool undoCommand() override;

    const std::string& getGroupUID() const { return groupUID; }

private:
    std::string parentUID;
    std::string groupUID;
    std::vector<LinkInfo> links;
    std::vector<std::string> memberUIDs;
    WindowPlacement position;
    bool dialogDone = false;
    GroupProperties properties;
    std::string selectionText;
};

// "Change active group": the canvas shows another group. A shown nested group that is a sync
// source offers its source in the instance's list only while it is shown.
class ChangeGroupCommand : public CommandBase {
public:
    ChangeGroupCommand(DorvelGroup* from, DorvelGroup* to, DorvelInstance* instance);
    bool doCommand() override;
    bool undoCommand() override;

private:
    bool show(const std::string& uid);
    std::string fromUID;
    std::string toUID;
};

// "Insert Layout": every module and cable of a separately loaded group into the group shown
// when the command was made; the new boxes and cables come selected. The source group is the
// command's (deleted with it, with whatever it holds then).
class MergeGroupCommand : public CommandBase {
public:
    MergeGroupCommand(DorvelGroup* source, DorvelInstance* instance);
    ~MergeGroupCommand() override;
    bool doCommand() override;
    bool undoCommand() override;

private:
    std::string targetUID;
    DorvelGroup* source;
    std::vector<std::string> memberUIDs;
    std::vector<LinkInfo> links;
};

// What grouping, cut and delete share: the uids of the selected boxes' modules (each once),
// the records of the selected cables and, with withModuleLinks, of every link of the group
// that names a selected module, and the objects the selection writer saves.
struct CapturedSelection {
    std::vector<std::string> memberUIDs;
    std::vector<LinkInfo> links;
    std::vector<GLObject*> objects;
};
CapturedSelection captureSelection(const DorvelGroup& group, const std::vector<GLObject*>& selection,
                                   bool withModuleLinks, Scene* scene);
// The selection document of the captured objects; empty when it could not be written.
std::string selectionDocument(const std::vector<GLObject*>& objects);
// The same of modules and links named directly, for a group no canvas shows.
std::string modulesDocument(const std::vector<Dorvel*>& modules, const std::vector<LinkInfo>& links);

// Takes the modules and the records out of the group (and their boxes and cables out of the
// scene); the links of the modules are gathered again first.
void removeFromGroup(DorvelGroup& group, std::vector<LinkInfo>& links, const std::vector<std::string>& memberUIDs,
                     Scene* scene);
// Loads the text into the group: the uids and records that came in (their parameters
// registered) and the modules whose windows were open. False when the loader refused the text.
bool loadIntoGroup(DorvelGroup& group, const std::string& text, DorvelInstance* instance,
                   std::vector<std::string>& newUIDs, std::vector<LinkInfo>& newLinks, std::vector<Dorvel*>& windows);
// Boxes (at their placement, of the width) and cables for what came in; selected when asked.
void drawLoaded(Scene* scene, DorvelGroup& group, const std::vector<std::string>& newUIDs,
                const std::vector<LinkInfo>& newLinks, double width, bool select);

// A layout or group file read for inserting into the patch: the stored box colours of the group
// and of its direct members taken, the windows the file had open opened. Null (logged) when the
// reader refuses the file.
DorvelGroup* loadFileForInsert(const std::string& path, DorvelInstance* instance);

}  // namespace quorel
