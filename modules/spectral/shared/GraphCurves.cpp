/*
 * Maps a graph's horizontal units to bins on a logarithmic axis and carries curves as text:
 * curveText writes the values, readCurveText parses them and dropCurve applies the result to a
 * module bin by bin.
 */
#include "modules/spectral/shared/GraphCurves.h"

#include <algorithm>
#include <cmath>

#include "base/PluginLog.h"
#include "core/NumberText.h"
#include "modules/spectral/shared/SpectralUsingGraph.h"

namespace quorel {

int32_t binOfUnit(int32_t u, int32_t bins) {
    if (bins <= 0) return 0;
    if (u < 2) return 0;
    if (bins <= 64) return std::clamp(u, 0, bins - 1);
    // 2^(e + (u / 64 - 1) f) x bins / nyquist of the axis, in the form that needs no nyquist.
    const double n = static_cast<double>(bins);
    // Of 512 units, unit 288 shows 2 x 256^0.5 = bin 32. The formula needs more than 64 bins,
    // since at 64 the exponent divides by zero.
    const double bin = std::trunc(2.0 * std::pow(n / 2.0, (static_cast<double>(u) - 64.0) / (n - 64.0)));
    if (!(bin >= 0.0)) return 0;
    return static_cast<int32_t>(std::min(bin, n - 1.0));
}

std::string curveText(const std::vector<float>& values) {
    std::string text;
    std::string number;
    // The last value needs its ";" too, as readCurveText skips an unterminated token.
    for (float value : values) {
        doubleToString(number, true, static_cast<double>(value));
        text += number;
        text += ';';
    }
    return text;
}

std::vector<float> readCurveText(std::string_view text, bool& damaged) {
    std::vector<float> values;
    size_t start = 0;
    for (size_t end = text.find(';'); end != std::string_view::npos; end = text.find(';', start)) {
        double value = 0.0;
        // damaged is only raised here, so the caller must clear it first.
        if (!QStringToDouble(text.substr(start, end - start), value)) damaged = true;
        // A number past the float range counts as junk too: a bin holds only finite values.
        const auto single = static_cast<float>(value);
        if (!std::isfinite(single)) damaged = true;
        values.push_back(std::isfinite(single) ? single : 0.0f);
        start = end + 1;
    }
    return values;
}

void dropCurve(SpectralUsingGraph& module, std::string_view text) {
    bool damaged = false;
    const std::vector<float> values = readCurveText(text, damaged);
    if (damaged) logError() << "GraphCanvas::OnDropText";
    const size_t bins = static_cast<size_t>(std::max(0, module.getNumBins()));
    // setBinValue also raises values to the module's minimum and updates the bin's parameter.
    for (size_t j = 0; j < values.size() && j < bins; ++j) module.setBinValue(static_cast<int32_t>(j), values[j]);
}

}  // namespace quorel
