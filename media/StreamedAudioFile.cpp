/*
 * Streams audio between disk and memory through queued requests, so that a caller in a hurry need
 * not wait for the disk. The reader cuts a file into blocks of one second, each with a slot whose
 * atomic state, pointer and hand-out count are shared between readers and the thread running
 * execute(); readBuffer() hands a block out or requests it, and returnBuffer() lets it go.
 * Decoding is serialised by the file's mutex. The writer collects samples in pooled buffers and
 * queues the full ones; its order is open(), write(), flush(), finish().
 */
#include "media/StreamedAudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "base/PluginLog.h"
#include "core/StringRoutines.h"
#include "engine/FileSystem.h"
#include "media/MediaPath.h"
#include "platform/sndfile/SndfileLibrary.h"

namespace quorel {

// Shared by all reading files: the destructor of whichever closes next logs the total and sets it
// back to zero.
std::atomic<uint64_t> StreamedAudioFileRead::underflowCount{0};

namespace {

// One lock for block allocation across all files. Being a local static, it is constructed on first
// use, which the language makes thread-safe.
MutexOLD& allocationMutex() {
    static MutexOLD mutex("StreamedAudioFileRead::doAllocNewBuffer");
    return mutex;
}

// Positions by absolute frame. A missing entry point, an unknown library and a failed seek all
// come back as false.
bool seekTo(AudioFileHandle* handle, uint64_t frame) {
    if (handle->library == librarySndfile) {
        auto seek = SndfileLibrary::entryPoints().seek;
        return seek != nullptr && seek(handle->libraryHandle, static_cast<long long>(frame), SEEK_SET) >= 0;
    }
    if (handle->library == libraryQRAF) {
        auto seek = QRAF::entry<QRAF::SeekEntry>(QRAF::entrySeek);
        return seek != nullptr && seek(handle->libraryHandle, static_cast<int64_t>(frame), 0) >= 0;
    }
    return false;
}

// Each file gets this request at construction and outside its pool, so closing does not depend on
// a pooled request being free. The constructors fill in m_file afterwards.
std::unique_ptr<IORequest> makeCloseRequest() {
    auto request = std::make_unique<IORequest>();
    request->ownedByFile = true;
    request->m_kind = IORequest::IO_CLOSE;
    return request;
}

}  // namespace

// Throws AudioFileException when the file cannot be streamed. The destructor does not run after a
// throw from here, so anything acquired up to that point has to be released by hand.
StreamedAudioFileRead::StreamedAudioFileRead(const std::string& path, uint32_t engineBlockSize)
    : AudioFile("AF mutex", path), closing(makeCloseRequest()) {
    Streamer* streamer = Streamer::instance();
    if (streamer != nullptr && streamer->isFileOpenedInWrite(path))
        throw AudioFileException("File: " + path + " is already opened for writing");
    std::string native;
    toNativeString(path, native);
    if (!pathExists(native)) throw AudioFileException("File not found: " + native);
    QRAF::Factory* factory = QRAF::Factory::existingInstance();
    // The order of the tests matters: a pipe or device must be turned away before openRead(),
    // which could block on it.
    if (factory == nullptr || !isRegularFile(native) ||
        (m_handle = factory->openRead(native, m_info, QRAF::modeStreamRead)) == nullptr)
        throw AudioFileException("Can not open file header: " + path);
    closing->m_file = this;

    const int32_t subtype = m_info.format & SF_FORMAT_SUBMASK;
    // 16-bit files stay 16-bit in memory at half the size; other encodings, 24-bit included, are
    // delivered as 4-byte floats.
    m_sampleFormat = subtype == SF_FORMAT_PCM_16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT;
    m_bytesPerSample = subtype == SF_FORMAT_PCM_16 ? 2 : 4;
    // Asks libsndfile to scale integer samples to the range -1 to 1 when they are read as floats.
    // Float and double files already carry their own scale.
    if (m_handle->library == librarySndfile && subtype != SF_FORMAT_FLOAT && subtype != SF_FORMAT_DOUBLE)
        SndfileLibrary::entryPoints().command(m_handle->libraryHandle, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    logInfo() << "File opened: " << path;
    logInfo() << "Sample Rate: " << m_info.sampleRate;
    logInfo() << "Frames: " << m_info.frames;
    logInfo() << "Channels: " << m_info.channels;
    logInfo() << "Format: " << m_info.format;
    logInfo() << "Sections: " << m_info.sections;
    logInfo() << "Seekable: " << (m_info.seekable ? "TRUE" : "FALSE");

    // Undoes what the constructor has done so far, then throws. The read list entry is removed
    // only if it was made.
    auto fail = [&](const std::string& message) {
        factory->close(m_handle);
        m_handle = nullptr;
        if (registered && streamer != nullptr) streamer->removeFileFromOpenReadList(path);
        registered = false;
        throw AudioFileException(message);
    };
    // A header this reader cannot lay out in blocks is damage, not a file to stream.
    // A rate beyond any converter's would make one-second blocks of gigabytes.
    if (m_info.sampleRate <= 0 || m_info.sampleRate > maxSampleRate || m_info.channels <= 0 ||
        m_info.channels > 1024 || m_info.frames < 0)
        fail("Can not open file header: " + path);
    m_blockFrames = m_info.sampleRate;
    if (streamer != nullptr) streamer->addFileToOpenReadList(path);
    registered = streamer != nullptr;
    // Every block starts with a lead-in holding the frames before it. An engine block of 512 gives
    // 8192 frames; at 44100 Hz that makes 52292 frames per read and, for floats, a plane stride of
    // 209168 bytes.
    m_leadIn = static_cast<uint32_t>(static_cast<float>(engineBlockSize) * 16.0f);
    m_framesPerRead = m_leadIn + static_cast<uint32_t>(m_blockFrames);
    m_planeStride = m_framesPerRead * static_cast<uint32_t>(m_bytesPerSample);
    m_position = 0;
    m_flags = PRELOAD_FIRST | PRELOAD_LAST | RELEASE_RETURNED | CONTINUE_ON_MISS;
    if (m_info.frames == 0) fail("Error opening file header: " + path);
    // Rounds up so a partial last second gets its own block: 100000 frames at 44100 Hz make 3
    // blocks, the last with 11800 frames. The zero check above guarantees at least one block,
    // which the subtraction of 1 further down relies on.
    const uint64_t blocks = (static_cast<uint64_t>(m_info.frames) + m_blockFrames - 1) / m_blockFrames;
    if (blocks > UINT32_MAX) fail("Can not open file header: " + path);
    m_blockCount = static_cast<uint32_t>(blocks);
    m_blocks.reset(new (std::nothrow) StreamBlockSlot[m_blockCount]);
    // Mono is decoded directly into its block and needs no buffer in between. Four bytes per
    // sample suffice for both sample sizes.
    if (m_info.channels > 1) {
        m_deinterleaveSize = static_cast<uint32_t>(m_info.channels) * m_framesPerRead;
        logInfo() << "Creating deint buffsize:" << m_deinterleaveSize;
        m_deinterleave.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_deinterleaveSize) * 4]());
    }
    if (!m_blocks || (m_info.channels > 1 && !m_deinterleave) || !pool.create(this, requestCount, 0))
        fail("Can not open file header: " + path);

    // The last block goes first because block 0 takes its lead-in from it, as if the file ran in a
    // circle; in the other order that lead-in would be silent. Both are pinned, so returnBuffer()
    // leaves them in memory.
    if ((m_flags & PRELOAD_LAST) && m_blockCount > 1) readBuffer(static_cast<uint64_t>(m_blockCount - 1) * m_blockFrames, true, true);
    if (m_flags & PRELOAD_FIRST) readBuffer(0, true, true);
}

StreamedAudioFileRead::~StreamedAudioFileRead() {
    if (underflowCount.load() != 0) {
        logError() << "StrmUnderFlow: " << underflowCount.load();
        underflowCount.store(0);
    }
    if (QRAF::Factory* factory = QRAF::Factory::existingInstance()) factory->close(m_handle);
    if (registered)
        if (Streamer* streamer = Streamer::existingInstance()) streamer->removeFileFromOpenReadList(m_path);
    releaseBuffers();
}

// Deletes blocks whatever their state, pin or hand-outs, so by now no reader may hold one and no
// request may be working on this file.
void StreamedAudioFileRead::releaseBuffers() {
    if (!m_blocks) return;
    for (uint32_t i = 0; i < m_blockCount; ++i) {
        delete m_blocks[i].block.exchange(nullptr);
        m_blocks[i].state.store(StreamBlockSlot::BLOCK_NONE);
    }
}

// Returns false when the file is closing, the pool is empty or there is no streamer. The caller
// then still owns `block` and has to put the slot's state back.
bool StreamedAudioFileRead::queue(uint32_t kind, uint32_t index, StreamBlock* block, uint64_t handOuts) {
    if (isClosing()) return false;
    IORequest* request = pool.take(kind);
    Streamer* streamer = Streamer::existingInstance();
    if (request == nullptr || streamer == nullptr) {
        if (request != nullptr) pool.giveBack(request);
        return false;
    }
    // The fields must be complete before the request is added, since another thread may start on
    // it at once.
    request->m_blockIndex = index;
    request->m_block = block;
    request->m_handOuts = handOuts;
    streamer->addToRequestQueue(request);
    return true;
}

// Finds the block that contains `frame`; at 44100 Hz, frame 100000 lies in block 2. An
// asynchronous miss queues a read and returns null, so the caller tries again later; a synchronous
// call loads the block on the calling thread.
StreamBlock* StreamedAudioFileRead::readBuffer(uint64_t frame, bool synchronous, bool pin) {
    const uint64_t index = frame / static_cast<uint64_t>(m_blockFrames);
    if (index >= m_blockCount) {
        logError() << "StreamedAudioFileRead::readBuffer request out of bound!" << index * m_blockFrames
                   << " id:" << index;
        return nullptr;
    }
    StreamBlockSlot& slot = m_blocks[index];
    // The hand-out is counted before the state is looked at, so a free deciding at the same
    // time either sees it or is seen.
    slot.handOuts.fetch_add(1);
    if (slot.state.load() == StreamBlockSlot::BLOCK_LOADED) {
        // A hit also requests the following block, so sequential playback finds it ready. The
        // exchange from NONE to REQUESTED lets one caller win; if nothing could be queued, the
        // state returns to NONE, as it would otherwise block later requests.
        if (!synchronous && index + 1 < m_blockCount) {
            StreamBlockSlot& next = m_blocks[index + 1];
            int32_t none = StreamBlockSlot::BLOCK_NONE;
            if (next.block.load() == nullptr &&
                next.state.compare_exchange_strong(none, StreamBlockSlot::BLOCK_REQUESTED) &&
                !queue(IORequest::IO_READ, static_cast<uint32_t>(index + 1)))
                next.state.store(StreamBlockSlot::BLOCK_NONE);
        }
        if (pin) slot.pinned.store(true);
        return slot.block.load();
    }
    if (synchronous) {
        // Shares the mutex with execute(), because decoder position and deinterleave buffer exist
        // once per file.
        ScopedLock guard(m_mutex);
        if (!guard.isLocked()) logError() << "StreamedAudioFileRead::readBuffer MutexLocker FAILED!";
        // A queued read may have filled the slot while this thread waited; loading again would
        // replace a block already handed out.
        if (slot.state.load() == StreamBlockSlot::BLOCK_LOADED) return slot.block.load();
        return doRead(static_cast<uint32_t>(index), pin);
    }
    int32_t none = StreamBlockSlot::BLOCK_NONE;
    // Anything but NONE means a read is under way or the block is just being freed, and the caller
    // has to come back.
    if (!slot.state.compare_exchange_strong(none, StreamBlockSlot::BLOCK_REQUESTED)) return nullptr;
    // No request free: the block stays unrequested, and the reader's miss counts as an underflow.
    if (!queue(IORequest::IO_READ, static_cast<uint32_t>(index))) slot.state.store(StreamBlockSlot::BLOCK_NONE);
    return nullptr;
}

// Gives a block back. With `discard` it leaves the slot immediately; otherwise it stays available
// and a queued request frees it later, unless it was handed out again by then. Pinned blocks stay.
void StreamedAudioFileRead::returnBuffer(uint32_t index, bool discard) {
    if (index >= m_blockCount || !(m_flags & RELEASE_RETURNED)) return;
    StreamBlockSlot& slot = m_blocks[index];
    if (slot.pinned.load()) return;
    if (discard) {
        // Out of the slot at once; the memory is freed by the disk thread, not here.
        int32_t loaded = StreamBlockSlot::BLOCK_LOADED;
        if (!slot.state.compare_exchange_strong(loaded, StreamBlockSlot::BLOCK_FREEING)) return;
        StreamBlock* block = slot.block.exchange(nullptr);
        if (queue(IORequest::IO_FREE, index, block)) {
            // The old memory now travels with the request, so the slot can take a fresh read
            // before that memory is deleted.
            slot.state.store(StreamBlockSlot::BLOCK_NONE);
        } else {
            // Nothing was queued, so the block goes back. The pointer is restored before the
            // state, since readers trust the pointer once they see LOADED.
            slot.block.store(block);
            slot.state.store(StreamBlockSlot::BLOCK_LOADED);
        }
        return;
    }
    // The request carries the current hand-out count, which freeSlot() compares with the count it
    // finds.
    if (slot.state.load() == StreamBlockSlot::BLOCK_LOADED) queue(IORequest::IO_FREE, index, nullptr, slot.handOuts.load());
}

void Streamer::returnBuffer(StreamedAudioFileRead* file, uint32_t index, bool discard) {
    if (file != nullptr) file->returnBuffer(index, discard);
}

// Frees a returned block unless it went out again. Returned at count 5 and fetched once more, the
// slot shows 6 and the block stays.
void StreamedAudioFileRead::freeSlot(uint32_t index, uint64_t handOuts) {
    StreamBlockSlot& slot = m_blocks[index];
    if (slot.pinned.load()) return;
    int32_t loaded = StreamBlockSlot::BLOCK_LOADED;
    // The state must change before the count is compared. A reader counts first and looks at the
    // state second, so it either meets FREEING and gets nothing, or its count is already visible
    // here.
    if (!slot.state.compare_exchange_strong(loaded, StreamBlockSlot::BLOCK_FREEING)) return;
    // Handed out again since it was given back: a reader holds it, nothing is freed.
    if (slot.handOuts.load() != handOuts) {
        slot.state.store(StreamBlockSlot::BLOCK_LOADED);
        return;
    }
    delete slot.block.exchange(nullptr);
    slot.state.store(StreamBlockSlot::BLOCK_NONE);
}

// Carries out a queued read or free for this file under its mutex; other kinds pass through
// without effect.
void StreamedAudioFileRead::execute(IORequest* request) {
    ScopedLock guard(m_mutex);
    if (!guard.isLocked()) logError() << "Streamer::Entry::IO_READ MutexLocker FAILED!";
    if (request->m_blockIndex >= m_blockCount) return;
    if (request->m_kind == IORequest::IO_FREE) {
        // A block on the request was taken out of its slot by a discard and can be deleted
        // directly. Without one, the slot decides.
        if (request->m_block != nullptr)
            delete request->m_block;
        else
            freeSlot(request->m_blockIndex, request->m_handOuts);
    } else if (request->m_kind == IORequest::IO_READ) {
        // A synchronous call may have loaded the block since the request was queued. Loading it
        // again would overwrite the pointer and leak the first block.
        if (m_blocks[request->m_blockIndex].state.load() != StreamBlockSlot::BLOCK_LOADED)
            doRead(request->m_blockIndex, false);
    }
}

// Reads up to `frames` frames from `first` into the planes at `target`, starting `offset` frames
// into each, and returns how many arrived. The caller holds the file's mutex.
int64_t StreamedAudioFileRead::readFrames(uint64_t first, int64_t frames, uint8_t* target, uint32_t offset) {
    // Seeking is skipped when the decoder already stands there, as in sequential reading.
    if (first != m_position && !seekTo(m_handle, first)) logError() << "Streamer::doRead seek error";
    const int64_t channels = m_info.channels;
    const bool mono = channels == 1;
    const bool shorts = m_bytesPerSample == 2;
    const SndfileEntryPoints& sf = SndfileLibrary::entryPoints();
    int64_t delivered = 0;
    // The decoder may deliver in portions, so this repeats until the request is met or nothing
    // more comes.
    while (delivered < frames) {
        uint8_t* into = mono ? target + (offset + delivered) * m_bytesPerSample : m_deinterleave.get();
        const int64_t want = frames - delivered;
        int64_t got = 0;
        if (m_handle->library == librarySndfile) {
            got = shorts ? (sf.readfShort ? sf.readfShort(m_handle->libraryHandle, reinterpret_cast<short*>(into), want) : 0)
                         : (sf.readfFloat ? sf.readfFloat(m_handle->libraryHandle, reinterpret_cast<float*>(into), want) : 0);
        } else if (m_handle->library == libraryQRAF) {
            got = shorts ? QRAF::entry<QRAF::ReadsEntry>(QRAF::entryReads)(m_handle->libraryHandle, reinterpret_cast<int16_t*>(into), want)
                         : QRAF::entry<QRAF::ReadfEntry>(QRAF::entryReadf)(m_handle->libraryHandle, reinterpret_cast<float*>(into), want);
        }
        if (got <= 0) break;
        got = std::min(got, want);
        if (!mono) {
            // Sorts interleaved samples into planes: in stereo, frame 3 of channel 1 is sample 7
            // of the buffer and lands in the second plane.
            for (int64_t f = 0; f < got; ++f)
                for (int64_t c = 0; c < channels; ++c)
                    std::memcpy(target + c * m_planeStride + (offset + delivered + f) * m_bytesPerSample,
                                into + (f * channels + c) * m_bytesPerSample, static_cast<size_t>(m_bytesPerSample));
        }
        delivered += got;
    }
    // Advances by what was delivered, so after a short read the next call compares against the
    // true position.
    m_position = first + static_cast<uint64_t>(delivered);
    return delivered;
}

// Builds a block and publishes it in its slot, or returns null and leaves the slot at NONE so that
// it can be requested again. Both callers hold the file's mutex.
StreamBlock* StreamedAudioFileRead::doRead(uint32_t index, bool pin) {
    StreamBlockSlot& slot = m_blocks[index];
    const uint64_t bytes = static_cast<uint64_t>(m_info.channels) * m_framesPerRead * m_bytesPerSample;
    StreamBlock* block = nullptr;
    {
        ScopedLock guard(allocationMutex());
        if (!guard.isLocked()) logError() << "Streamer::doGetFreeBuffer MutexLocker FAILED!";
        block = new (std::nothrow) StreamBlock();
        // Zeroed memory keeps whatever is not read silent, such as the tail of a short last block.
        if (block != nullptr) block->data = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
    }
    if (block == nullptr || block->data == nullptr) {
        logError() << "alloc buffer: out of virtual memory??";
        delete block;
        slot.state.store(StreamBlockSlot::BLOCK_NONE);
        return nullptr;
    }
    block->bufferBytes = bytes;
    block->blockFrames = static_cast<uint32_t>(m_blockFrames);
    block->index = index;
    block->bytesPerSample = static_cast<uint32_t>(m_bytesPerSample);
    block->channels = static_cast<uint32_t>(m_info.channels);
    block->leadIn = m_leadIn;
    const uint64_t start = static_cast<uint64_t>(index) * m_blockFrames;
    block->firstFrame = start;

    // The lead-in can be copied if the preceding block is loaded, which saves decoding those
    // frames twice. Block 0 has nothing before it in the file, so it takes this path too.
    const bool leadInFromMemory = index == 0 || m_blocks[index - 1].state.load() == StreamBlockSlot::BLOCK_LOADED;
    if (leadInFromMemory) {
        block->framesRead = static_cast<uint32_t>(readFrames(start, m_blockFrames, block->data, m_leadIn));
    } else {
        // Never before the file's first frame: what would precede it stays silent.
        const uint32_t lead = static_cast<uint32_t>(std::min<uint64_t>(m_leadIn, start));
        // Reads lead-in and block in one go. With a lead-in of 8192, block 1 starts at frame 44100
        // and is read from 35908. With 65536, only 44100 frames precede it; they go in at offset
        // 21436 and the part before stays zero.
        const int64_t delivered = readFrames(start - lead, lead + m_blockFrames, block->data, m_leadIn - lead);
        // Counts the block's own frames only; a read that ended inside the lead-in counts as zero.
        block->framesRead = static_cast<uint32_t>(std::max<int64_t>(0, delivered - lead));
    }
    if (leadInFromMemory && m_leadIn != 0) {
        const uint32_t previous = index == 0 ? m_blockCount - 1 : index - 1;
        // A file of one block would be its own predecessor, and its slot is still empty. Queued
        // frees run under the mutex held here, so `before` stays valid during the copy even if a
        // discard empties its slot.
        const StreamBlock* before = previous != index && m_blocks[previous].state.load() == StreamBlockSlot::BLOCK_LOADED
                                        ? m_blocks[previous].block.load()
                                        : nullptr;
        if (before != nullptr) {
            // A plane holds the lead-in followed by framesRead frames, so its last m_leadIn frames
            // begin at index framesRead: with 44100 frames and a lead-in of 8192, frames 44100 to
            // 52291 are copied. This also fits a short last block.
            for (uint32_t c = 0; c < block->channels; ++c)
                std::memcpy(block->data + c * m_planeStride, before->data + c * m_planeStride + before->framesRead * m_bytesPerSample,
                            static_cast<size_t>(m_leadIn) * m_bytesPerSample);
        }
    }
    if (block->framesRead == 0) {
        delete block;
        slot.state.store(StreamBlockSlot::BLOCK_NONE);
        return nullptr;
    }
    // Pin, pointer, state, in this order: once LOADED is visible, readers fetch the pointer and a
    // free may be tried, so both must be in place.
    if (pin) slot.pinned.store(true);
    slot.block.store(block);
    slot.state.store(StreamBlockSlot::BLOCK_LOADED);
    return block;
}

// Opens nothing yet; open() has to follow before samples can be written.
StreamedAudioFileWrite::StreamedAudioFileWrite(const std::string& path)
    : AudioFile(path, path), closing(makeCloseRequest()) {
    closing->m_file = this;
}

// Opens or continues the file and prepares the buffers. If it throws, no handle is left open and
// the path is not on the write list.
void StreamedAudioFileWrite::open(int32_t format, int32_t sampleRate, int32_t channels, bool append, bool floatSamples) {
    QRAF::Factory* factory = QRAF::Factory::existingInstance();
    m_info.clear();
    m_info.sampleRate = sampleRate;
    m_info.channels = channels;
    m_info.format = format;
    std::string native;
    toNativeString(m_path, native);
    if (channels <= 0 || sampleRate <= 0 || factory == nullptr ||
        (m_handle = factory->openRead(native, m_info, append ? QRAF::modeAppend : QRAF::modeWrite)) == nullptr)
        throw AudioFileException("Can not open file for writing : " + m_path);
    const SndfileEntryPoints& sf = SndfileLibrary::entryPoints();
    if (m_handle->library == librarySndfile) {
        // For integer formats, floats from -1 to 1 are to be scaled to the full integer range.
        if (!floatSamples) sf.command(m_handle->libraryHandle, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
        // libsndfile then updates the header after each write, so a recording cut off midway still
        // has a header matching its data.
        sf.command(m_handle->libraryHandle, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    }
    m_bytesPerSample = 4;
    // Two seconds of interleaved samples per buffer: 44100 Hz stereo gives 176400 floats.
    m_blockFrames = sampleRate * channels * 2;
    if (!pool.create(this, spareBuffers + 1, static_cast<uint32_t>(m_blockFrames))) {
        logError() << "major error getWriteRequest #1";
        factory->close(m_handle);
        m_handle = nullptr;
        throw AudioFileException("Can not open file for writing : " + m_path);
    }
    if (Streamer* streamer = Streamer::instance()) {
        streamer->addFileToOpenWriteList(m_path);
        registered = true;
    }
    m_current = pool.take(IORequest::IO_WRITE);
    m_used = 0;
    // Appending continues behind the frames that opening the file reported.
    if (append && !seekTo(m_handle, static_cast<uint64_t>(m_info.frames))) logError() << "Streamer::doRead seek error";
}

// Creates and opens a recording; the caller owns the result. Container 1 is AIFF, 2 FLAC, 3 W64,
// and other values give WAV. If open() throws, the unique_ptr deletes the object.
StreamedAudioFileWrite* Streamer::openWrite(const std::string& path, int32_t container, int32_t wavexMode,
                                            int32_t sampleRate, int32_t bitDepth, int32_t channels, bool append) {
    int32_t major = SF_FORMAT_WAV;
    if (container == 3) {
        major = SF_FORMAT_W64;
    } else if (container == 2) {
        major = SF_FORMAT_FLAC;
        // Must happen before the subtype is chosen: FLAC stores integers, and 32 would select
        // float.
        if (bitDepth == 32) bitDepth = 24;
    } else if (container == 1) {
        major = SF_FORMAT_AIFF;
    } else {
        const bool extensible = wavexMode == 2 || (wavexMode == 1 && (bitDepth > 23 || channels > 2));
        major = extensible ? SF_FORMAT_WAVEX : SF_FORMAT_WAV;
        logInfo() << path << (extensible ? " writing WAVEFORMATEXTENSIBLE" : " writing WAVEFORMATEX");
    }
    // Depths other than 32 and 24 are written as 16-bit.
    const int32_t subtype = bitDepth == 32 ? SF_FORMAT_FLOAT : (bitDepth == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16);
    auto file = std::make_unique<StreamedAudioFileWrite>(path);
    file->open(major | subtype, sampleRate, channels, append, bitDepth == 32);
    return file.release();
}

// Closes the file but does not write samples still held in m_current; flush() has to come first.
StreamedAudioFileWrite::~StreamedAudioFileWrite() {
    finish();
    if (registered)
        if (Streamer* streamer = Streamer::existingInstance()) streamer->removeFileFromOpenWriteList(m_path);
}

// Can be called again, as the handle is cleared even after a failed close. The result covers the
// whole recording, including write errors and lost samples from before.
bool StreamedAudioFileWrite::finish() {
    if (m_handle != nullptr) {
        QRAF::Factory* factory = QRAF::Factory::existingInstance();
        const bool closed = factory != nullptr && factory->close(m_handle);
        m_handle = nullptr;
        if (!closed) fail("closing failed");
    }
    return !failed();
}

// The exchange lets just the first failure be logged, even if two threads report at once.
void StreamedAudioFileWrite::fail(const char* what) {
    if (!m_failed.exchange(true)) logError() << "Error while writing " << m_path << ": " << what;
}

// `count` is in samples over all channels, not in frames: one second of stereo at 44100 Hz is
// 88200.
bool StreamedAudioFileWrite::writeNow(const float* samples, uint64_t count) {
    auto writeFloat = SndfileLibrary::entryPoints().writeFloat;
    if (m_handle == nullptr || m_handle->library != librarySndfile || writeFloat == nullptr) {
        fail("not open for writing through libsndfile");
        return false;
    }
    const long long written = writeFloat(m_handle->libraryHandle, samples, static_cast<long long>(count));
    if (written != static_cast<long long>(count)) {
        fail("the disk took fewer samples than written");
        return false;
    }
    return true;
}

void StreamedAudioFileWrite::write(const float* samples, uint64_t count, bool direct) {
    if (direct) {
        writeNow(samples, count);
        return;
    }
    const uint64_t capacity = this->capacity();
    Streamer* streamer = Streamer::existingInstance();
    // A call that does not fit behind the samples already held starts the next buffer; one of
    // more than a buffer holds is split over as many as it needs.
    while (count > 0) {
        const uint64_t part = std::min(count, capacity);
        // A part is not divided over two buffers: with capacity 176400 and 176000 used, 1000 more
        // samples send the current buffer off and start a new one. A call with 400000 samples
        // becomes parts of 176400, 176400 and 47200.
        if (m_current == nullptr || m_used + part > capacity) {
            if (m_current != nullptr && m_used != 0 && streamer != nullptr) {
                // Despite its name, m_frames holds a number of samples here, which is what
                // execute() passes on to writeNow().
                m_current->m_frames = static_cast<uint32_t>(m_used);
                streamer->addToRequestQueue(m_current);
                // Once queued, the buffer belongs to the request's processing and must not be
                // filled any further.
                m_current = nullptr;
            }
            if (m_current == nullptr && !isClosing()) m_current = pool.take(IORequest::IO_WRITE);
            m_used = 0;
            if (m_current == nullptr) {
                // Without a free buffer the call does not wait for the disk: the rest of its
                // samples is counted as lost and the recording is marked failed. Parts copied
                // earlier in the same call are kept.
                lost.fetch_add(count);
                fail("no free buffer, samples lost");
                return;
            }
        }
        std::memcpy(m_current->m_buffer + m_used, samples, static_cast<size_t>(part) * sizeof(float));
        m_used += part;
        samples += part;
        count -= part;
    }
}

// Ends buffering: a partly filled buffer is written or queued, an empty one goes back to the pool.
// Clearing m_current afterwards makes a later write() take a new buffer.
void StreamedAudioFileWrite::flush(bool immediate) {
    if (m_current != nullptr && m_used != 0) {
        m_current->m_frames = static_cast<uint32_t>(m_used);
        Streamer* streamer = Streamer::existingInstance();
        // An immediate close deletes the file now: its last buffer cannot wait in the queue.
        if (immediate || streamer == nullptr) {
            writeNow(m_current->m_buffer, m_used);
            pool.giveBack(m_current);
        } else {
            streamer->addToRequestQueue(m_current);
        }
    } else if (m_current != nullptr) {
        pool.giveBack(m_current);
    }
    m_current = nullptr;
    m_used = 0;
}

// Has no result to return: a failed write is recorded through fail() and shows up when finish() is
// called.
void StreamedAudioFileWrite::execute(IORequest* request) {
    if (request->m_kind == IORequest::IO_WRITE) writeNow(request->m_buffer, request->m_frames);
}

}  // namespace quorel
