// A session on one real engine instance, every thread doing at once what it does while a host
// plays and a user edits: the plug-in object processes on the host's audio thread, its MIDI
// moving CC To Params, a MIDI Switcher and an Audio Switcher and its audio two Parameter
// Modulators, all linked to Gains, to each other and to host parameters; three host threads set
// host parameters; a peer sends OSC to linked parameters at 1 kHz over loopback; and the
// instance's thread makes the editor's edits through the undo processor: delete, cut and paste,
// group and ungroup (its undo), add, replace, cable and parameter link and unlink, undo and redo.
// The edits are the graph steps the editor's commands take (selection documents, the group's
// module and cable lists, the parameter pool), without the canvas. The run is short and checks
// only that the process survives and the host's output stays finite: under ThreadSanitizer
// (scripts/tsan.sh) every access two of these threads share without order is reported.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/ModuleRetirement.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "core/Preferences.h"
#include "engine/DeviceManager.h"
#include "engine/UndoProcessor.h"
#include "osc/OSCClient.h"
#include "osc/OSCPacket.h"
#include "osc/OSCServer.h"
#include "persistence/Selection.h"
#include "plugin/DorvelVSTPlugin.h"
#include "plugin/PluginDevice.h"
#include "registry/Factory.h"
#include "tests/persistence/DocumentTestSupport.h"
#include "tests/support/HostedPluginObject.h"
#include "tests/support/OSCTestSupport.h"
#include "tests/support/SessionEdits.h"
#include "tests/support/VstPluginTestAccess.h"
#include "tests/threadstress/StressHost.h"

namespace quorel::test::threadstress {
namespace {

constexpr int32_t hostBlock = 512;
constexpr auto oscPeriod = std::chrono::microseconds(1000);

// ---- The host ----------------------------------------------------------------------------------

using SessionHost = StressHost<hostBlock>;

// ---- The patch ---------------------------------------------------------------------------------

std::string moduleElement(const char* type, const char* uid, const char* name) {
    return std::string("\t\t<Dorvel type=\"") + type + "\" id=\"" + uid + "\" displayName=\"" + name + "\"/>\n";
}
std::string cableElement(const char* from, int out, const char* to, int in) {
    return std::string("\t\t<Link producerId=\"") + from + "\" producerChannel=\"" + std::to_string(out) +
           "\" listenerId=\"" + to + "\" listenerChannel=\"" + std::to_string(in) + "\"/>\n";
}
std::string parameterLinkElement(const char* from, int fromId, const char* to, int toId) {
    return std::string("\t<ParameterLink producerId=\"") + from + "\" producerParamId=\"" + std::to_string(fromId) +
           "\" listenerId=\"" + to + "\" listenerParamId=\"" + std::to_string(toId) + "\"/>\n";
}

// Host input 0 through Gain A, host input 1 through the Audio Switcher and Gain B; the host's MIDI
// (the device's output 2) into CC To Params, the MIDI Switcher (out to the host's MIDI) and the
// Audio Switcher; the host's audio into both modulators. Parameter links: CC 7 and CC 8 of
// channel 3 to Gains A and C, the switchers' selections to Gain B and to CC To Params' CC 9, the
// modulators to Gain D and to each other, host parameters 0-2 to Gain A, the modulator and the
// MIDI Switcher, and CC 10 to host parameter 3; Gain A's amplitude on to Gain E's.
std::string sessionLayout() {
    std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
                       "\t<DorvelGroup id=\"G_session\" displayName=\"Session\">\n";
    text += moduleElement("PluginDuplex_0", "D_host", "Dorvel Plugin");
    text += moduleElement("com.quorel.MIDICCToParams", "C_cc", "CC");
    text += moduleElement("com.quorel.MIDISwitcher", "W_midi", "MIDISwitch");
    text += moduleElement("com.quorel.AudioSwitcher", "S_audio", "AudioSwitch");
    text += moduleElement("com.quorel.ParameterModulator", "M_mod", "Mod");
    text += moduleElement("com.quorel.ParameterModulatorRelative", "R_rel", "Rel");
    for (const char* gain : {"A", "B", "C", "D", "E"})
        text += moduleElement("com.quorel.Gain", (std::string("g_") + gain).c_str(), (std::string("Gain") + gain).c_str());
    text += cableElement("D_host", 0, "g_A", 0) + cableElement("g_A", 0, "D_host", 0);
    text += cableElement("D_host", 1, "S_audio", 0) + cableElement("S_audio", 0, "g_B", 0) +
            cableElement("g_B", 0, "D_host", 1);
    text += cableElement("D_host", 2, "C_cc", 0) + cableElement("D_host", 2, "W_midi", 0) +
            cableElement("D_host", 2, "S_audio", 1) + cableElement("W_midi", 0, "D_host", 2);
    text += cableElement("D_host", 0, "M_mod", 0) + cableElement("D_host", 1, "R_rel", 0);
    text += "\t</DorvelGroup>\n";
    text += parameterLinkElement("C_cc", 2 * 128 + 7, "g_A", 0) + parameterLinkElement("C_cc", 2 * 128 + 8, "g_C", 0);
    text += parameterLinkElement("W_midi", 0, "g_B", 0) + parameterLinkElement("S_audio", 0, "C_cc", 2 * 128 + 9);
    text += parameterLinkElement("M_mod", 0, "g_D", 0) + parameterLinkElement("M_mod", 0, "R_rel", 0);
    text += parameterLinkElement("R_rel", 0, "g_C", 0);
    text += parameterLinkElement("D_host", 0, "g_A", 0) + parameterLinkElement("D_host", 1, "M_mod", 0) +
            parameterLinkElement("D_host", 2, "W_midi", 0) + parameterLinkElement("C_cc", 2 * 128 + 10, "D_host", 3);
    text += parameterLinkElement("g_A", 0, "g_E", 0);
    text += "</BoardLayout>\n";
    return text;
}

// ---- The editor's edits, as graph steps ---------------------------------------------------------

// One edit for the undo processor: its do and its undo.
class Edit : public UndoableCommand {
public:
    Edit(const std::string& name, std::function<bool()> forward, std::function<bool()> backward)
        : UndoableCommand(name), forward(std::move(forward)), backward(std::move(backward)) {}
    bool doCommand() override { return forward(); }
    bool undoCommand() override { return backward(); }

private:
    std::function<bool()> forward, backward;
};

class SessionThreadStress : private PluginDeviceTypes, public DocumentFixture {
protected:
    void SetUp() override {
        writeConfigInt("OSC.serverPortPlugin", 0);  // the kernel picks a free port
        installOSCServices();
        OSCServer::instance()->start();
        ASSERT_TRUE(OSCServer::instance()->hasReceiveThread());

        // An instance with the host pins of the two-channel effect build.
        instance = makeHostedInstance(hostBlock);
        writeFileText(files.file("session.dorvel"), sessionLayout());
        ASSERT_TRUE(document().openDocument(files.file("session.dorvel"), nullptr));
        ASSERT_NE(named(root(), "Dorvel Plugin"), nullptr) << "the plug-in device was not built";
        ASSERT_EQ(root().getMembers().size(), 11u);

        // The plug-in object a host loaded, with this instance as its own (it owns it from here).
        plugin = attachPluginObject(std::move(instance), &SessionHost::callback);
        dispatch(effSetSampleRate, 0, 0, 44100.0f);
        dispatch(effSetBlockSize, 0, hostBlock);
        dispatch(effMainsChanged, 0, 1);
        ASSERT_TRUE(DorvelVSTPluginTestAccess::ready(*plugin));
        ASSERT_TRUE(DeviceManager::instance()->setPlaying(engine(), true));
    }
    void TearDown() override {
        if (plugin) {
            dispatch(effMainsChanged, 0, 0);
            plugin.reset();
        }
        DorvelVSTPlugin::setApplicationHooks(nullptr, nullptr);
        setOSCServerProvider(nullptr);
        setOSCClientProvider(nullptr);
        OSCServer::destroy();
        OSCClient::destroy();
    }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, float opt = 0.0f) {
        AEffect* effect = plugin->getAeffect();
        return effect->dispatcher(effect, opcode, index, value, nullptr, opt);
    }
    DorvelInstance* engine() { return plugin ? plugin->getInstance() : instance.get(); }
    DorvelGroup& patch() { return *engine()->getRootGroup(); }
    UndoProcessor& history() { return *engine()->undoProcessor; }

    // The OSC address of a module's parameter, as the server's tree names it; empty when none.
    std::string oscAddress(const std::string& moduleName, const std::string& parameterName) {
        Dorvel* module = named(patch(), moduleName);
        if (module == nullptr) return {};
        OSCServer* server = OSCServer::instance();
        for (const std::string& leaf : server->getMethodNames(module->getUID()))
            if (leaf == parameterName) return server->getAddress(module->getUID(), leaf);
        return {};
    }

    // ---- The edits ----
    bool submit(Edit* edit) { return history().submit(edit); }

    // Delete (or cut, onto the clipboard) of the named modules.
    bool remove(const std::vector<std::string>& names, bool cut) {
        auto text = std::make_shared<std::string>();
        auto names_ = std::make_shared<std::vector<std::string>>(names);
        return submit(new Edit(
            cut ? "Cut Selection" : "Delete Selection",
            [this, text, names_, cut] {
                *text = takeOut(patch(), uidsOf(patch(), *names_));
                if (cut) clipboard = *text;
                return !text->empty();
            },
            [this, text] { return !bringIn(patch(), *text, *engine()).empty(); }));
    }
    bool paste() {
        auto made = std::make_shared<std::vector<std::string>>();
        auto text = std::make_shared<std::string>(clipboard);
        auto kept = std::make_shared<std::string>();
        return submit(new Edit(
            "Paste Selection",
            [this, made, text, kept] {
                *made = bringIn(patch(), kept->empty() ? *text : *kept, *engine());
                return !made->empty();
            },
            [this, made, kept] {
                *kept = takeOut(patch(), *made);
                return !kept->empty();
            }));
    }
    // Group Selection; its undo is the ungroup: the group out, its modules back in the parent.
    bool group(const std::vector<std::string>& names) {
        auto text = std::make_shared<std::string>();
        auto groupUID = std::make_shared<std::string>();
        auto names_ = std::make_shared<std::vector<std::string>>(names);
        return submit(new Edit(
            "Group Selection",
            [this, text, groupUID, names_] {
                const std::vector<std::string> uids = uidsOf(patch(), *names_);
                if (uids.empty()) return false;
                auto* made = new DorvelGroup(&patch());
                made->init(engine(), patch().getDSPInfo());
                made->setName("Grouped");
                admitToAudioThread(*made);
                patch().addDorvel(made);
                registerModule(made);
                *groupUID = made->getUID();
                *text = takeOut(patch(), uids);
                bringIn(*made, *text, *engine());
                registerModule(made);
                return true;
            },
            [this, text, groupUID] {
                takeOut(patch(), {*groupUID});
                return !bringIn(patch(), *text, *engine()).empty();
            }));
    }
    // Add dorvel from the palette: a new module, its undo takes it out, the redo builds it again.
    bool add(const std::string& type, const std::string& name) {
        auto uid = std::make_shared<std::string>();
        auto text = std::make_shared<std::string>();
        return submit(new Edit(
            "Add dorvel",
            [this, uid, text, type, name] {
                if (!text->empty()) {
                    const std::vector<std::string> made = bringIn(patch(), *text, *engine());
                    if (made.empty()) return false;
                    *uid = made.front();
                    return true;
                }
                Dorvel* module = Factory::instance()->newInstance(engine(), type, "");
                if (module == nullptr) return false;
                holdFromAudioThread(*module);
                if (!module->init(engine(), patch().getDSPInfo())) {
                    delete module;
                    return false;
                }
                module->setName(name);
                admitToAudioThread(*module);
                patch().addDorvel(module);
                registerModule(module);
                if (DeviceManager::instance()->isPlaying(engine(), true)) module->start();
                *uid = module->getUID();
                return true;
            },
            [this, uid, text] {
                *text = takeOut(patch(), {*uid});
                return !text->empty();
            }));
    }
    // Replace Dorvel: a module of another type in its place, with the cables that fit it.
    bool replace(const std::string& name, const std::string& type) {
        auto oldText = std::make_shared<std::string>();
        auto newUID = std::make_shared<std::string>();
        auto cables = std::make_shared<std::vector<LinkInfo>>();
        return submit(new Edit(
            "Replace Dorvel",
            [this, oldText, newUID, cables, name, type] {
                Dorvel* old = named(patch(), name);
                if (old == nullptr) return false;
                const std::string oldUID = old->getUID();
                cables->clear();
                DorvelGroup::collectLinksOf(patch().getLinkList(), oldUID, *cables);
                Dorvel* module = Factory::instance()->newInstance(engine(), type, "");
                if (module == nullptr) return false;
                holdFromAudioThread(*module);
                if (!module->init(engine(), patch().getDSPInfo())) {
                    delete module;
                    return false;
                }
                *oldText = takeOut(patch(), {oldUID});
                module->setName(name);
                admitToAudioThread(*module);
                patch().addDorvel(module);
                registerModule(module);
                if (DeviceManager::instance()->isPlaying(engine(), true)) module->start();
                *newUID = module->getUID();
                for (LinkInfo link : *cables) {
                    if (link.producerId == oldUID) link.producerId = *newUID;
                    if (link.listenerId == oldUID) link.listenerId = *newUID;
                    patch().linkDorvels(link, true);  // a port the new type lacks is refused
                }
                return true;
            },
            [this, oldText, newUID] {
                takeOut(patch(), {*newUID});
                return !bringIn(patch(), *oldText, *engine()).empty();
            }));
    }
    // A cable made (or broken) between two named modules' ports.
    bool cable(const std::string& from, uint32_t out, const std::string& to, uint32_t in, bool make) {
        const auto step = [this, from, out, to, in](bool linking) {
            Dorvel* producer = named(patch(), from);
            Dorvel* listener = named(patch(), to);
            if (producer == nullptr || listener == nullptr) return false;
            const LinkInfo link{producer->getUID(), out, listener->getUID(), in};
            if (linking) return patch().linkDorvels(link, true);
            patch().unlinkDorvels(link, true);
            return true;
        };
        return submit(new Edit(make ? "Multi-Link dorvels" : "Multi-Unlink dorvels", [step, make] { return step(make); },
                               [step, make] { return step(!make); }));
    }
    // A parameter link made (or broken) in the links window.
    bool parameterLink(const std::string& from, int32_t fromId, const std::string& to, int32_t toId, bool make) {
        const auto step = [this, from, fromId, to, toId](bool linking) {
            Dorvel* producer = named(patch(), from);
            Dorvel* listener = named(patch(), to);
            Parameter* source = producer != nullptr ? producer->getParameter(fromId) : nullptr;
            Parameter* target = listener != nullptr ? listener->getParameter(toId) : nullptr;
            if (source == nullptr || target == nullptr) return false;
            ParameterPool* pool = ParameterPool::instance();
            return linking ? pool->linkParameters(source, target, nullptr, false)
                           : pool->unlinkParameters(source, target, nullptr);
        };
        return submit(new Edit(make ? "Link parameters" : "Unlink parameters", [step, make] { return step(make); },
                               [step, make] { return step(!make); }));
    }

    // The instance's idle side and the host's idle call, between two edits.
    void idle() {
        engine()->OnIdle();
        dispatch(effIdle);
    }

    // One round of the editor's edits, each undone and redone in turn.
    void editRound(int round) {
        const auto undoRedo = [&](int undos) {
            for (int i = 0; i < undos; ++i) {
                history().undo();
                idle();
            }
            for (int i = 0; i < undos; ++i) {
                history().redo();
                idle();
            }
            for (int i = 0; i < undos; ++i) {
                history().undo();
                idle();
            }
        };
        remove({"CC"}, false);
        idle();
        undoRedo(1);
        remove({"Mod", "Rel"}, true);
        idle();
        paste();
        idle();
        undoRedo(2);
        group({"CC", "GainC", "MIDISwitch"});
        idle();
        undoRedo(1);
        add(round % 2 == 0 ? "com.quorel.ParameterModulatorRelative" : "com.quorel.MIDICCToParams", "Added");
        idle();
        cable("Dorvel Plugin", round % 2 == 0 ? 0 : 2, "Added", 0, true);
        parameterLink("Added", round % 2 == 0 ? 0 : 2 * 128 + 7, "GainB", 0, true);
        idle();
        undoRedo(3);
        replace("AudioSwitch", "com.quorel.MIDISwitcher");
        idle();
        undoRedo(1);
        replace("GainD", "com.quorel.GainUnlimited");
        idle();
        undoRedo(1);
        cable("MIDISwitch", 0, "Dorvel Plugin", 2, false);
        parameterLink("Mod", 0, "GainD", 0, false);
        parameterLink("CC", 2 * 128 + 7, "Mod", 0, true);
        idle();
        undoRedo(3);
    }

    std::unique_ptr<DorvelVSTPlugin> plugin;
    std::string clipboard;
};

TEST_F(SessionThreadStress, EditsHostValuesOSCAndMIDIWhileTheHostPlays) {
    const std::string modulation = oscAddress("Mod", "Modulation");
    const std::string gainAmplitude = oscAddress("GainA", "Amplitude");
    ASSERT_FALSE(modulation.empty()) << "no OSC address for the modulator's parameter";
    ASSERT_FALSE(gainAmplitude.empty()) << "no OSC address for the Gain's amplitude";
    const uint16_t oscPort = OSCServer::instance()->getPort();
    ASSERT_NE(oscPort, 0);

    std::atomic<bool> done{false};
    std::atomic<int64_t> blocks{0};
    std::atomic<int64_t> nonFinite{0};
    std::atomic<int64_t> escaped{0};

    // The host's audio thread: MIDI for the block, then the block, on host input that moves the
    // modulators.
    std::thread audio([&] {
        std::vector<std::vector<float>> in(2, std::vector<float>(hostBlock)), out(2, std::vector<float>(hostBlock));
        float* ins[2] = {in[0].data(), in[1].data()};
        float* outs[2] = {out[0].data(), out[1].data()};
        VstMidiEvent midi[6] = {};
        VstEventsBlock<6> events;
        const auto due = std::chrono::steady_clock::now();
        for (int64_t b = 0; !done.load(std::memory_order_acquire); ++b) {
            const auto pace = std::chrono::microseconds(b * hostBlock * 1000000LL / 44100 / 4);
            std::this_thread::sleep_until(due + pace);  // four times the audio's pace
            const auto value = [&](int k) { return static_cast<char>((b * 13 + k * 37) % 128); };
            const char messages[6][3] = {{char(0xB2), 7, value(0)},  {char(0xB2), 8, value(1)},
                                         {char(0xB2), 10, value(2)}, {char(0xC0), char((b / 4) % 16), 0},
                                         {char(0xB2), 9, value(3)},  {char(0xC0), char((b / 8) % 32), 0}};
            events.numEvents = 6;
            for (int k = 0; k < 6; ++k) {
                midi[k].type = kVstMidiType;
                midi[k].byteSize = kVstMidiEventByteSize;
                midi[k].deltaFrames = k * 80;
                std::memcpy(midi[k].midiData, messages[k], 3);
                events.events[k] = reinterpret_cast<VstEvent*>(&midi[k]);
            }
            for (int32_t i = 0; i < hostBlock; ++i) {
                in[0][i] = static_cast<float>(0.5 + 0.5 * std::sin(0.001 * static_cast<double>(b * hostBlock + i)));
                in[1][i] = ((b / 3) % 2) == 0 ? 0.25f : 0.75f;
            }
            SessionHost::advance(b);
            try {
                plugin->processEvents(events.asEvents());
                plugin->processReplacing(ins, outs, hostBlock);
            } catch (...) {
                escaped.fetch_add(1);
            }
            for (const auto& channel : out)
                for (float sample : channel)
                    if (!std::isfinite(sample)) nonFinite.fetch_add(1, std::memory_order_relaxed);
            blocks.fetch_add(1, std::memory_order_release);
        }
    });

    // Three host threads setting host parameters 0-2 (automation, a control surface, an export).
    std::vector<std::thread> hostThreads;
    for (int t = 0; t < 3; ++t)
        hostThreads.emplace_back([&, t] {
            for (int64_t k = 0; !done.load(std::memory_order_acquire); ++k) {
                plugin->setParameter(t, static_cast<float>((k * 7 + t * 31) % 100) / 100.0f);
                if (k % 8 == 0) plugin->getParameter(t);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });

    // An OSC peer at 1 kHz: the modulator's parameter (linked on) and a Gain's, in turn.
    std::thread osc([&] {
        LoopbackSender peer(oscPort);
        auto due = std::chrono::steady_clock::now();
        for (int64_t k = 0; !done.load(std::memory_order_acquire); ++k) {
            std::this_thread::sleep_until(due += oscPeriod);
            peer.sendFloat(k % 2 == 0 ? modulation : gainAmplitude, static_cast<float>(k % 50) / 50.0f);
        }
    });

    // The instance's thread: the editor's edits for the session's length, at least one round.
    const auto end = std::chrono::steady_clock::now() + sessionLength(std::chrono::milliseconds(4000));
    int rounds = 0;
    do {
        editRound(rounds++);
    } while (std::chrono::steady_clock::now() < end);
    done.store(true, std::memory_order_release);
    audio.join();
    for (std::thread& thread : hostThreads) thread.join();
    osc.join();

    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(escaped.load(), 0) << "an exception escaped the process call";
    EXPECT_EQ(nonFinite.load(), 0) << "the host's output turned non-finite";
    // The patch still answers after the session's edits: every edit's last step was an undo.
    EXPECT_NE(named(patch(), "Dorvel Plugin"), nullptr);
    std::cout << "[ session  ] " << rounds << " rounds of edits, " << blocks.load() << " host blocks\n";
}

}  // namespace
}  // namespace quorel::test::threadstress
