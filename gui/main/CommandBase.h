#pragma once
// The editing commands of the patch editor: every change the canvas makes to the graph is one
// of these, submitted to the instance's undo processor. Commands keep modules as uid strings
// and cables as link records and look them up again at every step, so a history survives uid
// changes made by reloads; what a command takes out of the graph it keeps as selection text.
//
// GUI thread only. Each graph operation takes the instance's graph lock for its own duration.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/LinkInfo.h"
#include "engine/UndoProcessor.h"

namespace quorel {

class Body;
class Cable;
class Dorvel;
class DorvelGroup;
class DorvelInstance;
class Scene;
struct SpareCables;

class CommandBase : public UndoableCommand {
public:
    // name: the English text, translated here.
    CommandBase(const std::string& name, DorvelInstance* instance);

    // Marks the patch modified; true.
    bool doCommand() override;
    // Puts back the modified flag the patch had when the command was made; true.
    bool undoCommand() override;

    // A cable for the record in the scene; dropped at once (false) when one of its pins is not
    // there. Erasing deletes the record's cable when the scene has one. Null scenes do nothing.
    static bool drawCableIn(Scene* scene, const LinkInfo& link);
    static void eraseCableIn(Scene* scene, const LinkInfo& link);
    // eraseCableIn for each record, in one pass over the scene.
    static void eraseCablesIn(Scene* scene, const std::vector<LinkInfo>& links);
    // drawCableIn, with a spare cable made over when there is one; nothing when the scene has a
    // cable of the record already.
    static void drawMissingCable(Scene* scene, const LinkInfo& link, SpareCables* spare);

protected:
    // The graph's own edits mark the patch modified as they go; an undo that succeeded puts
    // the remembered flag back once more at its end.
    bool undone() const;
    // The canvas's scene when it shows the group, else null: a step on another group draws
    // nothing until that group is shown.
    Scene* sceneShowing(const DorvelGroup* group) const;
    void refreshCanvas() const;
    // The box of the module in the scene, and the cables of the group's links that name it
    // (spare ones first, when given).
    Body* drawModule(Scene* scene, Dorvel* module, const DorvelGroup& group, double width,
                     SpareCables* spare = nullptr) const;

    DorvelInstance* instance;  // not owned
    int32_t savedModified;
};

// A parameter link by the uids of its two owners and the parameter ids, so that it survives the
// owners being rebuilt.
struct SavedParameterLink {
    std::string fromUID;
    int32_t fromId = 0;
    std::string toUID;
    int32_t toId = 0;
};

// Links again what was saved; an end whose owner uid is standInUID is looked up on standIn
// (when given). Ends that are gone and links that are still there are passed over quietly.
void restoreParameterLinks(const std::vector<SavedParameterLink>& saved, const std::string& standInUID = {},
                           Dorvel* standIn = nullptr);

// Deletes the module's boxes from the scene (null does nothing).
void eraseModuleBoxes(Scene* scene, const Dorvel* module);

// The group of the uid, or null when the uid names no group.
DorvelGroup* findGroupByUID(const std::string& uid);

// The writer's selection document as text; false (text untouched, logged) when it wrote
// nothing.
bool captureSelectionText(const std::function<void(std::ostream&)>& writer, std::string& text);

// Opens the windows of the modules a selection load listed (their "Open UI" parameter on).
void reopenWindows(const std::vector<Dorvel*>& modules);

// Takes a module's parameters into the parameter pool (a group with everything inside it),
// or out of it together with every parameter link it has.
void registerModuleParameters(Dorvel* module);
void unregisterModuleParameters(Dorvel* module);

// The module's "Open UI" parameter set and announced (opens or closes its window).
void setModuleWindowOpen(Dorvel* module, bool open);
// Turns "Open UI" off as setModuleWindowOpen does, skipping the update where it would change
// nothing: already off, no window shown, nothing linked to it and no OSC sending.
void closeModuleWindow(Dorvel* module);

// "Add dorvel": one new module into a group. The module is made by the caller (in no group);
// the first do initialises it, loads its default preset and adds it; undo keeps it as
// selection text and deletes it; redo builds it again from that text (maybe under a new uid,
// which the command follows).
class AddDorvelCommand : public CommandBase {
public:
    // Takes the module: a module never added is deleted with the command.
    AddDorvelCommand(DorvelGroup* group, Dorvel* module, DorvelInstance* instance);
    ~AddDorvelCommand() override;
    bool doCommand() override;
    bool undoCommand() override;

    const std::string& getModuleUID() const { return moduleUID; }

private:
    bool firstDo(DorvelGroup& group);
    bool redo(DorvelGroup& group);

    std::string groupUID;
    std::string moduleUID;
    Dorvel* module;  // before the first do: the caller's; after a do: in the graph; after undo: null
    bool initialized = false;
    bool added = false;  // the module is in the graph (owned there)
    std::string selectionText;
};

// "Multi-Link dorvels" / "Multi-Unlink dorvels": a bundle of cables made or broken in one
// step. Each step remembers which records it changed, so the reverse step touches only those
// (a cable that existed before a link bundle survives its undo).
class LinkDorvelsBundleCommand : public CommandBase {
public:
    LinkDorvelsBundleCommand(DorvelGroup* group, const std::vector<LinkInfo>& links, DorvelInstance* instance);
    // False when no record could be linked (all existed, or all were refused).
    bool doCommand() override;
    bool undoCommand() override;

private:
    std::string groupUID;
    std::vector<LinkInfo> links;
    std::vector<LinkInfo> made;  // by the last do
};

class UnlinkDorvelsBundleCommand : public CommandBase {
public:
    UnlinkDorvelsBundleCommand(DorvelGroup* group, const std::vector<LinkInfo>& links, DorvelInstance* instance);
    // True also for an empty bundle.
    bool doCommand() override;
    bool undoCommand() override;

private:
    std::string groupUID;
    std::vector<LinkInfo> links;
    std::vector<LinkInfo> removed;  // by the last do
};

// Cables taken out of a shown scene to be drawn again for other links: a step that takes cables
// off and puts others on spares the scene their deletion and making. Those left are deleted.
struct SpareCables {
    SpareCables() = default;
    SpareCables(const SpareCables&) = delete;
    SpareCables& operator=(const SpareCables&) = delete;
    ~SpareCables();
    std::vector<Cable*> cables;
};

// The connect and disconnect steps the bundles share: the records linked (or unlinked) and
// drawn (or erased) in the scene when it shows the group.
std::vector<LinkInfo> connectLinks(DorvelGroup& group, const std::vector<LinkInfo>& links, Scene* scene);
std::vector<LinkInfo> disconnectLinks(DorvelGroup& group, const std::vector<LinkInfo>& links, Scene* scene);

}  // namespace quorel
