#pragma once
// A host callback for plug-in tests that build the plug-in object in process: answers the
// requests the shell makes with settable values and records the ones that matter.

#include <map>
#include <string>
#include <vector>

#include "platform/vst2/AudioEffectX.h"

namespace quorel::test {

struct FakeVstHost {
    VstIntPtr version = 2400;
    std::string vendor = "Test Vendor";
    std::string product = "Test Host";
    VstIntPtr vendorVersion = 7;
    VstIntPtr sampleRate = 44100;
    VstIntPtr blockSize = 512;
    VstIntPtr processLevel = kVstProcessLevelRealtime;
    std::map<std::string, VstIntPtr> canDo{{"sendVstTimeInfo", 1}};

    struct Request {
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
        float opt;
    };
    std::vector<Request> requests;

    size_t count(VstInt32 opcode) const {
        size_t n = 0;
        for (const Request& r : requests) n += r.opcode == opcode ? 1 : 0;
        return n;
    }

    // The host of the test under way; the callback has no context of its own before the effect exists.
    static FakeVstHost*& current() {
        static FakeVstHost* host = nullptr;
        return host;
    }

    static VstIntPtr callback(AEffect* /*effect*/, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
        FakeVstHost* host = current();
        if (host == nullptr) return 0;
        host->requests.push_back({opcode, index, value, opt});
        switch (opcode) {
        case audioMasterVersion: return host->version;
        case audioMasterGetVendorString: copyHostString(static_cast<char*>(ptr), host->vendor.c_str(), kVstMaxVendorStrLen); return 1;
        case audioMasterGetProductString: copyHostString(static_cast<char*>(ptr), host->product.c_str(), kVstMaxProductStrLen); return 1;
        case audioMasterGetVendorVersion: return host->vendorVersion;
        case audioMasterGetSampleRate: return host->sampleRate;
        case audioMasterGetBlockSize: return host->blockSize;
        case audioMasterGetCurrentProcessLevel: return host->processLevel;
        case audioMasterCanDo: {
            auto found = host->canDo.find(static_cast<const char*>(ptr));
            return found == host->canDo.end() ? 0 : found->second;
        }
        default: return 0;
        }
    }
};

// Installs a fake host for the scope of a test.
class ScopedFakeVstHost {
public:
    ScopedFakeVstHost() { FakeVstHost::current() = &host; }
    ~ScopedFakeVstHost() { FakeVstHost::current() = nullptr; }
    FakeVstHost* operator->() { return &host; }
    FakeVstHost& operator*() { return host; }

private:
    FakeVstHost host;
};

}  // namespace quorel::test
