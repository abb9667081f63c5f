// Saving and opening a patch of 1,000 modules and 2,000 cables through the layout document:
// as a layout file (save, open) and as the plug-in state chunk (build, restore). Goal: each
// under 50 ms. The modules are placeholders (2 sample inputs and outputs each), which is what
// the reader builds for any type id; built-in types only add their own parameters.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/DocumentRig.h"
#include "core/DorvelGroup.h"
#include "core/LinkInfo.h"
#include "core/UnknownDorvel.h"

namespace {

using namespace quorel;

constexpr int moduleCount = 1000;

// The patch, in the document of a private instance.
struct Rig : bench::DocumentRig {
    Rig() { build(); }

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

Rig& rig() {
    static Rig shared;
    return shared;
}

void reportPatch(benchmark::State& state) {
    DorvelGroup* root = rig().document().getRootGroup();
    state.counters["modules"] = static_cast<double>(root->getMembers().size());
    state.counters["cables"] = static_cast<double>(root->getLinkList().size());
}

void BM_SaveLayoutFile(benchmark::State& state) {
    const std::string path = rig().folder + "/patch.dorvel";
    for (auto _ : state) benchmark::DoNotOptimize(rig().document().saveDocument(path, nullptr, false, false, false, false));
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    reportPatch(state);
}
BENCHMARK(BM_SaveLayoutFile)->Unit(benchmark::kMillisecond);

void BM_OpenLayoutFile(benchmark::State& state) {
    const std::string path = rig().folder + "/open.dorvel";
    rig().document().saveDocument(path, nullptr, false, false, false, true);
    for (auto _ : state) benchmark::DoNotOptimize(rig().document().openDocument(path, nullptr));
    reportPatch(state);
}
BENCHMARK(BM_OpenLayoutFile)->Unit(benchmark::kMillisecond);

void BM_SaveStateChunk(benchmark::State& state) {
    uint64_t size = 0;
    for (auto _ : state) {
        const uint8_t* chunk = nullptr;
        benchmark::DoNotOptimize(rig().document().saveDocumentChunk(chunk, size));
    }
    state.counters["bytes"] = static_cast<double>(size);
    reportPatch(state);
}
BENCHMARK(BM_SaveStateChunk)->Unit(benchmark::kMillisecond);

void BM_OpenStateChunk(benchmark::State& state) {
    const uint8_t* chunk = nullptr;
    uint64_t size = 0;
    rig().document().saveDocumentChunk(chunk, size);
    const std::vector<uint8_t> copy(chunk, chunk + size);
    for (auto _ : state) benchmark::DoNotOptimize(rig().document().openDocumentChunk(copy.data(), copy.size()));
    reportPatch(state);
}
BENCHMARK(BM_OpenStateChunk)->Unit(benchmark::kMillisecond);

}  // namespace
