#pragma once
// "Replace Dorvel": one module of a group swapped for another while keeping what the new module
// can take of its place: cables matched by port kind and channel, its box position, the
// parameter links (shifted to the new CC parameter base of a MIDI CC source), CC types and
// MIDI feedback pairs. The new module is a module of another type, a fresh module of the same
// type (re-init; an unregistered group re-initialises its children instead) or the first
// module of a saved selection (replace with paste).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/LinkInfo.h"
#include "core/DorvelPorts.h"
#include "gui/main/CommandBase.h"
#include "persistence/Selection.h"

namespace quorel {

class ReplaceDorvelCommand : public CommandBase {
public:
    ReplaceDorvelCommand(DorvelGroup* group, Dorvel* module, const std::string& newTypeId, DorvelInstance* instance);
    // Replace with paste: the first module the selection text builds.
    static ReplaceDorvelCommand* fromSelection(DorvelGroup* group, Dorvel* module, DorvelInstance* instance,
                                               const std::string& selectionText);

    // False, with the patch as it was, when a module is missing or the replacement could not
    // be made, initialised or built from the text.
    bool doCommand() override;
    bool undoCommand() override;

    const std::string& getOldUID() const { return oldUID; }
    const std::string& getNewUID() const { return newUID; }

    // The links the new ports can take: inputs first, then outputs, each port number moved to
    // the first new port of the same kind and channel (a link without one is dropped). A link
    // from the module to itself is moved at both ends.
    static std::vector<LinkInfo> remapLinks(const std::string& moduleUID, const std::vector<ChannelInfo>& oldInputs,
                                            const std::vector<ChannelInfo>& newInputs,
                                            const std::vector<ChannelInfo>& oldOutputs,
                                            const std::vector<ChannelInfo>& newOutputs,
                                            const std::vector<LinkInfo>& links);

private:
    // Swaps the module of outgoingUID for a new one (of the type, or from the selection text),
    // which takes formerUID when that names no module; the new module's uid, or empty when the
    // patch was put back.
    // paste: the new module is the first one text builds (restoring: a module this command
    // saved, started like a made one).
    std::string swap(DorvelGroup& group, const std::string& outgoingUID, bool paste, const std::string& text,
                     const std::string& typeId, const char* failureText, const std::string& formerUID, bool restoring);
    bool reinitChildren(Dorvel& old);

    std::string oldUID;
    static constexpr const char* noModuleYet = "doesntexist";
    std::string newUID = noModuleYet;
    std::string oldTypeId;
    std::string newTypeId;
    std::string groupUID;
    std::string selectionText;
    bool pasteMode = false;
    bool reinitialisesChildren = false;
    // The module taken out by the first Do and the replacement taken out by an Undo, as saved
    // selections: undo and redo bring back these very modules. The first is written out only
    // when an undo needs it.
    std::optional<SavedModule> oldModule;
    std::string newDocument;
    // The old module's cables before the last Do: an undo gives back those the replacement
    // could not take too.
    std::vector<LinkInfo> oldLinks;
    std::vector<std::unique_ptr<ReplaceDorvelCommand>> subCommands;
    std::vector<std::unique_ptr<ReplaceDorvelCommand>>* ownerList = nullptr;
};

// The module's links moved onto the module that takes its place: ports remapped as remapLinks
// does (port lists copied before the swap), then the uid replaced at both ends.
std::vector<LinkInfo> movedLinks(const std::vector<LinkInfo>& links, const std::string& fromUID, const std::string& toUID,
                                 const std::vector<ChannelInfo>& oldInputs, const std::vector<ChannelInfo>& newInputs,
                                 const std::vector<ChannelInfo>& oldOutputs, const std::vector<ChannelInfo>& newOutputs);

// Installs the replace and change-group makers of the engine instance and the canvas's
// replace-with-paste hook. Repeating it changes nothing.
void installEditingCommands();

}  // namespace quorel
