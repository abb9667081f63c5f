#pragma once
// Layouts more than one test of the real builds plays, and the pieces they are made of.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "hosting/vst2/VSTFactory.h"
#include "tests/testhost/PluginBuilds.h"
#include "tools/testhost/TestHost.h"

namespace quorel::test {

// The two-channel effect build opened in HOST and resumed, as a host renders blocks of BLOCK: at the
// real-time level when PACED, else offline, with effIdle and effEditIdle after each block when
// IDLE. False, the failure reported, when it does not open.
inline bool openForRender(TestHost& host, int32_t block, bool paced, bool idle) {
    std::string error;
    EXPECT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
    if (!host.loaded()) return false;
    host.maxBlockSize = block;
    host.processLevel = paced ? kVstProcessLevelRealtime : kVstProcessLevelOffline;
    host.idleEveryBlock = idle;
    host.resume(false);
    return true;
}

// A cable of a layout: producer's channel to listener's channel.
inline std::string cable(const char* from, int out, const char* to, int in, const char* indent = "\t\t") {
    return std::string(indent) + "<Link producerId=\"" + from + "\" producerChannel=\"" + std::to_string(out) +
           "\" listenerId=\"" + to + "\" listenerChannel=\"" + std::to_string(in) + "\"/>\n";
}

// Our pass-through VST2 test plug-in on host input 0 (module "V_vst"), its output 0 to host output
// 1, with the <Parameter> elements given. Scanned into the caches of the host's home, which a build
// reads when it starts; empty where this binary knows no test plug-ins.
inline std::string passPlugin(const std::string& parameters) {
    std::string type;
#ifdef DORVEL_TEST_VST
    const std::string plugins = hostHome() + "/vst2-automating";
    const std::string caches = hostHome() + "/.local/share/Quorel/Dorvel";
    std::filesystem::create_directories(plugins);
    std::filesystem::create_directories(caches);
    if (!std::filesystem::exists(plugins + "/Testpass.so"))
        std::filesystem::create_symlink(std::string(DORVEL_TEST_VST) + "/Testpass.so", plugins + "/Testpass.so");
    ::setenv("VST_PATH", plugins.c_str(), 1);
    VSTFactory scanner(caches);
    scanner.rescan();
    ::unsetenv("VST_PATH");
    for (const VSTModuleEntry& entry : scanner.getPalette())
        if (type.empty()) type = entry.info.typeId;
#endif
    if (type.empty()) return {};
    return "\t\t<Dorvel type=\"" + type + "\" id=\"V_vst\" displayName=\"Automating\">\n" + parameters +
           "\t\t</Dorvel>\n" + cable("D_testhost", 0, "V_vst", 0) + cable("V_vst", 0, "D_testhost", 1);
}

// The pass-through plug-in with its parameter 1 at the top: from its process call it automates its
// "Tone" (parameter 2) to its input's level.
inline std::string automatingPlugin() { return passPlugin("\t\t\t<Parameter id=\"1\">1</Parameter>\n"); }

// A Parameter Modulator, driven by a Constant of -1, turns a Gain down to nothing on the idle side.
// Host input 0 through the Gain to output 0, input 1 straight to output 1.
inline constexpr const char* modulatedLayout =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
    "\t<DorvelGroup id=\"G_testhost\" displayName=\"Heartbeat\">\n"
    "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
    "\t\t<Dorvel type=\"com.quorel.Constant\" id=\"C_level\" displayName=\"Level\">\n"
    "\t\t\t<Parameter id=\"1\">-1</Parameter>\n\t\t</Dorvel>\n"
    "\t\t<Dorvel type=\"com.quorel.ParameterModulator\" id=\"M_modulator\" displayName=\"Modulator\"/>\n"
    "\t\t<Dorvel type=\"com.quorel.Gain\" id=\"G_gain\" displayName=\"Gain\"/>\n"
    "\t\t<Link producerId=\"C_level\" producerChannel=\"0\" listenerId=\"M_modulator\" listenerChannel=\"0\"/>\n"
    "\t\t<Link producerId=\"D_testhost\" producerChannel=\"0\" listenerId=\"G_gain\" listenerChannel=\"0\"/>\n"
    "\t\t<Link producerId=\"G_gain\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"0\"/>\n"
    "\t\t<Link producerId=\"D_testhost\" producerChannel=\"1\" listenerId=\"D_testhost\" listenerChannel=\"1\"/>\n"
    "\t</DorvelGroup>\n"
    "\t<ParameterLink producerId=\"M_modulator\" producerParamId=\"0\" listenerId=\"G_gain\" listenerParamId=\"0\"/>\n"
    "</BoardLayout>\n";

// Host input 0 through a Gain to output 0, input 1 straight to output 1; host parameter 0 drives
// the Gain's amplitude.
inline constexpr const char* hostDrivenGainLayout =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
    "\t<DorvelGroup id=\"G_testhost\" displayName=\"Automated\">\n"
    "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
    "\t\t<Dorvel type=\"com.quorel.Gain\" id=\"A_gain\" displayName=\"Gain\"/>\n"
    "\t\t<Link producerId=\"D_testhost\" producerChannel=\"0\" listenerId=\"A_gain\" listenerChannel=\"0\"/>\n"
    "\t\t<Link producerId=\"A_gain\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"0\"/>\n"
    "\t\t<Link producerId=\"D_testhost\" producerChannel=\"1\" listenerId=\"D_testhost\" listenerChannel=\"1\"/>\n"
    "\t</DorvelGroup>\n"
    "\t<ParameterLink producerId=\"D_testhost\" producerParamId=\"0\" listenerId=\"A_gain\" listenerParamId=\"0\"/>\n"
    "</BoardLayout>\n";

// The Gain's level for host parameter 0 at 0.5 with input 1.0, once its 256-sample ramp is done.
inline constexpr float hostDrivenGainAtHalf = 0.395285f;

}  // namespace quorel::test
