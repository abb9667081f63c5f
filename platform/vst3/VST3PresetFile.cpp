/*
 * Writes and reads preset files that carry a plug-in's state as opaque chunks between a fixed
 * header and a chunk list. savePreset writes header, component chunk, optional controller chunk
 * and list, then goes back to fill in the list's offset. Reading runs the other way:
 * readPresetChunks follows that offset, checks ranges against the file size and copies the chunks
 * out. loadPreset hands them to the plug-in only after the whole file has parsed and its class id
 * matches.
 */
#include "platform/vst3/VST3PresetFile.h"

#include <cstring>

#include "platform/vst3/VST3Streams.h"
#include "platform/vst3/VST3Text.h"

namespace quorel::vst3 {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// A chunk list holds at most this many entries; real files hold two to four.
constexpr int32_t maxChunkEntries = 1024;

// The const_cast is needed because IBStream::write takes a non-const buffer. A short write counts
// as failure even when the stream answers kResultOk.
bool writeAll(IBStream* stream, const void* bytes, int32 size) {
    int32 written = 0;
    return stream->write(const_cast<void*>(bytes), size, &written) == kResultOk && written == size;
}

bool readAll(IBStream* stream, void* bytes, int32 size) {
    int32 got = 0;
    return stream->read(bytes, size, &got) == kResultOk && got == size;
}

void putLE(uint8_t* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Each byte is widened before its shift, since shifting an int by 32 or more is undefined. The
// bytes 2C 01 00 00 give 300.
uint64_t getLE(const uint8_t* in, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
    return value;
}

bool tellOf(IBStream* stream, int64& position) { return stream->tell(&position) == kResultOk && position >= 0; }

// Copies what the object writes into the stream, through a memory stream, so a failing object
// leaves nothing half written.
struct Chunk {
    char id[4];
    int64 offset;
    int64 size;
};

// getter is a plain function pointer, so one helper serves both unrelated getState methods through
// captureless lambdas. kNotImplemented is accepted, and an empty state writes no bytes but still
// gets its list entry, so the reader finds the chunk with size 0.
bool appendState(IBStream* stream, tresult (*getter)(void*, IBStream*), void* object, const char* id,
                 std::vector<Chunk>& chunks) {
    MemoryStream state;
    const tresult result = getter(object, &state);
    if (result != kResultOk && result != kNotImplemented) return false;
    int64 at = 0;
    if (!tellOf(stream, at)) return false;
    if (state.size() > 0 && !writeAll(stream, state.data(), static_cast<int32>(state.size()))) return false;
    Chunk chunk{};
    std::memcpy(chunk.id, id, 4);
    chunk.offset = at;
    chunk.size = static_cast<int64>(state.size());
    chunks.push_back(chunk);
    return true;
}

}  // namespace

bool savePreset(IBStream* stream, const TUID classId, IComponent* component, IEditController* controller) {
    if (stream == nullptr || component == nullptr) return false;
    int64 start = 0;
    if (stream->seek(0, kIBSeekSet, &start) != kResultOk) return false;
    uint8_t header[presetHeaderSize] = {};
    std::memcpy(header, "VST3", 4);
    putLE(header + 4, presetFormatVersion, 4);
    const std::string digits = classIdDigits(classId);
    std::memcpy(header + 8, digits.data(), 32);
    if (!writeAll(stream, header, presetHeaderSize)) return false;

    std::vector<Chunk> chunks;
    if (!appendState(stream, [](void* c, IBStream* s) { return static_cast<IComponent*>(c)->getState(s); }, component,
                     "Comp", chunks))
        return false;
    if (controller != nullptr &&
        !appendState(stream, [](void* c, IBStream* s) { return static_cast<IEditController*>(c)->getState(s); },
                     controller, "Cont", chunks))
        return false;

    int64 listAt = 0;
    if (!tellOf(stream, listAt)) return false;
    // 4 bytes of tag and 4 of count, then 20 per chunk: id 4, offset 8, size 8. Two chunks make 48
    // bytes.
    std::vector<uint8_t> list(8 + chunks.size() * 20);
    std::memcpy(list.data(), "List", 4);
    putLE(list.data() + 4, chunks.size(), 4);
    for (size_t i = 0; i < chunks.size(); ++i) {
        uint8_t* entry = list.data() + 8 + i * 20;
        std::memcpy(entry, chunks[i].id, 4);
        putLE(entry + 4, static_cast<uint64_t>(chunks[i].offset), 8);
        putLE(entry + 12, static_cast<uint64_t>(chunks[i].size), 8);
    }
    if (!writeAll(stream, list.data(), static_cast<int32>(list.size()))) return false;
    // The header's list offset, now that it is known.
    uint8_t offset[8];
    // Until this write the field at offset 40 is zero, which readPresetChunks refuses as lying
    // inside the header, so a save that stops earlier does not read as a valid preset.
    putLE(offset, static_cast<uint64_t>(listAt), 8);
    return stream->seek(40, kIBSeekSet, nullptr) == kResultOk && writeAll(stream, offset, 8) &&
           stream->seek(0, kIBSeekEnd, nullptr) == kResultOk;
}

bool readPresetChunks(IBStream* stream, PresetChunks& out, std::string& reason) {
    out = PresetChunks{};
    int64 fileSize = 0;
    if (stream == nullptr || stream->seek(0, kIBSeekEnd, &fileSize) != kResultOk || fileSize < 0) {
        reason = "cannot seek";
        return false;
    }
    uint8_t header[presetHeaderSize];
    if (stream->seek(0, kIBSeekSet, nullptr) != kResultOk || !readAll(stream, header, presetHeaderSize)) {
        reason = "shorter than its header";
        return false;
    }
    if (std::memcmp(header, "VST3", 4) != 0) {
        reason = "no preset header";
        return false;
    }
    char digits[33] = {};
    std::memcpy(digits, header + 8, 32);
    if (!classIdFromDigits(digits, out.classId)) {
        reason = "bad class id";
        return false;
    }
    const uint64_t listAt = getLE(header + 40, 8);
    // For a file under 8 bytes the unsigned subtraction wraps and the second test lets the offset
    // through, which is why fileSize < 8 is tested too.
    if (listAt < static_cast<uint64_t>(presetHeaderSize) || listAt > static_cast<uint64_t>(fileSize) - 8 ||
        fileSize < 8) {
        reason = "chunk list outside the file";
        return false;
    }
    uint8_t listHead[8];
    if (stream->seek(static_cast<int64>(listAt), kIBSeekSet, nullptr) != kResultOk || !readAll(stream, listHead, 8) ||
        std::memcmp(listHead, "List", 4) != 0) {
        reason = "no chunk list";
        return false;
    }
    // Going through int32 turns a stored FFFFFFFF into -1, which the next test refuses.
    const int64 count = static_cast<int32>(getLE(listHead + 4, 4));
    // The entries must fit behind the 8-byte list head: with fileSize 200 and listAt 100, 92 bytes
    // remain, so 4 entries pass and 5 do not.
    if (count < 0 || count > maxChunkEntries || static_cast<uint64_t>(count) * 20 > static_cast<uint64_t>(fileSize) - listAt - 8) {
        reason = "bad chunk count";
        return false;
    }
    std::vector<uint8_t> entries(static_cast<size_t>(count) * 20);
    if (count > 0 && !readAll(stream, entries.data(), static_cast<int32>(entries.size()))) {
        reason = "chunk list cut short";
        return false;
    }
    for (int64 i = 0; i < count; ++i) {
        const uint8_t* entry = entries.data() + i * 20;
        const uint64_t offset = getLE(entry + 4, 8);
        const uint64_t size = getLE(entry + 12, 8);
        const bool component = std::memcmp(entry, "Comp", 4) == 0;
        const bool controller = std::memcmp(entry, "Cont", 4) == 0;
        // Other chunk kinds are passed over before their range is looked at, so they do not make a
        // preset unreadable.
        if (!component && !controller) continue;
        if ((component && out.hasComponent) || (controller && out.hasController)) continue;  // the first one holds
        // Comparing size with fileSize - offset avoids the overflow that offset + size could have;
        // the first test keeps that subtraction from wrapping.
        if (offset > static_cast<uint64_t>(fileSize) || size > static_cast<uint64_t>(fileSize) - offset ||
            size > MemoryStream::maxSize) {
            reason = "chunk outside the file";
            return false;
        }
        std::vector<uint8_t>& bytes = component ? out.component : out.controller;
        bytes.resize(static_cast<size_t>(size));
        if (stream->seek(static_cast<int64>(offset), kIBSeekSet, nullptr) != kResultOk ||
            (size > 0 && !readAll(stream, bytes.data(), static_cast<int32>(size)))) {
            reason = "chunk cut short";
            return false;
        }
        (component ? out.hasComponent : out.hasController) = true;
    }
    if (!out.hasComponent) {
        reason = "no component chunk";
        return false;
    }
    return true;
}

// A false result can come after the component has already taken its state, because nothing is
// rolled back when the controller refuses.
bool loadPreset(IBStream* stream, const TUID classId, IComponent* component, IEditController* controller,
                std::string& reason) {
    PresetChunks chunks;
    if (!readPresetChunks(stream, chunks, reason)) return false;
    if (!sameId(chunks.classId, classId)) {
        reason = "preset of another plug-in";
        return false;
    }
    auto accepted = [](tresult result) { return result == kResultOk || result == kNotImplemented; };
    MemoryStream componentState(chunks.component.data(), chunks.component.size());
    if (component == nullptr || !accepted(component->setState(&componentState))) {
        reason = "component refused its state";
        return false;
    }
    if (controller == nullptr) return true;
    // The component's setState may have moved the read position, so without this the controller
    // would start wherever the component stopped.
    componentState.rewind();
    if (!accepted(controller->setComponentState(&componentState))) {
        reason = "controller refused the component state";
        return false;
    }
    // The controller's own state goes last, on top of the values it took from the component's.
    if (chunks.hasController) {
        MemoryStream controllerState(chunks.controller.data(), chunks.controller.size());
        if (!accepted(controller->setState(&controllerState))) {
            reason = "controller refused its state";
            return false;
        }
    }
    return true;
}

}  // namespace quorel::vst3
