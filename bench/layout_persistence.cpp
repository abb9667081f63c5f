// Saving and opening a patch of 1,000 or 10,000 modules with two cables each through the layout
// document: as a layout file (save, open) and as the plug-in state chunk (build, restore). Goals:
// saving under 50 ms at 1,000 modules; opening under 10 us a module ("us_per_module") at both
// sizes, so linear in modules and cables.
// "ParseLayoutText" is TinyXML's parse of the same file's text alone (read beforehand; the tree
// built and freed): the part of an open the reader cannot make faster.
// The modules are placeholders (2 sample inputs and outputs each), which is what the reader
// builds for any type id; built-in types only add their own parameters. An open replaces the
// patch that is open, as it does for the user.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <tinyxml.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/OutsideXML.h"
#include "bench/DocumentRig.h"
#include "core/DorvelGroup.h"
#include "core/LinkInfo.h"
#include "core/UnknownDorvel.h"

namespace {

using namespace quorel;

// The patch, in the document of a private instance.
struct Rig : bench::DocumentRig {
    explicit Rig(int count) : moduleCount(count) { build(); }

    const int moduleCount;

    void build() {
        DorvelGroup& root = *document().getRootGroup();
        std::vector<Dorvel*> modules;
        for (int i = 0; i < moduleCount; ++i) {
            auto* module = new UnknownDorvel("com.example.Module" + std::to_string(i % 20));
            module->setPortCount(portInput, portSample, 2);
            module->setPortCount(portOutput, portSample, 2);
            module->init(instance.get(), instance->getDSPInfo());
            module->createChannels();
            module->addPlacement(WindowPlacement{float(i % 40) * 120.0f, float(i / 40) * 80.0f, 100.0f, 60.0f});
            root.addDorvel(module);
            modules.push_back(module);
        }
        auto link = [&](int from, uint32_t out, int to, uint32_t in) {
            root.linkDorvels(LinkInfo{modules[from]->getUID(), out, modules[to]->getUID(), in}, true);
        };
        for (int i = 0; i + 1 < moduleCount; ++i) link(i, 0, i + 1, 0);
        for (int i = 0; i + 2 < moduleCount; ++i) link(i, 1, i + 2, 1);
        link(0, 0, 3, 0);
        link(0, 1, 5, 1);
        link(1, 0, 7, 0);
    }
};

// One patch of each size, built when first asked for (one document at a time is open).
Rig& rig(int count) {
    static std::unique_ptr<Rig> shared;
    if (!shared || shared->moduleCount != count) {
        shared.reset();
        shared = std::make_unique<Rig>(count);
    }
    return *shared;
}

void reportPatch(benchmark::State& state, Rig& patch) {
    DorvelGroup* root = patch.document().getRootGroup();
    state.counters["modules"] = static_cast<double>(root->getMembers().size());
    state.counters["cables"] = static_cast<double>(root->getLinkList().size());
    const double modules = static_cast<double>(state.iterations()) * patch.moduleCount;
    state.counters["us_per_module"] =
        benchmark::Counter(modules * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SaveLayoutFile(benchmark::State& state) {
    Rig& patch = rig(static_cast<int>(state.range(0)));
    const std::string path = patch.folder + "/patch.dorvel";
    for (auto _ : state)
        benchmark::DoNotOptimize(patch.document().saveDocument(path, nullptr, false, false, false, false));
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    reportPatch(state, patch);
}
BENCHMARK(BM_SaveLayoutFile)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_OpenLayoutFile(benchmark::State& state) {
    Rig& patch = rig(static_cast<int>(state.range(0)));
    const std::string path = patch.folder + "/open.dorvel";
    patch.document().saveDocument(path, nullptr, false, false, false, true);
    for (auto _ : state) benchmark::DoNotOptimize(patch.document().openDocument(path, nullptr));
    reportPatch(state, patch);
}
BENCHMARK(BM_OpenLayoutFile)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ParseLayoutText(benchmark::State& state) {
    Rig& patch = rig(static_cast<int>(state.range(0)));
    const std::string path = patch.folder + "/open.dorvel";
    patch.document().saveDocument(path, nullptr, false, false, false, true);
    std::string text;
    if (!readOutsideXMLFile(path, text)) return state.SkipWithError("the layout cannot be read");
    for (auto _ : state) {
        TiXmlDocument parsed;
        parsed.SetTabSize(0);
        parsed.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
        benchmark::DoNotOptimize(parsed.Error());
    }
    reportPatch(state, patch);
}
BENCHMARK(BM_ParseLayoutText)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SaveStateChunk(benchmark::State& state) {
    Rig& patch = rig(static_cast<int>(state.range(0)));
    uint64_t size = 0;
    for (auto _ : state) {
        const uint8_t* chunk = nullptr;
        benchmark::DoNotOptimize(patch.document().saveDocumentChunk(chunk, size));
    }
    state.counters["bytes"] = static_cast<double>(size);
    reportPatch(state, patch);
}
BENCHMARK(BM_SaveStateChunk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_OpenStateChunk(benchmark::State& state) {
    Rig& patch = rig(static_cast<int>(state.range(0)));
    const uint8_t* chunk = nullptr;
    uint64_t size = 0;
    patch.document().saveDocumentChunk(chunk, size);
    const std::vector<uint8_t> copy(chunk, chunk + size);
    for (auto _ : state) benchmark::DoNotOptimize(patch.document().openDocumentChunk(copy.data(), copy.size()));
    reportPatch(state, patch);
}
BENCHMARK(BM_OpenStateChunk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
