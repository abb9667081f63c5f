// The canvas's editing, replace and arrangement commands: what its menu items and the main
// window's direct calls do with the selection. Undoable changes go through commandSink.

#include <wx/colordlg.h>

#include <algorithm>

#include "base/MessageBox.h"
#include "engine/FileSystem.h"
#include "engine/MediaPoolInterface.h"
#include "gui/canvas/DropDispatch.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/DorvelPorts.h"
#include "core/Skin.h"
#include "engine/DSPAdapter.h"
#include "engine/DeviceManager.h"
#include "engine/DorvelInstance.h"
#include "engine/EditingCommandMaker.h"
#include "engine/UndoProcessor.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/Patchbay.h"
#include "gui/main/ClipboardCommands.h"
#include "gui/main/ColourCommands.h"
#include "gui/main/DSPAdaptCommands.h"
#include "gui/main/EditGroupCommand.h"
#include "gui/main/GroupCommands.h"
#include "gui/main/PolyphonyCommands.h"
#include "persistence/Selection.h"
#include "gui/prefs/ParameterDialogs.h"
#include "groups/PolyphonicDorvel.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/windows/MonitorGUI.h"
#include "registry/Factory.h"

namespace quorel {

namespace {

// Counts the ports on one side of a module that carry one kind of signal. With two sample inputs
// and one MIDI input, asking for portInput and portSample gives 2.
uint32_t portCount(const Dorvel& module, int32_t direction, int32_t kind) {
    const auto& ports = module.getPorts(direction);
    return static_cast<uint32_t>(
        std::count_if(ports.begin(), ports.end(), [kind](const ChannelInfo& port) { return port.kind == kind; }));
}

}  // namespace

// The drop target owns the composite once SetDataObject has taken it, and the composite owns its
// two parts, so the files and text pointers kept here are borrowed and must not be deleted. Text
// is added as the preferred format.
PatchbayDropTarget::PatchbayDropTarget(Patchbay* canvas) : canvas(canvas) {
    composite = new wxDataObjectComposite;
    files = new wxFileDataObject;
    text = new wxTextDataObject;
    composite->Add(files);
    composite->Add(text, true);
    SetDataObject(composite);
}

wxDragResult PatchbayDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult suggested) {
    // GetData fills the composite from the drag source. Until it succeeds there is nothing to
    // read, so a failure ends the drop as wxDragNone.
    if (!GetData()) return wxDragNone;
    return handleReceived(x, y, suggested);
}

// Sorts a received drop by its format: text is taken as a module type id, files go to the canvas.
// The suggested result is passed back on acceptance, and wxDragNone tells the source that nothing
// was taken.
wxDragResult PatchbayDropTarget::handleReceived(wxCoord x, wxCoord y, wxDragResult suggested) {
    // Only the part of the composite in the received format holds this drop: the other part
    // still holds whatever an earlier drop left in it.
    const wxDataFormat format = composite->GetReceivedFormat();
    if (text->IsSupported(format, wxDataObject::Set)) {
        // The text is copied out before the data object is cleared, so the cleared object cannot
        // hand the same type id to a later drop.
        const std::string dropped = text->GetText().utf8_string();
        text->SetText(wxEmptyString);
        if (dropped.empty()) return wxDragNone;
        return OnDropText(x, y, wxString::FromUTF8(dropped)) ? suggested : wxDragNone;
    }
    if (!files->IsSupported(format, wxDataObject::Set)) return wxDragNone;
    std::vector<std::string> paths;
    for (const wxString& name : files->GetFilenames()) paths.push_back(name.utf8_string());
    if (paths.empty()) return wxDragNone;
    canvas->dropFiles(paths);
    return suggested;
}

// The coordinates are relative to the window and not yet scaled; addDorvelAt does the scaling.
bool PatchbayDropTarget::OnDropText(wxCoord x, wxCoord y, const wxString& dropped) {
    return canvas->addDorvelAt(dropped.utf8_string(), wxPoint(x, y));
}

// Builds a module through the factory and returns null on failure, whether the factory throws or
// yields null. Both cases are logged under the caller's name and posted to the main window's
// status line if there is one; an exception also brings up a message box with its text. The module
// belongs to no group yet: the caller has to place it and submit the command that adds it.
Dorvel* Patchbay::createModule(const std::string& typeId, const char* caller) {
    Dorvel* module = nullptr;
    try {
        module = Factory::instance()->newInstance(instance, typeId, "");
    } catch (const std::exception& error) {
        showMessage(translate("Cannot create dorvel") + "\n" + error.what(), 0);
        logError() << caller << ": cannot create dorvel " << typeId << " " << error.what();
        if (instance != nullptr && instance->mainWindow != nullptr)
            instance->mainWindow->postStatusMessage(translate("Cannot create dorvel"));
        return nullptr;
    }
    if (module == nullptr) {
        logError() << caller << ": cannot create dorvel " << typeId;
        if (instance != nullptr && instance->mainWindow != nullptr)
            instance->mainWindow->postStatusMessage(translate("Cannot create dorvel"));
    }
    return module;
}

// Handles each path by its kind. A path that is missing or fails to load is skipped, because break
// leaves just the switch, and the loop goes on with the next file.
void Patchbay::dropFiles(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        switch (droppedFileKind(path)) {
        case DroppedFileKind::media:
            // The pool reports a file it cannot load itself.
            if (MediaPoolInterface* pool = ensureMediaPool()) pool->load(path);
            break;
        case DroppedFileKind::layout:
        case DroppedFileKind::group: {
            if (!pathExists(path)) {
                logInfo() << "Patchbay: dropped file " << path << " does not exist";
                break;
            }
            // The loaded group belongs to this function until a command takes it. If there is no
            // group to put it in, it is deleted here; deleting a null result is harmless.
            DorvelGroup* loaded = loadFileForInsert(path, instance);
            if (loaded == nullptr || group == nullptr) {
                delete loaded;
                break;
            }
            // A layout is merged into the instance, while a group file becomes one new member of
            // the group on show.
            if (droppedFileKind(path) == DroppedFileKind::layout)
                submitCommand(new MergeGroupCommand(loaded, instance));
            else
                submitCommand(new AddDorvelCommand(group, loaded, instance));
            break;
        }
        }
    }
    refreshCanvas();
}

// The single route by which this canvas hands over its commands. A commandSink, when set, takes
// the command instead of the undo processor. Ownership passes in with the call, and with nowhere
// to send it the command is deleted here, so callers must finish setting it up first and must not
// touch it afterwards.
bool Patchbay::submitCommand(UndoableCommand* command) {
    if (commandSink) return commandSink(command);
    if (instance == nullptr || instance->undoProcessor == nullptr) {
        delete command;
        return false;
    }
    return instance->undoProcessor->submit(command);
}

// Turns a point in device pixels into canvas coordinates through the scene. Without a scene the
// result is the origin. lastClick is passed in here as it stands, so it has to be kept in device
// pixels too.
glm::vec2 Patchbay::canvasPointOf(const wxPoint& devicePoint) const {
    return scene ? scene->canvasPoint(devicePoint.x, devicePoint.y) : glm::vec2(0.0f);
}

// Scales a window point to device pixels before placing the module. With a backingScale of 2, a
// drop at (50, 30) becomes (100, 60); fractions are cut off, not rounded.
bool Patchbay::addDorvelAt(const std::string& typeId, const wxPoint& windowPoint) {
    // The drop point places this module only: the palette's next one still goes to lastClick.
    const wxPoint at(static_cast<int>(windowPoint.x * backingScale), static_cast<int>(windowPoint.y * backingScale));
    return placeNewModule(typeId, at, "OnDropText");
}

// Gives the drop point relative to the client area, or nothing when it lies outside. With an
// origin of (100, 50) and a size of 800 by 600, screen point (150, 80) gives (50, 30), while (900,
// 80) gives x = 800, one past the last column, and is refused.
std::optional<wxPoint> canvasDropPoint(const wxPoint& screenPoint, const wxPoint& clientOrigin, const wxSize& clientSize) {
    const wxPoint inside = screenPoint - clientOrigin;
    if (!wxRect(clientSize).Contains(inside)) return std::nullopt;
    return inside;
}

std::optional<wxPoint> Patchbay::dropPointOf(const wxPoint& screenPoint) const {
    return canvasDropPoint(screenPoint, ClientToScreen(wxPoint(0, 0)), GetClientSize());
}

// Takes a drop given in screen coordinates. A point off the canvas returns false before any module
// is created.
bool Patchbay::dropDorvelAt(const std::string& typeId, const wxPoint& screenPoint) {
    const std::optional<wxPoint> at = dropPointOf(screenPoint);
    return at && addDorvelAt(typeId, *at);
}

// Places a module at lastClick, then moves lastClick by the given step so that a following call
// does not land on the same spot. A failed creation leaves lastClick where it was.
bool Patchbay::addDorvel(const std::string& typeId, int dx, int dy) {
    if (!placeNewModule(typeId, lastClick, "addDorvel")) return false;
    lastClick += wxPoint(dx, dy);
    return true;
}

// Shared by the drop and menu paths. The group and scene are checked before the module is created,
// so no module is built that would have nowhere to go. The caller's name is used for logging
// alone.
bool Patchbay::placeNewModule(const std::string& typeId, const wxPoint& devicePoint, const char* caller) {
    if (group == nullptr || !scene) return false;
    // An id no factory knows gives the factory's placeholder, which goes in like any module.
    Dorvel* module = createModule(typeId, caller);
    if (module == nullptr) return false;
    makeCurrent();
    const glm::vec2 at = canvasPointOf(devicePoint);
    // The position is set while the module is still outside the group, so the add command receives
    // it already in place.
    module->setPlacement(WindowPlacement{at.x, at.y, 0, 0}, 0);
    scene->unselectAll();
    submitCommand(new AddDorvelCommand(group, module, instance));
    refreshCanvas();
    return true;
}

// Brings both context menus in line with the current state: cut, copy and erase need a selection,
// paste needs non-empty clipboard text. The text is not parsed here, so any text enables paste.
// Handlers that change the selection or the clipboard call this when they finish.
void Patchbay::updateEditMenu() {
    const bool any = scene && scene->countSelected() > 0;
    std::string text;
    const bool copied = clipboardAccess().getText(text) && !text.empty();
    for (MenuModel* menu : {objectMenu.get(), backgroundMenu.get()}) {
        for (int32_t id : {menuid::cut, menuid::copy, menuid::erase}) menu->enable(id, any);
        menu->enable(menuid::paste, copied);
    }
}

// Walks the members depth first, closing windows inside a nested group before the nested group's
// own. The window of the group passed in at the top is not touched, since only members are hidden.
void Patchbay::hideAllWindows(DorvelGroup* shown) {
    if (shown == nullptr) return;
    for (const auto& [uid, module] : shown->getMembers()) {
        if (auto* inner = dynamic_cast<DorvelGroup*>(module)) hideAllWindows(inner);
        if (module->getWindowGUI() != nullptr) module->hideUI();
    }
}

void Patchbay::onMenuCommand(wxCommandEvent& event) {
    makeCurrent();
    // The selection is taken once, up front, so each case works on the same objects even if its
    // command changes what is selected.
    const std::vector<GLObject*> selected = selection();
    const std::vector<Body*> bodies = bodiesOf(selected);
    switch (event.GetId()) {
    case menuid::rename: {
        if (bodies.empty()) return;
        // The dialog starts with the first selected module's name, and the name entered goes to
        // every selected module. The names are set directly, not through submitCommand.
        RenameDialog dialog(this, wxString::FromUTF8(bodies.front()->getModule()->getName()));
        if (dialog.ShowModal() != wxID_OK) return;
        const std::string name = dialog.getValue().utf8_string();
        for (Body* box : bodies) box->getModule()->setName(name);
        return;
    }
    case menuid::erase:
        submitCommand(new CutSelectionCommand(group, selected, instance, CutSelectionCommand::modeDelete,
                                              "Delete Selection"));
        return;
    case menuid::cut:
        submitCommand(new CutSelectionCommand(group, selected, instance, CutSelectionCommand::modeCut, "Cut Selection"));
        pasteCount = 0;
        updateEditMenu();
        return;
    case menuid::copy:
        submitCommand(new CutSelectionCommand(group, selected, instance, CutSelectionCommand::modeCopy,
                                              "Copy Selection"));
        pasteCount = 1;
        updateEditMenu();
        return;
    case menuid::paste: {
        auto* paste = new PasteSelectionCommand(group, instance);
        makeCurrent();
        const glm::vec2 at = canvasPointOf(lastClick);
        // The anchor has to be filled in before submitCommand, which takes the command over.
        // useAnchor marks the two coordinates as set, so the paste is tied to the last click.
        paste->anchorX = at.x;
        paste->anchorY = at.y;
        paste->useAnchor = true;
        submitCommand(paste);
        ++pasteCount;
        updateEditMenu();
        return;
    }
    case menuid::monitor: {
        // Monitors open only while the device manager reports this instance as playing; otherwise
        // the menu item does nothing.
        if (bodies.empty() || instance == nullptr || !DeviceManager::instance()->isPlaying(instance, true)) return;
        // The first monitor gets (-1, -1), the default coordinates in wxWidgets. Each further one
        // is shifted by 25, so the second gets (24, 24) and the third (49, 49).
        int x = -1, y = -1;
        bool portless = false;
        for (Body* box : bodies) {
            Dorvel& module = *box->getModule();
            const uint32_t ai = portCount(module, portInput, portSample), ao = portCount(module, portOutput, portSample);
            const uint32_t mi = portCount(module, portInput, portMIDI), mo = portCount(module, portOutput, portMIDI);
            // A module without audio or MIDI ports has nothing to monitor. It is only noted here,
            // so that one message after the loop covers all such modules and the others still get
            // their windows.
            if (ai + ao + mi + mo == 0) {
                portless = true;
                continue;
            }
            // A module that is already metering gets no second monitor, and it does not use up a
            // step of the position offset.
            if (module.isMetering()) continue;
            auto* monitor = new MonitorGUI(this, module, ai, ao, mi, mo, x, y);
            x += 25;
            y += 25;
            monitor->Show();
            monitor->Raise();
            monitor->SetFocus();
        }
        if (portless)
            showMessage(translate("Monitor") + "\n" + translate("At least one module doesn't have audio or MIDI connectors"),
                        0);
        return;
    }
    default:
        return;
    }
}

// The menu id is an offset into the factory's type list, so addFirst + 3 adds types[3]. The menu
// therefore has to be numbered in the order getTypeIds returns. An entry with an empty type id is
// ignored.
void Patchbay::onAddModuleMenu(wxCommandEvent& event) {
    const int32_t index = event.GetId() - menuid::addFirst;
    ModuleInfoList types;
    Factory::instance()->getTypeIds(types);
    if (index < 0 || static_cast<size_t>(index) >= types.size() || types[index].typeId.empty()) return;
    addDorvel(types[index].typeId, 0, 0);
    updateEditMenu();
}

// Replaces each selected module with the type chosen in the menu, or with a new one of its own
// type for reInit. The modules are collected before anything is unselected or replaced, and each
// replacement is submitted as a command of its own.
void Patchbay::OnReplace(wxCommandEvent& event) {
    const int32_t id = event.GetId();
    ModuleInfoList types;
    Factory::instance()->getTypeIds(types);
    const std::vector<Body*> bodies = selectedBodies();
    std::vector<Dorvel*> modules;
    for (Body* box : bodies) modules.push_back(box->getModule());
    makeCurrent();
    // Several modules are unselected at once, but a single one stays selected until its new type
    // has been found, so an unknown id leaves that selection alone.
    if (modules.size() != 1 && scene) scene->unselectAll();
    for (Dorvel* module : modules) {
        std::string newType;
        if (id == menuid::reInit) {
            newType = module->getTypeId();
            logInfo() << "OnReplace " << module->getName() << " with self - renew - ";
        } else {
            const int32_t index = id - menuid::replaceBase;
            if (index >= 0 && static_cast<size_t>(index) < types.size()) newType = types[index].typeId;
            if (newType.empty()) {
                // The remaining modules keep their type.
                logError() << "OnReplace cannot find dorvelId !?!?: " << index;
                return;
            }
            logInfo() << "OnReplace " << module->getName() << " with " << newType;
        }
        if (modules.size() == 1 && scene) scene->unselectAll();
        EditingCommandMaker* maker = editingCommandMaker();
        if (maker == nullptr || instance == nullptr) {
            logError() << "OnReplace: no replace command available";
            return;
        }
        submitCommand(maker->makeReplaceDorvelCommand(group, module, newType, *instance));
    }
    updateEditMenu();
}

// Replaces exactly one selected module with what the clipboard text describes. The body is taken
// before unselectAll empties the selection, because the command still needs its module.
void Patchbay::onReplaceWithPaste(wxCommandEvent& event) {
    (void)event;
    const std::vector<Body*> bodies = selectedBodies();
    if (bodies.size() != 1) return;
    std::string text;
    if (!clipboardAccess().getText(text) || text.empty()) return;
    makeCurrent();
    if (scene) scene->unselectAll();
    if (!canvasCommandHooks().makeReplaceFromText) {
        logError() << "onReplaceWithPaste: no replace command available";
        return;
    }
    submitCommand(canvasCommandHooks().makeReplaceFromText(group, bodies.front()->getModule(), instance,
                                                           selectionFromClipboardText(text)));
    updateEditMenu();
}

void Patchbay::onAlign(wxCommandEvent& event) {
    static const int32_t modes[8] = {4, 5, 1, 2, 0, 3, 6, 7};
    const int32_t index = event.GetId() - menuid::alignFirst;
    // The table turns the menu order into the command's mode numbers: the third entry, index 2,
    // gives mode 1. An id outside the eight entries falls back to mode 4, the same as the first
    // entry.
    const int32_t mode = index >= 0 && index < 8 ? modes[index] : 4;
    if (!canvasCommandHooks().makeAlign) {
        logError() << "onAlign: no align command available";
        return;
    }
    submitCommand(canvasCommandHooks().makeAlign(selection(), instance, mode));
}

void Patchbay::onSelectAll(wxCommandEvent& event) {
    (void)event;
    if (!scene) return;
    // A box's own selection would take its pins along: boxes get the flag alone.
    for (GLObject* node : scene->getChildren()) {
        // The qualified call runs the base class's setSelected directly and so bypasses the
        // override in Body.
        if (dynamic_cast<Body*>(node) != nullptr)
            node->GLObject::setSelected(true);
        else
            node->setSelected(true);
    }
    refreshCanvas();
    updateEditMenu();
}

void Patchbay::onHideAllWindows(wxCommandEvent& event) {
    (void)event;
    hideAllWindows(group);
}

void Patchbay::onColour(wxCommandEvent& event) {
    const std::vector<GLObject*> selected = selection();
    const std::vector<Body*> bodies = bodiesOf(selected);
    if (bodies.empty()) return;
    if (event.GetId() == menuid::resetColour) {
        submitCommand(new ResetColourCommand(selected, instance));
        return;
    }
    // Picks the colour the dialog opens with: the skin's colour, unless a selected module has a
    // body colour of its own, in which case the first such module decides.
    wxColour colour = Skin::instance()->getColour(17);
    for (Body* box : bodies)
        if (box->getModule()->hasBodyColour()) {
            const float* c = box->getModule()->getBodyColour();
            // Scales a component from the 0 to 1 range to a byte by truncation: 1.0 gives 255 and
            // 0.5 gives 127.
            auto byte = [](float v) { return static_cast<unsigned char>(v * 255.0f); };
            colour = wxColour(byte(c[0]), byte(c[1]), byte(c[2]), byte(c[3]));
            break;
        }
    // askColour, when set, stands in for the dialog, so the colour can be chosen without a modal
    // window.
    const bool chosen = askColour ? askColour(colour) : [&] {
        wxColourData data;
        data.SetColour(colour);
        wxColourDialog dialog(this, &data);
        if (dialog.ShowModal() != wxID_OK) return false;
        colour = dialog.GetColourData().GetColour();
        return true;
    }();
    // The dialog has a Cancel button here: a cancelled choice changes nothing.
    if (!chosen) return;
    // The command names its modules by UID rather than by pointer, and one command covers the
    // whole selection.
    std::vector<std::string> uids;
    for (Body* box : bodies) uids.push_back(box->getModule()->getUID());
    submitCommand(new ChangeColourCommand("Change dorvels colour", instance,
                                          {colour.Red(), colour.Green(), colour.Blue(), colour.Alpha()}, uids));
}

// Asks once, showing the first qualifying module, and applies the answer to all of them. OK edits
// an existing container or wraps a plain group into one; result 1000 turns containers back and
// leaves plain groups alone; any other result changes nothing.
void Patchbay::editPolyphony(wxCommandEvent& event) {
    (void)event;
    // A container always qualifies; a group only with one MIDI input and two audio outputs or more.
    auto qualifies = [](Dorvel* module) {
        // Containers are accepted before any ports are counted. For a group, one MIDI input and
        // two audio outputs pass, while two MIDI inputs fail however many outputs there are.
        if (dynamic_cast<PolyphonicDorvel*>(module) != nullptr) return true;
        if (dynamic_cast<DorvelGroup*>(module) == nullptr) return false;
        int32_t midiIn = 0, audioOut = 0;
        for (const ChannelInfo& port : module->getPorts(0)) midiIn += port.kind == portMIDI ? 1 : 0;
        for (const ChannelInfo& port : module->getPorts(1)) audioOut += port.kind == portSample ? 1 : 0;
        return midiIn == 1 && audioOut >= 2;
    };
    std::vector<Dorvel*> modules;
    for (Body* box : selectedBodies())
        if (qualifies(box->getModule())) modules.push_back(box->getModule());
    if (modules.empty()) return;
    const PolyphonyChoice choice = askPolyphony ? askPolyphony(modules.front()) : choosePolyphony(this, modules.front());
    // The voice count is raised to at least 1 before the cast to unsigned. Without that, -1 would
    // turn into an enormous number of voices.
    const PolyphonySettings settings{static_cast<uint64_t>(std::max(1, choice.voices)), choice.stealingPriority,
                                     choice.noteProtection, choice.retrigger};
    for (Dorvel* module : modules) {
        auto* container = dynamic_cast<PolyphonicDorvel*>(module);
        if (choice.result == wxID_OK) {
            if (container != nullptr)
                submitCommand(new EditPolyphonyCommand(container, settings, instance));
            else
                submitCommand(new PolyphonizeCommand(group, dynamic_cast<DorvelGroup*>(module), settings, instance));
        } else if (choice.result == 1000 && container != nullptr) {
            submitCommand(new UnPolyphonizeCommand(group, container, instance));
        }
    }
    updateEditMenu();
}

// Works for a single selected module. The hook receives its UID and a flag that is true for the
// locateTarget item and false for any other id.
void Patchbay::locateInParameters(wxCommandEvent& event) {
    const std::vector<Body*> bodies = selectedBodies();
    if (bodies.size() != 1 || !canvasCommandHooks().locate) return;
    canvasCommandHooks().locate(this, bodies.front()->getModule()->getUID(), event.GetId() == menuid::locateTarget);
}

void Patchbay::groupSelection(wxCommandEvent& event) {
    (void)event;
    const std::vector<GLObject*> selected = selection();
    if (bodiesOf(selected).empty()) {
        // Nothing to keep for undo: refusing beats deleting what could not be saved.
        showMessage(translate("Nothing to group: select at least one module"), 0);
        return;
    }
    makeCurrent();
    const glm::vec2 at = canvasPointOf(lastClick);
    // The last click becomes the position of the new group. All selected objects are passed on,
    // not just the boxes.
    submitCommand(new GroupSelectionCommand(group, selected, WindowPlacement{at.x, at.y, 0, 0}, instance));
    updateEditMenu();
}

// Serves the one-sample item and the range of rate items. A rate id picks its factor by offset, so
// dspRateFirst + 2 uses dspRatioFactors[2]; other ids, one-sample included, use 1.0.
void Patchbay::onDSPAdapter(wxCommandEvent& event) {
    const int32_t id = event.GetId();
    const bool oneSample = id == menuid::dspOneSample;
    const double ratio = id >= menuid::dspRateFirst && id <= menuid::dspRateLast
                             ? dspRatioFactors[id - menuid::dspRateFirst]
                             : 1.0;
    // The boxes go as the commands run: the modules are taken first.
    std::vector<Dorvel*> modules;
    for (Body* box : selectedBodies()) modules.push_back(box->getModule());
    for (Dorvel* module : modules) {
        if (auto* adapter = dynamic_cast<DSPAdapter*>(module)) {
            // An adapter that does not resample is removed by the one-sample item and ignores the
            // rate items. For a resampling adapter, choosing the ratio it already has removes it,
            // so the same menu item switches adaptation on and off.
            if (!adapter->isResampling()) {
                if (oneSample) submitCommand(new DSPUnAdaptCommand(group, adapter, instance, false, 1.0));
            } else if (ratio == adapter->getRateMultiplier()) {
                submitCommand(new DSPUnAdaptCommand(group, adapter, instance, true, ratio));
            } else {
                // Another ratio changes the adapter in place, outside the history.
                adapter->setSampleRateMultiplier(ratio);
            }
            continue;
        }
        // Only groups can be wrapped in an adapter; other selected modules are passed over
        // silently.
        auto* inner = dynamic_cast<DorvelGroup*>(module);
        if (inner == nullptr) continue;
        if (oneSample) {
            // A refusal, here or in the resampling check, shows its message and moves on, so the
            // remaining selected groups are still adapted.
            if (const std::string refusal = oneSampleRefusal(*inner); !refusal.empty()) {
                showMessage(refusal, 0);
                continue;
            }
        } else if (!resamplingAdaptable(*inner)) {
            showMessage(translate("DSP Adapter only supports audio and MIDI inputs and outputs"), 0);
            continue;
        }
        submitCommand(new DSPAdaptCommand(group, inner, instance, !oneSample, ratio));
    }
    updateEditMenu();
}

}  // namespace quorel
