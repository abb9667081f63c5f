#pragma once
// The text form of the map modules' contents ("index;number;" pairs, or "index;status;data1;
// data2;detune;" groups, no line breaks), the storage the audio thread writes into without
// allocating, and the map files with their path rules.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "core/MIDIEvent.h"

namespace quorel::maps {

// At most this many entries (Sample Map) or events (MIDI Map): the nodes are made up front.
inline constexpr size_t capacity = 16384;

// Hands out nodes of one size from a block made at construction, so that the audio thread can
// insert into an ordered tree without reaching the heap. Inserting beyond capacity is the
// caller's to refuse; a request the pool cannot meet throws std::bad_alloc.
class NodePool : public std::pmr::memory_resource {
public:
    NodePool(size_t nodeSize, size_t count);

private:
    void* do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void* p, size_t bytes, size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    size_t nodeSize;
    std::unique_ptr<std::byte[]> block;
    std::vector<void*> freeNodes;  // reserved for every node: releasing never grows it
};

using SampleEntries = std::pmr::map<int32_t, double>;
using MIDIEntries = std::pmr::multimap<int32_t, MIDIEvent>;

// A number as the map files write it: the system's number text where that reads back exactly,
// else the shortest text that does.
std::string numberText(double value);
std::string numberText(float value);
// The stream's default form (six significant digits) where that reads back exactly, else the
// shortest text that does.
std::string streamNumberText(double value);

template <class Entries>
void writeSampleText(const Entries& entries, std::string& out);
template <class Entries>
void writeMIDIText(const Entries& entries, std::string& out);
// What the text holds; pieces that do not parse are skipped, and the last of several numbers
// for one index wins. Made on the heap: the caller moves it into the storage under its lock.
std::map<int32_t, double> readSampleText(std::string_view text);
std::multimap<int32_t, MIDIEvent> readMIDIText(std::string_view text);

template <class Entries>
void writeSampleText(const Entries& entries, std::string& out) {
    out.clear();
    for (const auto& [index, number] : entries) {
        out += std::to_string(index);
        out += ';';
        out += numberText(number);
        out += ';';
    }
}

template <class Entries>
void writeMIDIText(const Entries& entries, std::string& out) {
    out.clear();
    for (const auto& [index, event] : entries) {
        out += std::to_string(index) + ';' + std::to_string(event.status) + ';' + std::to_string(event.data1) + ';' +
               std::to_string(event.data2) + ';' + numberText(event.detune) + ';';
    }
}

// The map-file index reader: base 10, leading blanks, optional sign, stops at the first
// non-digit, no digits 0, saturating at the 64-bit range; the caller keeps the low bits.
int64_t leadingInteger(std::string_view text);

// A path from outside (an OSC command) as a path inside the user's data folder: relative
// paths are taken from that folder, "..", "." and links are resolved first. False, with the
// reason, when the result lies outside the folder or there is no folder.
bool pathInsideUserData(const std::string& path, std::string& resolved, std::string& reason);

// The whole file; false when it cannot be opened or read. Text after a NUL byte is dropped.
bool readWhole(const std::string& path, std::string& text);

}  // namespace quorel::maps
