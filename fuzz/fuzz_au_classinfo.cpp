// Arbitrary layout attributes of a hosted Audio Unit ("ClassInfo", "ClassInfoSize",
// "ClassInfoSum", cut at NUL bytes) restored into our own pass-through test unit. With a first
// byte of 1 the rest is taken as the property list itself and stored the way a save does, so
// that the inputs reach the property-list reader and the unit's restore. Nothing may crash or
// allocate without bound, and a restore that failed must leave the unit's state alone.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/Base64.h"
#include "core/DSPInfo.h"
#include "hosting/au/DorvelAU.h"
#include "tests/support/AUTestUnits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorel;
    static DSPInfo settings(44100, 64, 512, 2, 0, false);
    test::registerAUTestUnits();
    if (size == 0) return 0;
    std::string classInfo, sizeText, sumText;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] == 1) {
        uLongf length = compressBound(rest.size());
        std::vector<uint8_t> packed(length);
        if (compress(packed.data(), &length, reinterpret_cast<const Bytef*>(rest.data()), rest.size()) != Z_OK) return 0;
        sumText = std::to_string(base64Encode(packed.data(), length, classInfo));
        sizeText = std::to_string(rest.size());
    } else {
        const size_t first = rest.find('\0');
        const size_t second = first == std::string::npos ? first : rest.find('\0', first + 1);
        classInfo = rest.substr(0, first);
        if (first != std::string::npos) sizeText = rest.substr(first + 1, second - first - 1);
        if (second != std::string::npos) sumText = rest.substr(second + 1);
    }
    DorvelAU module("fuzz", auCode("aufx"), auCode("Dpas"), test::auTestManufacturer, "Pass", 2, 2, nullptr);
    if (!module.init(nullptr, &settings)) std::abort();
    AUUnit* unit = module.getAudioUnit();
    std::vector<float> before;
    for (const AUUnit::ParameterDef& def : unit->parameterDefs()) before.push_back(def.value.load());
    module.setAttribute("ClassInfo", classInfo);
    module.setAttribute("ClassInfoSize", sizeText);
    module.setAttribute("ClassInfoSum", sumText);
    module.postLoad();
    if (module.lastRestore() != DorvelAU::RestoreOutcome::restored) {
        size_t i = 0;
        for (const AUUnit::ParameterDef& def : unit->parameterDefs())
            if (def.value.load() != before[i++]) std::abort();
    }
    return 0;
}
