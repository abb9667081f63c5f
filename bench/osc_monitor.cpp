// The OSC message monitor: one line queued from a producer thread against a push_back of the same
// line under an uncontended std::mutex in the same run (goal: at most 1.5 times), and one GUI
// tick flushing 500 lines into a monitor window's text area (needs an X display; skipped without).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <wx/app.h>

#include <mutex>
#include <string>
#include <vector>

#include "gui/widgets/TextControls.h"
#include "gui/windows/OSCMonitorWindow.h"
#include "osc/OSCMonitor.h"

namespace {

using namespace quorel;

const std::string line = "127.0.0.1 : /Synth/Filter_1/Cutoff 0.500000";

void plainLockedPushBack(benchmark::State& state) {
    std::mutex lock;
    std::vector<std::string> lines;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> hold(lock);
            lines.push_back(line);
        }
        if (lines.size() >= OSCMonitor::maxLines / 2) {
            state.PauseTiming();
            lines.clear();
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(lines.data());
}
BENCHMARK(plainLockedPushBack)->Threads(1);

void monitorQueuedLine(benchmark::State& state) {
    OSCMonitor::destroy();
    OSCMonitor* monitor = OSCMonitor::instance();
    monitor->setEnabled(true);
    size_t queued = 0;
    for (auto _ : state) {
        monitor->addIncoming(line);
        // The GUI tick takes the lines on its own thread; the producer's cost is the append.
        if (++queued >= OSCMonitor::maxLines / 2) {
            state.PauseTiming();
            benchmark::DoNotOptimize(monitor->takeIncoming());
            state.ResumeTiming();
            queued = 0;
        }
    }
    OSCMonitor::destroy();
}
BENCHMARK(monitorQueuedLine)->Threads(1);

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// The toolkit on the X display, started once; false without a display.
bool toolkitStarted() {
    static const bool started = [] {
        const char* display = getenv("DISPLAY");
        if (display == nullptr || *display == '\0') return false;
        setenv("GDK_BACKEND", "x11", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        wxApp::SetInstance(new BenchApp);
        int argc = 1;
        char name[] = "bench_osc_monitor";
        char* argv[] = {name, nullptr};
        return wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    }();
    return started;
}

void flushOf500LinesIntoATextArea(benchmark::State& state) {
    if (!toolkitStarted()) {
        state.SkipWithError("no X display (run under xvfb-run)");
        return;
    }
    OSCMonitor::destroy();
    OSCMonitor* monitor = OSCMonitor::instance();
    auto* window = new OSCMonitorGUI(nullptr);
    monitor->setEnabled(true);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 500; ++i) monitor->addIncoming(line);
        state.ResumeTiming();
        monitor->onGuiIdle(20);
    }
    benchmark::DoNotOptimize(window->getArea(OSCMonitorWindow::incomingArea)->GetLastPosition());
    window->Destroy();
    OSCMonitor::destroy();
}
BENCHMARK(flushOf500LinesIntoATextArea)->Unit(benchmark::kMicrosecond);

}  // namespace
