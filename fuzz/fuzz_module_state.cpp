// Arbitrary bytes as the saved state of a module-interface plug-in in a layout, restored into our
// own test bundle: either as the three raw attribute texts ("pluginData" and its two sizes) or,
// to reach the plug-in, as state bytes stored the way a save stores them, now and then with a
// size changed. The restore must end, never read or allocate past what the values allow, and
// hand the plug-in only a state that decoded whole.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/CompressedBlob.h"
#include "engine/DorvelInstance.h"
#include "fuzz/FuzzSupport.h"
#include "hosting/module/DorvelPlug.h"

namespace {

quorel::DorvelPlug* module() {
    static quorel::DorvelPlug* loaded = [] {
        quorel::DorvelInstance& instance = quorel::fuzz::sharedInstance();
        auto* made = new quorel::DorvelPlug("com.dorvel.test.Full", "Full", std::string(DORVEL_TEST_MODULES) + "/Testmodule.so");
        made->init(&instance, instance.getDSPInfo());
        return made;
    }();
    return loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    quorel::DorvelPlug* target = module();
    if (target->getInstance() == nullptr) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1) != 0) {
        quorel::CompressedBlob blob;
        blob.hasChecksum = false;
        if (quorel::encodeBlob(rest.data(), rest.size(), blob, "fuzz") != quorel::BlobResult::Ok) return 0;
        quorel::storeBlob(*target, quorel::moduleInterfaceBlob, blob);
        // A size that lies, by a little or a lot.
        if ((data[0] & 2) != 0) target->setAttribute("pluginDataSize", std::to_string(blob.uncompressedSize + (data[0] >> 2)));
        if ((data[0] & 4) != 0)
            target->setAttribute("pluginDataSizeCompressed", std::to_string(blob.compressedLength << (data[0] >> 3)));
    } else {
        // NUL-separated texts: data, size, compressed size.
        static const char* const names[] = {"pluginData", "pluginDataSize", "pluginDataSizeCompressed"};
        quorel::fuzz::setAttributeTexts(*target, names, rest);
    }
    target->postLoad();
    target->preSave();
    target->postLoad();
    return 0;
}
