#pragma once
// Hosted module types for the tests that run over module types: our own pass-through and chunk
// VST2 test plug-ins, our VST3 effect, instrument and bus test bundles and one configuration of
// each of our own Audio Units, scanned once into caches of a temporary folder, and the types of our
// own module-interface test bundle, with the registry made anew so that it offers them. Only in
// binaries that know where the test plug-ins are. (HOME becomes a temporary folder too: the VST3
// modules make their preset folders there.)

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ServiceHooks.h"
#include "hosting/au/AUFactory.h"
#include "hosting/module/PluginFactory.h"
#include "hosting/vst2/VSTFactory.h"
#include "hosting/vst3/VST3Factory.h"
#include "platform/vst2/VstInterface.h"
#include "registry/Factory.h"
#include "registry/FactoryHooks.h"
#include "platform/audiounit/SpeechSynthesis.h"
#include "tests/support/AUTestUnits.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {

inline std::vector<std::string> hostedTestTypeIds() {
#ifdef DORVEL_TEST_VST
    static TempFolder caches;
    static const std::string folder = caches.str();
    static std::vector<std::string> ids = [] {
        setenv("VST_PATH", DORVEL_TEST_VST, 1);
        serviceHooks().userDataFolder = [] { return folder; };
        {
            VSTFactory scanner;
            scanner.rescan();
        }
        installVST2Hooks();
        std::vector<std::string> types{std::to_string(fourCharCode('D', 't', 'P', 'a')),
                                       std::to_string(fourCharCode('D', 't', 'P', 'a') + 6)};
        // Our own Audio Units, scanned into the same folder's caches.
        registerAUTestUnits();
        registerSpeechSynthesisUnit();
        {
            AUFactory scanner;
            scanner.rescan();
            std::vector<ModuleInfo> units;
            scanner.getModuleInfos(units);
            for (const char* subtype : {"Dpas", "Dsyn", "Dmbs", "Dmid", "Dpan", "Dnul", "Dscp", "ttsp"})
                for (const ModuleInfo& info : units)
                    if (info.typeId.find("_" + std::to_string(auTestCode(subtype)) + "_") != std::string::npos) {
                        types.push_back(info.typeId);
                        break;
                    }
        }
        installAUHooks();
#ifdef DORVEL_TEST_VST3
        static TempFolder vst3Folder;
        static TempFolder home;
        for (const char* kind : {"Effect", "Synth", "Buses"})
            std::filesystem::create_directory_symlink(std::string(DORVEL_TEST_VST3) + "/TestVST3" + kind + ".vst3",
                                                      vst3Folder.file(std::string("TestVST3") + kind + ".vst3"));
        setenv("VST3_PATH", vst3Folder.str().c_str(), 1);
        setenv("HOME", home.str().c_str(), 1);
        {
            VST3Factory scanner;
            scanner.rescan();
        }
        installVST3Hooks();
        for (int kind : {1, 2, 4}) types.push_back("{D0E1A000-1111-2222-3333-44440000000" + std::to_string(kind) + "}");
#endif
#ifdef DORVEL_TEST_MODULES
        static TempFolder program;
        std::filesystem::create_directory(program.file("plugins"));
        std::filesystem::create_symlink(std::string(DORVEL_TEST_MODULES) + "/Testmodule.so",
                                        program.file("plugins/Testmodule.so"));
        factoryHooks().makePluginFactory = []() -> DorvelFactory* { return new PluginFactory(program.str()); };
        for (const char* type : {"Full", "Sink", "Plain"}) types.push_back(std::string("com.dorvel.test.") + type);
#endif
        Factory::destroy();
        return types;
    }();
    return ids;
#else
    return {};
#endif
}

}  // namespace quorel::test
