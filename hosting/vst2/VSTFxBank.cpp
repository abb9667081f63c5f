/*
 * Holds a VST2 program or bank file as one byte vector whose integer and float fields are kept in
 * host order. Bytes from a file or from memory pass through convert, which checks the layout and
 * swaps in place, and only a result that passed becomes the image. A writer instead starts from
 * createImage and fills the fields through the bounds-checked accessors. bigEndianCopy runs the
 * same conversion the other way on a copy, so the image itself stays in host order.
 */
#include "hosting/vst2/VSTFxBank.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

namespace quorel {

namespace {

// The bytes go through memcpy because a field need not be aligned in the vector. Neither this nor
// store32 checks the offset, so callers test the range first.
uint32_t load32(const std::vector<uint8_t>& bytes, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

void store32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
}

void swapAt(std::vector<uint8_t>& bytes, size_t offset, bool swap) {
    if (swap) store32(bytes, offset, __builtin_bswap32(load32(bytes, offset)));
}

// Subtracting from total instead of adding to offset keeps a huge length from wrapping round and
// passing the test.
bool fits(size_t offset, uint64_t length, size_t total) { return offset <= total && length <= total - offset; }

// The integer at offset in host order, whichever order the bytes are in now.
int32_t hostInt(const std::vector<uint8_t>& bytes, size_t offset, bool bytesAreHost, bool swap) {
    uint32_t raw = load32(bytes, offset);
    if (!bytesAreHost && swap) raw = __builtin_bswap32(raw);
    return static_cast<int32_t>(raw);
}

}  // namespace

// Files store big-endian fields, so swapping is needed just on a little-endian host. Any failure
// on the way, from opening to validation, leaves the object without an image.
VSTFxBank::VSTFxBank(const std::string& path) : swap(std::endian::native == std::endian::little) {
    if (path.empty()) return;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return;
    std::vector<uint8_t> bytes;
    bool read = false;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long length = std::ftell(file);
        // A failed ftell gives -1 and is turned away here together with empty files, and the size
        // limit is applied before resize asks for memory.
        if (length > 0 && static_cast<unsigned long>(length) <= maxImageSize && std::fseek(file, 0, SEEK_SET) == 0) {
            try {
                bytes.resize(static_cast<size_t>(length));
                read = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
            } catch (const std::bad_alloc&) {
                read = false;
            }
        }
    }
    std::fclose(file);
    if (read && convert(bytes, true, swap)) {
        // The magic can be compared directly since convert has just put it in host order.
        chunk = load32(bytes, offFxMagic) == static_cast<uint32_t>(programChunkMagic) ||
                load32(bytes, offFxMagic) == static_cast<uint32_t>(bankChunkMagic);
        image = std::move(bytes);
    }
}

VSTFxBank::~VSTFxBank() = default;

// All work is done on a copy that replaces the image in the last step, so a refused input costs
// the caller nothing.
bool VSTFxBank::loadFromMemory(const void* bytes, size_t length) {
    if (bytes == nullptr || length == 0 || length > maxImageSize) return false;
    std::vector<uint8_t> copy;
    try {
        copy.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!convert(copy, true, swap)) return false;
    const uint32_t magic = load32(copy, offFxMagic);
    chunk = magic == static_cast<uint32_t>(programChunkMagic) || magic == static_cast<uint32_t>(bankChunkMagic);
    image = std::move(copy);
    return true;
}

// Serves both directions: toHost says whether the bytes are big-endian now or already in host
// order. A bank is converted program by program, so a false return can leave bytes half converted;
// callers must then drop them.
bool VSTFxBank::convert(std::vector<uint8_t>& bytes, bool toHost, bool swap) {
    const size_t total = bytes.size();
    if (total < headerSize) return false;
    // Reading, the stored order is big-endian and each count is read after converting it;
    // writing, counts are read in host order before their conversion.
    auto header = [&](size_t base) {
        for (size_t i = 0; i < 7; ++i) swapAt(bytes, base + 4 * i, swap);
    };
    // Gives the right value only while the field is still in its starting order, so each count or
    // size has to be read before header or swapAt touches it.
    auto intAt = [&](size_t offset) { return hostInt(bytes, offset, !toHost, swap); };

    const uint32_t magicBefore = static_cast<uint32_t>(intAt(offFxMagic));
    const int32_t firstMagic = intAt(0);
    const int32_t version = intAt(offVersion);
    const int32_t count = intAt(offCount);
    const auto magic = static_cast<VstInt32>(magicBefore);
    size_t fixed = 0;
    if (magic == programMagic) fixed = programHeaderSize;
    else if (magic == programChunkMagic) fixed = programChunkHeaderSize;
    else if (magic == bankMagic) fixed = bankHeaderSize;
    else if (magic == bankChunkMagic) fixed = bankChunkHeaderSize;
    // The outer magic and the version are tested just when reading. A version of 1 or lower
    // passes.
    if (toHost) {
        if (firstMagic != chunkMagic || version > 1 || fixed == 0 || total < fixed) return false;
    } else if (fixed == 0 || total < fixed) {
        return false;
    }

    if (magic == bankChunkMagic || magic == programChunkMagic) {
        // The chunk's size field is the last integer before its data: 156 + 4 = 160 for a bank, 56
        // + 4 = 60 for a program. A program chunk of 100 bytes thus needs an image of at least
        // 160. The data itself is opaque and is never swapped.
        const size_t at = magic == bankChunkMagic ? 156 : 56;
        const int32_t size = intAt(at);
        if (toHost && (size < 0 || !fits(fixed, static_cast<uint64_t>(size), total))) return false;
        header(0);
        swapAt(bytes, at, swap);
        return true;
    }
    if (magic == programMagic) {
        // A count of zero or less means no values, and the header alone is converted. With 3
        // parameters the image must hold 56 + 12 = 68 bytes.
        if (count > 0) {
            if (!fits(programHeaderSize, uint64_t(4) * static_cast<uint64_t>(count), total)) return false;
            for (int32_t i = 0; i < count; ++i) swapAt(bytes, programHeaderSize + 4 * size_t(i), swap);
        }
        header(0);
        return true;
    }
    // A bank of parameter programs.
    size_t offset = bankHeaderSize;
    for (int32_t k = 0; k < count; ++k) {
        if (!fits(offset, headerSize, total)) return false;
        const int32_t programChunk = intAt(offset);
        const int32_t programKind = intAt(offset + offFxMagic);
        const int32_t params = intAt(offset + offCount);
        if (programChunk != chunkMagic || programKind != programMagic) return false;
        // Programs in one bank may differ in parameter count, so the length of each comes from its
        // own header. The product is formed in 64 bits because four times a large count exceeds 32
        // bits.
        const uint64_t values = params > 0 ? uint64_t(4) * static_cast<uint64_t>(params) : 0;
        if (!fits(offset + programHeaderSize, values, total) || offset + programHeaderSize > total) return false;
        header(offset);
        for (uint64_t i = 0; i < values; i += 4) swapAt(bytes, offset + programHeaderSize + i, swap);
        offset += programHeaderSize + values;
    }
    header(0);
    return true;
}

bool VSTFxBank::createImage(int32_t programs, int32_t params, bool isProgram) {
    // With 2 programs of 3 parameters each program takes 56 + 12 = 68 bytes and the bank 156 + 136
    // = 292.
    const int64_t programSize = int64_t(programHeaderSize) + 4 * int64_t(params);
    const int64_t size = isProgram ? programSize : int64_t(bankHeaderSize) + int64_t(programs) * programSize;
    if (params < 0 || programs < 0 || size < int64_t(headerSize) || size > int64_t(maxImageSize)) return false;
    std::vector<uint8_t> fresh;
    try {
        fresh.assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The new bytes must be in place before the writes below, as writeInt ignores offsets outside
    // the current image.
    image = std::move(fresh);
    chunk = false;
    writeInt(0, chunkMagic);
    // The byte size leaves out the first two fields, the outer magic and the size itself: 284 for
    // the 292-byte bank above, 60 for each of its programs.
    writeInt(offByteSize, static_cast<VstInt32>(size - 8));
    writeInt(offFxMagic, isProgram ? programMagic : bankMagic);
    writeInt(offVersion, 1);
    writeInt(offCount, isProgram ? params : programs);
    if (!isProgram) {
        for (int32_t k = 0; k < programs; ++k) {
            const size_t base = bankHeaderSize + static_cast<size_t>(k) * static_cast<size_t>(programSize);
            writeInt(base, chunkMagic);
            writeInt(base + offByteSize, static_cast<VstInt32>(programSize - 8));
            writeInt(base + offFxMagic, programMagic);
            writeInt(base + offVersion, 1);
            writeInt(base + offCount, params);
        }
    }
    return true;
}

VstInt32 VSTFxBank::readInt(size_t offset) const {
    if (!fits(offset, 4, image.size())) return 0;
    return static_cast<VstInt32>(load32(image, offset));
}

void VSTFxBank::writeInt(size_t offset, VstInt32 value) {
    if (fits(offset, 4, image.size())) store32(image, offset, static_cast<uint32_t>(value));
}

// Reinterprets the bits of the host-order integer, so an offset outside the image reads as 0.0.
float VSTFxBank::readFloat(size_t offset) const { return std::bit_cast<float>(readInt(offset)); }

void VSTFxBank::writeFloat(size_t offset, float value) { writeInt(offset, std::bit_cast<VstInt32>(value)); }

std::string VSTFxBank::readName(size_t offset) const {
    if (!fits(offset, nameLength, image.size())) return std::string();
    const char* text = reinterpret_cast<const char*>(image.data() + offset);
    return std::string(text, strnlen(text, nameLength));
}

void VSTFxBank::writeName(size_t offset, const std::string& name) {
    if (!fits(offset, nameLength, image.size())) return;
    std::memset(image.data() + offset, 0, nameLength);
    // Copying at most 27 bytes into the zeroed field keeps its last byte zero, however long the
    // name is.
    std::memcpy(image.data() + offset, name.data(), std::min(name.size(), nameLength - 1));
}

// Earlier programs have to be walked to find a later one. In a bank whose programs have 3
// parameters, program 0 is at 156 and program 1 at 156 + 68 = 224.
int64_t VSTFxBank::programOffset(int32_t k) const {
    if (k < 0 || fxMagic() != bankMagic || k >= readInt(offCount)) return -1;
    size_t offset = bankHeaderSize;
    for (int32_t i = 0;; ++i) {
        if (!fits(offset, programHeaderSize, image.size())) return -1;
        const int32_t params = readInt(offset + offCount);
        const uint64_t length = programHeaderSize + (params > 0 ? uint64_t(4) * uint64_t(params) : 0);
        if (!fits(offset, length, image.size())) return -1;
        if (i == k) return static_cast<int64_t>(offset);
        offset += static_cast<size_t>(length);
    }
}

std::vector<uint8_t> VSTFxBank::bigEndianCopy() const {
    std::vector<uint8_t> copy = image;
    // Counts are checked against the size again, since the image may have been edited through
    // bytes() after loading. If they no longer fit, the result is empty.
    if (!copy.empty() && !convert(copy, false, swap)) copy.clear();
    return copy;
}

// The pointer refers to the image's own storage and is valid until the image is replaced or
// resized. On a null return the length is 0.
const uint8_t* VSTFxBank::chunkData(size_t& length) const {
    length = 0;
    const VstInt32 magic = fxMagic();
    if (!hasImage() || (magic != programChunkMagic && magic != bankChunkMagic)) return nullptr;
    const size_t at = magic == bankChunkMagic ? 156 : 56;
    const size_t start = magic == bankChunkMagic ? bankChunkHeaderSize : programChunkHeaderSize;
    const int32_t size = readInt(at);
    // Tested again here rather than relying on the check at loading, because the size field can be
    // rewritten later.
    if (size < 0 || !fits(start, static_cast<uint64_t>(size), image.size())) return nullptr;
    length = static_cast<size_t>(size);
    return image.data() + start;
}

}  // namespace quorel
