// Pasting 200 modules: the paste command (selection load, parameter registration, placements,
// boxes and cables in the scene, and its undo between rounds) against loading the same
// selection text into a group alone, in alternating rounds of the same run (goal: at most
// 1.3 times the load; the undo's removal is outside both measured parts). Range 1 pastes onto
// a canvas that already shows a chain of 200 modules (goal: at most 1.5 times).
//
// Deleting 200 linked boxes on the shown canvas: the delete command against unlinking the same
// cables and removing the same modules directly (goal: at most 1.5 times).

#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/BenchContext.h"
#include "core/DorvelGroup.h"
#include "core/Preferences.h"
#include "core/UnknownDorvel.h"
#include "engine/DorvelInstance.h"
#include "engine/EditorInterfaces.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/HeadlessCanvas.h"
#include "gui/canvas/Scene.h"
#include "gui/main/ClipboardCommands.h"
#include "persistence/DorvelDocument.h"
#include "persistence/Selection.h"

namespace {

using namespace quorel;

class Clipboard : public ClipboardAccess {
public:
    bool getText(std::string& out) override {
        out = text;
        return !text.empty();
    }
    bool setText(const std::string& value) override {
        text = value;
        return true;
    }
    void clear() override {}
    std::string text;
};

void clearGroup(DorvelGroup& group) {
    std::vector<std::string> uids;
    group.getDorvels(uids);
    for (const std::string& uid : uids) delete group.removeDorvel(uid, true, true);
}

// 200 modules of one input and one output on a grid, each linked to the next when asked.
std::vector<Dorvel*> addChain(DorvelInstance& instance, DorvelGroup& group, bool linked) {
    std::vector<Dorvel*> modules;
    for (int i = 0; i < 200; ++i) {
        auto* module = new UnknownDorvel("com.bench.Module");
        module->setPortCount(portInput, portSample, 1);
        module->setPortCount(portOutput, portSample, 1);
        module->init(&instance, instance.getDSPInfo());
        module->createChannels();
        module->setPlacement(WindowPlacement{static_cast<float>(i % 20) * 120, static_cast<float>(i / 20) * 60, 0, 0}, 0);
        group.addDorvel(module);
        if (linked && !modules.empty())
            group.linkDorvels(LinkInfo{modules.back()->getUID(), 0, module->getUID(), 0}, true);
        modules.push_back(module);
    }
    return modules;
}

// An instance whose canvas shows its root group.
struct ShownInstance {
    ShownInstance() : prepared(prepare()) {
        instance.sampleRate = 44100;
        instance.blockSize = 64;
        instance.init();
        root = instance.document->getRootGroup();
        canvas = std::make_unique<HeadlessCanvas>(&instance, root);
        instance.patchbay = canvas.get();
    }
    ~ShownInstance() {
        canvas->scene.reset(nullptr);
        instance.patchbay = nullptr;
        canvas.reset();
        setDocumentMaker(nullptr);
    }
    static bool prepare() {
        writeConfigInt(pref::pluginAutoProcess.name, 0);
        installDorvelDocumentMaker();
        return true;
    }
    bool prepared;
    DorvelInstance instance;
    DorvelGroup* root = nullptr;
    std::unique_ptr<HeadlessCanvas> canvas;
};

void BM_Paste200(benchmark::State& state) {
    ShownInstance shown;
    DorvelInstance& instance = shown.instance;
    DorvelGroup& root = *shown.root;
    // 200 modules in a chain, copied as a selection.
    std::vector<SelectedObject> objects;
    for (Dorvel* module : addChain(instance, root, false))
        objects.push_back(SelectedObject{SelectedObject::Kind::moduleBox, module, {}});
    std::ostringstream text;
    SelectionSerializer().saveSelection(objects, text);
    clearGroup(root);
    if (state.range(0) != 0) {
        addChain(instance, root, true);
        fillScene(shown.canvas->scene, root);
    }
    Clipboard clipboard;
    clipboard.text = text.str();
    setClipboardAccess(&clipboard);

    double measured = 0, reference = 0;
    for (auto _ : state) {
        auto* command = new PasteSelectionCommand(&root, &instance);
        double start = bench::threadNanos();
        command->doCommand();
        measured += bench::threadNanos() - start;
        command->undoCommand();
        delete command;
        DorvelGroup target(nullptr);
        target.init(&instance, instance.getDSPInfo());
        start = bench::threadNanos();
        SelectionSerializer().loadSelection(clipboard.text, target, &instance, nullptr, false, nullptr, false);
        reference += bench::threadNanos() - start;
        clearGroup(target);
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["paste_ms"] = measured / rounds * 1e-6;
    state.counters["load_ms"] = reference / rounds * 1e-6;
    state.counters["ratio"] = measured / reference;
    setClipboardAccess(nullptr);
}
BENCHMARK(BM_Paste200)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Delete200(benchmark::State& state) {
    ShownInstance shown;
    DorvelInstance& instance = shown.instance;
    DorvelGroup& root = *shown.root;
    Scene& scene = shown.canvas->scene;

    double measured = 0, reference = 0;
    for (auto _ : state) {
        state.PauseTiming();
        addChain(instance, root, true);
        fillScene(scene, root);
        std::vector<GLObject*> boxes;
        for (GLObject* node : scene.getChildren())
            if (dynamic_cast<Body*>(node) != nullptr) boxes.push_back(node);
        auto* command =
            new CutSelectionCommand(&root, boxes, &instance, CutSelectionCommand::modeDelete, "Delete Selection");
        state.ResumeTiming();
        double start = bench::threadNanos();
        const bool done = command->doCommand();
        measured += bench::threadNanos() - start;
        state.PauseTiming();
        delete command;
        if (!done || !root.getMembers().empty()) {
            state.SkipWithError("the delete command left modules");
            break;
        }
        const std::vector<Dorvel*> modules = addChain(instance, root, true);
        state.ResumeTiming();

        // The direct calls: every cable of the modules off, then the modules out.
        start = bench::threadNanos();
        std::unordered_set<std::string> uids;
        for (const Dorvel* module : modules) uids.insert(module->getUID());
        std::vector<LinkInfo> links;
        for (const LinkInfo& link : root.getLinkList())
            if (uids.count(link.producerId) != 0 || uids.count(link.listenerId) != 0) links.push_back(link);
        for (const LinkInfo& link : links) root.unlinkDorvels(link, true);
        for (const Dorvel* module : modules) delete root.removeDorvel(module->getUID(), true, true);
        reference += bench::threadNanos() - start;
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["delete_ms"] = measured / rounds * 1e-6;
    state.counters["direct_ms"] = reference / rounds * 1e-6;
    state.counters["ratio"] = measured / reference;
}
BENCHMARK(BM_Delete200)->Unit(benchmark::kMillisecond);

}  // namespace
