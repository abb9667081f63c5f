#pragma once
// A scanned set of the tests' own Audio Units in a temporary data folder, and modules made of
// them the way the registry makes them.

#include <memory>
#include <string>

#include "base/ServiceHooks.h"
#include "core/DSPInfo.h"
#include "hosting/au/AUFactory.h"
#include "hosting/au/DorvelAU.h"
#include "platform/audiounit/SpeechSynthesis.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/support/AUTestUnits.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProgressRecorder.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {

// Whether a log line since the capture began holds the text.
inline bool logged(const LogCapture& log, const std::string& text) {
    for (const std::string& line : log.texts())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

inline std::string& auDataFolder() {
    static std::string folder;
    return folder;
}

struct AUScanned {
    ScopedPreferences preferences;
    LogCapture log;
    TempFolder data;
    ProgressRecorder progress;
    std::unique_ptr<AUFactory> factory;

    AUScanned() {
        registerAUTestUnits();
        registerSpeechSynthesisUnit();
        auDataFolder() = data.str();
        serviceHooks().userDataFolder = [] { return auDataFolder(); };
        factory = std::make_unique<AUFactory>();
        factory->rescan();
    }
    ~AUScanned() { serviceHooks().userDataFolder = nullptr; }

    // The type id of a test unit's configuration.
    static std::string typeOf(const char (&type)[5], const char (&subtype)[5], int32_t ins, int32_t outs) {
        AUInfo info;
        info.manufacturer = auTestManufacturer;
        info.type = auCode(type);
        info.subtype = auCode(subtype);
        info.ins = ins;
        info.outs = outs;
        return AUFactory::typeIdOf(info);
    }
};

// A module of a type, initialised at 44.1 kHz in blocks of 64.
struct AUModule {
    FakeContext context;
    DSPInfo settings{44100, 64, 512, 2, 0, false};
    std::unique_ptr<DorvelAU> module;
    bool opened = false;

    AUModule(AUFactory& factory, const std::string& type) {
        module.reset(dynamic_cast<DorvelAU*>(factory.newInstance(&context, type)));
        if (module) opened = module->init(&context, &settings);
    }
    AUTestUnit* unit() const { return module ? static_cast<AUTestUnit*>(module->getAudioUnit()) : nullptr; }
    void pump() {
        if (module && module->getEventListener() != nullptr) AUEventListenerPump(module->getEventListener(), true);
        context.notifyNonGuiIdleListeners();
    }
};

}  // namespace quorel::test
