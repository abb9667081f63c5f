// An install without any skin folder: neither the plug-in's resources nor the user's data folder
// holds "Skins". The editor opens on the built-in look: the canvas draws the patch's boxes and
// cables, and a double click through the X server on a box opens its window.

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <string>

#include "core/IdleListenerList.h"
#include "core/Parameter.h"
#include "core/Skin.h"
#include "gui/canvas/Body.h"
#include "gui/widgets/GuiServices.h"
#include "gui/widgets/TextControls.h"
#include "registry/Factory.h"
#include "tests/gui/main/MainWindowFixture.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {
namespace {

class WithoutSkinsTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (IsSkipped()) return;
        std::filesystem::create_directories(resources.file("images"));
        Skin::destroy();
        Skin::setRoots(SkinRoots{resources.str(), {userData.str()}});
        // As the editor's start loads the skin named in the preferences.
        loadSkin("default");
    }

    // A module of the registry's type in the shown group.
    Dorvel* addFromRegistry(const std::string& type, float x, float y) {
        Dorvel* module = Factory::instance()->newInstance(instance.get(), type, "");
        EXPECT_NE(module, nullptr) << type;
        if (module == nullptr) return nullptr;
        module->init(instance.get(), instance->getDSPInfo());
        module->setPlacement(WindowPlacement{x, y, 0, 0}, 0);
        root().addDorvel(module);
        return module;
    }
    Body* boxOf(const Dorvel* module) {
        std::vector<Body*> boxes;
        Scene::findBodiesOf(window->getCanvas()->getScene()->getChildren(), module, boxes);
        return boxes.empty() ? nullptr : boxes.front();
    }

    TempFolder resources, userData;
};

bool near(const Rgb& pixel, const Rgb& colour, int tolerance) {
    return std::abs(pixel.red - colour.red) <= tolerance && std::abs(pixel.green - colour.green) <= tolerance &&
           std::abs(pixel.blue - colour.blue) <= tolerance;
}

int pixelsNear(const wxImage& image, const Rgb& colour, int tolerance) {
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (near(pixelAt(image, x, y), colour, tolerance)) ++count;
    return count;
}

Rgb skinColour(const char* key) {
    const SkinColourBytes bytes = Skin::instance()->colourBytes(static_cast<uint32_t>(Skin::colourNumber(key)));
    return {bytes.red, bytes.green, bytes.blue};
}

TEST_F(WithoutSkinsTest, TheCanvasDrawsThePatchInTheBuiltInLookAndADoubleClickOpensABox) {
    const Skin& skin = *Skin::instance();
    EXPECT_TRUE(skin.skins().empty()) << "no skin folder anywhere";
    // The built-in look is the default skin's: light boxes on a dark canvas, pins spaced apart.
    EXPECT_EQ(skin.m_name, "Dorvel Default");
    EXPECT_EQ(skin.m_connectorInSpacing, 8);
    EXPECT_FALSE(skin.m_normalFont.empty()) << "the boxes' names need a font";
    const Rgb background = skinColour("background.color"), body = skinColour("body.color.bottom"),
              cable = skinColour("cable.sample.color");
    EXPECT_NE(background, body);

    Dorvel* source = addFromRegistry("com.quorel.Gain", -200, 120);
    Dorvel* sink = addFromRegistry("com.quorel.Gain", 100, -100);
    ASSERT_TRUE(source != nullptr && sink != nullptr);
    ASSERT_TRUE(link(root(), *source, 0, *sink, 0));
    build();
    pump(100);

    // What is missing is said once, on the status line and in one log line, rather than per file.
    window->statusTickAt(monotonicSeconds());
    const std::string notice = window->getStatusText(3)->GetLabel().utf8_string();
    EXPECT_EQ(notice, "No Skins folder: built-in look used");
    StaticText& field = *window->getStatusText(3);
    pump(50);
    saveScreenshot(captureWindow(frame->frame()), "status-without-skins", 1);
    EXPECT_LE(field.GetTextExtent(field.GetLabel()).x, field.GetSize().x) << "the notice is cut";
    std::vector<std::string> named, files;
    for (const std::string& line : log.texts())
        if (line.find("No Skins folder") != std::string::npos) named.push_back(line);
    for (const std::string& line : log.texts("E:"))
        if (line.find(".png") != std::string::npos || line.find("/Skins/") != std::string::npos) files.push_back(line);
    ASSERT_EQ(named.size(), 1u) << ::testing::PrintToString(named);
    EXPECT_TRUE(named[0].ends_with("/Skins: the built-in look is used")) << named[0];
    EXPECT_TRUE(files.empty()) << ::testing::PrintToString(files);

    Patchbay& canvas = *window->getCanvas();
    Scene& scene = *canvas.getScene();
    const wxImage frame = canvasFrame(canvas, scene);
    saveScreenshot(frame, "canvas-without-skins", 1);
    EXPECT_TRUE(near(pixelAt(frame, 4, 4), background, 8)) << pixelAt(frame, 4, 4);
    Body* box = boxOf(source);
    ASSERT_NE(box, nullptr);
    EXPECT_GT(box->getWidth(), 20.0);
    // Device pixels of the box's middle, and the cable anywhere between the two boxes.
    const double s = canvas.getBackingScale();
    const wxPoint middle = canvasWindowPoint(canvas, scene, box->getPosition().x + box->getWidth() / 2,
                                             box->getPosition().y + box->getHeight() / 2);
    const Rgb inside = pixelAt(frame, static_cast<int>(middle.x * s), static_cast<int>(middle.y * s));
    EXPECT_FALSE(near(inside, background, 30)) << "the box's middle shows the canvas: " << inside;
    EXPECT_GT(pixelsNear(frame, body, 24), 200) << "box pixels";
    EXPECT_GT(pixelsNear(frame, cable, 24), 20) << "cable pixels";

    // A double click on the box, as a user makes it, opens the module's window.
    Parameter* openUI = source->getParameter(Dorvel::idOpenUI);
    ASSERT_NE(openUI, nullptr);
    wxUIActionSimulator pointer;
    pointer.MouseMove(canvas.ClientToScreen(middle));
    pump(60);
    pointer.MouseDblClick();
    pump(200);
    bool open = false;
    EXPECT_TRUE(openUI->getValue(open));
    EXPECT_TRUE(open) << "the double click opened no window";
    source->closeUI();
}

}  // namespace
}  // namespace quorel::test
