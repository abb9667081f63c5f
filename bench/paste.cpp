// Pasting 200 modules: the paste command (selection load, parameter registration, placements,
// boxes and cables in the scene, and its undo between rounds) against loading the same
// selection text into a group alone, in alternating rounds of the same run (goal: at most
// 1.3 times the load; the undo's removal is outside both measured parts).

#include <benchmark/benchmark.h>

#include <sstream>

#include "bench/BenchContext.h"
#include "core/DorvelGroup.h"
#include "core/UnknownDorvel.h"
#include "engine/DorvelInstance.h"
#include "engine/EditorInterfaces.h"
#include "engine/Preferences.h"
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

void BM_Paste200(benchmark::State& state) {
    writeConfigInt(pref::pluginAutoProcess.name, 0);
    installDorvelDocumentMaker();
    DorvelInstance instance;
    instance.sampleRate = 44100;
    instance.blockSize = 64;
    instance.init();
    DorvelGroup& root = *instance.document->getRootGroup();
    HeadlessCanvas canvas(&instance, &root);
    instance.patchbay = &canvas;
    // 200 modules in a chain, copied as a selection.
    std::vector<SelectedObject> objects;
    for (int i = 0; i < 200; ++i) {
        auto* module = new UnknownDorvel("com.bench.Module");
        module->setPortCount(portInput, portSample, 1);
        module->setPortCount(portOutput, portSample, 1);
        module->init(&instance, instance.getDSPInfo());
        module->createChannels();
        module->setPlacement(WindowPlacement{static_cast<float>(i % 20) * 120, static_cast<float>(i / 20) * 60, 0, 0}, 0);
        root.addDorvel(module);
        objects.push_back(SelectedObject{SelectedObject::Kind::moduleBox, module, {}});
    }
    std::ostringstream text;
    SelectionSerializer().saveSelection(objects, text);
    clearGroup(root);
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
    canvas.scene.reset(nullptr);
    instance.patchbay = nullptr;
    setDocumentMaker(nullptr);
}
BENCHMARK(BM_Paste200)->Unit(benchmark::kMillisecond);

}  // namespace
