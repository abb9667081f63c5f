#pragma once
// An initialised engine instance whose patch document is the real DorvelDocument, with private
// preferences, data and temporary folders, and placeholder modules to build patches from.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/MessageBox.h"
#include "core/DorvelGroup.h"
#include "core/LinkInfo.h"
#include "core/Preferences.h"
#include "core/UnknownDorvel.h"
#include "engine/DeviceManager.h"
#include "engine/DocumentInterface.h"
#include "engine/DorvelInstance.h"
#include "engine/FileSystem.h"
#include "engine/PluginTimer.h"
#include "groups/PolyphonicDorvel.h"
#include "persistence/DorvelDocument.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {

inline std::string readFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFileText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class DocumentFixture : public ::testing::Test {
protected:
    DocumentFixture() {
        if (const char* old = std::getenv("XDG_DATA_HOME")) previousDataHome = old;
        setenv("XDG_DATA_HOME", dataFolder.str().c_str(), 1);
        forgetTempFolderForTesting();
        // Processing starts only when a test asks for it.
        writeConfigInt("Plugin.autoProcess", 0);
        PluginTimer::setSettleWait([](uint32_t) {});
        previousPresenter = messagePresenter();
        setMessagePresenter([this](const std::string& text, int) {
            messages.push_back(text);
            return 0;
        });
        installDorvelDocumentMaker();
        // As the plug-in starts: the polyphonic container's layout element is read too.
        PolyphonicDorvel::installLayoutElement();
        instance = std::make_unique<DorvelInstance>();
        instance->sampleRate = 44100;
        instance->blockSize = 64;
        instance->init();
    }
    ~DocumentFixture() override {
        instance.reset();
        setDocumentMaker(nullptr);
        // The GUI tests' harness keeps its own presenter for the tests that follow.
        setMessagePresenter(previousPresenter);
        PluginTimer::setSettleWait(nullptr);
        if (previousDataHome)
            setenv("XDG_DATA_HOME", previousDataHome->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        forgetTempFolderForTesting();
    }

    DorvelDocument& document() { return *static_cast<DorvelDocument*>(instance->document); }
    DorvelGroup& root() { return *document().getRootGroup(); }

    // A placeholder of the type with sample ports, made for the instance and added to group.
    UnknownDorvel* addModule(DorvelGroup& group, const std::string& type, uint32_t inputs = 1, uint32_t outputs = 1) {
        auto* module = new UnknownDorvel(type);
        module->setPortCount(portInput, portSample, inputs);
        module->setPortCount(portOutput, portSample, outputs);
        module->init(instance.get(), instance->getDSPInfo());
        module->createChannels();
        group.addDorvel(module);
        return module;
    }
    UnknownDorvel* addModule(const std::string& type, uint32_t inputs = 1, uint32_t outputs = 1) {
        return addModule(root(), type, inputs, outputs);
    }
    static bool link(DorvelGroup& group, Dorvel& from, uint32_t out, Dorvel& to, uint32_t in) {
        return group.linkDorvels(LinkInfo{from.getUID(), out, to.getUID(), in}, true);
    }
    // The type ids the group's members were saved under, in member order.
    static std::vector<std::string> typesOf(const DorvelGroup& group) {
        std::vector<std::string> types;
        for (const auto& entry : group.getMembers()) {
            auto* placeholder = dynamic_cast<UnknownDorvel*>(entry.second);
            types.push_back(placeholder ? placeholder->getUnknownTypeId() : entry.second->getTypeId());
        }
        return types;
    }
    bool playing() { return DeviceManager::instance()->isPlaying(instance.get(), true); }
    bool logged(const std::string& text) const {
        for (const std::string& line : log.texts())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    ScopedPreferences prefs;
    LogCapture log;
    TempFolder dataFolder;
    TempFolder files;
    std::vector<std::string> messages;
    std::unique_ptr<DorvelInstance> instance;

private:
    std::optional<std::string> previousDataHome;
    MessagePresenter previousPresenter;
};

}  // namespace quorel::test
