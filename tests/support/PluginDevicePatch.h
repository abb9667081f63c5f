#pragma once
// A real document on an engine instance with the host pins of the two-channel effect build and a
// host link, whose layout holds the plug-in device ("PluginDuplex_0" in the registry, as the
// plug-in's start puts it there), and the steps the editor's Delete takes and its undo gives back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/DeviceFactories.h"
#include "plugin/PluginDevice.h"
#include "registry/Factory.h"
#include "tests/persistence/DocumentTestSupport.h"
#include "tests/plugin/PluginDeviceTestSupport.h"
#include "tests/support/SessionEdits.h"

namespace quorel::test {

inline std::string layoutModuleLine(const std::string& type, const std::string& uid, const std::string& name) {
    return "\t\t<Dorvel type=\"" + type + "\" id=\"" + uid + "\" displayName=\"" + name + "\"/>\n";
}
inline std::string layoutCableLine(const std::string& from, int out, const std::string& to, int in) {
    return "\t\t<Link producerId=\"" + from + "\" producerChannel=\"" + std::to_string(out) + "\" listenerId=\"" + to +
           "\" listenerChannel=\"" + std::to_string(in) + "\"/>\n";
}
inline std::string layoutParameterLinkLine(const std::string& from, int fromId, const std::string& to, int toId) {
    return "\t<ParameterLink producerId=\"" + from + "\" producerParamId=\"" + std::to_string(fromId) +
           "\" listenerId=\"" + to + "\" listenerParamId=\"" + std::to_string(toId) + "\"/>\n";
}
// A layout of one group around the members' lines (cables inside), the parameter links after it.
inline std::string layoutText(const std::string& members, const std::string& parameterLinks) {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
           "\t<DorvelGroup id=\"G_patch\" displayName=\"Patch\">\n" +
           members + "\t</DorvelGroup>\n" + parameterLinks + "</BoardLayout>\n";
}

class PluginDevicePatch : public DocumentFixture {
protected:
    // The instance made again with the host's pins, then the layout opened in its document. The
    // recording host takes calls from one thread: a session whose blocks run on another goes
    // without one.
    void open(const std::string& layout, bool recordingHost = true) {
        savedHooks = factoryHooks();
        installDeviceFactoryHooks();
        installPluginDeviceMaker();
        DeviceManager::instance()->enumerateDevices();
        Factory::destroy();
        instance = makeHostedInstance(512, recordingHost ? &host : nullptr);
        writeFileText(files.file("patch.dorvel"), layout);
        ASSERT_TRUE(document().openDocument(files.file("patch.dorvel"), nullptr));
        ASSERT_NE(device(), nullptr) << "the plug-in device was not built";
    }
    void TearDown() override {
        instance.reset();
        Factory::destroy();
        factoryHooks() = savedHooks;
    }

    // The member of the display name (uids change as edits rebuild modules); null when none.
    Dorvel* named(const std::string& name) { return test::named(root(), name); }
    PluginDevice* device() { return dynamic_cast<PluginDevice*>(named("Dorvel Plugin")); }

    // What Delete takes out of the group, as the selection document it keeps; what its undo
    // gives back (false when nothing came).
    std::string takeOutNamed(DorvelGroup& group, const std::vector<std::string>& names) {
        return takeOut(group, uidsOf(group, names));
    }
    bool bringBack(DorvelGroup& group, const std::string& text) { return !bringIn(group, text, *instance).empty(); }

    RecordingHost host;
    FactoryHooks savedHooks;
};

}  // namespace quorel::test
