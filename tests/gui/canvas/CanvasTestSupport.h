#pragma once
// What the canvas tests share: the default skin of a real build as the process's skin, fonts
// with fixed advances, modules with the ports a test asks for, and a main window that keeps
// the information line's texts.

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <wx/image.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/Skin.h"
#include "engine/DorvelInstance.h"
#include "engine/EditorInterfaces.h"
#include "gui/canvas/CanvasFont.h"
#include "gui/canvas/Patchbay.h"
#include "gui/canvas/Scene.h"
#include "gui/main/ClipboardCommands.h"
#include "tests/persistence/LayoutTestSupport.h"

namespace quorel::test {

// One frame of the scene as the canvas paints it, read back from its GL buffer (device pixels,
// top row first).
inline wxImage canvasFrame(Patchbay& canvas, Scene& scene) {
    EXPECT_TRUE(canvas.makeCurrent());
    scene.paint();
    glFinish();
    const int w = scene.viewport[2], h = scene.viewport[3];
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    wxImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            image.SetRGB(x, h - 1 - y, p[0], p[1], p[2]);
        }
    return image;
}

// A canvas point as a point of the canvas window (window units, y from the top).
inline wxPoint canvasWindowPoint(const Patchbay& canvas, Scene& scene, double x, double y) {
    const double z = scene.getZoom(), scale = canvas.getBackingScale();
    const double w = scene.viewport[2], h = scene.viewport[3];
    return {static_cast<int>((w / 2 + z * (x + scene.panX())) / scale), static_cast<int>((h / 2 - z * (y + scene.panY())) / scale)};
}

// The clipboard as the copy and paste commands see it, held in memory.
class MemoryClipboard : public ClipboardAccess {
public:
    bool getText(std::string& out) override {
        out = text;
        return !text.empty();
    }
    bool setText(const std::string& value) override {
        if (refuses) return false;
        text = value;
        return true;
    }
    void clear() override { text.clear(); }
    std::string text;
    bool refuses = false;  // as a clipboard that cannot be opened, or takes no such text
};

inline std::string buildResources() { return std::string(DORVEL_PLUGIN_FOLDER) + "/DORVELVSTP2"; }

// The default skin as the process's skin, for the test's duration.
class DefaultSkin {
public:
    DefaultSkin() {
        Skin::destroy();
        Skin::setRoots(SkinRoots{buildResources(), {}});
        EXPECT_TRUE(Skin::instance()->load("default"));
    }
    ~DefaultSkin() {
        Skin::destroy();
        Skin::setRoots(SkinRoots{});
    }
    DefaultSkin(const DefaultSkin&) = delete;
    DefaultSkin& operator=(const DefaultSkin&) = delete;
};

// Every character advances by perCharacter units unless the text has an advance of its own.
class FixedFont : public CanvasFont {
public:
    explicit FixedFont(float perCharacterAdvance = 6.0f) : perCharacter(perCharacterAdvance) {}
    float advance(const std::string& text) override {
        auto found = advances.find(text);
        return found != advances.end() ? found->second : perCharacter * static_cast<float>(text.size());
    }
    void render(const std::string& text) override { rendered.push_back(text); }

    float perCharacter;
    std::map<std::string, float> advances;
    std::vector<std::string> rendered;
};

// Ports by kind for each direction (sample, MIDI, magnitude, frequency, discrete counts).
struct PinCounts {
    uint32_t sample = 0, midi = 0, magnitude = 0, frequency = 0, discrete = 0;
};

class PortModule : public Dorvel {
public:
    PortModule(const std::string& type, const std::string& name, const PinCounts& in, const PinCounts& out) {
        typeId = type;
        typeName = "Port Module";
        NamedObject::setName(name);
        numSampleIn = in.sample;
        numMidiIn = in.midi;
        numMagIn = in.magnitude;
        numFreqIn = in.frequency;
        numDiscreteIn = in.discrete;
        numSampleOut = out.sample;
        numMidiOut = out.midi;
        numMagOut = out.magnitude;
        numFreqOut = out.frequency;
        numDiscreteOut = out.discrete;
    }
    void process() override {}
    void setFlags(uint32_t value) { flags = value; }
    void setTypeNameText(const std::string& text) { typeName = text; }
    void nameInput(size_t i, const std::string& text) { inputPorts.at(i).name = text; }
};

class FakeMainWindow : public MainWindowInterface {
public:
    void onPlayToggleKey() override {}
    void close() override {}
    WindowPlacement getWindowPlacement() override { return {}; }
    wxWindow* getParentWindow() override { return nullptr; }
    void setInformationText(const std::string& text) override { texts.push_back(text); }
    void postStatusMessage(const std::string& text) override { notices.push_back(text); }
    std::string last() const { return texts.empty() ? std::string("<none>") : texts.back(); }
    std::vector<std::string> texts;
    std::vector<std::string> notices;  // status-line notices
};

// A scene with fixed-advance fonts over modules of a test context; modules owned here.
class CanvasBench {
public:
    CanvasBench() : scene(nullptr, nullptr) {
        auto normal = std::make_unique<FixedFont>();
        normalFont = normal.get();
        scene.font = std::move(normal);
        auto state = std::make_unique<FixedFont>(5.0f);
        stateFont = state.get();
        scene.stateFont = std::move(state);
        scene.font2x = std::make_unique<FixedFont>(12.0f);
        scene.italicFont2x = std::make_unique<FixedFont>(12.0f);
        scene.stateFont2x = std::make_unique<FixedFont>(10.0f);
        instance.mainWindow = &window;
    }
    ~CanvasBench() {
        instance.mainWindow = nullptr;
        for (GLObject* child : std::vector<GLObject*>(scene.getChildren())) delete scene.removeChild(child);
    }

    PortModule* make(const PinCounts& in, const PinCounts& out, const std::string& name = "Module",
                     const std::string& type = "com.test.canvas.Ports") {
        auto* module = new PortModule(type, name, in, out);
        module->setContext(&context);
        EXPECT_TRUE(module->init(&context, context.getDSPInfo()));
        modules.emplace_back(module);
        return module;
    }
    // Hover texts reach the main window through an engine instance.
    void withMainWindow(GLObject& object) { object.setContext(&instance); }

    layout::Instance context;
    DorvelInstance instance;
    FakeMainWindow window;
    Scene scene;
    FixedFont* normalFont = nullptr;
    FixedFont* stateFont = nullptr;
    std::vector<std::unique_ptr<Dorvel>> modules;
};

}  // namespace quorel::test
