// Arbitrary bytes as the saved state of a hosted VST3 plug-in in a layout, restored into our test
// effect: either as raw attribute texts (the component's and the controller's state, checksum and
// size) or, to reach the plug-in, as state bytes stored the way a save stores them. The restore
// must end, never allocate past what the values allow, and leave the plug-in working.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/CompressedBlob.h"
#include "core/DSPInfo.h"
#include "engine/DorvelInstance.h"
#include "fuzz/FuzzSupport.h"
#include "hosting/vst3/DorvelVST3.h"

namespace {

quorel::DorvelVST3* module() {
    static quorel::DorvelVST3* loaded = [] {
        quorel::DorvelInstance& instance = quorel::fuzz::sharedInstance();
        auto* made = new quorel::DorvelVST3("{D0E1A000-1111-2222-3333-444400000001}", "Test", "Dorvel Tests",
                                            std::string(DORVEL_TEST_VST3) + "/TestVST3Effect.vst3");
        made->init(&instance, instance.getDSPInfo());
        return made;
    }();
    return loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    quorel::DorvelVST3* target = module();
    if (!target->isLoaded()) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool controller = (data[0] & 4) != 0;
    if ((data[0] & 2) != 0) {
        quorel::CompressedBlob blob;
        if (quorel::encodeBlob(rest.data(), rest.size(), blob, "fuzz") != quorel::BlobResult::Ok) return 0;
        const char* prefix = controller ? "VST3ControllerState" : "VST3ComponentState";
        target->setAttribute(prefix, blob.text);
        target->setAttribute(std::string(prefix) + "CheckSum", std::to_string(blob.checksum));
        target->setAttribute(std::string(prefix) + "Size", std::to_string(blob.uncompressedSize));
    } else {
        static const char* const names[] = {"VST3ComponentState", "VST3ComponentStateCheckSum", "VST3ComponentStateSize",
                                            "VST3ControllerState", "VST3ControllerStateCheckSum", "VST3ControllerStateSize"};
        quorel::fuzz::setAttributeTexts(*target, names, rest);
    }
    target->postLoad();
    target->preSave();
    target->postLoad();
    target->process();
    return 0;
}
