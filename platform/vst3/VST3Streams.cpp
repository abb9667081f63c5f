/*
 * Implements two IBStream objects, one over memory and one over a C file, whose reference counting
 * goes through the shared counted helpers. Each read or write clears the caller's count before
 * checking arguments, so a refused call reports zero bytes. The memory stream keeps a position
 * that may lie past its written length, and both reads and writes allow for that. The file stream
 * remembers a failed write or close for good and refuses stream calls once its file is closed.
 */
#include "platform/vst3/VST3Streams.h"

#include <algorithm>
#include <cstring>

#include "platform/vst3/VST3Counted.h"

namespace quorel::vst3 {

using namespace Steinberg;


tresult MemoryStream::queryInterface(const TUID iid, void** obj) {
    return answerCounted<MemoryStream, IBStream>(this, iid, obj);
}
uint32 MemoryStream::addRef() { return addCounted(references); }
uint32 MemoryStream::release() { return releaseCounted(this, references); }

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytesRead) *numBytesRead = 0;
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;
    // A seek may leave the position past the end, where the unsigned subtraction would wrap to a
    // huge count.
    const size_t available = position < length ? length - position : 0;
    const size_t n = std::min(available, static_cast<size_t>(numBytes));
    if (n > 0) std::memcpy(buffer, data() + position, n);
    position += n;
    if (numBytesRead) *numBytesRead = static_cast<int32>(n);
    // A short read is still a success: with 10 bytes left, a request for 16 returns kResultOk and
    // a count of 10.
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytesWritten) *numBytesWritten = 0;
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;
    const size_t end = position + static_cast<size_t>(numBytes);
    if (end > maxSize) return kOutOfMemory;
    if (external != nullptr) {
        // A write that does not fit the caller's buffer is refused whole, leaving contents and
        // position as they were.
        if (end > capacity) return kResultFalse;
    } else if (end > owned.size()) {
        try {
            // The growth also zeroes any gap: with 4 bytes written and the position at 10, a
            // 2-byte write makes 12 bytes, of which 4 to 9 are zero.
            owned.resize(end, 0);
        } catch (...) {
            return kOutOfMemory;
        }
    }
    // Bytes between the old end and a position sought past it read as zeros.
    if (external != nullptr && position > length) std::memset(external + length, 0, position - length);
    if (numBytes > 0) std::memcpy((external != nullptr ? external : owned.data()) + position, buffer, numBytes);
    position = end;
    // Overwriting earlier bytes does not shorten the stream.
    length = std::max(length, end);
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result) {
    int64 base = 0;
    if (mode == kIBSeekCur)
        base = static_cast<int64>(position);
    else if (mode == kIBSeekEnd)
        base = static_cast<int64>(length);
    else if (mode != kIBSeekSet)
        return kInvalidArgument;
    const int64 target = base + pos;
    // Positions past the end are accepted up to maxSize, even beyond a caller's buffer; there it
    // is the next write that fails. A refused seek leaves the position alone.
    if (target < 0 || static_cast<uint64>(target) > maxSize) return kInvalidArgument;
    position = static_cast<size_t>(target);
    if (result) *result = target;
    return kResultOk;
}

tresult MemoryStream::tell(int64* pos) {
    if (pos == nullptr) return kInvalidArgument;
    *pos = static_cast<int64>(position);
    return kResultOk;
}

FileStream* FileStream::open(const std::string& path, const char* mode) {
    std::FILE* file = std::fopen(path.c_str(), mode);
    // The new stream starts with one reference, which the caller must release.
    return file != nullptr ? new FileStream(file) : nullptr;
}

// The result is lost here, so a caller who needs to know that the data reached the file calls
// close() before the last release.
FileStream::~FileStream() { close(); }

bool FileStream::close() {
    if (file == nullptr) return !failed;
    // Buffered bytes may be written out only now, so a full disk can first show up here. Clearing
    // the pointer afterwards makes a second close harmless, and it repeats the first answer.
    if (std::fclose(file) != 0) failed = true;
    file = nullptr;
    return !failed;
}

tresult FileStream::queryInterface(const TUID iid, void** obj) {
    return answerCounted<FileStream, IBStream>(this, iid, obj);
}
uint32 FileStream::addRef() { return addCounted(references); }
uint32 FileStream::release() { return releaseCounted(this, references); }

tresult FileStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytesRead) *numBytesRead = 0;
    if (file == nullptr || numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;
    const size_t n = std::fread(buffer, 1, static_cast<size_t>(numBytes), file);
    if (numBytesRead) *numBytesRead = static_cast<int32>(n);
    return kResultOk;
}

tresult FileStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytesWritten) *numBytesWritten = 0;
    if (file == nullptr || numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;
    const size_t n = std::fwrite(buffer, 1, static_cast<size_t>(numBytes), file);
    // Later successful writes do not clear this flag, so one check at the end covers the whole
    // file.
    if (n != static_cast<size_t>(numBytes)) failed = true;
    if (numBytesWritten) *numBytesWritten = static_cast<int32>(n);
    return n == static_cast<size_t>(numBytes) ? kResultOk : kResultFalse;
}

tresult FileStream::seek(int64 pos, int32 mode, int64* result) {
    if (file == nullptr) return kInvalidArgument;
    const int whence = mode == kIBSeekCur ? SEEK_CUR : mode == kIBSeekEnd ? SEEK_END : SEEK_SET;
    if (std::fseek(file, static_cast<long>(pos), whence) != 0) return kResultFalse;
    if (result) *result = std::ftell(file);
    return kResultOk;
}

tresult FileStream::tell(int64* pos) {
    if (file == nullptr || pos == nullptr) return kInvalidArgument;
    *pos = std::ftell(file);
    return kResultOk;
}

}  // namespace quorel::vst3
