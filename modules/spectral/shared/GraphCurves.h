#pragma once
// What the per-bin graph canvases share with the modules, free of the toolkit: the logarithmic
// bin axis, and the text a curve travels in when it is dragged from one graph to another (each
// value followed by ";").

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorel {

class SpectralUsingGraph;

// The bin shown at horizontal unit u of a graph of `bins` units: logarithmic in frequency (every
// 64 units the same ratio, unit 64 shows bin 2), always within 0 to bins - 1. Graphs of 64 bins or
// fewer have no room for the logarithm and show the bins one per unit.
int32_t binOfUnit(int32_t u, int32_t bins);

// The values as a drag carries them.
std::string curveText(const std::vector<float>& values);
// Every token that ends with ";" as a number, the text after the last ";" ignored; a token that is
// not wholly a number counts as what its start gives (0 when none) and raises `damaged`.
std::vector<float> readCurveText(std::string_view text, bool& damaged);
// A dropped curve into the module's graph 0: token j sets bin j, tokens beyond the bins are
// ignored; a damaged token logs "GraphCanvas::OnDropText".
void dropCurve(SpectralUsingGraph& module, std::string_view text);

}  // namespace quorel
