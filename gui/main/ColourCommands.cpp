/*
 * Sets or clears custom body colours on modules and on the boxes that show them. Both commands
 * hold uids and share the helpers below, which change the module first and then its boxes on the
 * canvas. Each do notes the colours it replaces, and undo reads them back; a module absent from
 * those notes had no custom colour.
 */
#include "gui/main/ColourCommands.h"

#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "engine/DorvelInstance.h"
#include "engine/EditorInterfaces.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/Scene.h"

namespace quorel {

namespace {

std::vector<Body*> boxesOf(DorvelInstance* instance, const Dorvel* module) {
    std::vector<Body*> boxes;
    // Without a canvas or scene the list is empty, so only the module's own colour changes.
    if (instance != nullptr && instance->patchbay != nullptr && instance->patchbay->getScene() != nullptr)
        instance->patchbay->getScene()->findBodiesOf(module, boxes);
    return boxes;
}

void applyColour(DorvelInstance* instance, Dorvel* module, const std::array<float, 4>& c) {
    module->setBodyColour(c[0], c[1], c[2], c[3]);
    // A module can have more than one box, and all those found take the colour.
    for (Body* box : boxesOf(instance, module)) box->setColour(RGBA{c[0], c[1], c[2], c[3]});
}

void clearColour(DorvelInstance* instance, Dorvel* module) {
    module->clearBodyColour();
    for (Body* box : boxesOf(instance, module)) box->resetColour();
}

void rememberColour(const Dorvel& module, const std::string& uid, std::map<std::string, std::array<float, 4>>& out) {
    // Leaving the module out is how "no custom colour" is recorded; undo depends on that.
    if (!module.hasBodyColour()) return;
    const float* c = module.getBodyColour();
    // emplace keeps the first entry for a uid, so a repeated uid cannot overwrite it.
    out.emplace(uid, std::array<float, 4>{c[0], c[1], c[2], c[3]});
}

}  // namespace

ChangeColourCommand::ChangeColourCommand(const std::string& name, DorvelInstance* owner,
                                         const std::array<uint8_t, 4>& value, const std::vector<std::string>& modules)
    : CommandBase(name, owner), colour(value), uids(modules) {}

bool ChangeColourCommand::doCommand() {
    CommandBase::doCommand();
    // Bytes become fractions of one: 255 gives 1.0 and 51 gives 0.2.
    const std::array<float, 4> c = {colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, colour[3] / 255.0f};
    // Each do collects afresh, so a redo's undo returns to the colours found by that redo.
    previous.clear();
    for (const std::string& uid : uids)
        if (Dorvel* module = Dorvel::findByUID(uid)) {
            // The old colour has to be noted before the next line overwrites it.
            rememberColour(*module, uid, previous);
            applyColour(instance, module, c);
        }
    refreshCanvas();
    return true;
}

bool ChangeColourCommand::undoCommand() {
    CommandBase::undoCommand();
    for (const std::string& uid : uids) {
        Dorvel* module = Dorvel::findByUID(uid);
        if (module == nullptr) continue;
        auto found = previous.find(uid);
        if (found != previous.end())
            applyColour(instance, module, found->second);
        else
            clearColour(instance, module);
    }
    refreshCanvas();
    return true;
}

ResetColourCommand::ResetColourCommand(const std::vector<GLObject*>& selection, DorvelInstance* owner)
    : CommandBase("Reset dorvels colour", owner) {
    for (GLObject* node : selection)
        if (auto* box = dynamic_cast<Body*>(node); box != nullptr && box->getModule() != nullptr)
            uids.push_back(box->getModule()->getUID());
}

bool ResetColourCommand::doCommand() {
    CommandBase::doCommand();
    remembered.clear();
    for (const std::string& uid : uids) {
        Dorvel* module = Dorvel::findByUID(uid);
        if (module == nullptr) continue;
        rememberColour(*module, uid, remembered);
        clearColour(instance, module);
    }
    refreshCanvas();
    return true;
}

bool ResetColourCommand::undoCommand() {
    CommandBase::undoCommand();
    for (const std::string& uid : uids) {
        auto found = remembered.find(uid);
        Dorvel* module = Dorvel::findByUID(uid);
        // Modules without an entry had no colour to lose, so they are left as they are.
        if (found != remembered.end() && module != nullptr) applyColour(instance, module, found->second);
    }
    refreshCanvas();
    return true;
}

}  // namespace quorel
