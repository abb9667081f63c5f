/*
 * Builds the rows of a file's information table. The three typed builders share addRow, which
 * appends a row and sets its position, translated label and value kind; they then fill in the
 * matching value and the text to show.
 */
#include "media/MediaFile.h"

#include <cstdarg>
#include <cstdio>

#include "base/Translation.h"
#include "media/MediaPool.h"

namespace quorel {

namespace {

// The reference points into the vector, so it holds only until the next row is appended. The index
// is taken after the append: the first row gets 0.
MediaFileInfo& addRow(std::vector<MediaFileInfo>& rows, const char* label, int32_t kind) {
    MediaFileInfo& row = rows.emplace_back();
    row.index = static_cast<int32_t>(rows.size() - 1);
    row.label = translate(label);
    row.valueKind = kind;
    return row;
}

}  // namespace

void addTextRow(std::vector<MediaFileInfo>& rows, const char* label, const std::string& value) {
    MediaFileInfo& row = addRow(rows, label, MediaFileInfo::text);
    row.textValue = value;
    row.displayText = value;
}

void addIntegerRow(std::vector<MediaFileInfo>& rows, const char* label, int64_t value, const std::string& shown) {
    MediaFileInfo& row = addRow(rows, label, MediaFileInfo::integer);
    row.intValue = value;
    row.displayText = shown;
}

void addRealRow(std::vector<MediaFileInfo>& rows, const char* label, double value, const std::string& shown) {
    MediaFileInfo& row = addRow(rows, label, MediaFileInfo::real);
    row.realValue = value;
    row.displayText = shown;
}

void addPathRows(std::vector<MediaFileInfo>& rows, const std::string& path) {
    addTextRow(rows, "File", path);
    MediaPool* pool = MediaPool::instance();
    // Asking for the name also assigns one if the path has none yet. Without a pool the row is
    // still added, with an empty text, so the table keeps its shape.
    addTextRow(rows, "Filename", pool != nullptr ? pool->getUniqueName(path) : std::string());
}

std::string formatText(const char* format, ...) {
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf cuts the result to 511 characters and the closing zero, so longer text is
    // shortened.
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    return buffer;
}

}  // namespace quorel
