// Opening the window of a table remapper (128 rows of pop-up lists of 128 entries), or of the key
// switch (16 rows of lists of 129 notes, the generic panel), until it is on screen, against
// opening a window of 129 rows of text fields (the generic panel), both cut to the display's
// height, in alternating rounds under X (xvfb-run). Wall time: it is what the host's GUI thread
// is kept from. Counter "ratio": the measured window's time over the reference time; "close_s":
// the measured window's closing.
// Goal: each measured window under 0.5 s.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/toplevel.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/BenchContext.h"
#include "bench/GuiBench.h"
#include "core/Parameter.h"
#include "core/Skin.h"
#include "gui/widgets/GuiServices.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/midi/MIDIKeySwitch.h"
#include "modules/midi/MIDIMultiRemappers.h"

namespace {

using namespace quorel;

bool g_display = false;

// 129 rows of a label and a text field, as tall as a remapper's table.
class TextRows : public Dorvel {
public:
    TextRows() {
        typeId = "com.quorel.bench.TextRows";
        typeName = "Text Rows";
        NamedObject::setName(typeName);
        for (int32_t id = 0; id < 129; ++id)
            parameters.emplace(id, new Parameter(this, id, "Entry " + std::to_string(id), 4, true, 1.0, 0.0, 127.0,
                                                 1.0, "", 0, Parameter::curveLinear, ""));
    }
    void process() override {}
};

void pumpEvents() { wxTheApp->Yield(true); }

struct Seconds {
    double open = 0.0;   // to shown and drawn once
    double close = 0.0;  // to gone
};

Seconds openAndClose(Dorvel& module) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    module.openUI(nullptr);
    pumpEvents();
    if (auto* window = dynamic_cast<wxWindow*>(module.getWindowGUI())) window->Update();
    const auto shown = Clock::now();
    module.closeUI();
    pumpEvents();
    return {std::chrono::duration<double>(shown - start).count(), std::chrono::duration<double>(Clock::now() - shown).count()};
}

template <class Remapper>
void openWindow(benchmark::State& state) {
    if (!g_display) {
        state.SkipWithError("no X display (run under xvfb-run)");
        return;
    }
    bench::Rig rig;
    Remapper remapper;
    remapper.init(&rig.context, &rig.settings);
    TextRows reference;
    reference.init(&rig.context, &rig.settings);
    openAndClose(remapper);  // the first list of a kind is measured once per process
    double measured = 0.0, plain = 0.0, closing = 0.0;
    for (auto _ : state) {
        const Seconds remapperSeconds = openAndClose(remapper);
        const Seconds referenceSeconds = openAndClose(reference);
        measured += remapperSeconds.open;
        closing += remapperSeconds.close;
        plain += referenceSeconds.open;
        state.SetIterationTime(remapperSeconds.open);
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["remapper_s"] = measured / rounds;
    state.counters["reference_s"] = plain / rounds;
    state.counters["ratio"] = plain > 0.0 ? measured / plain : 0.0;
    state.counters["close_s"] = closing / rounds;
}

BENCHMARK(openWindow<MIDINoteRemapperMulti>)->Name("BM_OpenNoteRemapperMulti")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(openWindow<MIDICCRemapperMulti>)->Name("BM_OpenCCRemapperMulti")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(openWindow<MIDIPCRemapperMulti>)->Name("BM_OpenPCRemapperMulti")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(openWindow<MIDIAftertouchRemapperMulti>)->Name("BM_OpenAftertouchRemapperMulti")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
// The generic panel's sixteen lists of the 129 key-switch notes.
BENCHMARK(openWindow<MIDIKeySwitch>)->Name("BM_OpenKeySwitch")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    installGuiServices();
    g_display = bench::startGuiToolkit();
    if (g_display) {
        // The default skin and the resources of the real build, as the editor has them.
        const std::string resources = std::string(DORVEL_PLUGIN_FOLDER) + "/DORVELVSTP2";
        Skin::setRoots(SkinRoots{resources, {}});
        Skin::instance()->load("default");
        setBundleResourcesFolder(resources);
        installWindowHooks();
        installModuleWindows();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
