#pragma once
// An engine instance with the real patch document, in a private data and preference folder that
// goes with the rig, for the benchmarks that save and open layouts.

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "engine/DorvelInstance.h"
#include "engine/FileSystem.h"
#include "persistence/DorvelDocument.h"
#include "platform/cf/PreferenceDomain.h"

namespace quorel::bench {

struct DocumentRig {
    std::string folder;
    std::unique_ptr<DorvelInstance> instance;

    DocumentRig() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dorvel-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        forgetTempFolderForTesting();
        cf::setPreferencesRoot(folder + "/config");
        writeConfigInt(pref::pluginAutoProcess.name, 0);
        installDorvelDocumentMaker();
        instance = std::make_unique<DorvelInstance>();
        instance->sampleRate = 44100;
        instance->blockSize = 512;
        instance->init();
    }
    ~DocumentRig() {
        instance.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    DocumentRig(const DocumentRig&) = delete;
    DocumentRig& operator=(const DocumentRig&) = delete;

    DorvelDocument& document() { return *static_cast<DorvelDocument*>(instance->document); }
};

}  // namespace quorel::bench
