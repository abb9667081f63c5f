#pragma once
// The in-memory image of a VST2 program (".fxp") or bank (".fxb") file: read and validated from a
// file or memory, big-endian fields converted to host order, or made fresh and empty for a writer
// to fill. Four forms, told apart by the second magic at offset 8: "FxCk" (program of parameter
// values), "FPCh" (program chunk), "FxBk" (bank of "FxCk" programs) and "FBCh" (bank chunk).
// The image knows nothing of plug-ins: matching and applying it is the user's business.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vst2/VstInterface.h"

namespace quorel {

class VSTFxBank {
public:
    static constexpr VstInt32 chunkMagic = fourCharCode('C', 'c', 'n', 'K');
    static constexpr VstInt32 programMagic = fourCharCode('F', 'x', 'C', 'k');
    static constexpr VstInt32 programChunkMagic = fourCharCode('F', 'P', 'C', 'h');
    static constexpr VstInt32 bankMagic = fourCharCode('F', 'x', 'B', 'k');
    static constexpr VstInt32 bankChunkMagic = fourCharCode('F', 'B', 'C', 'h');

    // Offsets of the fields every form shares, and of the forms' own parts.
    static constexpr size_t offByteSize = 4;
    static constexpr size_t offFxMagic = 8;
    static constexpr size_t offVersion = 12;
    static constexpr size_t offFxID = 16;
    static constexpr size_t offFxVersion = 20;
    static constexpr size_t offCount = 24;  // parameters of a program, programs of a bank
    static constexpr size_t offName = 28;
    static constexpr size_t nameLength = 28;
    static constexpr size_t headerSize = 28;
    static constexpr size_t programHeaderSize = 56;  // also where a program's values start
    static constexpr size_t programChunkHeaderSize = 60;
    static constexpr size_t bankHeaderSize = 156;  // also where a bank's programs start
    static constexpr size_t bankChunkHeaderSize = 160;
    // Files and stored images larger than this are refused before anything is allocated.
    static constexpr size_t maxImageSize = size_t(256) << 20;

    // Loads the file when a path is given; afterwards the image is valid or absent.
    explicit VSTFxBank(const std::string& path = std::string());
    virtual ~VSTFxBank();

    // Validates and converts a copy; on failure the current image stays.
    bool loadFromMemory(const void* bytes, size_t length);
    // A fresh zeroed image in host byte order: a "FxCk" program, or a "FxBk" bank of that many
    // programs each carrying magics, byte size, version and parameter count. False, nothing
    // changed, when the size is negative or the memory is not there.
    bool createImage(int32_t programs, int32_t params, bool isProgram);

    bool hasImage() const { return !image.empty(); }
    const std::vector<uint8_t>& bytes() const { return image; }
    std::vector<uint8_t>& bytes() { return image; }
    int32_t imageSize() const { return static_cast<int32_t>(image.size()); }
    bool isChunk() const { return chunk; }
    bool needsSwap() const { return swap; }

    // Host-order fields; 0 (or nothing written) outside the image.
    VstInt32 readInt(size_t offset) const;
    void writeInt(size_t offset, VstInt32 value);
    float readFloat(size_t offset) const;
    void writeFloat(size_t offset, float value);
    VstInt32 fxMagic() const { return readInt(offFxMagic); }
    // The name field at offset (28 bytes), up to its first zero.
    std::string readName(size_t offset) const;
    // At most 27 characters and a zero; the rest of the field zeroed.
    void writeName(size_t offset, const std::string& name);

    // Offset of program k of a bank, walking each program by its own parameter count, or -1 when
    // the record does not lie wholly in the image.
    int64_t programOffset(int32_t k) const;
    // A copy with the converted fields big-endian, ready to be written or stored.
    std::vector<uint8_t> bigEndianCopy() const;

    // Chunk of a "FPCh" or "FBCh" image: pointer into the image and its length; null otherwise.
    const uint8_t* chunkData(size_t& length) const;

private:
    // Validates bytes and converts them to host order in place.
    static bool convert(std::vector<uint8_t>& bytes, bool toHost, bool swap);

    std::vector<uint8_t> image;
    bool chunk = false;
    bool swap = true;
};

}  // namespace quorel
