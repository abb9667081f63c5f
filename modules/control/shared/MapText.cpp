/*
 * Turns map contents into text and back, and supplies the fixed node storage and the file access
 * around that. Numbers are written so that reading them gives the same value, and the readers
 * split the text at semicolons and walk it in groups of two or five pieces. Paths are resolved
 * against the user data folder before they are compared with it.
 */
#include "modules/control/shared/MapText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include "base/ServiceHooks.h"
#include "core/NumberText.h"
#include "core/StringRoutines.h"

namespace quorel::maps {

// ---------------------------------------------------------------------------------------------
// Node pool

NodePool::NodePool(size_t size, size_t count)
    : nodeSize((size + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t)),
      block(new std::byte[nodeSize * count]) {
    freeNodes.reserve(count);
    // The size was rounded up so that each node starts aligned: with an alignment of 16, 40 bytes
    // become 48. Pushing from the last node down leaves the first one on top, so a fresh pool
    // hands out ascending addresses.
    for (size_t i = count; i > 0; --i) freeNodes.push_back(block.get() + (i - 1) * nodeSize);
}

// A smaller request still takes a whole node, the one released last.
void* NodePool::do_allocate(size_t bytes, size_t alignment) {
    if (bytes > nodeSize || alignment > alignof(std::max_align_t) || freeNodes.empty()) throw std::bad_alloc();
    void* node = freeNodes.back();
    freeNodes.pop_back();
    return node;
}

void NodePool::do_deallocate(void* p, size_t, size_t) { freeNodes.push_back(p); }

// ---------------------------------------------------------------------------------------------
// Numbers

std::string numberText(double value) {
    std::string text;
    doubleToString(text, true, value);
    double back = 0.0;
    // Comparing bytes rather than values tells -0.0 from 0.0, so a text that loses the sign is
    // rejected.
    if (QStringToDouble(text, back) && std::memcmp(&back, &value, sizeof value) == 0) return text;
    char digits[64];
    // Without a precision, to_chars gives the shortest text that reads back exactly, which fits
    // easily in the buffer.
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

std::string numberText(float value) {
    std::ostringstream stream;
    stream << value;  // the stream's default form: six significant digits
    std::string text = stream.str();
    double back = 0.0;
    // The test is made after narrowing to float: 0.1f passes as "0.1" although the double 0.1
    // differs from it, while 1.2345678f prints as 1.23457 and falls through to the longer text.
    if (QStringToDouble(text, back) && static_cast<float>(back) == value) return text;
    char digits[48];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

std::string streamNumberText(double value) {
    std::ostringstream stream;
    stream << value;
    std::string text = stream.str();
    double back = 0.0;
    if (QStringToDouble(text, back) && std::memcmp(&back, &value, sizeof value) == 0) return text;
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

int64_t leadingInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    uint64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        // Tests before multiplying whether value * 10 + digit would pass UINT64_MAX:
        // 1844674407370955161 may still take a 5, but a 6 saturates.
        if (value > (UINT64_MAX - digit) / 10) saturated = true;
        if (!saturated) value = value * 10 + digit;
    }
    // The magnitude may be 2^63, which int64_t cannot hold, so one is taken off before negating
    // and again after. For zero the unsigned subtraction wraps, the cast gives -1, and the result
    // is 0 again.
    if (negative) return saturated || value > uint64_t{INT64_MAX} + 1 ? INT64_MIN : -static_cast<int64_t>(value - 1) - 1;
    return saturated || value > uint64_t{INT64_MAX} ? INT64_MAX : static_cast<int64_t>(value);
}

// ---------------------------------------------------------------------------------------------
// Text form

namespace {

// Keeps the low 32 bits: "4294967297" becomes 1, and a number saturated at INT64_MAX becomes -1.
int32_t indexOf(const std::string& piece) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(leadingInteger(piece))));
}

}  // namespace

std::map<int32_t, double> readSampleText(std::string_view text) {
    std::vector<std::string> pieces;
    splitFields(text, ";", pieces);
    std::map<int32_t, double> entries;
    // A last index without its number is ignored.
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
        double number = 0.0;
        // A number beyond the double range would be written as a text no reader takes.
        if (QStringToDouble(pieces[i + 1], number) && std::isfinite(number)) entries[indexOf(pieces[i])] = number;
    }
    return entries;
}

std::multimap<int32_t, MIDIEvent> readMIDIText(std::string_view text) {
    std::vector<std::string> pieces;
    splitFields(text, ";", pieces);
    std::multimap<int32_t, MIDIEvent> entries;
    // Keeps the low 8 bits, so "300" becomes 44 and "-1" becomes 255.
    auto low = [](const std::string& piece) { return static_cast<uint8_t>(static_cast<uint64_t>(leadingInteger(piece))); };
    for (size_t i = 0; i + 5 <= pieces.size(); i += 5) {
        double detune = 0.0;
        // Finiteness is checked as a float, since 1e39 is finite as a double but not once
        // narrowed. The loop still advances five pieces, so a bad group does not shift the ones
        // after it.
        if (!QStringToDouble(pieces[i + 4], detune) || !std::isfinite(static_cast<float>(detune))) continue;
        MIDIEvent event;
        event.status = low(pieces[i + 1]);
        event.data1 = low(pieces[i + 2]);
        event.data2 = low(pieces[i + 3]);
        event.detune = static_cast<float>(detune);
        // The multimap keeps events of equal index in the order of the text.
        entries.emplace(indexOf(pieces[i]), event);
    }
    return entries;
}

// ---------------------------------------------------------------------------------------------
// Files

bool pathInsideUserData(const std::string& path, std::string& resolved, std::string& reason) {
    namespace fs = std::filesystem;
    const auto folderHook = serviceHooks().userDataFolder;
    const std::string folderText = folderHook != nullptr ? folderHook() : std::string();
    if (folderText.empty()) {
        reason = "there is no user data folder";
        return false;
    }
    std::error_code error;
    // The weak form accepts a path whose last parts do not exist yet; a file about to be written
    // can thus be resolved.
    const fs::path folder = fs::weakly_canonical(fs::path(folderText), error);
    if (error) {
        reason = "the user data folder cannot be resolved";
        return false;
    }
    const fs::path asked(path);
    const fs::path full = fs::weakly_canonical(asked.is_absolute() ? asked : folder / asked, error);
    if (error || path.empty()) {
        reason = "the path cannot be resolved";
        return false;
    }
    // Compares whole path components, not characters, so /data/user2 does not count as inside
    // /data/user. The folder must be used up and something must remain after it: the folder itself
    // is refused.
    const auto [folderEnd, fullAt] = std::mismatch(folder.begin(), folder.end(), full.begin(), full.end());
    if (folderEnd != folder.end() || fullAt == full.end()) {
        reason = "the path lies outside the user data folder";
        return false;
    }
    resolved = full.string();
    return true;
}

bool readWhole(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) return false;
    // The caller's text is first touched here, so a file that cannot be opened leaves it as it
    // was.
    text = all.str();
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return true;
}

}  // namespace quorel::maps
