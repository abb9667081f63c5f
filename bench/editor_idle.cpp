// The host's editor idle while the patch canvas repaints: a plug-in object of the two-channel
// effect build, in process, with a 200-box layout, its editor open in an X11 window of our own.
// Each round processes one audio block (late when it takes longer than its own duration), asks
// the canvas for a repaint and times one effEditIdle, which pumps the toolkit and paints; then it
// times a bare paint of the same scene (the canvas's context made current, Scene::paint, flush,
// swap). Goal: the idle at most 1.5 times the bare paint, no late block. Needs an X display
// (xvfb-run -a -s "-screen 0 1600x1200x24 +extension GLX"), Mesa's software renderer.

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Skin.h"
#include "engine/DorvelInstance.h"
#include "gui/canvas/Patchbay.h"
#include "gui/widgets/GuiServices.h"
#include "plugin/BuildIdentity.h"
#include "plugin/DorvelVSTPlugin.h"
#include "plugin/PluginEntry.h"
#include "tools/testhost/TestHost.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int boxCount = 200;
// At 44100 samples per second a block lasts 512 / 44100 s, about 11.6 ms, which is the deadline
// that beat() checks.
constexpr int blockSize = 512;
constexpr double sampleRate = 44100.0;

// Builds the layout as XML text: 20 columns by 10 rows. Box 45 is in column 5 of row 2, so x = 5 *
// 38 - 380 = -190 and y = 260 - 2 * 52 = 156. The column step of 38 is less than the box width of
// 100, so neighbours in a row overlap.
std::string gridLayout() {
    std::ostringstream text;
    text << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
         << "\t<DorvelGroup id=\"G_bench\" displayName=\"Bench\">\n"
         << "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_device\" displayName=\"Dorvel Plugin\"/>\n";
    for (int i = 0; i < boxCount; ++i)
        text << "\t\t<Dorvel id=\"D_" << i << "\" type=\"com.quorel.MIDIGate\" displayName=\"Gate " << i << "\">"
             << "<Geometry x=\"" << (i % 20) * 38 - 380 << "\" y=\"" << 260 - (i / 20) * 52
             << "\" w=\"100\" h=\"20\"/></Dorvel>\n";
    // Links each box to the next one. The bound i + 1 < boxCount ends the chain at the last box,
    // which gives 199 links.
    for (int i = 0; i + 1 < boxCount; ++i)
        text << "\t\t<Link producerId=\"D_" << i << "\" producerChannel=\"0\" listenerId=\"D_" << i + 1
             << "\" listenerChannel=\"0\"/>\n";
    text << "\t</DorvelGroup>\n</BoardLayout>\n";
    return text.str();
}

// Answers the plug-in's questions to its host. Rate and block size must agree with what the
// constructor dispatches, hence the shared constants; opcodes without a case get 0.
VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterGetSampleRate: return static_cast<VstIntPtr>(sampleRate);
    case audioMasterGetBlockSize: return blockSize;
    case audioMasterSizeWindow: return 1;
    default: return 0;
    }
}

// The constructor does the whole setup and returns at the first failure with error set. The
// members filled in after that point keep their null or empty defaults, so callers must check
// error before they use beat() or canvas.
class EditorRig {
public:
    EditorRig() {
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || *name == '\0') {
            error = "no X display (run under xvfb-run)";
            return;
        }
        // Set before the toolkit starts, because the editor's parent is an X11 window. The last
        // argument overwrites a value already in the environment.
        setenv("GDK_BACKEND", "x11", 1);
        quorel::installGuiServices();
        effect = createDorvelEffect(&hostCallback, findBuildIdentity(false, 2));
        if (effect == nullptr) {
            error = "no plug-in object";
            return;
        }
        // Rate and block size go in while the effect is still switched off; effMainsChanged with 1
        // then turns it on, and effStartProcess follows before the first audio block.
        dispatch(effOpen);
        dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
        dispatch(effSetBlockSize, 0, blockSize);
        dispatch(effMainsChanged, 0, 1);
        dispatch(effStartProcess);
        std::vector<uint8_t> chunk;
        // The short circuit sends the chunk only if the layout could be wrapped. A reply of 0 from
        // effSetChunk counts as refusal.
        if (!quorel::TestHost::wrapLayout(gridLayout(), chunk) ||
            dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data()) == 0) {
            error = "the layout was refused";
            return;
        }
        // This program is no bundle: the skin comes from the resources of the real build.
        quorel::Skin::destroy();
        // The order matters: the old skin is dropped, the roots are set, and only then does
        // instance() load from them. All of it comes before effEditOpen, so the editor opens with
        // this skin.
        quorel::Skin::setRoots(quorel::SkinRoots{std::string(DORVEL_PLUGIN_FOLDER) + "/DORVELVSTP2", {}});
        if (!quorel::Skin::instance()->load("default")) {
            error = "no default skin in the DORVELVSTP2 build's resources";
            return;
        }
        // The effect writes a pointer to its own rectangle here, so nothing is freed. The size is
        // asked for first because the parent window is created from it.
        ERect* rect = nullptr;
        if (dispatch(effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr) {
            error = "no editor";
            return;
        }
        display = XOpenDisplay(nullptr);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(rect->right),
                                     static_cast<unsigned>(rect->bottom), 0, 0, 0);
        XMapWindow(display, window);
        // Waits until the server has handled the create and map requests, so the window exists
        // before its id is passed to the editor.
        XSync(display, False);
        if (dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(window))) == 0) {
            error = "the editor did not open";
            return;
        }
        // The plug-in runs in this process, so its object can be reached from the AEffect. The
        // dynamic_cast yields null if the patchbay is of another type, which ends the setup.
        auto* plugin = static_cast<DorvelVSTPlugin*>(AudioEffect::fromEffect(effect));
        canvas = dynamic_cast<quorel::Patchbay*>(plugin->getInstance()->patchbay);
        if (canvas == nullptr) {
            error = "no canvas";
            return;
        }
        // Each direction uses one flat buffer in which channel c starts at c * 512. The channel
        // pointers point into these vectors, so they must not be resized afterwards.
        ins.assign(static_cast<size_t>(effect->numInputs) * blockSize, 0.0f);
        outs.assign(static_cast<size_t>(effect->numOutputs) * blockSize, 0.0f);
        for (int c = 0; c < effect->numInputs; ++c) inPointers.push_back(ins.data() + c * blockSize);
        for (int c = 0; c < effect->numOutputs; ++c) outPointers.push_back(outs.data() + c * blockSize);
        // At 20 ms of sleep each, 50 beats let the editor settle for at least a second before
        // anything is measured.
        for (int i = 0; i < 50; ++i) beat();
    }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    // One audio block, then the host's 20 ms cadence.
    void beat() {
        const auto start = Clock::now();
        effect->processReplacing(effect, inPointers.data(), outPointers.data(), blockSize);
        // Only processReplacing is inside this time, so painting and sleeping cannot make a block
        // late.
        if (std::chrono::duration<double>(Clock::now() - start).count() > blockSize / sampleRate) ++lateBlocks;
        ++blocks;
        // Empties the queue of our own display connection; the events are discarded.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        dispatch(effEditIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // Empty means the rig is ready for use.
    std::string error;
    AEffect* effect = nullptr;
    Display* display = nullptr;
    Window window = 0;
    quorel::Patchbay* canvas = nullptr;
    std::vector<float> ins, outs;
    std::vector<float*> inPointers, outPointers;
    int64_t blocks = 0;
    int64_t lateBlocks = 0;
};

// Built on the first call and shared by later ones, so repeated runs reuse the open editor.
EditorRig& rig() {
    static EditorRig* shared = new EditorRig;  // the toolkit is never torn down
    return *shared;
}

void BM_EditorIdleAgainstBarePaint(benchmark::State& state) {
    EditorRig& r = rig();
    if (!r.error.empty()) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    double idleSeconds = 0.0, bareSeconds = 0.0;
    int64_t rounds = 0, unpainted = 0;
    // The rig's counts also cover the warm-up beats and earlier runs, so only the differences from
    // here are reported.
    const int64_t lateBefore = r.lateBlocks, blocksBefore = r.blocks;
    for (auto _ : state) {
        r.beat();
        // Compared after the idle to detect a round in which the requested repaint did not happen;
        // without this, a cheap idle could simply mean that nothing was painted.
        const int framesBefore = r.canvas->drawnFrames;
        r.canvas->refreshCanvas();
        auto start = Clock::now();
        r.dispatch(effEditIdle);
        const double idle = std::chrono::duration<double>(Clock::now() - start).count();
        if (r.canvas->drawnFrames == framesBefore) ++unpainted;

        start = Clock::now();
        if (r.canvas->makeCurrent()) {
            r.canvas->getScene()->paint();
            glFlush();
            r.canvas->SwapBuffers();
        }
        const double bare = std::chrono::duration<double>(Clock::now() - start).count();
        // Only the idle becomes the iteration time. The beat with its sleep and the bare paint
        // stay out of it.
        state.SetIterationTime(idle);
        idleSeconds += idle;
        bareSeconds += bare;
        ++rounds;
    }
    // Protects the divisions below when the loop body did not run.
    if (rounds == 0) return;
    state.counters["idle_ms"] = 1000.0 * idleSeconds / static_cast<double>(rounds);
    state.counters["bare_paint_ms"] = 1000.0 * bareSeconds / static_cast<double>(rounds);
    state.counters["ratio"] = idleSeconds / bareSeconds;
    state.counters["idles_without_paint"] = static_cast<double>(unpainted);
    state.counters["late_blocks"] = static_cast<double>(r.lateBlocks - lateBefore);
    state.counters["blocks"] = static_cast<double>(r.blocks - blocksBefore);
}
// UseManualTime makes the library take the time from SetIterationTime. The count is fixed because
// each round also sleeps 20 ms that the manual time does not show; 100 rounds take at least 2
// seconds.
BENCHMARK(BM_EditorIdleAgainstBarePaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
