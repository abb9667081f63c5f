#pragma once
// What the editing command tests share: a real document and undo processor, and the canvas's
// scene (fixed-advance fonts, no GL) showing the root group, with a view of 800 by 600 pixels
// so that pointer gestures can be driven without a display.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <utility>
#include <string>

#include "core/DorvelGroup.h"
#include "core/UnknownDorvel.h"
#include "engine/EditorInterfaces.h"
#include "engine/UndoProcessor.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/Cable.h"
#include "gui/canvas/Connector.h"
#include "gui/canvas/HeadlessCanvas.h"
#include "gui/canvas/Scene.h"
#include "gui/main/ClipboardCommands.h"
#include "gui/main/CommandBase.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"
#include "tests/gui/canvas/CanvasTestSupport.h"
#include "tests/persistence/DocumentTestSupport.h"

namespace quorel::test {

// The canvas as the commands see it: a scene showing one group.
using SceneCanvas = HeadlessCanvas;

// A module whose init fails.
class RefusingModule : public UnknownDorvel {
public:
    explicit RefusingModule(bool* destroyedFlag) : UnknownDorvel("com.test.Refusing"), destroyed(destroyedFlag) {}
    ~RefusingModule() override { *destroyed = true; }
    bool init(DorvelContext*, DSPInfo*) override { return false; }
    bool* destroyed;
};

class EditingCommandsTest : public DocumentFixture {
protected:
    EditingCommandsTest() {
        undo = instance->undoProcessor;
        canvas = std::make_unique<SceneCanvas>(instance.get(), &root());
        instance->patchbay = canvas.get();
        scene().needsGLInit = false;  // the view without GL: picking and gestures only
        scene().setViewSize(800, 600);
        setClipboardAccess(&clipboard);
    }
    ~EditingCommandsTest() override {
        setClipboardAccess(nullptr);
        canvas->scene.reset(nullptr);
        instance->patchbay = nullptr;
    }

    // A pointer event at a canvas point (zoom 1, the scene's pan).
    PointerEvent at(PointerEvent::Type type, double x, double y, bool shift = false, bool alt = false) {
        PointerEvent event;
        event.type = type;
        event.x = 400 + x + scene().panX();
        event.y = 300 - (y + scene().panY());
        event.shift = shift;
        event.alt = alt;
        event.leftHeld = type == PointerEvent::move;
        return event;
    }
    static PointerEvent centreOf(const Connector* pin, PointerEvent::Type type) {
        PointerEvent event;
        event.type = type;
        event.x = 400 + pin->getPosition().x + pin->getWidth() / 2;
        event.y = 300 - (pin->getPosition().y + pin->getHeight() / 2);
        event.leftHeld = type == PointerEvent::move;
        return event;
    }
    // Press on one pin, drag, release on another.
    void drawCable(const Connector* from, const Connector* to, bool shift = false) {
        PointerEvent press = centreOf(from, PointerEvent::leftDown);
        press.shift = shift;
        scene().onButton(press);
        PointerEvent move = centreOf(to, PointerEvent::move);
        move.shift = shift;
        scene().onDrag(move);
        PointerEvent release = centreOf(to, PointerEvent::leftUp);
        release.shift = shift;
        scene().onButton(release);
    }
    Connector* pin(const Dorvel* module, bool output, int32_t index) {
        return Scene::findConnector(scene().getChildren(), module->getUID(), output ? portOutput : portInput, index);
    }
    UnknownDorvel* shownAt(const std::string& type, uint32_t ins, uint32_t outs, float x, float y) {
        UnknownDorvel* module = addModule(type, ins, outs);
        module->setPlacement(WindowPlacement{x, y, 0, 0}, 0);
        createBody(&scene(), module, Point3{x, y, 0}, 30.0, 20.0);
        return module;
    }

    Scene& scene() { return canvas->scene; }
    int count(auto predicate) {
        return static_cast<int>(std::count_if(scene().getChildren().begin(), scene().getChildren().end(), predicate));
    }
    int boxes() { return count([](GLObject* n) { return dynamic_cast<Body*>(n) != nullptr; }); }
    int cables() { return count([](GLObject* n) { return dynamic_cast<Cable*>(n) != nullptr; }); }
    // A module of the registry, not yet in any group.
    Dorvel* newGain() {
        Dorvel* module = Factory::instance()->newInstance(instance.get(), "com.quorel.Gain", "");
        EXPECT_NE(module, nullptr);
        return module;
    }
    // The module on the canvas, as the first paint would draw it.
    UnknownDorvel* shown(const std::string& type, uint32_t ins = 1, uint32_t outs = 1) {
        UnknownDorvel* module = addModule(type, ins, outs);
        createBody(&scene(), module, Point3{}, 30.0, 20.0);
        return module;
    }
    // The root as the layout writer saves it: how many module and cable elements it holds.
    std::pair<int, int> savedCounts() {
        std::ostringstream text;
        XMLSerializer().saveToStream(text, &root(), instance.get(), false);
        auto count = [&](const std::string& tag) {
            int n = 0;
            const std::string all = text.str();
            for (size_t at = all.find(tag); at != std::string::npos; at = all.find(tag, at + 1)) ++n;
            return n;
        };
        return {count("<Dorvel id="), count("<Link producerId=")};
    }
    bool linked(const LinkInfo& link) {
        const auto& list = root().getLinkList();
        return std::find(list.begin(), list.end(), link) != list.end();
    }

    DefaultSkin skin;
    MemoryClipboard clipboard;
    UndoProcessor* undo = nullptr;
    std::unique_ptr<SceneCanvas> canvas;
};

}  // namespace quorel::test
