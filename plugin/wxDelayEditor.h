#pragma once
// The plug-in's editor: answers the host's editor opcodes and builds the main window inside the
// X11 window the host hands over, through the process's editor runtime (platform/ui/). The
// plug-in object makes one when the runtime says an editor can exist here, and deletes it.
//
// Host's GUI thread only.

#include <pthread.h>

#include <cstdint>
#include <memory>

#include "core/GuiIdleListener.h"
#include "platform/ui/EditorRuntime.h"
#include "platform/vst2/AudioEffect.h"

class DorvelVSTPlugin;

namespace quorel {
class DorvelInstance;
}

class wxDelayEditor : public AEffEditor, public quorel::GuiIdleListener {
public:
    static constexpr int32_t liveHostMode = 11;

    // The rectangle starts one pixel short of the stored editor size ("MainWindow.pluginModeWidth"
    // and "MainWindow.pluginModeHeight", default 800 by 600).
    explicit wxDelayEditor(AudioEffect* effect);
    // Closes an editor the host left open: its windows must not outlive the engine instance.
    ~wxDelayEditor() override;

    AudioEffect* getEffect() const { return effect; }
    // The rectangle in physical pixels (the logical one times the display scale); starts the
    // runtime. False where no editor can open.
    bool getRect(ERect** rect) override;
    bool open(void* parentWindow) override;
    void close() override;
    bool isOpen() override { return systemWindow != nullptr; }
    // Runs the toolkit's pending events and the GUI timer's host beat; nothing when a host calls it
    // from another thread than the one that made the plug-in object.
    void idle() override;
    // A key the host holds and passes on (effEditKeyDown, effEditKeyUp) goes into the editor's
    // focused control: true when the editor used it.
    bool onKeyDown(VstKeyCode& keyCode) override;
    bool onKeyUp(VstKeyCode& keyCode) override;
    void onGuiIdle(double /*elapsedMilliseconds*/) override {}

    // The main window resized the editor (logical pixels): the next getRect reports exactly this.
    void setSize(int32_t width, int32_t height);
    // Logical pixels: top, left, bottom, right.
    const ERect& getLogicalRect() const { return rect; }
    quorel::ui::HostEditor* getView() const { return view.get(); }
    quorel::DorvelInstance* getInstance() const { return instance; }
    // The host mode the main window is built with for a host product.
    static int32_t hostModeFor(const std::string& hostProduct);

private:
    quorel::ui::EditorRuntime* usableRuntime();
    bool passKey(const VstKeyCode& keyCode, bool pressed);

    ERect rect{};
    ERect scaledRect{};
    std::unique_ptr<quorel::ui::HostEditor> view;
    quorel::DorvelInstance* instance = nullptr;
    pthread_t guiThread;
};
