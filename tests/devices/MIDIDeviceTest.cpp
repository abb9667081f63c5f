// The MIDI device module on the in-process service: intake per block with its cap and jitter
// reduction, system-exclusive hand-over, CC output in 7 and 14 bits, feedback, names, the
// device factory and the layout round trip.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/DorvelGroup.h"
#include "devices/MIDIDevice.h"
#include "engine/DeviceFactories.h"
#include "engine/DeviceManager.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"
#include "registry/FactoryHooks.h"
#include "tests/devices/DevicesTestSupport.h"
#include "tests/modules/ModuleHarness.h"
#include "tests/persistence/LayoutTestSupport.h"
#include "tests/support/MIDITestSupport.h"
#include "tests/support/ScopedPreferences.h"
#include <fstream>

namespace quorel::test::devices {
namespace {

using harness::Opened;
using Bytes = std::vector<uint8_t>;
using Device = Opened<MIDIDevice>;

// A clock moved by hand. It starts at 0, which the first block of the jitter test relies on, and
// is read by devices only once hostTimeNs points at readFakeNow.
uint64_t fakeNow = 0;
uint64_t readFakeNow() { return fakeNow; }

// Each test gets freshly built factory and device manager singletons over an in-process service
// with one source and one destination besides the virtual ports. Tests inject bytes at keys, drive
// blocks through the context and collect what was sent at the service.
class MIDIDeviceTest : public ::testing::Test {
protected:
    // The singletons are dropped first so that nothing enumerated by an earlier test survives.
    // Both endpoints have to be added before enumerateDevices, which fills the table that make()
    // looks them up in.
    MIDIDeviceTest() : client(1) {
        MIDIDeviceFactory::destroy();
        DeviceManager::destroy();
        keys = client.service->addSource("Keys");
        synth = client.service->addDestination("Synth");
        DeviceManager::instance()->enumerateDevices();
        installMIDIDeviceModules();
    }
    // The devices are cleared by hand before the singletons go; left to member destruction they
    // would end only after this body, with the device manager already destroyed.
    ~MIDIDeviceTest() override {
        MIDIDevice::hostTimeNs = nullptr;
        devices.clear();
        setMIDIDeviceMaker(nullptr);
        MIDIDeviceFactory::destroy();
        DeviceManager::destroy();
    }

    // The device module of the table entry of that name (virtual ports: input or output).
    Device& make(const std::string& name, int32_t direction = -1, DSPInfo* dsp = nullptr) {
        int32_t id = -1;
        // A virtual port's input and output can carry the same name, so direction picks one: 0 for
        // the input, 1 for the output. With -1 either matches, and the last match wins.
        for (const auto& [key, info] : MIDIDriver::endpoints())
            if (info.name == name && (direction < 0 || static_cast<int32_t>(info.isOutput) == direction)) id = key;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so needs a void
        // function.
        EXPECT_GE(id, 0) << name;
        const MIDIDeviceEntry* entry = DeviceManager::instance()->getMIDIDevice(id);
        const bool isVirtual = MIDIDriver::endpoints().at(id).interfaceName == "virtual";
        // Virtual is tested first, since a virtual port's entry also has a direction and would
        // otherwise get one of the two hardware prefixes.
        const std::string typeId =
            (isVirtual ? "MidiVirtual_" : entry->isInput ? "MidiInput_" : "MidiOutput_") + std::to_string(id);
        devices.push_back(std::make_unique<Device>(typeId, id, entry->isInput, entry->isOutput, entry->direction));
        Device& device = *devices.back();
        // The list only grows during a test, so its size gives each device a different UID for
        // cables and feedback to refer to.
        device.setUID("UID_device_" + std::to_string(devices.size()));
        EXPECT_TRUE(device.init(&context, dsp != nullptr ? dsp : &settings));
        device.start();
        return device;
    }

    // The device is not called directly: the context's block drives it, and the result is read
    // from its MIDI output afterwards.
    std::vector<MIDIEvent> intake(Device& device, int64_t cycle) {
        context.block(cycle);
        return device.midiOut(0);
    }

    static std::vector<int32_t> offsets(const std::vector<MIDIEvent>& events) {
        std::vector<int32_t> out;
        for (const MIDIEvent& event : events) out.push_back(event.sampleOffset);
        return out;
    }

    // The sends since the last call, with the sample offset each was timed at.
    std::vector<std::pair<Bytes, int32_t>> sent() {
        std::vector<std::pair<Bytes, int32_t>> out;
        // Converts nanoseconds back to samples at 44.1 kHz. Rounding is needed because whole
        // nanoseconds lose a fraction: sample 10 is 226757 ns, which comes back as 9.99998 and
        // would be cut to 9.
        for (const InProcessMIDI::Sent& s : client.service->takeSent())
            out.emplace_back(s.bytes, static_cast<int32_t>(std::lround(static_cast<double>(s.timeNs) * 44100.0 / 1e9)));
        return out;
    }

    LogCapture log;
    ScopedPreferences preferences;
    InProcessMIDIClient client;
    MIDIEndpointRef keys = 0;
    MIDIEndpointRef synth = 0;
    ClockedContext context;
    // At 44.1 kHz, 512 samples last 11.6 ms, 1024 last 23.2 ms and 8192 last 186 ms; the tests use
    // the two longer ones to get jitter reduction without configuring it. The offline flag in
    // settings is switched by tests while devices use it.
    DSPInfo settings{44100, 512, 512, 2, 0, false};
    DSPInfo longer{44100, 1024, 1024, 2, 0, false};
    DSPInfo largest{44100, 8192, 8192, 2, 0, false};
    // Held by pointer, so that references returned by make() stay valid when the vector grows.
    std::vector<std::unique_ptr<Device>> devices;
};

TEST_F(MIDIDeviceTest, ADeviceTakesItsEntrysNameAndPorts) {
    Device& input = make("Keys");
    Device& output = make("Synth");
    EXPECT_EQ(input.getName(), "Keys");
    EXPECT_EQ(input.getAttribute("DeviceName"), "Keys");
    // Ports are seen from the patch: an input device hands its events out, so its MIDI port is an
    // output, and the reverse holds for an output device.
    EXPECT_EQ(input.getPortCount(portOutput, portMIDI), 1u);
    EXPECT_EQ(input.getPortCount(portInput, portMIDI), 0u);
    EXPECT_EQ(output.getPortCount(portInput, portMIDI), 1u);
    EXPECT_EQ(output.getUIKind(), Dorvel::uiNone);
    EXPECT_EQ(input.getFlags(), 72u);
    EXPECT_TRUE(input.offersLearn());
    EXPECT_FALSE(output.offersLearn());
    EXPECT_EQ(input.getParameter(2048)->getName(), "Assume Channel 1");
    // The channel option belongs to receiving, so an output device ends at 2047. Index 130 is 128
    // + 2, controller 2 on the second channel.
    EXPECT_EQ(output.getParameter(2048), nullptr);
    EXPECT_EQ(output.getParameter(130)->getName(), "CC_002 Breath control Channel  2");
}

TEST_F(MIDIDeviceTest, TheEventLimitFollowsTheBlockRate) {
    Device& input = make("Keys");
    EXPECT_EQ(input.getMaxEventsPerBlock(), 64);
    Device& other = make("Dorvel VST  1", 0, &largest);
    // The limit does not grow in proportion to the block: sixteen times the length gives about
    // three times the events.
    EXPECT_EQ(other.getMaxEventsPerBlock(), 194);
    EXPECT_TRUE(other.reducesJitter()) << "blocks of 0.0232 s and longer";

    // A burst of 100 goes out over two blocks.
    std::vector<std::vector<uint8_t>> burst(100, {0x90, 0x3C, 0x40});
    // What exceeds the limit waits for the next block instead of being lost: 64 + 36 = 100. The
    // empty third block shows that nothing is delivered twice.
    client.service->inject(keys, burst, 5);
    EXPECT_EQ(intake(input, 1).size(), 64u);
    EXPECT_EQ(intake(input, 2).size(), 36u);
    EXPECT_EQ(intake(input, 3).size(), 0u);
}

TEST_F(MIDIDeviceTest, WithoutJitterReductionMessagesFollowEachOther) {
    Device& input = make("Keys");
    client.service->inject(keys, {{0x90, 0x3C, 0x40}, {0xB0, 0x07, 0x7F}, {0x80, 0x3C, 0x00}}, 5);
    const auto events = intake(input, 1);
    // The offsets are just the position in the block, although the three messages share one
    // arrival time; that time is still carried along in reserved1.
    EXPECT_EQ(offsets(events), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(events[0].reserved1, 5u) << "the message's time";
    EXPECT_EQ(events[1].status, 0xB0);
    EXPECT_EQ(harness::valueOf(input, 7), 1.0) << "control changes drive the CC parameters";
}

TEST_F(MIDIDeviceTest, JitterReductionPlacesMessagesByTheirArrival) {
    // Set before the device is made, so that its start already sees the fake clock at 0.
    MIDIDevice::hostTimeNs = readFakeNow;
    Device& input = make("Keys");
    input.applyConfig("MIDI.reduceJitter", "1");
    ASSERT_TRUE(input.reducesJitter());
    fakeNow = 1000000;
    // The time since the previous reading is mapped onto the 512 samples of the block: 900000 /
    // 1000000 * 512 = 460.8, cut to 460.
    client.service->inject(keys, {{0x90, 0x3C, 0x40}}, 900000);
    EXPECT_EQ(offsets(intake(input, 1)), (std::vector<int32_t>{460})) << "the first block after start";
    fakeNow = 2000000;
    // This block covers 1000000 to 2000000 ns. A message from before it is moved to sample 0, the
    // one halfway lands on 256, and one later than now is held at the last sample, 511.
    client.service->inject(keys, {{0x90, 0x3D, 0x40}}, 500000);
    client.service->inject(keys, {{0x90, 0x3E, 0x40}}, 1500000);
    client.service->inject(keys, {{0x90, 0x3F, 0x40}}, 2500000);
    EXPECT_EQ(offsets(intake(input, 2)), (std::vector<int32_t>{0, 256, 511}));
    input.applyConfig("MIDI.reduceJitter", "0");
    EXPECT_FALSE(input.reducesJitter());
    // A text that is not a number does not count as on.
    input.applyConfig("MIDI.reduceJitter", "yes");
    EXPECT_FALSE(input.reducesJitter());

    // A DSP change to 1024 samples turns it on whatever was configured; 512 keeps the setting.
    input.resetStaticDSP();
    input.setDSPInfo(&longer);
    EXPECT_TRUE(input.reducesJitter());
    input.resetStaticDSP();
    input.setDSPInfo(&settings);
    EXPECT_FALSE(input.reducesJitter());
}

TEST_F(MIDIDeviceTest, SysexOfABlockIsHandedToItsReaders) {
    Device& input = make("Keys");
    // One system-exclusive message split over two packets, with a note behind its end byte. The
    // device joins the six bytes across the packets and passes on the note as the block's only
    // event.
    client.service->inject(keys, {{0xF0, 0x43, 0x10}, {0x4C, 0x00, 0xF7, 0x90, 0x3C, 0x40}}, 5);
    EXPECT_EQ(intake(input, 1).size(), 1u);
    size_t length = 0;
    uint8_t* bytes = input.getExternalBuffer(length);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(Bytes(bytes, bytes + length), (Bytes{0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7}));
    // The buffer belongs to one block: the next intake withdraws it and sets the length to 0.
    intake(input, 2);
    EXPECT_EQ(input.getExternalBuffer(length), nullptr);
    EXPECT_EQ(length, 0u);

    // An output device sends what the modules cabled into it hand out.
    Device& output = make("Synth");
    client.service->inject(keys, {{0xF0, 0x01, 0xF7}}, 5);
    intake(input, 3);
    LinkInfo cable{input.getUID(), input.getPorts(portOutput)[0].channelId, output.getUID(),
                   output.getPorts(portInput)[0].channelId};
    output.addCable(&input, cable);
    // Empties the record of earlier sends so that the count below covers this run alone. No
    // further intake may come before runEvents, as it would withdraw the input's buffer.
    client.service->takeSent();
    output.runEvents();
    const auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].first, (Bytes{0xF0, 0x01, 0xF7}));
    output.removeCable(cable);
}

TEST_F(MIDIDeviceTest, AnOutputDeviceSendsItsEventsThenItsControllerValues) {
    Device& output = make("Synth");
    // Index 130 gives status 0xB0 + 1 and controller 2. In 7 bits, 0.5 * 127 = 63.5 is sent as 64,
    // 0x40.
    harness::change(output, 130, 0.5);
    output.runEvents();
    auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].first, (Bytes{0xB1, 0x02, 0x40}));

    output.setCCTypeOf(130, 4);
    // Editing to the value it already has still sends. In 14 bits, 0.5 * 16383 = 8191.5 becomes
    // 8191 = 63 * 128 + 127, so 0x3F goes out on controller 2 and 0x7F on 2 + 32 = 0x22.
    harness::change(output, 130, 0.5);
    output.runEvents();
    out = sent();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].first, (Bytes{0xB1, 0x02, 0x3F}));
    EXPECT_EQ(out[1].first, (Bytes{0xB1, 0x22, 0x7F}));

    // Changes of one controller in one block go out once, after the block's events.
    output.setCCTypeOf(130, 0);
    // Only the last value, 1.0, is sent for 130. Controller 7 was edited later but goes out first,
    // so the order follows the index. The values take the samples after the last event at 300,
    // hence 301 and 302.
    harness::change(output, 130, 0.1);
    harness::change(output, 130, 1.0);
    harness::change(output, 7, 0.0);
    output.midiIn(0) = {ev(0x90, 60, 100, 10), ev(0x80, 60, 0, 300)};
    output.runEvents();
    out = sent();
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].first, (Bytes{0x90, 60, 100}));
    EXPECT_EQ(out[0].second, 10);
    EXPECT_EQ(out[1].second, 300);
    EXPECT_EQ(out[2].first, (Bytes{0xB0, 0x07, 0x00}));
    EXPECT_EQ(out[2].second, 301);
    EXPECT_EQ(out[3].first, (Bytes{0xB1, 0x02, 0x7F}));
    EXPECT_EQ(out[3].second, 302);

    // Never after the block's last sample.
    output.setCCTypeOf(5, 4);
    // Controller 5 needs two messages and controller 6 one, which with the note makes four.
    // Counting on from 510 would give 511, 512 and 513, so the last two are held at 511.
    harness::change(output, 5, 1.0);
    harness::change(output, 6, 1.0);
    output.midiIn(0) = {ev(0x90, 60, 100, 510)};
    output.runEvents();
    out = sent();
    ASSERT_EQ(out.size(), 4u);
    for (size_t k = 1; k < out.size(); ++k) EXPECT_EQ(out[k].second, 511);
    output.midiIn(0).clear();

    // Rendering offline: neither events nor values, and the values are dropped.
    harness::change(output, 9, 1.0);
    settings.offline.store(1);
    output.midiIn(0) = {ev(0x90, 60, 100, 0)};
    output.runEvents();
    settings.offline.store(0);
    output.midiIn(0).clear();
    // Back online with no events waiting, this run would reveal a value of controller 9 that had
    // merely been postponed.
    output.runEvents();
    EXPECT_TRUE(sent().empty());
}

TEST_F(MIDIDeviceTest, OfflineRenderingDropsWhatWasReceived) {
    Device& input = make("Keys");
    client.service->inject(keys, {{0x90, 0x3C, 0x40}}, 5);
    settings.offline.store(1);
    // The offline block consumes the message without delivering it, so the online block after it
    // finds nothing left.
    EXPECT_TRUE(intake(input, 1).empty());
    settings.offline.store(0);
    EXPECT_TRUE(intake(input, 2).empty());
    input.stop();
    client.service->inject(keys, {{0x90, 0x3C, 0x40}}, 5);
    input.start();
    EXPECT_TRUE(intake(input, 3).empty()) << "a stopped device keeps nothing";
}

TEST_F(MIDIDeviceTest, AnOwnNameIsSavedAsDisplayNameAndVirtualPortsTakeIt) {
    Device& input = make("Keys");
    // While the name equals the device's own, no attribute is written, which keeps the name tied
    // to the entry.
    input.preSave();
    EXPECT_FALSE(input.hasAttribute("displayName"));
    input.setName("Left Hand");
    input.preSave();
    EXPECT_EQ(input.getAttribute("displayName"), "Left Hand");

    // Built without make() and never initialised: postLoad alone takes the name from the
    // attribute, and at its full length.
    auto loaded = std::make_unique<Device>("MidiInput_0", input.getDeviceId(), 1, 0, 0);
    loaded->setAttribute("displayName", std::string(3000, 'n'));
    loaded->postLoad();
    EXPECT_EQ(loaded->getName(), std::string(3000, 'n'));

    // A virtual port renamed before init passes the name on during init.
    const int32_t sourceId = InProcessMIDIClient::idOf("Dorvel VST  1") + 1;
    // Built by hand because make() would run init at once. Until init the new name is only noted
    // as pending, since it has yet to be passed to the port.
    auto virtualOut = std::make_unique<Device>("MidiVirtual_" + std::to_string(sourceId), sourceId, 0, 1, 1);
    virtualOut->setName("Drums Out");
    EXPECT_TRUE(virtualOut->isNamePending());
    ASSERT_TRUE(virtualOut->init(&context, &settings));
    EXPECT_FALSE(virtualOut->isNamePending());
    MIDIEndpointProperties props;
    ASSERT_TRUE(client.service->properties(MIDIDriver::virtualEndpoints().at(sourceId), props));
    EXPECT_EQ(props.name, "Drums Out");
    // After init a rename reaches the port immediately, cut there to nameCapacity characters.
    virtualOut->setName(std::string(200, 'x'));
    ASSERT_TRUE(client.service->properties(MIDIDriver::virtualEndpoints().at(sourceId), props));
    EXPECT_EQ(props.name, std::string(MIDIDriver::nameCapacity, 'x'));
}

TEST_F(MIDIDeviceTest, FeedbackMirrorsLinksOntoTheOutputWithoutEcho) {
    Device& input = make("Keys");
    Device& output = make("Synth");
    LinkTarget target;
    target.setUID("UID_feedback_target");
    ASSERT_TRUE(link(input.getParameter(7), target.level));
    // Adding the same output twice leaves one target. The output's list of sources is the other
    // half of the relation and is filled separately here; releasing the input has to clear both.
    input.addMIDIFeedback(&output);
    input.addMIDIFeedback(&output);
    output.feedbackSources().push_back(&input);
    EXPECT_EQ(input.feedbackTargets().size(), 1u);
    // The target starts at 100 of 1000, which is 0.1. The run and the discarded sends below flush
    // this first mirrored value so that it does not mix with the next check.
    EXPECT_DOUBLE_EQ(harness::valueOf(output, 7), 0.1) << "the mirror takes the linked value's position";
    output.runEvents();
    sent();

    // Moving the linked parameter in the patch goes back to the controller.
    harness::change(target, 0, 250.0);
    output.runEvents();
    auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    // 250 of 1000 is 0.25, and 0.25 * 127 = 31.75 is sent as 32.
    EXPECT_EQ(out[0].first, (Bytes{0xB0, 0x07, 32}));

    // The controller itself moving it is not echoed back.
    client.service->inject(keys, {{0xB0, 0x07, 0x7F}}, 5);
    // The intake applies the controller's value and the idle tick runs the announcements, the two
    // places from which an echo could reach the output.
    intake(input, 1);
    idleTick(input);
    EXPECT_EQ(target.value(), 1000.0);
    output.runEvents();
    EXPECT_TRUE(sent().empty());

    // Releasing the input ends the feedback on both sides.
    input.release();
    EXPECT_TRUE(input.feedbackTargets().empty());
    EXPECT_TRUE(output.feedbackSources().empty());
    harness::change(target, 0, 500.0);
    output.runEvents();
    EXPECT_TRUE(sent().empty());
    ParameterPool::instance()->unlinkParameters(input.getParameter(7), target.level, nullptr);
}

TEST_F(MIDIDeviceTest, ReplacingADeviceCarriesItsTypesAndFeedback) {
    Device& input = make("Keys");
    Device& output = make("Synth");
    input.setCCTypeOf(12, 3);
    input.addMIDIFeedback(&output);
    output.feedbackSources().push_back(&input);
    auto replacement = std::make_unique<Device>("MidiInput_0", input.getDeviceId(), 1, 0, 0);
    carryMIDIDeviceState(input, *replacement);
    EXPECT_EQ(replacement->getCCTypeOf(12), 3);
    EXPECT_EQ(replacement->feedbackTargets(), (std::vector<MIDIDevice*>{&output}));
    // The old device stays registered beside its replacement, so the output has two sources until
    // one of them goes away. Destroying the replacement removes its own entry and leaves the old
    // one's.
    EXPECT_EQ(output.feedbackSources().size(), 2u);
    replacement.reset();
    EXPECT_EQ(output.feedbackSources(), (std::vector<MIDIDevice*>{&input})) << "a device going away ends its feedback";
}

TEST_F(MIDIDeviceTest, TheFactoryMakesDeviceModulesForEachKind) {
    MIDIDeviceFactory& factory = *MIDIDeviceFactory::instance();
    std::vector<ModuleInfo> types;
    factory.getModuleInfos(types);
    std::vector<std::string> ids;
    for (const ModuleInfo& info : types) ids.push_back(info.typeId);
    // Sorted so that the comparison does not depend on the order in which the factory lists its
    // types.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"MidiInput_0", "MidiOutput_0", "MidiVirtual_0", "MidiVirtual_1"}));
    for (const std::string& id : ids) {
        // newInstance returns a raw pointer that the caller owns. A device counts as taken from
        // acquire on, not from the creation of a module, which is why a second one can be made
        // before that.
        std::unique_ptr<Dorvel> module(factory.newInstance(&context, id));
        auto* device = dynamic_cast<MIDIDevice*>(module.get());
        ASSERT_NE(device, nullptr) << id;
        EXPECT_EQ(device->getTypeId(), id);
        std::unique_ptr<Dorvel> second(factory.newInstance(&context, id));
        EXPECT_NE(second, nullptr) << "the device is free until the module acquires it";
        second.reset();
        device->acquire();
        EXPECT_EQ(factory.newInstance(&context, id), nullptr) << "held by a module";
        device->release();
    }
}

TEST_F(MIDIDeviceTest, ALayoutKeepsDevicesTheirTypesNamesAndFeedback) {
    // The hooks are global, so they are copied here and put back at the end. The Factory is
    // destroyed at both points so that no instance outlives a change of hooks.
    const FactoryHooks saved = factoryHooks();
    Factory::destroy();
    installDeviceFactoryHooks();
    layout::Instance instance;
    TempFolder folder;
    std::string text;
    {
        // The inner scope ends this group before the file is read, because the factory gives out
        // no module for a device that another one holds.
        DorvelGroup top(nullptr);
        top.init(&instance, instance.getDSPInfo());
        auto* input = dynamic_cast<MIDIDevice*>(Factory::instance()->newInstance(&instance, "MidiInput_0", ""));
        auto* output = dynamic_cast<MIDIDevice*>(Factory::instance()->newInstance(&instance, "MidiOutput_0", ""));
        ASSERT_NE(input, nullptr);
        ASSERT_NE(output, nullptr);
        for (MIDIDevice* device : std::vector<MIDIDevice*>{input, output}) {
            device->init(&instance, instance.getDSPInfo());
            top.addDorvel(device);
        }
        input->setCCTypeOf(7, 1);
        input->setCCTypeOf(300, 4);
        input->applyName("Left Hand");
        input->addMIDIFeedback(output);
        output->feedbackSources().push_back(input);
        top.prepareSave();  // as the document does around the writer and the reader
        text = layout::layoutText(top, &instance);
    }
    EXPECT_NE(text.find("<MIDIFeedback source="), std::string::npos);
    const std::string path = folder.file("devices.dorvel");
    std::ofstream(path, std::ios::binary) << text;
    XMLSerializer reader;
    std::unique_ptr<DorvelGroup> loaded(reader.load(path, &instance, nullptr));
    ASSERT_NE(loaded, nullptr);
    loaded->completeLoad();
    MIDIDevice* input = nullptr;
    MIDIDevice* output = nullptr;
    for (const auto& entry : loaded->getMembers()) {
        // The conditional chooses which of the two pointers receives the device: kind 0 goes to
        // input, anything else to output.
        if (auto* device = dynamic_cast<MIDIDevice*>(entry.second)) (device->getKind() == 0 ? input : output) = device;
    }
    ASSERT_NE(input, nullptr) << text;
    ASSERT_NE(output, nullptr) << text;
    EXPECT_EQ(input->getName(), "Left Hand");
    EXPECT_EQ(output->getName(), "Synth");
    EXPECT_EQ(input->getCCTypeOf(7), 1);
    EXPECT_EQ(input->getCCTypeOf(300), 4);
    EXPECT_EQ(input->feedbackTargets(), (std::vector<MIDIDevice*>{output}));
    EXPECT_EQ(output->feedbackSources(), (std::vector<MIDIDevice*>{input}));
    loaded->prepareSave();
    // Comparing the whole text also covers what the checks above do not name.
    EXPECT_EQ(layout::layoutText(*loaded, &instance), text) << "saved again the same";
    loaded.reset();
    Factory::destroy();
    factoryHooks() = saved;
}

}  // namespace
}  // namespace quorel::test::devices
