// The editor of the hosted VST3 module: the plug-in's own view inside the framed window of the
// window layer, opened, shown, hidden and closed on the GUI thread, and the view's resize
// requests. The view is attached to the X11 window id of the window's panel.

#include "base/PluginLog.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "hosting/vst3/DorvelVST3.h"
#include "hosting/vst3/VST3Windows.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace quorel {

// The factory is kept in one slot per factory type, so a later call replaces the earlier one and
// the getter below reads the same slot.
void setVST3WindowFactory(const VST3WindowFactory& factory) { installedWindowMakers<VST3WindowFactory>() = factory; }
const VST3WindowFactory& vst3WindowFactory() { return installedWindowMakers<VST3WindowFactory>(); }

DorvelGUI* DorvelVST3::pluginWindowGUI() {
    VST3EditorWindow* window = editorWindow();
    return window != nullptr ? &window->gui() : nullptr;
}

// Each early return after createView gives the view back and clears m_plugView, so a failed open
// leaves neither a view nor a window behind.
void DorvelVST3::openEditor(wxWindow* parent) {
    if (!loaded || m_controller == nullptr) return;
    const VST3WindowFactory& factory = vst3WindowFactory();
    if (factory.createEditor == nullptr) return;
    pluginWatch.entering("editor open");
    m_plugView = m_controller->createView("editor");
    if (m_plugView == nullptr) {
        logInfo() << "no view! generic?";
        return;
    }
    // The view gets its frame before it is attached, so the plug-in can already ask for a resize
    // while attached() runs.
    m_plugView->setFrame(&m_callbacks);
    ViewRect first{};
    if (m_plugView->getSize(&first) == kResultOk)
        logInfo() << "w x h : " << first.getWidth() << " x " << first.getHeight();
    else
        first = ViewRect{};
    // The view is released without removed(), because attached() has not been called on it yet.
    if (m_plugView->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue) {
        m_plugView->release();
        m_plugView = nullptr;
        return;
    }
    logInfo() << "X11 embedded UI supported";
    int32_t width = first.getWidth(), height = first.getHeight();
    // A failed getSize leaves a zero rectangle, which becomes 200 x 200 here. Only both sides
    // being zero counts: 0 x 300 is passed on as it is.
    if (width == 0 && height == 0) width = height = 200;
    const WindowPlacement saved = getWindowPosition();
    VST3EditorWindow* window = factory.createEditor(*this, parent, static_cast<int32_t>(saved.x),
                                                    static_cast<int32_t>(saved.y), width, height);
    if (window == nullptr) {
        // The plug-in must let go of the frame pointer before the host gives up its reference to
        // the view.
        m_plugView->setFrame(nullptr);
        m_plugView->release();
        m_plugView = nullptr;
        return;
    }
    // Stored before attached(), because resizeView ignores requests while no window is set. The
    // release order pairs with the acquire load in parameterChanged and markChanged.
    m_editorWindow.store(window, std::memory_order_release);
    // A view that could not attach leaves an empty panel; closing still removes and releases it.
    pluginWatch.entering("editor attach");
    m_plugView->attached(reinterpret_cast<void*>(window->viewParent()), kPlatformTypeX11EmbedWindowID);
    // Attaching can change the view's size, so it is asked again: 400 x 300 before and 640 x 300
    // after resizes the window to 640 x 300, while equal sizes leave it alone.
    ViewRect second{};
    if (m_plugView->getSize(&second) == kResultOk &&
        (second.getWidth() != first.getWidth() || second.getHeight() != first.getHeight())) {
        logInfo() << "view changed size to w x h : " << second.getWidth() << " x " << second.getHeight();
        window->resizeToView(second.getWidth(), second.getHeight());
    }
    window->place(saved);
    window->gui().showWindow(true);
    if (DorvelContext* context = getContext()) context->addGuiIdleListener(&window->idleListener());
    window->fillProgramMenu();
}

// Both ways of closing come through here, and the null test makes a second call harmless. The view
// is detached first, then loses its frame, and is released last.
void DorvelVST3::releaseView() {
    if (m_plugView == nullptr) return;
    pluginWatch.entering("editor close");
    m_plugView->removed();
    m_plugView->setFrame(nullptr);
    m_plugView->release();
    m_plugView = nullptr;
}

// The view is removed while the window it is embedded in still exists; only then is the window
// destroyed.
void DorvelVST3::closeUI() {
    releaseView();
    if (VST3EditorWindow* window = editorWindow()) window->destroy();
    m_editorWindow.store(nullptr, std::memory_order_release);
    Dorvel::closeUI();
}

void DorvelVST3::onEditorWindowClosed() {
    Parameter* openUIParameter = getParameter(idOpenUI);
    if (openUIParameter != nullptr) {
        setParameterValue(openUIParameter, false);
        markChanged(openUIParameter);
    }
    releaseView();
    // The exchange takes the window pointer and clears it in one step, so the idle listener is
    // removed at most once per stored window.
    if (VST3EditorWindow* window = m_editorWindow.exchange(nullptr, std::memory_order_acq_rel))
        if (DorvelContext* context = getContext()) context->removeGuiIdleListener(&window->idleListener());
    // Fired last, so whoever reacts to the parameter finds the view released and no window set.
    if (openUIParameter != nullptr) fireParameterUpdate(openUIParameter, true);
}

tresult DorvelVST3::resizeView(IPlugView* view, ViewRect* newSize) {
    VST3EditorWindow* window = editorWindow();
    // A request for another view, or one without a window or a size, is answered with kResultOk
    // and changes nothing.
    if (view == nullptr || view != m_plugView || window == nullptr || newSize == nullptr) return kResultOk;
    // The window takes the new size first and the view is then told through onSize, which is the
    // order VST 3 expects.
    window->resizeToView(newSize->getWidth(), newSize->getHeight());
    if (m_plugView != nullptr) m_plugView->onSize(newSize);
    return kResultOk;
}

void DorvelVST3::pluginRenamed(const std::string& newName) {
    if (VST3EditorWindow* window = editorWindow()) window->updateTitle(newName);
}

}  // namespace quorel
