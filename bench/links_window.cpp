// Opening a layout of 1,000 Gain modules (500 parameter links between them) with the
// "Parameters" links window open, against the same open with no window, in one run under X
// (xvfb-run). The window hears every parameter that leaves and joins the pool and every link.
// Goal: with the window at most twice the time without it.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/DocumentRig.h"
#include "bench/GuiBench.h"
#include "core/DorvelGroup.h"
#include "core/ParameterPool.h"
#include "gui/prefs/ParameterPoolGUI.h"
#include "gui/widgets/GuiServices.h"
#include "registry/Factory.h"

namespace {

using namespace quorel;

constexpr int moduleCount = 1000;
constexpr int linkCount = 500;

bool g_display = false;

// The patch, saved once as a layout file.
struct Rig : bench::DocumentRig {
    std::string path;

    Rig() { build(); }

    void build() {
        DorvelGroup& root = *document().getRootGroup();
        std::vector<Dorvel*> modules;
        for (int i = 0; i < moduleCount; ++i) {
            Dorvel* module = Factory::instance()->newInstance(instance.get(), "com.quorel.Gain", "");
            module->init(instance.get(), instance->getDSPInfo());
            root.addDorvel(module);
            module->applyName("Gain " + std::to_string(i));
            modules.push_back(module);
        }
        ParameterPool::instance()->registerDorvel(&root, false, true);
        for (int i = 0; i < linkCount; ++i) {
            std::vector<Parameter*> from;
            std::vector<Parameter*> to;
            modules[size_t(2 * i)]->collectParameters(from);
            modules[size_t(2 * i + 1)]->collectParameters(to);
            ParameterPool::instance()->linkParameters(from.back(), to.back(), nullptr, true);
        }
        path = folder + "/links.dorvel";
        document().saveDocument(path, nullptr, false, false, false, true);
    }
};

Rig& rig() {
    static Rig shared;
    return shared;
}

void openLayout(benchmark::State& state, bool withWindow) {
    if (!g_display) {
        state.SkipWithError("no X display (run under xvfb-run)");
        return;
    }
    wxFrame* main = new wxFrame(nullptr, wxID_ANY, "main");
    std::unique_ptr<ParameterPoolGUI> window;
    if (withWindow) window = std::make_unique<ParameterPoolGUI>(main);
    for (auto _ : state) benchmark::DoNotOptimize(rig().document().openDocument(rig().path, nullptr));
    state.counters["links"] = static_cast<double>(ParameterPool::instance()->getLinkList().size());
    if (window) state.counters["rows"] = static_cast<double>(window->getLinkList()->GetItemCount());
    window.reset();
    main->Destroy();
}

void BM_OpenLayoutWindowClosed(benchmark::State& state) { openLayout(state, false); }
BENCHMARK(BM_OpenLayoutWindowClosed)->Unit(benchmark::kMillisecond);

void BM_OpenLayoutWindowOpen(benchmark::State& state) { openLayout(state, true); }
BENCHMARK(BM_OpenLayoutWindowOpen)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    installGuiServices();
    g_display = quorel::bench::startGuiToolkit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
