#pragma once
// A real patch canvas in a frame on a real engine instance, for the tests of the canvas's
// events, menus and commands and of the palette: the canvas's clock steps when the test says,
// and every command the canvas makes is recorded before the real undo processor runs it.

#include <gtest/gtest.h>
#include <wx/glcanvas.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/DorvelGroup.h"
#include "core/UnknownDorvel.h"
#include "engine/UndoProcessor.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/Patchbay.h"
#include "gui/main/ClipboardCommands.h"
#include "tests/gui/canvas/CanvasTestSupport.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/persistence/DocumentTestSupport.h"

namespace quorel::test {

struct RecordedCommand {
    std::string className;  // demangled enough to compare: typeid name
    std::string name;
    bool done = false;
};

class EditorFixture : public DocumentFixture {
protected:
    void SetUp() override {
        if (!hasDisplay()) GTEST_SKIP() << "no X display";
        static constexpr int attributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, 0};
        if (!wxGLCanvas::IsDisplaySupported(attributes)) GTEST_SKIP() << "no GLX visual";
        setClipboardAccess(&clipboard);
        setCanvasClock([this] { return clock; });
        root().setName("Main");
        frame = std::make_unique<TestFrame>(wxSize(800, 600), "editor");
        canvas = new Patchbay(instance.get(), &root(), frame->panel(), wxID_ANY, wxPoint(0, 0), wxSize(800, 600));
        instance->patchbay = canvas;
        canvas->commandSink = [this](UndoableCommand* command) {
            RecordedCommand entry{command != nullptr ? typeid(*command).name() : "null",
                                  command != nullptr ? command->getName() : "", false};
            entry.done = instance->undoProcessor->submit(command);
            recorded.push_back(entry);
            return entry.done;
        };
        for (int i = 0; i < 50 && canvas->isFirstPaint(); ++i) pump(20);
        pump(50);
        ASSERT_FALSE(canvas->isFirstPaint());
    }
    void TearDown() override {
        if (canvas != nullptr) {
            canvas->setGroup(nullptr);
            canvas->Destroy();
            canvas = nullptr;
            instance->patchbay = nullptr;
        }
        frame.reset();
        pump();
        setCanvasClock(nullptr);
        setClipboardAccess(nullptr);
    }

    Scene& scene() { return *canvas->getScene(); }
    double scale() const { return canvas->getBackingScale(); }
    // A canvas point as a window point (window units, y from the top).
    wxPoint windowPoint(double x, double y) { return canvasWindowPoint(*canvas, scene(), x, y); }
    Body* boxOf(const Dorvel* module) {
        std::vector<Body*> boxes;
        Scene::findBodiesOf(scene().getChildren(), module, boxes);
        return boxes.empty() ? nullptr : boxes.front();
    }
    wxImage frameImage() { return canvasFrame(*canvas, scene()); }
    wxPoint centreOf(const Body* box) {
        return windowPoint(box->getPosition().x + box->getWidth() / 2, box->getPosition().y + box->getHeight() / 2);
    }
    // A module on the canvas: added to the shown group and given a box.
    UnknownDorvel* placed(const std::string& type, float x, float y, uint32_t ins = 1, uint32_t outs = 1) {
        UnknownDorvel* module = addModule(root(), type, ins, outs);
        module->setPlacement(WindowPlacement{x, y, 0, 0}, 0);
        canvas->setGroup(&root());
        return module;
    }
    void mouse(wxEventType type, const wxPoint& at, int modifiers = 0, bool leftHeld = false) {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.SetEventObject(canvas);
        event.m_leftDown = leftHeld || type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK;
        event.m_rightDown = type == wxEVT_RIGHT_DOWN;
        event.SetShiftDown((modifiers & wxMOD_SHIFT) != 0);
        event.SetControlDown((modifiers & wxMOD_CONTROL) != 0);
        canvas->GetEventHandler()->ProcessEvent(event);
    }
    // Hover there: the mouse limiter is given a period first.
    void hover(const wxPoint& at) {
        clock += 1.0;
        mouse(wxEVT_MOTION, at);
    }
    void command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(canvas);
        canvas->GetEventHandler()->ProcessEvent(event);
    }
    std::vector<std::string> recordedNames() const {
        std::vector<std::string> names;
        for (const RecordedCommand& entry : recorded) names.push_back(entry.name);
        return names;
    }
    template <typename T>
    bool recordedIs(size_t index) const {
        return index < recorded.size() && recorded[index].className == typeid(T).name();
    }

    DefaultSkin skin;
    MemoryClipboard clipboard;
    double clock = 100.0;
    std::unique_ptr<TestFrame> frame;
    Patchbay* canvas = nullptr;
    std::vector<RecordedCommand> recorded;
};

}  // namespace quorel::test
