// A curve dropped on a per-bin graph as arbitrary text: the reader finishes, gives only numbers
// and one per ";", the drop writes only the module's bins, and what the drag writes of the
// numbers reads back to them.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "modules/spectral/SpectralGraphEditor.h"
#include "modules/spectral/shared/GraphCurves.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorel;
    static SpectralGraphEditor* module = [] {
        DorvelInstance& instance = fuzz::sharedInstance();
        auto* made = new SpectralGraphEditor();
        made->init(&instance, instance.getDSPInfo());
        return made;
    }();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    bool damaged = false;
    const std::vector<float> values = readCurveText(text, damaged);
    size_t separators = 0;
    for (char c : text) separators += c == ';' ? 1 : 0;
    if (values.size() != separators) std::abort();
    for (float v : values)
        if (!std::isfinite(v)) std::abort();
    dropCurve(*module, text);
    // Graph 1 (the peaks) is never written by a drop.
    for (int32_t k = 0; k < module->getNumBins(); ++k)
        if (module->getBinValue(module->getNumBins() + k) != 0.0f) std::abort();
    bool again = false;
    const std::vector<float> back = readCurveText(curveText(values), again);
    if (again || back.size() != values.size()) std::abort();
    for (size_t i = 0; i < values.size(); ++i)
        if (std::fabs(back[i] - values[i]) > 1e-6f * std::fmax(1.0f, std::fabs(values[i]))) std::abort();
    return 0;
}
