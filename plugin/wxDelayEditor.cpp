#include "plugin/wxDelayEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "base/PluginLog.h"
#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "engine/DorvelInstance.h"
#include "platform/memory/FreeMemory.h"
#include "plugin/BridgeProtocol.h"
#include "plugin/DorvelVSTPlugin.h"
#include "plugin/GuiObject.h"
#include "plugin/HostGUITimer.h"

namespace {

VstInt16 toRectUnit(double value) {
    const double clamped = std::clamp(std::round(value), 0.0, double(std::numeric_limits<VstInt16>::max()));
    return static_cast<VstInt16>(clamped);
}

}  // namespace

wxDelayEditor::wxDelayEditor(AudioEffect* owner) : AEffEditor(owner), guiThread(pthread_self()) {
    const int32_t width = quorel::readPreference(quorel::pref::mainWindowPluginModeWidth);
    const int32_t height = quorel::readPreference(quorel::pref::mainWindowPluginModeHeight);
    rect.top = 0;
    rect.left = 0;
    rect.bottom = toRectUnit(height - 1);
    rect.right = toRectUnit(width - 1);
}

wxDelayEditor::~wxDelayEditor() {
    if (view) close();
}

quorel::ui::EditorRuntime* wxDelayEditor::usableRuntime() {
    quorel::ui::EditorRuntime* runtime = quorel::loadedEditorRuntime();
    if (runtime == nullptr || !runtime->editorPossible() || !runtime->start()) {
        // The toolkit cannot run here after all: hosts that look at the flag again see it gone.
        if (effect != nullptr) effect->getAeffect()->flags &= ~effFlagsHasEditor;
        return nullptr;
    }
    return runtime;
}

bool wxDelayEditor::getRect(ERect** out) {
    if (out == nullptr) return false;
    *out = nullptr;
    quorel::ui::EditorRuntime* runtime = usableRuntime();
    if (runtime == nullptr) return false;
    const double scale = runtime->contentScale();
    scaledRect.top = toRectUnit(rect.top * scale);
    scaledRect.left = toRectUnit(rect.left * scale);
    scaledRect.bottom = toRectUnit(rect.bottom * scale);
    scaledRect.right = toRectUnit(rect.right * scale);
    *out = &scaledRect;
    return true;
}

int32_t wxDelayEditor::hostModeFor(const std::string& hostProduct) { return hostProduct == "Live" ? liveHostMode : -1; }

bool wxDelayEditor::open(void* parentWindow) {
    auto* plugin = dynamic_cast<DorvelVSTPlugin*>(effect);
    if (plugin == nullptr || parentWindow == nullptr) return false;
    quorel::ui::EditorRuntime* runtime = usableRuntime();
    if (runtime == nullptr) return false;
    if (plugin->getHostProduct() == "Product string")
        quorel::logInfo() << "effEditIdle coming from a secondary thread, non merci!";
    if (plugin->getInstance() == nullptr) {
        quorel::logError() << "GUI opened before plugin??";
        if (!plugin->isInitialized()) plugin->init();
    }
    // The editor is built for an engine instance: without one there is nothing to show.
    if (plugin->getInstance() == nullptr) return false;
    instance = plugin->getInstance();
    if (view) {
        if (systemWindow == parentWindow) {
            quorel::logError() << "BUT I'M ALREADY OPENED #?!?!";
            return true;
        }
        // Another window: the editor moves there rather than staying behind in the old one.
        close();
    }
    quorel::ui::EditorRequest request;
    request.hostWindow = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parentWindow));
    request.width = instance->editorWidth;
    request.height = instance->editorHeight;
    request.hostMode = hostModeFor(plugin->getHostProduct());
    request.hostVendor = plugin->getHostVendor();
    request.hostProduct = plugin->getHostProduct();
    view = runtime->open(request, instance);
    if (!view) return false;
    quorel::HostGUITimer::editorOpened();
    systemWindow = parentWindow;
    if (instance->mainWindow != nullptr) view->focus();
    return true;
}

void wxDelayEditor::close() {
    quorel::logInfo() << "PluginEditor::close";
    const bool wasOpen = view != nullptr;
    if (wasOpen) quorel::HostGUITimer::editorClosed();
    view.reset();
    systemWindow = nullptr;
    // The bridge's child is the plug-in's own process: what the editor's windows and drawing held
    // goes back to the system rather than stay with the allocator (a host's process is left alone).
    if (wasOpen && std::getenv(quorel::bridge::childEnvironment) != nullptr) quorel::memory::returnFreeMemory();
}

void wxDelayEditor::idle() {
    // The toolkit and the GUI timer belong to the host's GUI thread.
    if (pthread_equal(pthread_self(), guiThread) == 0) return;
    if (quorel::ui::EditorRuntime* runtime = quorel::ui::editorRuntime()) runtime->pump();
    quorel::HostGUITimer::hostIdle();
}

bool wxDelayEditor::passKey(const VstKeyCode& keyCode, bool pressed) {
    auto* plugin = dynamic_cast<DorvelVSTPlugin*>(effect);
    const quorel::DorvelInstance* current = plugin != nullptr ? plugin->getInstance() : nullptr;
    // Without a main window nothing would take the key: it counts as used, so that the host does
    // not make it a shortcut of its own.
    if (current == nullptr || current->mainWindow == nullptr) return pressed;
    if (!view || !view->isAlive()) return false;
    quorel::ui::HostKey key;
    key.character = keyCode.character;
    key.virtualKey = keyCode.virt;
    key.modifiers = keyCode.modifier;
    return view->key(key, pressed);
}

bool wxDelayEditor::onKeyDown(VstKeyCode& keyCode) { return passKey(keyCode, true); }

bool wxDelayEditor::onKeyUp(VstKeyCode& keyCode) { return passKey(keyCode, false); }

void wxDelayEditor::setSize(int32_t width, int32_t height) {
    rect.bottom = toRectUnit(height);
    rect.right = toRectUnit(width);
    if (view) view->resize(width, height);
}
