// Arbitrary bytes as the drop text of the presets dialog (it may come from another application):
// reading it and moving rows must never crash, and every row stays, once each.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "gui/windows/PresetOrder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t rowCount = data[0] % 40;
    const size_t insertion = data[1] % 48;
    std::vector<int> rows(rowCount);
    for (size_t i = 0; i < rowCount; ++i) rows[i] = static_cast<int>(i);
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    quorel::applyPresetDrop(rows, insertion, quorel::presetDropIndexes(text));
    std::vector<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < rowCount; ++i)
        if (sorted.size() != rowCount || sorted[i] != static_cast<int>(i)) std::abort();
    return 0;
}
