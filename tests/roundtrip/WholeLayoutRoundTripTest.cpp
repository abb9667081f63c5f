// One patch that holds every kind of saved data the subsystems keep (a pooled audio file with its
// player, an OSC server with exports, a sync link, parameter links, MIDI feedback between device
// modules, a rate adapter, a polyphonic container, a box colour, a group from a group file, a
// hosted plug-in's state and a sequencer bank), saved by the real document as a file and as the
// host's state chunk, reopened in a fresh engine instance after the process-wide stores forgot
// what the first patch put there, and saved again: the same bytes, and every part in place.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/ParameterPool.h"
#include "devices/MIDIDevice.h"
#include "engine/DSPAdapter.h"
#include "engine/DeviceFactories.h"
#include "groups/GroupFactory.h"
#include "groups/PolyphonicDorvel.h"
#include "media/MediaPool.h"
#include "modules/control/Constant.h"
#include "modules/midi/MIDIStepSequencer.h"
#include "osc/OSCClient.h"
#include "persistence/StateChunk.h"
#include "plugin/AudioFileLibraries.h"
#include "registry/Factory.h"
#include "registry/FactoryHooks.h"
#include "tests/groups/PolyTestSupport.h"
#include "tests/persistence/DocumentTestSupport.h"
#include "tests/support/HostedTypes.h"
#include "tests/support/MIDITestSupport.h"
#include "tests/support/OSCTestSupport.h"

namespace quorel::test::roundtrip {
namespace {

constexpr const char* playerType = "com.quorel.BasicAudioFilePlayer";
constexpr const char* groupType = "com.quorel.groups.Round Pad";
constexpr const char* oscServerName = "Round trip peer";
constexpr float bodyColour[4] = {0.25f, 0.5f, 0.75f, 1.0f};

// A mono 16-bit sine of a tenth of a second, written with libsndfile.
bool writeSine(const std::string& path) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    std::vector<float> samples(4410);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 441.0 * static_cast<double>(i) / 44100.0));
    const bool written = sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size())) ==
                         static_cast<sf_count_t>(samples.size());
    sf_close(file);
    return written;
}

// The group's first member of the class (and of the type, when one is given).
template <typename T>
T* memberOf(DorvelGroup& group, const std::string& type = "") {
    for (const auto& entry : group.getMembers())
        if (auto* found = dynamic_cast<T*>(entry.second); found && (type.empty() || found->getTypeId() == type))
            return found;
    return nullptr;
}

// The opcodes the chunk test plug-in was sent, as it records them.
std::vector<int>* pluginCalls() {
#ifdef DORVEL_TEST_VST
    void* handle = dlopen((std::string(DORVEL_TEST_VST) + "/Testchunk.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto calls = handle ? reinterpret_cast<std::vector<int>* (*)()>(dlsym(handle, "dorvelTestCalls")) : nullptr;
    return calls ? calls() : nullptr;
#else
    return nullptr;
#endif
}
void clearPluginCalls() {
    if (std::vector<int>* calls = pluginCalls()) calls->clear();
}
// How often it was sent the opcode since the last clearPluginCalls; -1 when it is not loaded.
int64_t pluginCallsOf(int opcode) {
    std::vector<int>* calls = pluginCalls();
    return calls ? std::count(calls->begin(), calls->end(), opcode) : -1;
}

std::string layoutOfChunk(const uint8_t* chunk, uint64_t size) {
    std::vector<uint8_t> layout;
    if (unpackStateChunk(chunk, size, layout, nullptr) != ChunkProblem::none) return {};
    return std::string(layout.begin(), layout.end());
}

class WholeLayoutRoundTripTest : public DocumentFixture {
protected:
    WholeLayoutRoundTripTest() : midi(1) {
        hosted = hostedTestTypeIds();
        savedHooks = factoryHooks();
        instance.reset();
        MIDIDeviceFactory::destroy();
        DeviceManager::destroy();
        // What the plug-in does at start-up: the audio file libraries, then the pool's filters.
        loadAudioFileLibraries("");
        MediaPool::instance()->buildFileFilters();
        midi.service->addSource("Keys");
        midi.service->addDestination("Synth");
        DeviceManager::instance()->enumerateDevices();
        installMIDIDeviceModules();
        installDeviceFactoryHooks();
        std::filesystem::create_directories(groupFolder.file("groups"));
        GroupFactory::setUserDataFoldersForTesting(&groupFolders);
        installGroupFactoryHooks();
        writeGroupFile();
        freshInstance();
    }
    ~WholeLayoutRoundTripTest() override {
        instance.reset();
        forgetSessionStores();
        MediaPool::destroy();
        Factory::destroy();
        GroupFactory::setUserDataFoldersForTesting(nullptr);
        setMIDIDeviceMaker(nullptr);
        MIDIDeviceFactory::destroy();
        DeviceManager::destroy();
        factoryHooks() = savedHooks;
    }

    // A new engine instance and document, as a new plug-in object gets them.
    void freshInstance() {
        instance.reset();
        instance = std::make_unique<DorvelInstance>();
        instance->sampleRate = 44100;
        instance->blockSize = 64;
        instance->init();
    }

    // What a new process would not have: the pool's files and the servers a layout named.
    void forgetSessionStores() {
        if (!pooledPath.empty()) MediaPool::instance()->unload(pooledPath);
        if (OSCClient* client = OSCClient::existingInstance())
            for (int32_t id : client->getServerIds()) client->removeServer(id);
    }

    Dorvel* add(DorvelGroup& group, const std::string& type) {
        Dorvel* module = Factory::instance()->newInstance(instance.get(), type, "");
        EXPECT_NE(module, nullptr) << type;
        if (module == nullptr) return nullptr;
        EXPECT_TRUE(module->init(instance.get(), group.getDSPInfo() ? group.getDSPInfo() : instance->getDSPInfo()));
        group.addDorvel(module);
        return module;
    }

    // A constant of the value in the group.
    Dorvel* addConstant(DorvelGroup& group, double value) {
        Dorvel* constant = add(group, "com.quorel.Constant");
        if (constant == nullptr) return nullptr;
        Parameter* number = constant->getParameter(Constant::idValue);
        constant->setParameterValue(number, value);
        constant->fireParameterUpdate(number, true);
        return constant;
    }

    // A rate adapter around a group whose output is a constant of the value.
    void addAdapter(const std::string& name, double value, DSPInfo& inner, double multiplier) {
        auto* group = new DorvelGroup(nullptr);
        group->init(instance.get(), instance->getDSPInfo());
        group->setChannels(0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
        group->applyName(name);
        Dorvel* inside = addConstant(*group, value);
        ASSERT_NE(inside, nullptr);
        ASSERT_TRUE(group->linkDorvels(LinkInfo{inside->getUID(), 0, group->getUID(), 0}, true));
        auto* adapter = new DSPAdapter(instance.get(), group, &inner, multiplier != 1.0 ? 1 : 0, multiplier);
        ASSERT_TRUE(adapter->init(instance.get(), instance->getDSPInfo()));
        root().addDorvel(adapter);
    }

    void buildPatch() {
        DorvelGroup& top = root();
        DSPInfo* settings = instance->getDSPInfo();

        // A pooled file and the player that plays it, with a box colour of its own.
        pooledPath = files.file("pooled sine.wav");
        ASSERT_TRUE(writeSine(pooledPath));
        ASSERT_EQ(MediaPool::instance()->load(pooledPath), MediaPool::loaded);
        pooledName = MediaPool::instance()->getUniqueName(pooledPath);
        Dorvel* player = add(top, playerType);
        ASSERT_NE(player, nullptr);
        Parameter* file = player->getParameter(0);
        player->setParameterValue(file, pooledName);
        player->fireParameterUpdate(file, true);
        player->setBodyColour(bodyColour[0], bodyColour[1], bodyColour[2], bodyColour[3]);

        // A sequencer with a bank of its own following a sync source, and a parameter link.
        Dorvel* source = add(top, "com.quorel.SyncCreator");
        auto* sequencer = dynamic_cast<MIDIStepSequencer*>(add(top, "com.quorel.MidiStepSequencer"));
        ASSERT_NE(source, nullptr);
        ASSERT_NE(sequencer, nullptr);
        sequencer->setCell(0, 3, 60, 100);
        sequencer->setCell(2, 7, 64, 42);
        sequencer->setDefaultBPM(133.0f);
        sequencer->setSyncSource(dynamic_cast<SyncSource*>(source));
        dynamic_cast<SyncSource*>(source)->addListener(sequencer);
        Dorvel* constant = add(top, "com.quorel.Constant");
        ASSERT_NE(constant, nullptr);
        ParameterPool::instance()->linkParameters(constant->getParameter(0), player->getParameter(2), nullptr, true);

        // MIDI feedback from the input device to the output device.
        auto* keys = dynamic_cast<MIDIDevice*>(add(top, "MidiInput_0"));
        auto* synth = dynamic_cast<MIDIDevice*>(add(top, "MidiOutput_0"));
        ASSERT_NE(keys, nullptr);
        ASSERT_NE(synth, nullptr);
        keys->setCCTypeOf(7, 1);
        keys->applyName("Left Hand");
        keys->addMIDIFeedback(synth);
        synth->feedbackSources().push_back(keys);

        // Exports to an OSC server of this session.
        OSCClient* client = OSCClient::instance();
        int32_t server = -1;
        ASSERT_TRUE(client->addSessionServer(oscServerName, "127.0.0.1", peer.port, server));
        ASSERT_TRUE(client->addExport(player->getUID(), server));
        ASSERT_TRUE(client->addExport(sequencer->getUID(), server));

        // A group at twice the rate, one sample by sample, and a polyphonic synth voice.
        DSPInfo twice(88200, 128, 512, 2, 0, true);
        addAdapter("At double rate", 0.25, twice, 2.0);
        DSPInfo bySample(44100, 1, 512, 2, 0, false);
        addAdapter("Sample by sample", -0.5, bySample, 1.0);
        auto* poly = new PolyphonicDorvel(instance.get(), makeSynthVoice(instance.get(), settings, "Voice"), 3);
        ASSERT_TRUE(poly->isUsable());
        ASSERT_TRUE(poly->init(instance.get(), settings));
        poly->setRetrigger(true);
        poly->setNoteProtection(PolyphonicDorvel::protectionFromWord("highest"));
        poly->setStealingPriority(PolyphonicDorvel::priorityFromWord("newest"));
        top.addDorvel(poly);
        poly->setParentGroup(&top);

        // A group the group factory offers from its file.
        Dorvel* fromFile = add(top, groupType);
        ASSERT_NE(dynamic_cast<DorvelGroup*>(fromFile), nullptr);

        // Hosted plug-ins: one whose programs are chunks, one whose state is its bank of programs.
        // An oscillator plays through both.
        ASSERT_GE(hosted.size(), 2u) << "the VST2 test plug-ins were not found";
        Dorvel* tone = add(top, "com.quorel.Oscillator");
        ASSERT_NE(tone, nullptr);
        for (uint32_t input : {0u, 1u}) {
            Dorvel* feed = addConstant(top, input == 0 ? 441.0 : 0.5);
            ASSERT_NE(feed, nullptr);
            ASSERT_TRUE(top.linkDorvels(LinkInfo{feed->getUID(), 0, tone->getUID(), input}, true));
        }
        for (size_t kind : {0, 1}) {
            Dorvel* plugin = add(top, hosted[kind]);
            ASSERT_NE(plugin, nullptr);
            Parameter* gain = plugin->getParameter(kind == 1 ? 0 : 2);
            ASSERT_NE(gain, nullptr);
            plugin->setParameterValue(gain, kind == 1 ? 0.625f : 0.375f);
            plugin->fireParameterUpdate(gain, true);
            ASSERT_TRUE(top.linkDorvels(LinkInfo{tone->getUID(), 0, plugin->getUID(), 0}, true));
        }
        // And an Audio Unit and a VST3 effect of ours, whose states are their own.
        for (const std::string& type : otherHostedTypes()) {
            Dorvel* plugin = add(top, type);
            ASSERT_NE(plugin, nullptr) << type;
            Parameter* first = plugin->getParameter(0);
            ASSERT_NE(first, nullptr) << type;
            plugin->setParameterValue(first, 0.75f);
            plugin->fireParameterUpdate(first, true);
        }
    }

    // The group file: a group with a module inside, written by the layout writer as the canvas
    // writes one. The registry is made anew afterwards, so that the group factory offers it.
    void writeGroupFile() {
        layout::Instance context;
        DorvelGroup group(nullptr);
        group.init(&context, context.getDSPInfo());
        group.setChannels(1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
        group.applyName("Round Pad");
        group.setTypeId(groupType);
        group.setAuthor("Tests");
        Dorvel* inner = Factory::instance()->newInstance(&context, "com.quorel.Constant", "");
        ASSERT_NE(inner, nullptr);
        inner->init(&context, context.getDSPInfo());
        group.addDorvel(inner);
        XMLSerializer writer;
        ASSERT_TRUE(writer.save(&group, groupFolder.file("groups/Round Pad.dgrp"), &context, false));
        GroupFactory::destroy();
        Factory::destroy();
    }

    // One pass of the idle work the editor's and the host's timers run (hosted plug-ins report
    // the values their restored state gave them there).
    void idle() {
        instance->notifyNonGuiIdleListeners();
        instance->OnIdle();
    }

    // A short render: every sample output of the top group's modules, block by block, in uid
    // order (the reopened patch keeps the uids).
    std::vector<double> render() {
        std::vector<double> heard;
        const size_t frames = instance->getDSPInfo()->blockSize;
        for (int64_t cycle = 1; cycle <= 16; ++cycle)
            for (const auto& entry : root().getMembers())
                for (const ChannelInfo& port : entry.second->getPorts(portOutput)) {
                    const double* samples = nullptr;
                    if (port.kind == portSample) entry.second->getSampleOutput(&port, cycle, samples);
                    if (samples != nullptr) heard.insert(heard.end(), samples, samples + frames);
                }
        return heard;
    }

    std::string saveFile(const std::string& name) {
        const std::string path = files.file(name);
        EXPECT_TRUE(document().saveDocument(path, nullptr, true, true, false, true));
        return readFileText(path);
    }
    std::string saveChunk() {
        const uint8_t* chunk = nullptr;
        uint64_t size = 0;
        EXPECT_TRUE(document().saveDocumentChunk(chunk, size));
        lastChunk.assign(chunk, chunk + size);
        return layoutOfChunk(chunk, size);
    }

    // Every part of the patch is where it was.
    void expectPartsInPlace(const char* when) {
        SCOPED_TRACE(when);
        DorvelGroup& top = root();
        MediaPool* pool = MediaPool::instance();
        EXPECT_EQ(pool->fileCount(MediaKind::Audio), 1) << "the pooled file is back in the pool";
        Dorvel* player = memberOf<Dorvel>(top, playerType);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->getParameter(0)->getStringValue(), pooledName);
        EXPECT_EQ(pool->refCount(pooledPath), 1) << "the player holds the pooled file";
        ASSERT_TRUE(player->hasBodyColour());
        EXPECT_TRUE(std::equal(bodyColour, bodyColour + 4, player->getBodyColour()));

        auto* sequencer = memberOf<MIDIStepSequencer>(top);
        ASSERT_NE(sequencer, nullptr);
        EXPECT_EQ(sequencer->cell(0, 3, 60), 100);
        EXPECT_EQ(sequencer->cell(2, 7, 64), 42);
        EXPECT_EQ(sequencer->getDefaultBPM(), 133.0f);
        auto* source = dynamic_cast<Dorvel*>(sequencer->getSyncSource());
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->getTypeId(), "com.quorel.SyncCreator");

        const std::vector<ParameterLink> links = ParameterPool::instance()->getLinkList();
        EXPECT_TRUE(std::any_of(links.begin(), links.end(), [&](const ParameterLink& link) {
            auto* producer = dynamic_cast<Dorvel*>(link.first->getOwner());
            return link.second == player->getParameter(2) && producer != nullptr &&
                   producer->getTypeId() == "com.quorel.Constant" && link.first->getId() == 0;
        })) << "the constant drives the player's interpolation";

        MIDIDevice* keys = nullptr;
        MIDIDevice* synth = nullptr;
        for (const auto& entry : top.getMembers())
            if (auto* device = dynamic_cast<MIDIDevice*>(entry.second)) (device->getKind() == 0 ? keys : synth) = device;
        ASSERT_NE(keys, nullptr);
        ASSERT_NE(synth, nullptr);
        EXPECT_EQ(keys->feedbackTargets(), (std::vector<MIDIDevice*>{synth}));
        EXPECT_EQ(keys->getCCTypeOf(7), 1);
        EXPECT_EQ(keys->getName(), "Left Hand");

        OSCClient* client = OSCClient::instance();
        const std::vector<int32_t> servers = client->getServerIds();
        ASSERT_EQ(servers.size(), 1u);
        std::string name, address;
        int32_t port = 0;
        ASSERT_TRUE(client->getServerInfo(servers[0], name, address, port));
        EXPECT_EQ(name, oscServerName);
        EXPECT_EQ(port, peer.port);
        EXPECT_TRUE(client->isExported(player->getUID(), servers[0]));
        EXPECT_TRUE(client->isExported(sequencer->getUID(), servers[0]));

        std::vector<DSPAdapter*> adapters;
        for (const auto& entry : top.getMembers())
            if (auto* adapter = dynamic_cast<DSPAdapter*>(entry.second)) adapters.push_back(adapter);
        ASSERT_EQ(adapters.size(), 2u);
        for (DSPAdapter* adapter : adapters) {
            ASSERT_NE(adapter->getGroup(), nullptr);
            EXPECT_EQ(adapter->getGroup()->getMembers().size(), 1u);
            const bool twice = adapter->getGroup()->getName() == "At double rate";
            EXPECT_EQ(adapter->isResampling(), twice);
            EXPECT_EQ(adapter->getInnerInfo()->blockSize, twice ? 128u : 1u);
        }
        auto* poly = memberOf<PolyphonicDorvel>(top);
        ASSERT_NE(poly, nullptr);
        EXPECT_EQ(poly->getPolyphony(), 3u);
        EXPECT_TRUE(poly->getRetrigger());
        EXPECT_STREQ(PolyphonicDorvel::protectionWord(poly->getNoteProtection()), "highest");
        EXPECT_STREQ(PolyphonicDorvel::priorityWord(poly->getStealingPriority()), "newest");
        auto* fromFile = memberOf<DorvelGroup>(top, groupType);
        ASSERT_NE(fromFile, nullptr);
        EXPECT_EQ(fromFile->getMembers().size(), 1u);
        EXPECT_EQ(fromFile->getAuthor(), "Tests");

        for (size_t kind = 0; kind < 2; ++kind) {
            Dorvel* plugin = memberOf<Dorvel>(top, hosted[kind]);
            ASSERT_NE(plugin, nullptr) << hosted[kind];
            double gain = 0.0;
            plugin->getParameter(kind == 1 ? 0 : 2)->getValue(gain);
            EXPECT_FLOAT_EQ(static_cast<float>(gain), kind == 1 ? 0.625f : 0.375f) << "the plug-in's state gave it back";
        }
        for (const std::string& type : otherHostedTypes()) {
            Dorvel* plugin = memberOf<Dorvel>(top, type);
            ASSERT_NE(plugin, nullptr) << type;
            double value = 0.0;
            plugin->getParameter(0)->getValue(value);
            EXPECT_FLOAT_EQ(static_cast<float>(value), 0.75f) << type;
        }
    }

    // Our pass-through Audio Unit and our VST3 effect.
    std::vector<std::string> otherHostedTypes() const {
        std::vector<std::string> types;
        if (hosted.size() > 2 && hosted[2].find("_" + std::to_string(auTestCode("Dpas")) + "_") != std::string::npos)
            types.push_back(hosted[2]);
        const std::string effect = "{D0E1A000-1111-2222-3333-444400000001}";
        if (std::find(hosted.begin(), hosted.end(), effect) != hosted.end()) types.push_back(effect);
        return types;
    }

    InProcessMIDIClient midi;
    LoopbackReceiver peer;
    TempFolder groupFolder;
    std::vector<std::string> groupFolders{groupFolder.str(), "", ""};
    std::vector<std::string> hosted;
    FactoryHooks savedHooks;
    std::string pooledPath;
    std::string pooledName;
    std::vector<uint8_t> lastChunk;
};

// As in a session: the patch plays a while, then it is saved; reopened, it plays the same and
// saves to the same bytes.
TEST_F(WholeLayoutRoundTripTest, AFileReopenedInAFreshInstanceSavesToTheSameBytes) {
    buildPatch();
    if (HasFatalFailure()) return;
    const std::vector<double> heard = render();
    const auto sounding = std::count_if(heard.begin(), heard.end(), [](double v) { return v != 0.0; });
    EXPECT_GT(sounding, static_cast<std::ptrdiff_t>(heard.size() / 4)) << "the render is mostly silence";
    clearPluginCalls();
    const std::string first = saveFile("first.dorvel");
    expectPartsInPlace("as built");
    EXPECT_EQ(pluginCallsOf(effGetChunk), 1) << "one save asks the plug-in for its chunk once";
    freshInstance();
    forgetSessionStores();

    clearPluginCalls();
    ASSERT_TRUE(document().openDocument(files.file("first.dorvel"), nullptr));
    idle();
    EXPECT_EQ(pluginCallsOf(effSetChunk), 1) << "the reopened plug-in gets its chunk once";
    expectPartsInPlace("reopened");
    EXPECT_EQ(render(), heard) << "the reopened patch renders the same";
    EXPECT_EQ(saveFile("second.dorvel"), first);
}

TEST_F(WholeLayoutRoundTripTest, AStateChunkRestoredInAFreshInstanceGivesTheSameChunk) {
    buildPatch();
    if (HasFatalFailure()) return;
    const std::vector<double> heard = render();
    const std::string first = saveChunk();
    ASSERT_FALSE(first.empty());
    const std::vector<uint8_t> chunk = lastChunk;
    EXPECT_EQ(saveFile("as file.dorvel"), first) << "the chunk holds the text a layout file holds";
    freshInstance();
    forgetSessionStores();

    ASSERT_TRUE(document().openDocumentChunk(chunk.data(), chunk.size()));
    idle();
    expectPartsInPlace("restored");
    EXPECT_EQ(render(), heard) << "the restored patch renders the same";
    EXPECT_EQ(saveChunk(), first);
}

// A project opened while the folder of its files is away (a drive not mounted, another
// machine), saved, and opened again once the folder is back: nothing of it was lost.
TEST_F(WholeLayoutRoundTripTest, FilesOfflineAtLoadAreSavedAsTheyWereAndPlayOnceTheyAreBack) {
    const std::string media = files.file("media");
    std::filesystem::create_directories(media);
    const std::string sampled = media + "/sampled.wav";
    const std::string looped = media + "/looped.wav";
    ASSERT_TRUE(writeSine(sampled));
    ASSERT_TRUE(writeSine(looped));
    MediaPool* pool = MediaPool::instance();
    ASSERT_EQ(pool->load(sampled), MediaPool::loaded);
    ASSERT_EQ(pool->load(looped), MediaPool::loaded);
    struct Use {
        const char* type;
        std::string value;
        std::string path;  // the pooled file the module holds, if any
    };
    const Use uses[] = {
        {"com.quorel.QuibbetSampler", pool->getUniqueName(sampled), sampled},
        {"com.quorel.AudioFileLooper", pool->getUniqueName(looped), looped},
        {"com.quorel.AudioFileInput_2", sampled, ""},
    };
    for (const Use& use : uses) {
        Dorvel* module = add(root(), use.type);
        ASSERT_NE(module, nullptr);
        Parameter* file = module->getParameter(0);
        module->setParameterValue(file, use.value);
        module->fireParameterUpdate(file, true);
        idle();
        ASSERT_EQ(file->getStringValue(), use.value) << use.type;
    }
    const std::string first = saveFile("first.dorvel");
    ASSERT_NE(first.find("<MediaEntry filename =\"" + looped + "\" />"), std::string::npos) << first;

    freshInstance();
    ASSERT_TRUE(pool->unload(sampled));
    ASSERT_TRUE(pool->unload(looped));
    std::filesystem::rename(media, media + " away");
    ASSERT_TRUE(document().openDocument(files.file("first.dorvel"), nullptr));
    idle();
    EXPECT_EQ(pool->fileCount(MediaKind::Audio), 0);
    // What names one of the files: the pool's entries, and the values of the modules' file
    // parameters (a choice's user range follows the choices there are).
    auto namingLines = [&](const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (line.find("sampled") == std::string::npos && line.find("looped") == std::string::npos) continue;
            const size_t value = line.find("\">");
            lines.push_back(line.find("<Parameter ") != std::string::npos && value != std::string::npos
                                ? line.substr(value + 2)
                                : line);
        }
        return lines;
    };
    const std::vector<std::string> named = namingLines(first);
    EXPECT_EQ(named.size(), 5u) << first;
    EXPECT_EQ(namingLines(saveFile("second.dorvel")), named) << "written back as they were";

    freshInstance();
    std::filesystem::rename(media + " away", media);
    ASSERT_TRUE(document().openDocument(files.file("second.dorvel"), nullptr));
    idle();
    EXPECT_EQ(pool->fileCount(MediaKind::Audio), 2);
    for (const Use& use : uses) {
        Dorvel* module = memberOf<Dorvel>(root(), use.type);
        ASSERT_NE(module, nullptr) << use.type;
        EXPECT_EQ(module->getParameter(0)->getStringValue(), use.value) << use.type;
        if (!use.path.empty()) {
            EXPECT_EQ(pool->refCount(use.path), 1) << use.type << " holds its file again";
        }
    }
    auto* player = memberOf<Dorvel>(root(), "com.quorel.AudioFileInput_2");
    ASSERT_NE(player, nullptr);
    double frames = 0.0;
    player->getParameter(5)->getValue(frames);
    EXPECT_EQ(frames, 4410.0) << "the player has its file open again";
}

}  // namespace
}  // namespace quorel::test::roundtrip
