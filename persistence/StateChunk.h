#pragma once
// The plug-in state chunk the host keeps in its project: "DorC" as a 32-bit word and the
// layout's byte count (both in the writer's byte order), then the layout file as one zlib
// stream. Packing and unpacking are kept apart from the document so that any byte string
// can be checked without touching a patch (the fuzzer feeds them here).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <tinyxml.h>

namespace quorel {

inline constexpr uint32_t stateChunkMagic = 0x446F7243;         // "DorC" read in the writer's order
inline constexpr uint32_t stateChunkMagicSwapped = 0x43726F44;  // written on a machine of the other order
inline constexpr size_t stateChunkHeaderSize = 8;

// Compresses the layout behind the header into memory (compressBound + 8 bytes, allocated
// without throwing; whatever memory held is freed first). size is the bytes to hand over.
// False, with memory null and size 0, when the memory cannot be had or zlib fails: a host
// must never be given a chunk that does not unpack. instance only tags the log lines.
bool packStateChunk(const uint8_t* layout, size_t length, std::unique_ptr<uint8_t[]>& memory, uint64_t& size,
                    const void* instance);

// Within its scope, this thread's states are made quietly: without their log lines and without
// clearing the patch's modified mark, for a copy nobody saves (the bridge's child keeps one every
// half second, which would fill the log and hide the patch's changes from the editor).
class QuietStateChunks {
public:
    QuietStateChunks();
    ~QuietStateChunks();
    QuietStateChunks(const QuietStateChunks&) = delete;
    QuietStateChunks& operator=(const QuietStateChunks&) = delete;

private:
    bool before;
};

enum class ChunkProblem {
    none,
    empty,        // size 0
    tooShort,     // 8 bytes or fewer
    badMagic,
    badSize,      // negative, or more than the compressed bytes can expand to
    outOfMemory,
    corrupt,      // zlib found the stream damaged or cut short
    sizeMismatch  // the stream expands to another size than the header says
};

const char* chunkProblemText(ChunkProblem problem);

// Checks the header and unpacks the whole layout; on success layout holds exactly the
// recorded byte count, otherwise it is empty and the reason is logged. Reads only
// data[0, size).
ChunkProblem unpackStateChunk(const uint8_t* data, uint64_t size, std::vector<uint8_t>& layout, const void* instance);

enum class LayoutKind { mainLayout, groupLayout, notALayout };
// What a parsed document holds: a main layout, a group file (its top group has pins: the
// reader keeps the last top-level group), or anything else.
LayoutKind layoutKindOf(const TiXmlDocument& document);

// Parses the text into document and answers its BoardLayout element when it is a main layout
// (its top group has no pins), as the layout reader takes it; null otherwise. What a restore
// checks before it lets go of the running patch.
const TiXmlElement* parseMainLayout(const uint8_t* text, size_t length, TiXmlDocument& document);
inline bool holdsMainLayout(const uint8_t* text, size_t length) {
    TiXmlDocument document;
    return parseMainLayout(text, length, document) != nullptr;
}

}  // namespace quorel
