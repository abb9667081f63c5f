/*
 * Takes selected modules out of a group or puts them in, carrying them as selection documents
 * through a replaceable clipboard. Cut, copy and delete capture the selection in the constructor,
 * and paste reads the clipboard there, so later runs do not depend on what is selected or copied
 * by then. Commands keep uids and text instead of module pointers, because an undo or redo builds
 * the modules anew. Undo of a cut or delete loads the captured text; undo of a paste saves the
 * pasted modules first, and its redo loads that text.
 */
#include "gui/main/ClipboardCommands.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <algorithm>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "engine/DorvelInstance.h"
#include "engine/EditorInterfaces.h"
#include "gui/canvas/Scene.h"
#include "gui/main/GroupCommands.h"
#include "persistence/Selection.h"

namespace quorel {

namespace {

// The text in the one form the clipboard answers for every text (UTF8_STRING): the toolkit's
// text object also lists STRING, which it leaves unanswered for a text beyond ASCII.
class UTF8TextObject : public wxTextDataObject {
public:
    explicit UTF8TextObject(const wxString& text) : wxTextDataObject(text) {}
    // Both overrides must agree: one format is counted, so the toolkit provides room for one entry
    // and only formats[0] may be written.
    size_t GetFormatCount(Direction /*direction*/) const override { return 1; }
    void GetAllFormats(wxDataFormat* formats, Direction /*direction*/) const override {
        formats[0] = wxDataFormat(wxDF_UNICODETEXT);
    }
};

class ToolkitClipboard : public ClipboardAccess {
public:
    bool getText(std::string& text) override {
        // Each successful Open() needs its Close(), so the paths below run through to it instead
        // of returning early.
        if (wxTheClipboard == nullptr || !wxTheClipboard->Open()) return false;
        bool found = false;
        if (wxTheClipboard->IsSupported(wxDF_TEXT) || wxTheClipboard->IsSupported(wxDF_UNICODETEXT)) {
            wxTextDataObject data;
            if (wxTheClipboard->GetData(data)) {
                text = data.GetText().utf8_string();
                found = true;
            }
        }
        wxTheClipboard->Close();
        return found;
    }
    bool setText(const std::string& text) override {
        // Bytes that are no UTF-8 would go on as an empty text.
        const wxString characters = wxString::FromUTF8(text);
        // The conversion gives an empty string for invalid input. Only a text that was empty from
        // the start may come out empty.
        if (characters.empty() != text.empty()) {
            logError() << "Clipboard: a text of " << text.size() << " bytes that is not UTF-8 was not put there";
            return false;
        }
        if (wxTheClipboard == nullptr || !wxTheClipboard->Open()) return false;
        // The clipboard takes ownership of the data object, so it is not deleted here.
        const bool done = wxTheClipboard->SetData(new UTF8TextObject(characters));
        wxTheClipboard->Close();
        return done;
    }
    void clear() override {
        if (wxTheClipboard == nullptr || !wxTheClipboard->Open()) return;
        wxTheClipboard->Clear();
        wxTheClipboard->Close();
    }
};

ClipboardAccess* installed = nullptr;

// What a selection document starts with; anything else on the clipboard is not ours.
bool looksLikeSelection(const std::string& text) { return text.find("<DorvelSelection") != std::string::npos; }

}  // namespace

void setClipboardAccess(ClipboardAccess* access) { installed = access; }

ClipboardAccess& clipboardAccess() {
    // Made on the first call and kept for the life of the process; an installed clipboard takes
    // precedence without replacing it.
    static ToolkitClipboard toolkit;
    return installed != nullptr ? *installed : toolkit;
}

// ---- Cut, copy, delete -------------------------------------------------------------------------

CutSelectionCommand::CutSelectionCommand(DorvelGroup* group, const std::vector<GLObject*>& selection,
                                         DorvelInstance* owner, int32_t cutMode, const std::string& name)
    : CommandBase(name, owner), groupUID(group != nullptr ? group->getUID() : std::string()), mode(cutMode) {
    // A null group leaves the selection text empty, which makes doCommand() refuse.
    if (group == nullptr) return;
    // Runs once, so a do, its undo and a redo work with the same uids, links and text.
    CapturedSelection captured = captureSelection(*group, selection, mode != modeCopy, sceneShowing(group));
    links = std::move(captured.links);
    memberUIDs = std::move(captured.memberUIDs);
    selectionText = selectionDocument(captured.objects);
}

bool CutSelectionCommand::doCommand() {
    if (selectionText.empty()) {
        // Cut or delete would take modules out that an undo could not bring back.
        logError() << getName() << ": the selection could not be captured; nothing changed";
        return false;
    }
    // A cut takes the modules out only once they are on the clipboard.
    if ((mode == modeCut || mode == modeCopy) && !clipboardAccess().setText(selectionClipboardText(selectionText))) {
        const std::string text = getName() + ": " + translate("the clipboard did not take the selection; nothing changed");
        logError() << text;
        if (instance != nullptr && instance->mainWindow != nullptr) instance->mainWindow->postStatusMessage(text);
        return false;
    }
    // A copy leaves the patch as it was: neither modified nor an edit the host hears of.
    if (mode == modeCopy) return true;
    CommandBase::doCommand();
    // Looked up by uid each time, since the group object itself may have been replaced by another
    // command's undo or redo.
    DorvelGroup* group = findGroupByUID(groupUID);
    if (group == nullptr) return false;
    removeFromGroup(*group, links, memberUIDs, sceneShowing(group));
    refreshCanvas();
    return true;
}

bool CutSelectionCommand::undoCommand() {
    if (mode == modeCopy) {
        // The patch never changed, so undoing a copy only empties the clipboard and leaves the
        // modified flag alone.
        clipboardAccess().clear();
        return true;
    }
    CommandBase::undoCommand();
    if (mode == modeCut) clipboardAccess().clear();
    if (mode == modeCut || mode == modeDelete) {
        DorvelGroup* group = findGroupByUID(groupUID);
        if (group == nullptr) return false;
        std::vector<Dorvel*> windows;
        // The modules come back from the captured text, not from the clipboard, which may hold
        // something else by now. Drawing follows loading, and windows reopen last.
        loadIntoGroup(*group, selectionText, instance, memberUIDs, links, windows);
        drawLoaded(sceneShowing(group), *group, memberUIDs, links, 30.0, false);
        reopenWindows(windows);
    }
    refreshCanvas();
    return undone();
}

// ---- Paste -------------------------------------------------------------------------------------

PasteSelectionCommand::PasteSelectionCommand(DorvelGroup* group, DorvelInstance* owner)
    : CommandBase("Paste Selection", owner), groupUID(group != nullptr ? group->getUID() : std::string()) {
    std::string text;
    // On each early return the stored text stays empty, and doCommand() then reports false before
    // marking anything.
    if (!clipboardAccess().getText(text)) return;
    if (!looksLikeSelection(text)) {
        // Outside text: whatever another program left on the clipboard.
        logInfo() << "Paste Selection: the clipboard holds no selection (" << text.size() << " bytes), ignored";
        return;
    }
    clipboardText = selectionFromClipboardText(text);
}

bool PasteSelectionCommand::doCommand() {
    if (clipboardText.empty()) return false;
    DorvelGroup* group = findGroupByUID(groupUID);
    if (group == nullptr) return false;
    // Read before the base class marks the patch modified, so that a refused text can put the old
    // value back.
    const int32_t modifiedBefore = instance != nullptr ? instance->modified.load() : 0;
    CommandBase::doCommand();
    std::vector<Dorvel*> windows;
    // This text exists only after an undo. Its placements already contain the paste offset, so
    // this path must not shift them again.
    if (!pastedText.empty()) {
        // A redo: the modules the first paste made, under their uids and where they stood.
        loadIntoGroup(*group, pastedText, instance, newUIDs, newLinks, windows);
        Scene* scene = sceneShowing(group);
        if (scene != nullptr) scene->unselectAll();
        drawLoaded(scene, *group, newUIDs, newLinks, 30.0, true);
        reopenWindows(windows);
        refreshCanvas();
        return true;
    }
    if (!loadIntoGroup(*group, clipboardText, instance, newUIDs, newLinks, windows) || newUIDs.empty()) {
        // The loader refused the text (or it held nothing): nothing entered the graph.
        if (instance != nullptr) instance->modified = modifiedBefore;
        logError() << "Paste Selection: the clipboard's text is not a loadable selection";
        std::vector<LinkInfo> partial = newLinks;
        // Clears away whatever a failed load left in the group. No scene is passed because nothing
        // has been drawn yet.
        removeFromGroup(*group, partial, newUIDs, nullptr);
        newUIDs.clear();
        newLinks.clear();
        return false;
    }
    Scene* scene = sceneShowing(group);
    if (scene != nullptr) scene->unselectAll();
    float dx = 0.0f, dy = 0.0f;
    if (useAnchor) {
        // Starting values that ordinary placements beat, so the first module normally becomes the
        // reference.
        float referenceX = 12345.0f, referenceY = -12345.0f;
        for (const std::string& uid : newUIDs) {
            const WindowPlacement place = group->findDorvel(uid)->getPlacement(0);
            // Another module takes over only if it lies further left and higher at once. With
            // modules at (100, 80) and (40, 200) the reference ends as (40, 200); an anchor at
            // (300, 300) then shifts both by (260, 100).
            if (place.x < referenceX && place.y > referenceY) {
                referenceX = place.x;
                referenceY = place.y;
            }
        }
        dx = anchorX - referenceX;
        dy = anchorY - referenceY;
    } else {
        const int32_t count = instance != nullptr && instance->patchbay != nullptr ? instance->patchbay->pasteCount : 0;
        // A paste count of 3 shifts by 30 on both axes; without a canvas the modules stay at their
        // copied positions.
        dx = dy = 10.0f * static_cast<float>(count);
    }
    // One shift for all modules keeps their arrangement. It is written to the placements before
    // anything is drawn.
    for (const std::string& uid : newUIDs) {
        Dorvel* module = group->findDorvel(uid);
        WindowPlacement place = module->getPlacement(0);
        place.x += dx;
        place.y += dy;
        module->setPlacement(place, 0);
    }
    drawLoaded(scene, *group, newUIDs, newLinks, 30.0, true);
    reopenWindows(windows);
    refreshCanvas();
    return true;
}

bool PasteSelectionCommand::undoCommand() {
    CommandBase::undoCommand();
    DorvelGroup* group = findGroupByUID(groupUID);
    if (group == nullptr) return false;
    // Saved by the first undo only, and before the removal, while the modules still exist. Later
    // undos keep that text.
    if (pastedText.empty()) {
        std::vector<Dorvel*> pasted;
        for (const std::string& uid : newUIDs) pasted.push_back(group->findDorvel(uid));
        pastedText = modulesDocument(pasted, newLinks);
    }
    // The removal works on a copy, so newLinks stays as the redo needs it.
    std::vector<LinkInfo> pastedLinks = newLinks;
    removeFromGroup(*group, pastedLinks, newUIDs, sceneShowing(group));
    refreshCanvas();
    return undone();
}

}  // namespace quorel
