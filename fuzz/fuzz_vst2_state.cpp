// Arbitrary bytes as the saved state of a hosted VST2 plug-in in a layout, restored into our chunk
// and parameter-bank test plug-ins: either as raw attribute texts ("VSTChunk", its size, sum and
// compression flag, "curProg") or, to reach the plug-in, as state bytes stored the way a save
// stores them. The restore must end, never read or allocate past what the values allow, and
// leave the plug-in working.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/CompressedBlob.h"
#include "core/DSPInfo.h"
#include "engine/DorvelInstance.h"
#include "fuzz/FuzzSupport.h"
#include "hosting/vst2/DorvelVST.h"
#include "platform/vst2/VstInterface.h"

namespace {

quorel::DorvelVST* module(bool chunks) {
    quorel::DorvelInstance& instance = quorel::fuzz::sharedInstance();
    static quorel::DorvelVST* loaded[2] = {};
    quorel::DorvelVST*& slot = loaded[chunks ? 1 : 0];
    if (slot == nullptr) {
        const VstInt32 id = fourCharCode('D', 't', 'P', 'a') + (chunks ? 6 : 0);
        slot = new quorel::DorvelVST(std::to_string(id), "Test", "Dorvel, Tests",
                                     std::string(DORVEL_TEST_VST) + (chunks ? "/Testchunk.so" : "/Testpass.so"));
        slot->init(&instance, instance.getDSPInfo());
    }
    return slot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    quorel::DorvelVST* target = module((data[0] & 1) != 0);
    if (target->getEffect() == nullptr) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 2) != 0) {
        quorel::CompressedBlob blob;
        if (quorel::encodeBlob(rest.data(), rest.size(), blob, "fuzz") != quorel::BlobResult::Ok) return 0;
        quorel::storeBlob(*target, quorel::vstChunkBlob, blob);
        if ((data[0] & 4) != 0) target->setAttribute("curProg", std::to_string(data[0] >> 3));
    } else {
        // NUL-separated texts: chunk, size, sum, compressed flag, current program.
        static const char* const names[] = {"VSTChunk", "VSTChunkSize", "VSTChunkSum", "VSTChunkCompressed", "curProg"};
        quorel::fuzz::setAttributeTexts(*target, names, rest);
    }
    target->postLoad();
    target->preSave();
    target->postLoad();
    return 0;
}
