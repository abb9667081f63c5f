// Replacing a module with 32 cables (16 in, 16 out): the replace command (selection capture of
// the old module, the new one made and initialised, cables remapped, box and cables in the
// scene) against the same unlink, remove, add and link calls made directly, in alternating
// rounds of the same run (goal: at most 1.5 times the direct calls; the undo between rounds is
// outside both measured parts).

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchContext.h"
#include "core/DorvelGroup.h"
#include "core/Preferences.h"
#include "core/UnknownDorvel.h"
#include "engine/DorvelInstance.h"
#include "engine/EditorInterfaces.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/Cable.h"
#include "gui/canvas/HeadlessCanvas.h"
#include "gui/canvas/Scene.h"
#include "gui/main/ReplaceCommands.h"
#include "persistence/DorvelDocument.h"
#include "registry/DorvelFactory.h"
#include "registry/Factory.h"
#include "tests/support/WideModules.h"

namespace {

using namespace quorel;

constexpr uint32_t width = 16;
constexpr const char* wideType = "com.bench.Wide";

UnknownDorvel* addPlain(DorvelInstance& instance, DorvelGroup& group, uint32_t ins, uint32_t outs) {
    auto* module = new UnknownDorvel("com.bench.Plain");
    module->setPortCount(portInput, portSample, ins);
    module->setPortCount(portOutput, portSample, outs);
    module->init(&instance, instance.getDSPInfo());
    module->createChannels();
    group.addDorvel(module);
    return module;
}

std::vector<LinkInfo> cablesOf(const DorvelGroup& group, const std::string& uid) {
    std::vector<LinkInfo> links;
    DorvelGroup::collectLinksOf(group.getLinkList(), uid, links);
    return links;
}

// The scene as the canvas would build it: a box per module, a cable per link.
void showAll(Scene& scene, DorvelGroup& group) {
    scene.reset(&group);
    float x = 0;
    for (const auto& entry : group.getMembers()) createBody(&scene, entry.second, Point3{x += 40, 0, 0}, 30.0, 20.0);
    for (const LinkInfo& link : group.getLinkList()) new Cable(&scene, link);
}

void BM_ReplaceModule32Cables(benchmark::State& state) {
    writeConfigInt(pref::pluginAutoProcess.name, 0);
    installDorvelDocumentMaker();
    test::WideFactory factory{{{wideType, "Wide", "Bench\tWide", width}}};
    std::vector<ModuleInfo> infos;
    factory.getModuleInfos(infos);
    Factory::instance()->registerType(&factory, infos.front());
    DorvelInstance instance;
    instance.sampleRate = 44100;
    instance.blockSize = 64;
    instance.init();
    DorvelGroup& root = *instance.document->getRootGroup();
    HeadlessCanvas canvas(&instance, &root);
    // Range 1: the canvas shows the group, so the command also redraws the box and cables.
    const bool shown = state.range(0) != 0;
    instance.patchbay = shown ? &canvas : nullptr;

    Dorvel* wide = factory.newInstance(&instance, wideType);
    wide->init(&instance, instance.getDSPInfo());
    root.addDorvel(wide);
    for (uint32_t i = 0; i < width; ++i) {
        UnknownDorvel* source = addPlain(instance, root, 0, 1);
        UnknownDorvel* sink = addPlain(instance, root, 1, 0);
        root.linkDorvels(LinkInfo{source->getUID(), 0, wide->getUID(), i}, true);
        root.linkDorvels(LinkInfo{wide->getUID(), i, sink->getUID(), 0}, true);
    }
    std::string current = wide->getUID();
    if (shown) showAll(canvas.scene, root);

    double measured = 0, reference = 0;
    for (auto _ : state) {
        auto* command = new ReplaceDorvelCommand(&root, root.findDorvel(current), wideType, &instance);
        double start = bench::threadNanos();
        const bool done = command->doCommand();
        measured += bench::threadNanos() - start;
        if (!done || cablesOf(root, command->getNewUID()).size() != 2 * width) {
            state.SkipWithError("the replace command lost cables");
            delete command;
            break;
        }
        command->undoCommand();
        // The undo makes the old module again, under a uid of its own.
        current = command->getOldUID();
        delete command;

        // The direct calls: the cables off, the old module out, a new one in, the cables on.
        start = bench::threadNanos();
        const std::vector<LinkInfo> links = cablesOf(root, current);
        for (const LinkInfo& link : links) root.unlinkDorvels(link, true);
        Dorvel* old = root.removeDorvel(current, true, true);
        Dorvel* next = Factory::instance()->newInstance(&instance, wideType, "");
        next->init(&instance, instance.getDSPInfo());
        root.addDorvel(next);
        for (LinkInfo link : links) {
            if (link.producerId == current) link.producerId = next->getUID();
            if (link.listenerId == current) link.listenerId = next->getUID();
            root.linkDorvels(link, true);
        }
        reference += bench::threadNanos() - start;
        if (shown) showAll(canvas.scene, root);
        delete old;
        current = next->getUID();
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["command_us"] = measured / rounds * 1e-3;
    state.counters["direct_us"] = reference / rounds * 1e-3;
    state.counters["ratio"] = measured / reference;
    canvas.scene.reset(nullptr);
    instance.patchbay = nullptr;
    Factory::instance()->unregisterType(wideType);
    setDocumentMaker(nullptr);
}
BENCHMARK(BM_ReplaceModule32Cables)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
