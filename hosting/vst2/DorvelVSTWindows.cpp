// The windows of the hosted VST2 module: opening the plug-in's own editor inside the editor
// window or the generic window of parameter rows, showing, hiding and closing them, the program
// list they show, and the parameter marks that keep them in step. GUI thread, except the marks.

#include <sstream>

#include "base/PluginLog.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "hosting/vst2/DorvelVST.h"
#include "hosting/vst2/VSTWindows.h"

namespace quorel {

namespace {

// Gives a form like (l:0 r:400 t:0 b:300), the edges rather than the size, for the resize report
// in openEditor.
std::string rectText(const ERect& rect) {
    std::ostringstream text;
    text << "(l:" << rect.left << " r:" << rect.right << " t:" << rect.top << " b:" << rect.bottom << ")";
    return text.str();
}

}  // namespace

// Replaces both makers at once. While the maker that openEditor needs is null, it opens nothing.
void setVSTWindowFactory(const VSTWindowFactory& factory) { installedWindowMakers<VSTWindowFactory>() = factory; }
const VSTWindowFactory& vstWindowFactory() { return installedWindowMakers<VSTWindowFactory>(); }

// ---------------------------------------------------------------------------------------------
// Marks

void DorvelVST::markInPluginWindows(int32_t id) {
    // The module window (Dorvel's) was told by the base setter.
    if (VSTPluginWindow* generic = genericWindow.load(std::memory_order_acquire))
        generic->markParameterChanged(id);
    else if (VSTPluginWindow* own = editorWindow.load(std::memory_order_acquire); own != nullptr && id < 0)
        own->markParameterChanged(id);
}

// The result tells whether there was a parameter to set, not whether its value changed.
bool DorvelVST::setBoolParameter(Parameter* parameter, bool value) {
    if (parameter == nullptr) return false;
    setParameterValue(parameter, value);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Program list

void DorvelVST::fillProgramList(VSTGUIBase& window) {
    if (effect == nullptr) return;
    std::vector<std::string> names;
    // The names come from the choices of the preset parameter, not from the plug-in, so those
    // choices must be current before a refill.
    if (Parameter* preset = getParameter(idPresetNumber)) names = preset->getChoices();
    for (const std::string& name : names) window.addProgramName(name);
    // Nothing here turns the controls on again, and names are only appended, so a window that is
    // refilled has to be cleared first, as idleWindows does.
    if (effect->numPrograms < 1 || names.empty()) window.enableProgramControls(false);
    window.setCurrentProgram(static_cast<int32_t>(safeDispatch(effGetProgram, 0, 0, nullptr)));
}

// The editor window wins over the generic one. A window put away by hideUI still counts, since
// only the slots are looked at, not visibility.
VSTPluginWindow* DorvelVST::shownWindow() const {
    if (VSTPluginWindow* own = editorWindow.load(std::memory_order_acquire)) return own;
    return genericWindow.load(std::memory_order_acquire);
}

// ---------------------------------------------------------------------------------------------
// Opening, showing, hiding, closing

DorvelGUI* DorvelVST::pluginWindowGUI() {
    if (VSTPluginWindow* window = shownWindow()) return &window->gui();
    return nullptr;
}

// Takes one of two paths by the plug-in's editor flag. The generic path makes a new window on each
// run, so openUI comes here only while that slot is empty. The editor path reuses a window it
// already has and then just places it, raises it and registers its idle listener.
void DorvelVST::openEditor(wxWindow* parent) {
    if (effect == nullptr || !loaded) return;
    const VSTWindowFactory& factory = vstWindowFactory();
    DorvelContext* context = getContext();
    if ((effect->flags & effFlagsHasEditor) == 0) {
        if (factory.createGeneric == nullptr) return;
        VSTPluginWindow* generic = factory.createGeneric(*this, getWindowPosition(), parent);
        if (generic == nullptr) return;
        // The release store pairs with the acquire loads in markInPluginWindows, which may run on
        // another thread: whoever sees the pointer also sees the finished window.
        genericWindow.store(generic, std::memory_order_release);
        fillProgramList(*generic);
        if (context != nullptr) context->addGuiIdleListener(&generic->idleListener());
        generic->gui().showWindow(true);
        return;
    }
    if (factory.createEditor == nullptr) return;
    ERect* rect = nullptr;
    safeDispatch(effEditGetRect, 0, 0, &rect);
    // Copied, because the rectangle belongs to the plug-in, which may rewrite the same memory at
    // the second query; the comparison below would then see no change. No answer counts as a size
    // of zero.
    const ERect first = rect != nullptr ? *rect : ERect{};
    VSTPluginWindow* own = editorWindow.load(std::memory_order_acquire);
    if (own == nullptr) {
        const WindowPlacement saved = getWindowPosition();
        own = factory.createEditor(*this, parent, static_cast<int32_t>(saved.x), static_cast<int32_t>(saved.y),
                                   editorSide(first.right - first.left), editorSide(first.bottom - first.top));
        if (own == nullptr) return;
        editorWindow.store(own, std::memory_order_release);
        fillProgramList(*own);
        own->place(saved);
        // The window must exist by now, as the plug-in builds its editor inside the parent handle
        // passed here. Its view can be taken over only after this call.
        safeDispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(own->editorParent()));
        int32_t width = 0, height = 0;
        own->takeEditorView(width, height);
        own->fitToEditor(width, height);
        // From here on idleWindows sends idle calls, and closing the window owes the plug-in one
        // effEditClose.
        editorOpen = true;
        rect = nullptr;
        // Asked again because a plug-in may settle its real size only while opening its editor.
        safeDispatch(effEditGetRect, 0, 0, &rect);
        const ERect second = rect != nullptr ? *rect : ERect{};
        // Only width and height count; a rectangle that merely moved is no resize.
        if (second.right - second.left != first.right - first.left ||
            second.bottom - second.top != first.bottom - first.top) {
            reportProblem("mysteriously resized from" + rectText(first) + " to " + rectText(second));
            DorvelGUI& gui = own->gui();
            // Keeps the position and takes the new size plus fixed margins: an editor that now
            // reports 600 by 400 asks for a window of 610 by 500.
            gui.restoreGeometry(WindowPlacement{static_cast<float>(gui.getX()), static_cast<float>(gui.getY()),
                                                static_cast<float>(second.right - second.left + 10),
                                                static_cast<float>(second.bottom - second.top + 100)});
        }
    }
    own->place(getWindowPosition());
    own->bringToFront();
    if (context != nullptr) {
        // Registered once: a window opened again is already ticked.
        context->removeGuiIdleListener(&own->idleListener());
        context->addGuiIdleListener(&own->idleListener());
    }
}

// Shows the window that exists, even a hidden one, before thinking of a new one. With no effect it
// falls through to openEditor, which returns at once.
void DorvelVST::openUI(wxWindow* parent) {
    if (effect != nullptr && (effect->flags & effFlagsHasEditor) != 0) {
        if (VSTPluginWindow* own = editorWindow.load(std::memory_order_acquire)) {
            own->bringToFront();
            return;
        }
    } else if (effect != nullptr) {
        if (VSTPluginWindow* generic = genericWindow.load(std::memory_order_acquire)) {
            generic->gui().showWindow(true);
            return;
        }
    }
    openEditor(parent);
}

// The windows and the plug-in's open editor stay as they are, so openUI can bring them back;
// meanwhile idleWindows passes over a hidden editor window.
void DorvelVST::hideUI() {
    if (VSTPluginWindow* own = editorWindow.load(std::memory_order_acquire)) own->gui().showWindow(false);
    if (VSTPluginWindow* generic = genericWindow.load(std::memory_order_acquire)) generic->gui().showWindow(false);
}

void DorvelVST::forgetWindow(std::atomic<VSTPluginWindow*>& slot) {
    // The slot is emptied first, so marks that load it from now on no longer find the window. The
    // learn and idle listeners go next, since both would otherwise point into a destroyed window.
    VSTPluginWindow* window = slot.exchange(nullptr, std::memory_order_acq_rel);
    if (window == nullptr) return;
    if (learnListener == window) learnListener = nullptr;
    if (DorvelContext* context = getContext()) context->removeGuiIdleListener(&window->idleListener());
    window->destroy();
}

void DorvelVST::closeUI() {
    if (effect == nullptr) return;
    if ((effect->flags & effFlagsHasEditor) != 0 && editorWindow.load(std::memory_order_acquire) != nullptr) {
        if (editorOpen) {
            // Sent while the window still stands, because the plug-in's view lives inside it;
            // forgetWindow destroys it afterwards.
            safeDispatch(effEditClose, 0, 0, nullptr);
            editorOpen = false;
        }
        forgetWindow(editorWindow);
        return;
    }
    if (editorOpen) {
        // An editor opened without a window of ours still closes.
        safeDispatch(effEditClose, 0, 0, nullptr);
        editorOpen = false;
    }
    if (uiKind == uiNone) return;
    if (Parameter* openUI = getParameter(idOpenUI)) {
        // The parameter is put back to false and announced, so that it does not go on claiming an
        // open window.
        setParameterValue(openUI, false);
        fireParameterUpdate(openUI, true);
    }
    forgetWindow(genericWindow);
}

// Counterpart of closeUI for a window that is closing by itself: it is taken out of the slot and
// unhooked but not destroyed here. After closeUI the slot is already empty, so effEditClose is not
// sent a second time.
void DorvelVST::onEditorWindowClosed() {
    if (uiKind == uiNone) return;
    Parameter* openUI = getParameter(idOpenUI);
    if (openUI != nullptr) setParameterValue(openUI, false);
    VSTPluginWindow* own = editorWindow.exchange(nullptr, std::memory_order_acq_rel);
    if (own != nullptr) {
        if (learnListener == own) learnListener = nullptr;
        if (DorvelContext* context = getContext()) context->removeGuiIdleListener(&own->idleListener());
    }
    if (own != nullptr && loaded && editorOpen) {
        safeDispatch(effEditClose, 0, 0, nullptr);
        editorOpen = false;
    }
    // Announced last, when the slot is empty and the editor closed, so a listener that reacts by
    // calling openUI meets a finished state.
    if (openUI != nullptr) fireParameterUpdate(openUI, true);
}

void DorvelVST::pluginRenamed(const std::string& newName) {
    if (VSTPluginWindow* window = shownWindow()) window->updateTitle(newName);
}

void DorvelVST::sizeWindowRequest(int32_t width, int32_t height) {
    // Only the editor window follows the plug-in's size requests; the generic window ignores them.
    if (VSTPluginWindow* own = editorWindow.load(std::memory_order_acquire)) own->sizeWindowRequest(width, height);
}

// The GUI tick's window half: after a display refresh the editor window's program list follows
// the plug-in; otherwise the open editor gets its idle call.
void DorvelVST::idleWindows(bool refreshed) {
    VSTPluginWindow* own = editorWindow.load(std::memory_order_acquire);
    if (own == nullptr || (effect->flags & effFlagsHasEditor) == 0 || !own->gui().isShown()) return;
    if (refreshed) {
        const auto current = static_cast<int32_t>(safeDispatch(effGetProgram, 0, 0, nullptr));
        if (own->selectedProgram() != current) own->setCurrentProgram(current);
        // The number alone is not enough: a renamed program, or a new bank with the same program
        // selected, keeps its index but changes its name.
        if (programName() != own->selectedProgramText()) {
            own->clearProgramNames();
            // Runs before the refill, which reads the choices of the preset parameter.
            checkPrograms(true);
            fillProgramList(*own);
        }
        return;
    }
    if (editorOpen) safeDispatch(effEditIdle, 0, 0, nullptr);
}

}  // namespace quorel
