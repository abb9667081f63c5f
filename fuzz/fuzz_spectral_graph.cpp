// A per-bin graph's saved state from outside: arbitrary "SampleRate", "FFTSize" and
// "valuesForBin" texts (one a line, after a first byte that picks the module's settings and
// whether they reach the module or one of its presets) through the load and its remappings.
// Whatever comes in, the load finishes, every bin of the graph is a number, and a block
// processed afterwards gives only numbers.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "core/DSPInfo.h"
#include "core/ModulePreset.h"
#include "fuzz/FuzzSupport.h"
#include "modules/spectral/SpectralBinDelay.h"
#include "modules/spectral/SpectralGraph.h"
#include "modules/spectral/shared/GraphAttributes.h"

namespace {

using namespace quorel;

struct Loaded {
    std::unique_ptr<DSPInfo> settings;
    std::unique_ptr<SpectralUsingGraph> module;
};

// Three settings: the instance's, a larger transform at another rate, and a size above the offered ones.
Loaded& moduleFor(uint8_t pick) {
    // Kept to the end of the process (never destroyed after the pool they are users of).
    static Loaded* modules = new Loaded[3];
    Loaded& slot = modules[pick % 3];
    if (slot.module == nullptr) {
        DorvelInstance& instance = fuzz::sharedInstance();
        static const int32_t sizes[3][2] = {{44100, 512}, {48000, 2048}, {96000, 32768}};
        slot.settings = std::make_unique<DSPInfo>(sizes[pick % 3][0], 64, sizes[pick % 3][1], 2, 0, false);
        // The delay's rings hold five seconds of frames: not at the largest size.
        if (pick % 3 == 1)
            slot.module = std::make_unique<SpectralBinDelay>(true);
        else
            slot.module = std::make_unique<SpectralGraph>();
        slot.module->init(&instance, slot.settings.get());
        slot.module->addPreset(false, true);
    }
    return slot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Loaded& loaded = moduleFor(data[0]);
    SpectralUsingGraph& m = *loaded.module;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const char* const names[] = {graphattributes::sampleRate, graphattributes::fftSize, graphattributes::values};
    std::map<std::string, std::string> attributes;
    size_t from = 0;
    for (const char* name : names) {
        if (from > text.size()) break;
        const size_t end = std::min(text.find('\n', from), text.size());
        attributes[name] = text.substr(from, end - from);
        from = end + 1;
    }
    if ((data[0] & 4) != 0) {
        ModulePreset* preset = m.getPresets().at(0);
        preset->attributes = attributes;
        m.loadCustomState();
        m.recallPreset(0);
    } else {
        for (const auto& [name, value] : attributes) m.setAttribute(name, value);
        m.postLoad();
    }
    for (int32_t k = 0; k < m.getNumGraphs() * m.getNumBins(); ++k)
        if (!std::isfinite(m.getBinValue(k))) std::abort();
    m.process();
    return 0;
}
