#pragma once
// How the presets dialog reorders its rows by drag and drop, without the toolkit: each row is
// the index its preset had in the module when the dialog opened. The drag text lists the dragged
// rows as "row,index-"; the drop moves each named index to the insertion row in text order.
// Drop text may come from another application: an index that matches no row is ignored, so
// nothing outside the rows ever indexes the module's presets. Header-only so the fuzz build,
// which has no toolkit, uses the same code.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorel {

// "row,index-" for each dragged row, in row order.
inline std::string presetDragText(const std::vector<int>& rows, const std::vector<size_t>& draggedRows) {
    std::string text;
    for (size_t row : draggedRows)
        if (row < rows.size()) text += std::to_string(row) + "," + std::to_string(rows[row]) + "-";
    return text;
}

// The indexes a drop text names, in text order. A piece without exactly one comma is skipped;
// the index reads as a decimal number from the start of its part (none, or one too large for an
// int, reads as -1, which no row holds).
inline std::vector<int> presetDropIndexes(std::string_view text) {
    std::vector<int> indexes;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('-', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        const size_t comma = piece.find(',');
        if (!piece.empty() && comma != std::string_view::npos && piece.find(',', comma + 1) == std::string_view::npos) {
            const std::string_view number = piece.substr(comma + 1);
            long long value = 0;
            size_t digits = 0;
            while (digits < number.size() && number[digits] >= '0' && number[digits] <= '9' && value <= 0x7fffffff) {
                value = value * 10 + (number[digits] - '0');
                ++digits;
            }
            indexes.push_back(digits == 0 ? 0 : (value > 0x7fffffff ? -1 : static_cast<int>(value)));
        }
        if (end == text.size()) break;
        start = end + 1;
    }
    return indexes;
}

// The row a drop lands on: the target row, or the next one when the point lies in the lower
// part of the target (the threshold as the dialog has always computed it), unless the target is
// the last row.
inline size_t presetInsertionRow(size_t targetRow, int y, int rowTop, int rowHeight, size_t rowCount) {
    if (y > rowTop + rowHeight / 2 - rowHeight && targetRow + 1 < rowCount) return targetRow + 1;
    return targetRow;
}

// Moves each named index to the insertion row (past the end appends); indexes no row holds are
// ignored. True when a row moved.
inline bool applyPresetDrop(std::vector<int>& rows, size_t insertionRow, const std::vector<int>& indexes) {
    bool moved = false;
    for (int index : indexes) {
        size_t found = 0;
        while (found < rows.size() && rows[found] != index) ++found;
        if (found == rows.size()) continue;
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(found));
        const size_t at = insertionRow < rows.size() ? insertionRow : rows.size();
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), index);
        moved = true;
    }
    return moved;
}

}  // namespace quorel
