// Boxes, pins and cables of a real patch drawn with OpenGL in a wxGLCanvas (Mesa's software
// renderer under Xvfb), read back with glReadPixels and written as a PNG for review.

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <wx/glcanvas.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "gui/canvas/Body.h"
#include "gui/canvas/Cable.h"
#include "gui/canvas/Connector.h"
#include "gui/widgets/SkinGraphics.h"
#include "tests/gui/canvas/CanvasTestSupport.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {
namespace {

// What the renderer is, once per run, for the test log.
void logRendererOnce() {
    static bool logged = false;
    if (logged) return;
    logged = true;
    if (FILE* pipe = popen("glxinfo -B 2>&1", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, pipe) != nullptr) std::fputs(line, stdout);
        pclose(pipe);
    } else {
        std::printf("glxinfo not available\n");
    }
}

// The frame as read back: rows from the bottom, as GL counts them.
struct Pixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    Rgb at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
    wxImage image() const {
        wxImage out(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Rgb c = at(x, y);
                out.SetRGB(x, height - 1 - y, c.red, c.green, c.blue);
            }
        return out;
    }
};

Rgb bytesOf(const RGBA& c) {
    auto byte = [](float v) { return static_cast<int>(v * 255.0f + 0.5f); };
    return {byte(c.red), byte(c.green), byte(c.blue)};
}

bool near(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

Connector* firstPin(Body* box, bool isOutput, int32_t kind) {
    for (GLObject* child : box->getChildren())
        if (auto* pin = dynamic_cast<Connector*>(child); pin && pin->isOutputPin() == isOutput && pin->getKind() == kind)
            return pin;
    return nullptr;
}

class CanvasDrawingTest : public ::testing::Test {
protected:
    Dorvel* make(const std::string& typeId) { return registry.make(typeId); }

    // A box of the source above one of the destination, moved so that the two pins of the kind
    // line up and the cable between them runs straight down.
    Cable* verticalPair(Scene& scene, const std::string& fromType, const std::string& toType, int32_t kind, float x,
                        double height) {
        Dorvel* from = make(fromType);
        Dorvel* to = make(toType);
        if (from == nullptr || to == nullptr) return nullptr;
        Body* upper = createBody(&scene, from, Point3{x, 70, 0}, 100, height);
        Body* lower = createBody(&scene, to, Point3{x, -120, 0}, 100, height);
        Connector* out = firstPin(upper, true, kind);
        Connector* in = firstPin(lower, false, kind);
        EXPECT_NE(out, nullptr) << fromType;
        EXPECT_NE(in, nullptr) << toType;
        if (out == nullptr || in == nullptr) return nullptr;
        lower->moveTo(Point3{x + (out->getPosition().x - in->getPosition().x), -120, 0});
        upper->layoutIfNeeded();
        lower->layoutIfNeeded();
        right = std::max(upper->getPosition().x + upper->getWidth(), lower->getPosition().x + lower->getWidth());
        return new Cable(&scene, LinkInfo{from->getUID(), static_cast<uint32_t>(out->getIndex()), to->getUID(),
                                          static_cast<uint32_t>(in->getIndex())});
    }

    ModuleBench registry;
    layout::Instance context;
    std::vector<std::unique_ptr<Dorvel>> modules;
    double right = 0;  // the right edge of the last pair's boxes
};

// A shown frame with a GL canvas whose context is current, set up as the scene sets GL up (a
// centred orthographic view of one unit per device pixel, blending), but without line
// smoothing, so that probes meet whole pixels.
class GLWindow {
public:
    explicit GLWindow(const wxSize& size) : frame(size) {
        canvas = new wxGLCanvas(frame.panel(), wxID_ANY, attributes, wxDefaultPosition, size);
        pump(100);
        context = std::make_unique<wxGLContext>(canvas);
        if (!context->IsOK() || !canvas->SetCurrent(*context)) return;
        ready = true;
        scale = canvas->GetContentScaleFactor();
        const wxSize client = canvas->GetClientSize();
        width = static_cast<int>(client.x * scale) & ~1;
        height = static_cast<int>(client.y * scale) & ~1;
        std::printf("content scale %.1f, viewport %d x %d\n", scale, width, height);
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-width / 2.0, width / 2.0, -height / 2.0, height / 2.0, -1.0, 1.0);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    static bool supported() { return wxGLCanvas::IsDisplaySupported(attributes); }

    // Frames of the scene on the skin's background, the last one read back.
    Pixels draw(Scene& scene, int frames = 1) const {
        const RGBA background = Skin::instance()->colour("background.color");
        for (int i = 0; i < frames; ++i) {
            glClearColor(background.red, background.green, background.blue, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            scene.renderObjects();
            glFinish();
        }
        Pixels pixels{width, height, std::vector<unsigned char>(static_cast<size_t>(width) * height * 3)};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.rgb.data());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return pixels;
    }
    // Scene point to device pixel, for a view at zoom 1 and no pan.
    std::pair<int, int> device(double x, double y) const {
        return {width / 2 + static_cast<int>(x), height / 2 + static_cast<int>(y)};
    }

    bool ready = false;
    double scale = 1.0;
    int width = 0, height = 0;

private:
    static constexpr int attributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, 0};
    TestFrame frame;
    wxGLCanvas* canvas = nullptr;
    std::unique_ptr<wxGLContext> context;
};

#define REQUIRE_GL()                                                                      \
    do {                                                                                  \
        REQUIRE_DISPLAY();                                                                \
        if (!GLWindow::supported()) GTEST_SKIP() << "no GLX visual on this display";      \
        logRendererOnce();                                                                \
    } while (0)

TEST_F(CanvasDrawingTest, APatchOfEveryPortKindDraws) {
    REQUIRE_GL();
    DefaultSkin skin;
    GLWindow window(wxSize(820, 320));
    ASSERT_TRUE(window.ready);
    const double s = window.scale;
    const int width = window.width;
    Skin::instance()->loadStateImages();

    Scene scene(nullptr, nullptr);
    scene.backingScale = s;
    scene.initFonts();
    const double boxHeight = 20 * s;
    struct Pair {
        const char* from;
        const char* to;
        int32_t kind;
    };
    const Pair pairs[] = {
        {"com.quorel.Gain", "com.quorel.Gain", portSample},
        {"com.quorel.MIDITranspose", "com.quorel.MIDITranspose", portMIDI},
        {"com.quorel.FFT", "com.quorel.MagBinaryOperator", portMagnitude},
        {"com.quorel.FFT", "com.quorel.FrequencyBinaryOperator", portFrequency},
        {"com.quorel.discrete.BinaryOperator", "com.quorel.discrete.BinaryOperator", portDiscrete},
    };
    std::map<int32_t, Cable*> cables;
    float x = static_cast<float>(-width / 2.0 + 20 * s);
    for (const Pair& pair : pairs) {
        cables[pair.kind] = verticalPair(scene, pair.from, pair.to, pair.kind, x, boxHeight);
        ASSERT_NE(cables[pair.kind], nullptr) << pair.from;
        x = static_cast<float>(right + 40 * s);
    }
    // The upper Gain muted (its icon), the lower one plain (its gradient).
    Body* muted = cables[portSample]->getSourceBody();
    Body* plain = cables[portSample]->getDestinationBody();
    muted->getModule()->setMode(Dorvel::modeMute, false);
    // A box in a custom colour, and a cable left without its destination.
    cables[portDiscrete]->getSourceBody()->getModule()->setBodyColour(0.9f, 0.3f, 0.1f, 1.0f);
    cables[portDiscrete]->getSourceBody()->updateColour();
    // A module that follows sync without a source: its "sync" badge in the inactive colour.
    auto* listener = new PortModule("com.test.canvas.Listener", "Listener", {.sample = 1}, {.sample = 1});
    modules.emplace_back(listener);
    ASSERT_TRUE(listener->init(&context, context.getDSPInfo()));
    listener->setFlags(Dorvel::defaultFlags | Dorvel::flagFollowsSync);
    const float listenerX = static_cast<float>(cables[portFrequency]->getSourceBody()->getPosition().x - 120 * s);
    Body* listening = createBody(&scene, listener, Point3{listenerX, static_cast<float>(-30 * s), 0}, 100, boxHeight);
    // A selected cable looping back up from it into the second FFT's sample input.
    Body* fftBox = cables[portFrequency]->getSourceBody();
    auto* loop = new Cable(&scene, LinkInfo{listener->getUID(), 0, fftBox->getModule()->getUID(),
                                            static_cast<uint32_t>(firstPin(fftBox, false, portSample)->getIndex())});
    loop->setSelected(true);
    Dorvel* alone = make("com.quorel.Gain");
    auto* orphan = new Cable(&scene, LinkInfo{alone->getUID(), 0, plain->getModule()->getUID(), 0});
    EXPECT_FALSE(orphan->isVisible());

    LogCapture log;
    const Pixels pixels = window.draw(scene, 2);
    const std::string shot = saveScreenshot(pixels.image(), "canvas-patch", 1);
    std::printf("screenshot: %s\n", shot.c_str());
    EXPECT_EQ(log.texts("E:"), std::vector<std::string>{"Cable::render has no src or dst!!!"})
        << "a cable without its pins is reported once, not every frame";
    EXPECT_FALSE(plain->isDirty()) << "the frame clears the dirty marks";

    auto device = [&](double sx, double sy) { return window.device(sx, sy); };
    const Rgb back = bytesOf(Skin::instance()->colour("background.color"));

    // A box's vertical gradient, from its bottom colour at the lower edge to its top colour at
    // the upper one, as the GL interpolates it over the pixel rows.
    auto expectGradient = [&](Body* box) {
        const Point3 at = box->getPosition();
        const Rgb lower = bytesOf(box->getBottomColour()), upper = bytesOf(box->getTopColour());
        for (int row : {2, static_cast<int>(box->getHeight()) / 2, static_cast<int>(box->getHeight()) - 3}) {
            const double f = (row + 0.5) / box->getHeight();
            const Rgb expected{static_cast<int>(lower.red + (upper.red - lower.red) * f),
                               static_cast<int>(lower.green + (upper.green - lower.green) * f),
                               static_cast<int>(lower.blue + (upper.blue - lower.blue) * f)};
            const auto [px, py] = device(at.x + box->getWidth() - 4 * s, at.y + row);
            EXPECT_TRUE(near(pixels.at(px, py), expected, 4))
                << box->getModule()->getName() << " row " << row << ": " << pixels.at(px, py) << " not " << expected;
        }
    };
    expectGradient(plain);
    Body* coloured = cables[portDiscrete]->getSourceBody();
    EXPECT_EQ(bytesOf(coloured->getTopColour()), (Rgb{230, 77, 26}));
    expectGradient(coloured);

    // The name is drawn in the font colour inside the box's left part.
    {
        const Point3 at = plain->getPosition();
        int dark = 0;
        for (int yy = 0; yy < plain->getHeight(); ++yy)
            for (int xx = 0; xx < 30 * s; ++xx) {
                const auto [tx, ty] = device(at.x + 5 * s + xx, at.y + yy);
                if (near(pixels.at(tx, ty), bytesOf(plain->getFontColour()), 60)) ++dark;
            }
        EXPECT_GT(dark, 10) << "the module's name";
    }

    // The mute icon stands right of the muted box's upper-right corner: its red ring is there,
    // and nothing like it right of the plain box.
    auto redPixels = [&](Body* box) {
        int count = 0;
        const Point3 at = box->getPosition();
        for (int yy = -20; yy < 0; ++yy)
            for (int xx = 1; xx < 20; ++xx) {
                const auto [ix, iy] = device(at.x + box->getWidth() + xx, at.y + box->getHeight() + yy);
                const Rgb c = pixels.at(ix, iy);
                if (c.red > 180 && c.green < 100 && c.blue < 100) ++count;
            }
        return count;
    };
    EXPECT_GT(redPixels(muted), 10);
    EXPECT_EQ(redPixels(plain), 0);

    // Each cable runs straight down its column in its kind's colour; the stipples leave gaps.
    struct Expectation {
        int32_t kind;
        int minimumGaps;  // background runs inside the column
        int maximumGaps;
    };
    const Expectation expectations[] = {
        {portSample, 0, 0}, {portMIDI, 4, 100}, {portMagnitude, 4, 100}, {portFrequency, 8, 200}, {portDiscrete, 0, 0}};
    for (const Expectation& e : expectations) {
        Cable* cable = cables[e.kind];
        const ControlPoints points = cable->controlPoints();
        ASSERT_EQ(points[0].x, points[3].x);
        const Rgb colour = bytesOf(cable->getColour());
        int drawn = 0, gaps = 0;
        bool inGap = false;
        const int top = static_cast<int>(points[0].y) - static_cast<int>(6 * s);
        const int bottom = static_cast<int>(points[3].y) + static_cast<int>(6 * s);
        for (int sy = top; sy > bottom; --sy) {
            const auto [cx, cy] = device(points[0].x, sy);
            const Rgb c = pixels.at(cx, cy);
            if (near(c, colour, 3)) {
                ++drawn;
                inGap = false;
            } else {
                EXPECT_TRUE(near(c, back, 3)) << "kind " << e.kind << " at " << sy << ": " << c;
                if (!inGap) ++gaps;
                inGap = true;
            }
        }
        EXPECT_GT(drawn, 5) << "kind " << e.kind;
        EXPECT_GE(gaps, e.minimumGaps) << "kind " << e.kind;
        EXPECT_LE(gaps, e.maximumGaps) << "kind " << e.kind;
    }

    // The badge stands left of the box, on its second line, in the inactive colour.
    {
        const Point3 at = listening->getPosition();
        int badge = 0, elsewhere = 0;
        const Rgb inactive = bytesOf(listening->getInactiveColour());
        for (int yy = 0; yy < static_cast<int>(20 * s); ++yy)
            for (int xx = 1; xx < static_cast<int>(40 * s); ++xx) {
                const auto [bx, by] = device(at.x - xx, at.y + 10 * s + yy);
                if (near(pixels.at(bx, by), inactive, 40)) ++badge;
                const auto [ox, oy] = device(at.x - xx, at.y + 30 * s + yy);
                if (near(pixels.at(ox, oy), inactive, 40)) ++elsewhere;
            }
        EXPECT_GT(badge, 10);
        EXPECT_EQ(elsewhere, 0);
    }
    // A selected cable is drawn in its selected colour.
    {
        const Point3 mid = bezierPoint(loop->controlPoints(), 0.5f);
        const Rgb selected = bytesOf(loop->getSelectedColour());
        int found = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const auto [lx, ly] = device(mid.x + dx, mid.y + dy);
                if (near(pixels.at(lx, ly), selected, 3)) ++found;
            }
        EXPECT_GT(found, 2);
    }

    delete scene.removeChild(orphan);
}

TEST_F(CanvasDrawingTest, AZoomStepMovesPinsFixedToTheViewAndHiddenCablesFade) {
    REQUIRE_GL();
    DefaultSkin skin;
    GLWindow window(wxSize(200, 200));
    ASSERT_TRUE(window.ready);
    DorvelGroup group(nullptr);
    Scene scene(nullptr, &group);
    scene.backingScale = window.scale;
    PortModule* shown = new PortModule("com.test.canvas.Group", "Group", {.sample = 1}, {.sample = 1});
    modules.emplace_back(shown);
    ASSERT_TRUE(shown->init(&context, context.getDSPInfo()));
    auto* edge = new Connector(&scene, shown, 1, portSample, 0, 0, 8, 8, Point3{-50, 60, 0});
    edge->setFixedToView(true);
    auto* free = new Connector(&scene, shown, 0, portSample, 0, 0, 8, 8, Point3{40, -60, 0});

    window.draw(scene);
    EXPECT_EQ(edge->getPosition(), (Point3{-50, 60, 0})) << "ratio 1 draws it as it is";
    group.setZoom(2.0);
    scene.previousZoom = 1.0;
    scene.zoomChanged = true;
    window.draw(scene);
    EXPECT_FALSE(scene.zoomChanged);
    EXPECT_EQ(edge->getPosition(), (Point3{-25, 30, 0})) << "halved so it keeps its place on the window";
    EXPECT_EQ(free->getPosition(), (Point3{40, -60, 0}));
    window.draw(scene);
    EXPECT_EQ(edge->getPosition(), (Point3{-25, 30, 0})) << "and it stays halved";

    // A cable between the two pins, drawn once as it is and once with the cables hidden.
    group.setZoom(1.0);
    edge->setPosition(-50, 60, 0);
    auto* cable = new Cable(&scene, LinkInfo{shown->getUID(), 0, shown->getUID(), 0});
    ASSERT_TRUE(cable->isVisible());
    const Point3 middle = bezierPoint(cable->controlPoints(), 0.45f);  // between two drawn points
    const auto [mx, my] = window.device(middle.x, middle.y);
    const Rgb back = bytesOf(Skin::instance()->colour("background.color"));
    const Rgb colour = bytesOf(cable->getColour());
    EXPECT_TRUE(near(window.draw(scene).at(mx, my), colour, 3));
    scene.cablesHidden = true;
    const Rgb faded = window.draw(scene).at(mx, my);
    EXPECT_TRUE(near(faded, back, 12)) << faded;
    EXPECT_FALSE(near(faded, back, 0)) << "drawn at 5 % opacity";
}

// A default skin file without a key (an empty one), its images beside it: the canvas is drawn in
// the built-in look, not black: the background, a box's colours and a cable's as the built-in
// skin gives them.
TEST_F(CanvasDrawingTest, AnEmptyDefaultSkinFileDrawsInTheBuiltInLook) {
    REQUIRE_GL();
    namespace fs = std::filesystem;
    TempFolder resources;
    fs::copy(buildResources() + "/Skins", resources.file("Skins"), fs::copy_options::recursive);
    std::ofstream(resources.file("Skins/default/skin"), std::ios::trunc).flush();
    Skin builtIn(SkinRoots{});
    builtIn.loadBuiltIn();
    Skin::destroy();
    Skin::setRoots(SkinRoots{resources.str(), {}});
    struct Restore {
        ~Restore() {
            Skin::destroy();
            Skin::setRoots(SkinRoots{});
        }
    } restore;
    ASSERT_TRUE(Skin::instance()->load("default"));
    EXPECT_EQ(Skin::instance()->loadStateImages(), "");

    GLWindow window(wxSize(400, 320));
    ASSERT_TRUE(window.ready);
    Scene scene(nullptr, nullptr);
    scene.backingScale = window.scale;
    scene.initFonts();
    Cable* cable = verticalPair(scene, "com.quorel.Gain", "com.quorel.Gain", portSample, -100, 20 * window.scale);
    ASSERT_NE(cable, nullptr);
    const Pixels pixels = window.draw(scene, 2);
    std::printf("screenshot: %s\n", saveScreenshot(pixels.image(), "canvas-empty-skin", 1).c_str());

    const Rgb back = bytesOf(builtIn.colour("background.color"));
    EXPECT_EQ(pixels.at(2, 2), back);
    Body* box = cable->getDestinationBody();
    EXPECT_EQ(bytesOf(box->getTopColour()), bytesOf(builtIn.colour("body.color.top")));
    EXPECT_EQ(bytesOf(box->getBottomColour()), bytesOf(builtIn.colour("body.color.bottom")));
    const Point3 at = box->getPosition();
    const auto [bx, by] = window.device(at.x + box->getWidth() - 4 * window.scale, at.y + box->getHeight() / 2);
    EXPECT_FALSE(near(pixels.at(bx, by), back, 20)) << "the box is drawn: " << pixels.at(bx, by);
    const Rgb colour = bytesOf(builtIn.colour("cable.sample.color"));
    EXPECT_EQ(bytesOf(cable->getColour()), colour);
    const ControlPoints points = cable->controlPoints();
    int drawn = 0;
    for (int sy = static_cast<int>(points[0].y) - 8; sy > static_cast<int>(points[3].y) + 8; --sy) {
        const auto [cx, cy] = window.device(points[0].x, sy);
        if (near(pixels.at(cx, cy), colour, 3)) ++drawn;
    }
    EXPECT_GT(drawn, 5) << "the cable is drawn";
}

}  // namespace
}  // namespace quorel::test
