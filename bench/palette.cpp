// The module palette: building its category tree from the catalogue's types (the items the
// user sees, in byte order, with the positions the toolkit works out when the tree thaws)
// against sorting the same labels with std::sort in the same run (goal: at most 3 times);
// beside it, opening the largest category for the first time (its items are made then). And
// one popup-time update of the canvas's object menu for a selection of 100 module boxes.
// Needs an X display (the tree is the toolkit's): run under xvfb-run.

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchContext.h"
#include "core/UnknownDorvel.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/CanvasMenus.h"
#include "gui/canvas/DorvelsTree.h"
#include "gui/canvas/Scene.h"
#include "registry/Factory.h"

namespace {

using namespace quorel;

bool startToolkit() {
    static const bool started = [] {
        static int argc = 1;
        static char name[] = "bench_palette";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp);
        return wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    }();
    return started;
}

void BM_PaletteTree(benchmark::State& state) {
    if (!startToolkit()) {
        state.SkipWithError("no X display");
        return;
    }
    ModuleInfoList types;
    Factory::instance()->getTypeIds(types);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "palette");
    auto* palette = new DorvelsTree(frame, wxSize(265, 460));
    // The category with the most types below it.
    std::map<std::string, int> perCategory;
    for (const ModuleInfo& info : types) ++perCategory[info.menuPath.substr(0, info.menuPath.find('\t'))];
    const std::string largest =
        std::max_element(perCategory.begin(), perCategory.end(), [](auto& a, auto& b) { return a.second < b.second; })
            ->first;
    double measured = 0, reference = 0, opening = 0;
    for (auto _ : state) {
        // The previous round's items go outside the measured part: building is what counts.
        // The palette keeps the list it is given, which its owner hands over.
        palette->getTree()->DeleteChildren(palette->getTree()->GetRootItem());
        ModuleInfoList offered = types;
        double start = bench::threadNanos();
        palette->fillTree(std::move(offered));
        measured += bench::threadNanos() - start;
        const wxTreeItemId category = palette->findPath(largest);
        start = bench::threadNanos();
        palette->getTree()->Expand(category);
        opening += bench::threadNanos() - start;
        start = bench::threadNanos();
        std::vector<std::string> labels;
        labels.reserve(types.size());
        for (const ModuleInfo& info : types) labels.push_back(info.menuPath.substr(info.menuPath.rfind('\t') + 1));
        std::sort(labels.begin(), labels.end());
        benchmark::DoNotOptimize(labels.data());
        reference += bench::threadNanos() - start;
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["types"] = static_cast<double>(types.size());
    state.counters["tree_us"] = measured / rounds * 1e-3;
    state.counters["sort_us"] = reference / rounds * 1e-3;
    state.counters["ratio"] = measured / reference;
    state.counters["open_largest_us"] = opening / rounds * 1e-3;
    frame->Destroy();
}
BENCHMARK(BM_PaletteTree)->Unit(benchmark::kMicrosecond);

void BM_ObjectMenuUpdate100(benchmark::State& state) {
    bench::BenchContext context;
    Scene scene(nullptr, nullptr);
    std::vector<std::unique_ptr<Dorvel>> modules;
    for (int i = 0; i < 100; ++i) {
        auto* module = new UnknownDorvel("com.bench.Module");
        module->setPortCount(portInput, portSample, 2);
        module->setPortCount(portOutput, portSample, 2);
        module->init(&context, context.getDSPInfo());
        module->createChannels();
        modules.emplace_back(module);
        createBody(&scene, module, Point3{static_cast<float>(i) * 10, 0, 0}, 100, 20)->setSelected(true);
    }
    ModuleInfoList types;
    Factory::instance()->getTypeIds(types);
    auto objectMenu = buildObjectMenu(types);
    auto backgroundMenu = buildBackgroundMenu(types);
    MenuContext facts;
    GLObject::collectSelected(&scene, facts.selection);
    facts.selectedBodies = scene.countSelectedBodies();
    MenuIdMaps maps;
    for (auto _ : state) benchmark::DoNotOptimize(updateContextMenus(*objectMenu, *backgroundMenu, facts, maps));
    for (GLObject* child : std::vector<GLObject*>(scene.getChildren())) delete scene.removeChild(child);
}
BENCHMARK(BM_ObjectMenuUpdate100)->Unit(benchmark::kMicrosecond);

}  // namespace
