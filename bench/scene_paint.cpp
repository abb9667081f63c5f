// One frame of the patch canvas: Scene::paint over 500 boxes and 1,000 curved cables (with the
// radar, group path and overlays), against a plain immediate-mode loop drawing the same
// primitives (each box's shaded quad and outline, its five pins, each cable's 31-point
// stippled line strip) in alternating rounds of the same run (goal: at most 3 times the loop).
// Both end with glFinish and are timed by the wall clock, as Mesa's software renderer draws on
// threads of its own. The GL context is a headless one of Mesa (EGL, surfaceless) drawing into
// a framebuffer object of 1,600 by 1,000 pixels; texts are not drawn (fonts of fixed advances).

#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cstdio>

#include "bench/ScenePatch.h"
#include "gui/canvas/CableGeometry.h"
#include "gui/canvas/Connector.h"

namespace {

using namespace quorel;

constexpr int width = 1600, height = 1000;

// A compatibility GL context of Mesa without a window, current on this thread, drawing into a
// framebuffer object.
class HeadlessGL {
public:
    HeadlessGL() {
        auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getDisplay == nullptr) return;
        display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return;
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        eglChooseConfig(display, configAttributes, &config, 1, &count);
        if (!eglBindAPI(EGL_OPENGL_API)) return;
        context = eglCreateContext(display, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
        if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) return;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        ready = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (ready) std::printf("GL renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    }
    ~HeadlessGL() {
        if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
        if (display != EGL_NO_DISPLAY) eglTerminate(display);
    }
    bool ready = false;

private:
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint framebuffer = 0, colour = 0;
};

double wallNanos() {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

struct Primitives {
    struct Box {
        float x, y, w, h;
        std::vector<std::array<float, 4>> pins;  // x, y, w, h
    };
    std::vector<Box> boxes;
    std::vector<std::vector<Point3>> cables;
};

Primitives primitivesOf(bench::ScenePatch& patch) {
    Primitives out;
    for (GLObject* node : patch.scene->getChildren()) {
        if (auto* box = dynamic_cast<Body*>(node)) {
            Primitives::Box b{box->getPosition().x, box->getPosition().y, static_cast<float>(box->getWidth()),
                              static_cast<float>(box->getHeight()), {}};
            for (GLObject* child : box->getChildren())
                if (auto* pin = dynamic_cast<Connector*>(child))
                    b.pins.push_back({pin->getPosition().x, pin->getPosition().y, static_cast<float>(pin->getWidth()),
                                      static_cast<float>(pin->getHeight())});
            out.boxes.push_back(b);
        } else if (auto* cable = dynamic_cast<Cable*>(node)) {
            std::vector<Point3> line;
            for (int k = 0; k <= 30; ++k) line.push_back(bezierPoint(cable->controlPoints(), k / 30.0f));
            out.cables.push_back(std::move(line));
        }
    }
    return out;
}

void plainFrame(const Primitives& primitives) {
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (const auto& line : primitives.cables) {
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, 0xFFFF);
        glLineWidth(2.0f);
        glColor4f(0.8f, 0.2f, 0.2f, 1.0f);
        glBegin(GL_LINE_STRIP);
        for (const Point3& p : line) glVertex3f(p.x, p.y, 0.0f);
        glEnd();
        glDisable(GL_LINE_STIPPLE);
    }
    for (const auto& box : primitives.boxes) {
        for (const auto& pin : box.pins) {
            glColor4f(0.9f, 0.8f, 0.3f, 1.0f);
            glBegin(GL_QUADS);
            glVertex3f(pin[0], pin[1], 0);
            glVertex3f(pin[0] + pin[2], pin[1], 0);
            glVertex3f(pin[0] + pin[2], pin[1] + pin[3], 0);
            glVertex3f(pin[0], pin[1] + pin[3], 0);
            glEnd();
        }
        glBegin(GL_QUADS);
        glColor4f(0.5f, 0.5f, 0.5f, 1.0f);
        glVertex3f(box.x, box.y, 0);
        glVertex3f(box.x + box.w, box.y, 0);
        glColor4f(0.7f, 0.7f, 0.7f, 1.0f);
        glVertex3f(box.x + box.w, box.y + box.h, 0);
        glVertex3f(box.x, box.y + box.h, 0);
        glEnd();
        glColor4f(0.2f, 0.2f, 0.2f, 1.0f);
        glBegin(GL_LINE_LOOP);
        glVertex3f(box.x, box.y, 0);
        glVertex3f(box.x + box.w, box.y, 0);
        glVertex3f(box.x + box.w, box.y + box.h, 0);
        glVertex3f(box.x, box.y + box.h, 0);
        glEnd();
    }
    glFinish();
}

void BM_ScenePaint(benchmark::State& state) {
    HeadlessGL gl;
    if (!gl.ready) {
        state.SkipWithError("no headless GL context (EGL surfaceless)");
        return;
    }
    bench::ScenePatch patch;
    Scene& scene = *patch.scene;
    scene.needsGLInit = false;
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    scene.setViewSize(width, height);
    const Primitives primitives = primitivesOf(patch);
    scene.paint();  // first frame: layouts
    glFinish();
    double measured = 0, reference = 0;
    for (auto _ : state) {
        const double start = wallNanos();
        scene.paint();
        glFinish();
        const double middle = wallNanos();
        plainFrame(primitives);
        reference += wallNanos() - middle;
        measured += middle - start;
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["scene_ms"] = measured / frames * 1e-6;
    state.counters["plain_ms"] = reference / frames * 1e-6;
    state.counters["ratio"] = measured / reference;
}
BENCHMARK(BM_ScenePaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
