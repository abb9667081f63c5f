/*
 * Packs a patch's layout text into the byte chunk a host stores, and turns such a chunk back into
 * a running patch. Saving writes the layout as XML into memory, compresses it behind an eight-byte
 * header and hands out a pointer to memory the document keeps. Restoring runs as a chain of checks
 * (header, size, zlib stream, XML, kind of layout), and only when all of them pass is processing
 * stopped, the patch rebuilt and audio started again. The packing and parsing functions touch no
 * patch; a thread-local flag quiets the log lines of successful saves.
 */
#include "persistence/StateChunk.h"

#include <zlib.h>

#include <cstring>
#include <limits>
#include <new>

#include <tinyxml.h>

#include <sstream>
#include <string>

#include "base/MessageBox.h"
#include "base/OutsideXML.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/CompressedBlob.h"
#include "core/Preferences.h"
#include "engine/DorvelInstance.h"
#include "engine/ProcessHold.h"
#include "persistence/DorvelDocument.h"
#include "persistence/LayoutFormat.h"
#include "persistence/XMLSerializer.h"

namespace quorel {

namespace {

// Its own inverse: 0x43726F44 gives 0x446F7243 and the other way round.
uint32_t byteSwapped(uint32_t value) {
    return ((value & 0xFFu) << 24) | ((value & 0xFF00u) << 8) | ((value >> 8) & 0xFF00u) | (value >> 24);
}

// Copied rather than read through a cast pointer, since chunk bytes need not be aligned for a
// 32-bit access. The value comes out in this machine's byte order, and the caller must have made
// sure that four bytes are there.
uint32_t readWord(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// One flag per thread, so a quiet save on one thread leaves the log of a save on another complete.
// Errors are logged whatever its value.
thread_local bool t_quiet = false;

// zlib's result as the log names it; false for anything but Z_OK.
bool logZlibResult(const void* instance, const char* what, int result) {
    switch (result) {
        case Z_OK:
            if (!t_quiet) logInfo() << instance << what << "Z_OK";
            return true;
        case Z_BUF_ERROR:
            logError() << instance << what << "Z_BUF_ERROR";
            return false;
        case Z_MEM_ERROR:
            logError() << instance << what << "Z_MEM_ERROR";
            return false;
        case Z_DATA_ERROR:
            logError() << instance << what << "Z_DATA_ERROR";
            return false;
        default:
            logError() << instance << what << "unknown ERROR:" << result;
            return false;
    }
}

}  // namespace

const char* chunkProblemText(ChunkProblem problem) {
    switch (problem) {
        case ChunkProblem::none: return "valid";
        case ChunkProblem::empty: return "empty chunk";
        case ChunkProblem::tooShort: return "chunk shorter than its header";
        case ChunkProblem::badMagic: return "not a Dorvel chunk";
        case ChunkProblem::badSize: return "impossible layout size";
        case ChunkProblem::outOfMemory: return "out of memory";
        case ChunkProblem::corrupt: return "damaged or truncated data";
        case ChunkProblem::sizeMismatch: return "data of another size than recorded";
    }
    return "unknown";
}

// The former value is kept, not assumed false, so scopes can nest: when an inner one ends inside
// an outer one, the thread stays quiet. The object must end on the thread that made it, as the
// flag belongs to that thread.
QuietStateChunks::QuietStateChunks() : before(t_quiet) { t_quiet = true; }
QuietStateChunks::~QuietStateChunks() { t_quiet = before; }

bool packStateChunk(const uint8_t* layout, size_t length, std::unique_ptr<uint8_t[]>& memory, uint64_t& size,
                    const void* instance) {
    // This frees the previous chunk, so a pointer handed out from the same memory is dead from
    // here on, even if the new packing fails.
    memory.reset();
    size = 0;
    if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        // The header has 31 bits for the size; a bigger layout could not be restored.
        logError() << instance << " saveDocumentChunk layout of " << length << " bytes is too large for a chunk";
        return false;
    }
    // The bound is zlib's worst case for this length, so compress cannot run out of room, even for
    // data that does not shrink.
    const uLong bound = compressBound(static_cast<uLong>(length));
    if (!t_quiet) logInfo() << instance << " saveDocumentChunk PcompressBound(" << length << ") = " << bound;
    memory.reset(new (std::nothrow) uint8_t[bound + stateChunkHeaderSize]);
    if (!memory) return false;

    // In and out value: the room behind the header going in, the bytes really written coming out.
    uLongf compressedLength = bound;
    const int result = compress(memory.get() + stateChunkHeaderSize, &compressedLength, layout, static_cast<uLong>(length));
    if (!logZlibResult(instance, " saveDocumentChunk compress: ", result)) {
        memory.reset();
        return false;
    }
    if (!t_quiet)
        logInfo() << instance << " saveDocumentChunk real compressed size = " << compressedLength
                  << " + size header:" << stateChunkHeaderSize;

    // Both words are stored in this machine's own byte order. The reader learns from the magic
    // whether it has to swap, so the two must be written in the same order.
    const uint32_t magic = stateChunkMagic;
    const int32_t recorded = static_cast<int32_t>(length);
    std::memcpy(memory.get(), &magic, sizeof magic);
    std::memcpy(memory.get() + 4, &recorded, sizeof recorded);
    // Usually less than was allocated: the unused rest of the bound is not part of the chunk.
    size = compressedLength + stateChunkHeaderSize;
    if (!t_quiet) logInfo() << instance << " saveDocumentChunk final size = " << size;
    return true;
}

ChunkProblem unpackStateChunk(const uint8_t* data, uint64_t size, std::vector<uint8_t>& layout, const void* instance) {
    layout.clear();
    if (size == 0 || data == nullptr) {
        logError() << "size of 0, most likely a bad save";
        return ChunkProblem::empty;
    }
    // A chunk of exactly 8 bytes is refused too, as it has no stream; 9 is the least that passes.
    // The two header reads and the subtraction of the header size below rely on this test.
    if (size <= stateChunkHeaderSize) {
        logError() << instance << " openDocumentChunk INVALID CHUNK 1";
        return ChunkProblem::tooShort;
    }
    const uint32_t magic = readWord(data);
    uint32_t sizeWord = readWord(data + 4);
    // Only the size word needs turning, because a zlib stream is the same bytes on every machine.
    // A size of 1000 (0x000003E8) from a machine of the other order reads as 0xE8030000 and is
    // swapped back.
    if (magic == stateChunkMagicSwapped) {
        logInfo() << instance << " openDocumentChunk valid chunk, endian swapped!";
        sizeWord = byteSwapped(sizeWord);
    } else if (magic == stateChunkMagic) {
        logInfo() << instance << " openDocumentChunk valid chunk, right endian!";
    } else {
        logError() << instance << " openDocumentChunk INVALID CHUNK 2";
        return ChunkProblem::badMagic;
    }
    // A word with its top bit set turns negative here, 0xFFFFFFFF into -1, and is refused by the
    // range check below.
    const int32_t recorded = static_cast<int32_t>(sizeWord);
    logInfo() << instance << " openDocumentChunk previous valid chunk size:" << recorded;

    const uint64_t compressedLength = size - stateChunkHeaderSize;
    // No zlib stream expands beyond the deflate limit: a larger claim is damage, and honouring
    // it would let a few bytes ask for gigabytes.
    if (recorded < 0 || static_cast<uint64_t>(recorded) > compressedLength * maxInflationRatio + 64 ||
        compressedLength > std::numeric_limits<uLong>::max()) {
        logError() << instance << " openDocumentChunk impossible layout size " << recorded << " for "
                   << compressedLength << " compressed bytes";
        return ChunkProblem::badSize;
    }
    std::vector<uint8_t> buffer;
    try {
        // One byte more than recorded: a stream that expands further is then seen, not cut.
        buffer.resize(static_cast<size_t>(recorded) + 1);
    } catch (const std::bad_alloc&) {
        logError() << instance << " openDocumentChunk no memory for " << recorded << " bytes";
        return ChunkProblem::outOfMemory;
    }
    // With 1000 recorded the buffer has 1001 bytes. A stream of 1000 passes; one of 1001 still
    // fits and is reported as sizeMismatch; a longer one does not fit, so zlib fails and the
    // answer is corrupt.
    uLongf expanded = static_cast<uLongf>(buffer.size());
    const int result = uncompress(buffer.data(), &expanded, data + stateChunkHeaderSize,
                                  static_cast<uLong>(compressedLength));
    const bool unpacked = logZlibResult(instance, " openDocumentChunk uncompress: ", result);
    logInfo() << instance << " openDocumentChunk current valid chunk size:" << expanded;
    if (!unpacked) return ChunkProblem::corrupt;
    if (expanded != static_cast<uLongf>(recorded)) {
        logError() << instance << " openDocumentChunk data expands to " << expanded << " bytes, not " << recorded;
        return ChunkProblem::sizeMismatch;
    }
    // Drops the spare byte. The caller's vector is filled only here, after the last check, which
    // is why it stays empty on every failure.
    buffer.resize(expanded);
    layout = std::move(buffer);
    return ChunkProblem::none;
}

LayoutKind layoutKindOf(const TiXmlDocument& document) {
    if (document.Error()) return LayoutKind::notALayout;
    const TiXmlElement* root = document.FirstChildElement();
    if (root == nullptr || root->ValueStr() != "BoardLayout") return LayoutKind::notALayout;
    const TiXmlElement* top = nullptr;
    // Runs to the end on purpose: with several top-level groups the last one decides the kind, as
    // it is the one the reader keeps.
    for (const TiXmlElement* child = root->FirstChildElement("DorvelGroup"); child != nullptr;
         child = child->NextSiblingElement("DorvelGroup"))
        top = child;
    // Groups nested too deeply make the document no layout at all, so a restore refuses it while
    // the old patch is still running.
    if (top == nullptr || !XMLSerializer::acceptsGroupNesting(root)) return LayoutKind::notALayout;
    // Only direct children of the top group count; a Channel in a group further inside does not
    // make this a group file.
    return top->FirstChildElement("Channel") == nullptr ? LayoutKind::mainLayout : LayoutKind::groupLayout;
}

// The element returned belongs to document, which must outlive every use of it.
const TiXmlElement* parseMainLayout(const uint8_t* text, size_t length, TiXmlDocument& document) {
    const std::string_view layout(reinterpret_cast<const char*>(text), length);
    if (!parseDocumentXML(document, layout, "The state chunk's layout")) return nullptr;
    return layoutKindOf(document) == LayoutKind::mainLayout ? document.FirstChildElement() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The document's chunk operations

bool DorvelDocument::saveDocumentChunk(const uint8_t*& chunk, uint64_t& size) {
    const void* self = &instance;
    // The layout goes straight into memory: the same text a layout file would hold, media pool
    // included, links counted by the registry; the document keeps its name.
    std::ostringstream text;
    // Stays false without a main group, so that case takes the same failure path as a writer that
    // fails.
    bool written = false;
    if (mainGroup != nullptr) {
        prepareForSave(nullptr);
        XMLSerializer serializer;
        serializer.keepGuiState = true;
        serializer.applyOffline = true;
        serializer.linksByRegistry = true;
        written = serializer.saveToStream(text, mainGroup, &instance, true);
    }
    if (!t_quiet) instance.modified.store(0, std::memory_order_relaxed);
    if (!written) {
        logError() << "saveDocumentChunk saveDocument failed!";
        size = 0;
        return false;
    }
    const std::string layout = std::move(text).str();
    uint64_t packed = 0;
    if (!packStateChunk(reinterpret_cast<const uint8_t*>(layout.data()), layout.size(), chunkMemory, packed, self)) {
        logError() << self << " saveDocumentChunk Major ERROR!";
        size = 0;
        return false;
    }
    // The document keeps ownership: the pointer holds until the next save, which frees this memory
    // before it packs. On the failure paths chunk is not assigned and only size is set to 0.
    chunk = chunkMemory.get();
    size = packed;
    return true;
}

bool DorvelDocument::openDocumentChunk(const uint8_t* bytes, uint64_t size) {
    const void* self = &instance;
    logInfo() << self << " openDocumentChunk received chunk(" << static_cast<const void*>(bytes)
              << ") of size: " << size;
    if (instance.isInitialised() && !instance.isOwnerThread())
        logError() << self << " Not in main thread?!!!! unknown behaviour follows";

    // Everything is checked before processing stops or the patch is touched: a chunk that
    // cannot be restored leaves the engine exactly as it was.
    std::vector<uint8_t> layout;
    const ChunkProblem problem = unpackStateChunk(bytes, size, layout, self);
    if (problem == ChunkProblem::empty) return false;
    // Only a wrong magic brings up a message for the user; the other problems go to the log alone.
    if (problem != ChunkProblem::none) {
        if (problem == ChunkProblem::badMagic) showMessage(translate("Invalid Saved File!"), MessageError);
        logError() << self << " openDocumentChunk Major ERROR!";
        return false;
    }
    TiXmlDocument parsed;
    const TiXmlElement* boardLayout = parseMainLayout(layout.data(), layout.size(), parsed);
    if (boardLayout == nullptr) {
        logError() << self << " openDocumentChunk the chunk holds no main layout";
        logError() << self << " openDocumentChunk Major ERROR!";
        return false;
    }
    // Releases the unpacked text before the patch is built. The parsed tree has its own copies of
    // the strings, and boardLayout points into that tree.
    layout = {};

    // The host's process calls stay out from the stop to the restart: the first block they play
    // again is the new patch's, started.
    const ProcessHold hold(instance);
    if (!held(hold)) {
        logError() << self << " openDocumentChunk the patch stays: the host's audio thread did not leave it";
        return false;
    }
    // Noted before the stop, since afterwards it could no longer be told whether audio has to be
    // started again.
    const bool wasPlaying = isPlaying();
    if (wasPlaying) {
        logInfo() << self << " openDocumentChunk Processing is on, so stopping audio";
        if (!stopProcessing()) {
            logError() << self << " openDocumentChunk Major ERROR!";
            return false;
        }
    }

    // Built from the tree just checked: what was judged restorable is what gets opened.
    const bool opened = openParsedLayout(boardLayout, translate("Untitled"));
    // No return here: a failed opening still goes on to the restart, and the failure is reported
    // at the end.
    if (!opened) logError() << self << " openDocumentChunk openDocument: the layout did not open";

    // Starts as true so that a restart that is not wanted, because nothing played or the
    // preference is 0, does not count as a failure.
    bool restarted = true;
    int32_t autoProcess = readPreference(pref::pluginAutoProcess);
    if (wasPlaying && autoProcess != 0) {
        logInfo() << "openDocumentChunk Processing at startup is on, so starting audio";
        restarted = startProcessing();
    }
    // Unlike the earlier failures, this one comes after the old patch was given up: the new layout
    // may be open and only the audio start have failed.
    if (!opened || !restarted) {
        logError() << self << " openDocumentChunk Major ERROR!";
        return false;
    }
    return true;
}

}  // namespace quorel
