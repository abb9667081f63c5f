// The lookup table editor's clipboard text on arbitrary bytes, for tables of 512 to 4096 points:
// the reader must finish, give at most one number per point and none that is not a number, and
// what the writer makes of the numbers must read back to them.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "modules/shared/TableEditing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorel::tables;
    if (size == 0) return 0;
    const size_t points = size_t{512} << (data[0] % 4);
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto numbers = parseClipboardText(text, points);
    if (numbers.size() > points) std::abort();
    std::vector<double> values;
    for (const auto& number : numbers) {
        if (number && std::isnan(*number)) std::abort();
        // The editor holds each to the points' range before it writes it.
        if (number) values.push_back(std::fmin(std::fmax(*number, -1.0), 1.0));
    }
    const auto again = parseClipboardText(clipboardText(values), points);
    if (again.size() != values.size()) std::abort();
    for (size_t i = 0; i < values.size(); ++i)
        if (!again[i] || std::fabs(*again[i] - values[i]) > 1e-6) std::abort();
    return 0;
}
