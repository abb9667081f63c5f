// The HID device layer with injected devices, and the HID-to-MIDI module: mapping text,
// parameters, MIDI values, the per-block limit, devices after a wake and the layout round trip.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "core/DSPInfo.h"
#include "core/DorvelGroup.h"
#include "core/Parameter.h"
#include "devices/QHIDManager.h"
#include "devices/QHIDToMIDI.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/persistence/LayoutTestSupport.h"
#include "tests/support/HIDTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {
namespace {

// Drives the HID-to-MIDI module from injected devices instead of real hardware. A change delivered
// to a device of the shared manager sets the module's parameter at once and is queued, and the
// next process() turns the queue into MIDI. Probe opens the output list for reading and empties it
// before a block. The fixture builds a module on a chosen device and takes everything down in a
// fixed order, because the manager and its device source outlive a single test.
class Probe : public QHIDToMIDI {
public:
    std::vector<MIDIEvent>& out() { return midiOutputs[0]; }
    double value(int32_t id) {
        double v = 0.0;
        getParameter(id)->getValue(v);
        return v;
    }
    // One block: the output list starts empty, as the engine leaves it.
    std::vector<MIDIEvent> block() {
        out().clear();
        process();
        return out();
    }
};

struct Msg {
    uint8_t status, data1, data2;
    int32_t offset;
    bool operator==(const Msg&) const = default;
};

std::vector<Msg> msgs(const std::vector<MIDIEvent>& events) {
    std::vector<Msg> list;
    for (const MIDIEvent& e : events) list.push_back({e.status, e.data1, e.data2, e.sampleOffset});
    return list;
}

class QHIDTest : public ::testing::Test {
protected:
    void SetUp() override { useInjectedDevices({testMouse(), testPad()}); }
    // The module goes before the manager whose devices it listens to, and the source is cleared
    // last so that the next test does not inherit the injected devices.
    void TearDown() override {
        module.reset();
        QHIDManager::destroy();
        QHIDManager::setDeviceSource(nullptr);
    }
    // A module on device n, started.
    Probe& make(int32_t device, uint32_t blockSize = 64) {
        settings = std::make_unique<DSPInfo>(44100, int32_t(blockSize), 1024, 2, 0, false);
        module = std::make_unique<Probe>();
        EXPECT_TRUE(module->init(&context, settings.get()));
        choose(device);
        module->start();
        return *module;
    }
    // 0 is no device and n is the n-th of the list, so choose(2) goes with device(1). The update
    // is fired after the value is set.
    void choose(int32_t device) {
        Parameter* p = module->getParameter(QHIDToMIDI::idDevice);
        module->setParameterValue(p, device);
        module->fireParameterUpdate(p, true);
    }
    QHIDDevice& device(size_t i) { return *QHIDManager::instance()->devices.at(i); }

    FakeContext context;
    std::unique_ptr<DSPInfo> settings;
    std::unique_ptr<Probe> module;
};

// The mouse brings three buttons and three axes. The element with only a page name and the one of
// type 7 take no index, while the second element of cookie 0x20000 does: axisCount is 3 + 1 = 4.
// The map holds one entry per cookie, 3 + 3 = 6, and the later element gets index 3.
TEST_F(QHIDTest, ElementsAreCountedInOrderAndUnusableOnesLeftOut) {
    InjectedDescription described = testMouse();
    described.elements.push_back({0x20009, 0, "Page 9 of something", true, 0, 1});  // no name of its own
    described.elements.push_back({0x1, 7, "odd", false, 0, 1});                     // unmanaged type
    described.elements.push_back({0x20000, 0, "REL_X again", true, -127, 127});     // same cookie
    useInjectedDevices({described});
    QHIDManager* manager = QHIDManager::instance();
    ASSERT_TRUE(manager->init());
    QHIDDevice& mouse = *manager->devices.at(0);
    EXPECT_EQ(mouse.name, "Test Mouse");
    EXPECT_EQ(mouse.kind, QHIDDevice::kindMouse);
    EXPECT_EQ(mouse.buttonCount, 3u);
    EXPECT_EQ(mouse.axisCount, 4u) << "both elements of one cookie counted an index";
    ASSERT_EQ(mouse.getElementCount(), 6u);
    EXPECT_EQ(mouse.elements.at(0x20000).name, "REL_X again") << "the later element of a cookie stays";
    EXPECT_EQ(mouse.elements.at(0x20000).index, 3);
    EXPECT_EQ(mouse.elements.at(0x20008).index, 2);
    EXPECT_EQ(mouse.elements.at(0x10112).index, 2);
    EXPECT_FALSE(mouse.elements.at(0x20001).absolute);
}

TEST_F(QHIDTest, NoDevicesFailsInitAndTheModuleSaysSo) {
    useInjectedDevices({});
    LogCapture log;
    settings = std::make_unique<DSPInfo>(44100, 64, 1024, 2, 0, false);
    module = std::make_unique<Probe>();
    EXPECT_FALSE(module->init(&context, settings.get()));
    EXPECT_FALSE(QHIDManager::instance()->deviceListAvailable);
    const auto errors = log.texts("E:");
    EXPECT_NE(std::find(errors.begin(), errors.end(), "No HID Devices found"), errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(), "QHIDToMIDI::init() HID failure, returning false!"), errors.end());
    // A module whose init() failed must not stay registered for idle calls.
    EXPECT_TRUE(context.nonGuiIdleListeners.empty());
}

// Button index n plays note n, named from C0 up. The first axis is pitch bend and the others use
// their index as controller number, so REL_WHEEL at index 2 is CC 2.
TEST_F(QHIDTest, MappingTextChoicesAndElementNames) {
    Probe& m = make(1);
    const auto& choices = m.getParameter(QHIDToMIDI::idDevice)->getChoices();
    EXPECT_EQ(choices, (std::vector<std::string>{"None", "Test Mouse", "Test Pad"}));
    EXPECT_EQ(m.getParameter(QHIDToMIDI::idMapping)->getStringValue(),
              "10110 BTN_LEFT         NOTE:C0\n"
              "10111 BTN_RIGHT        NOTE:C#0\n"
              "10112 BTN_MIDDLE       NOTE:D0\n"
              "20000 REL_X            Pitch Bend(rel)\n"
              "20001 REL_Y            CC: 1(rel)\n"
              "20008 REL_WHEEL        CC: 2(rel)\n");
    ASSERT_FALSE(context.nonGuiIdleListeners.empty());
    // The idle call takes the element names over into the parameters. Axes the device lacks show
    // their default name, also after a change from a device that had them.
    context.nonGuiIdleListeners[0]->onNonGuiIdle();
    EXPECT_EQ(m.getParameter(QHIDToMIDI::idFirstAxis + 2)->getName(), "REL_WHEEL");
    EXPECT_EQ(m.getParameter(QHIDToMIDI::idFirstButton + 1)->getName(), "BTN_RIGHT");
    EXPECT_EQ(m.getParameter(QHIDToMIDI::idFirstAxis + 3)->getName(), "Axis4");

    choose(0);
    EXPECT_EQ(m.getParameter(QHIDToMIDI::idMapping)->getStringValue(), "no info yet, device not chosen");
    // Choosing none also takes the module off the device it listened to.
    EXPECT_TRUE(device(0).elementListeners.empty());
    choose(2);
    context.nonGuiIdleListeners[0]->onNonGuiIdle();
    EXPECT_EQ(m.getParameter(QHIDToMIDI::idFirstAxis + 1)->getName(), "ABS_Y");
    EXPECT_EQ(m.getParameter(QHIDToMIDI::idFirstAxis + 2)->getName(), "Axis3") << "the pad has two axes";

    InjectedDescription wide{"Wide", QHIDDevice::kindOther, {}};
    // Indexes run from 0 to 129, past the last MIDI note 127, and the last cookie is 0x10000 + 129
    // = 0x10081.
    for (int i = 0; i < 130; ++i) wide.elements.push_back({uint64_t(0x10000 + i), 2, "B", false, 0, 1});
    InjectedHIDDevice many(wide);
    const std::string text = QHIDToMIDI::mappingText(many, true);
    EXPECT_NE(text.find("10081 B                NOTE:WRAP\n"), std::string::npos) << "button index 129";
}

TEST_F(QHIDTest, ChangesBecomeParametersAndMIDI) {
    Probe& m = make(2);  // the pad: button 0, absolute axes 0 and 1 (0..255)
    QHIDDevice& pad = device(1);
    pad.deliver(0x30001, 255);
    EXPECT_DOUBLE_EQ(m.value(QHIDToMIDI::idFirstAxis + 1), 1.0);
    // 128 of 255 is 63.75 on the controller's scale and is cut to 63. The sample offset goes up by
    // one per accepted change, so the dropped 256 leaves no gap between offsets 1 and 2.
    pad.deliver(0x30001, 128);
    pad.deliver(0x30001, 256);  // above the range: dropped whole
    // Full scale is 16383, sent as 127 in both data bytes.
    pad.deliver(0x30000, 255);  // the first axis is pitch bend
    pad.deliver(0x10130, 1);
    pad.deliver(0x10130, 0);
    pad.deliver(0x99999, 1);    // not an element of the device
    EXPECT_EQ(msgs(m.block()), (std::vector<Msg>{{0xB0, 1, 127, 0}, {0xB0, 1, 63, 1}, {0xE0, 0x7F, 0x7F, 2},
                                                 {0x90, 0, 127, 3}, {0x80, 0, 0, 4}}));
    // The expected value is divided as float; a double quotient would differ by more than
    // EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(m.value(QHIDToMIDI::idFirstAxis + 1), double(128.0f / 255.0f));
    EXPECT_DOUBLE_EQ(m.value(QHIDToMIDI::idFirstButton), 0.0);

    Parameter* triggers = m.getParameter(QHIDToMIDI::idButtonsAreTriggers);
    m.setParameterValue(triggers, true);
    m.fireParameterUpdate(triggers, true);
    pad.deliver(0x10130, 1);
    pad.deliver(0x10130, 0);
    EXPECT_EQ(msgs(m.block()), (std::vector<Msg>{{0x90, 0, 127, 0}}));
    EXPECT_DOUBLE_EQ(m.value(QHIDToMIDI::idFirstButton), 1.0) << "a trigger keeps its value";

    Parameter* bend = m.getParameter(QHIDToMIDI::idAxis1ToPitchBend);
    m.setParameterValue(bend, false);
    m.fireParameterUpdate(bend, true);
    pad.deliver(0x30000, 255);
    EXPECT_EQ(msgs(m.block()), (std::vector<Msg>{{0xB0, 0, 127, 0}}));
}

// A relative change is added to a running value that is held to its range. On axis 1, 0 + 5 = 5,
// then 5 - 10 is held to 0, and -3 leaves 0 unchanged and sends nothing, yet still uses up offset
// 2. On the pitch bend axis 8191 + 1 = 8192 goes out as data bytes 0 and 64, since 64 * 128 =
// 8192.
TEST_F(QHIDTest, RelativeAxesStepFromTheirLastValue) {
    Probe& m = make(1);
    QHIDDevice& mouse = device(0);
    for (int64_t v : {5, -10, -3}) mouse.deliver(0x20001, v);
    mouse.deliver(0x20000, 1);
    mouse.deliver(0x20000, -100000);  // far beyond: held to 0
    EXPECT_EQ(msgs(m.block()), (std::vector<Msg>{{0xB0, 1, 5, 0}, {0xB0, 1, 0, 1}, {0xE0, 0, 64, 3}, {0xE0, 0, 0, 4}}))
        << "+5, -10, -3 from 0 send 5, 0, nothing; the first axis starts from 8191";
}

// Axis 17 and button 513 lie just past the module's tables. Their changes are dropped without
// using an offset, so the one message sits at 0. Button index 129 still has a parameter, and its
// note wraps to 129 - 128 = 1.
TEST_F(QHIDTest, ElementsBeyondTheTablesOrWithoutRangeMakeNothing) {
    InjectedDescription wide{"Big", QHIDDevice::kindOther, {}};
    for (int i = 0; i < 17; ++i) wide.elements.push_back({uint64_t(0x30000 + i), 0, "A", false, 0, 255});
    for (int i = 0; i < 513; ++i) wide.elements.push_back({uint64_t(0x10000 + i), 2, "B", false, 0, 1});
    wide.elements.push_back({0x40000, 0, "Z", false, 0, 0});     // axis 17, but no range either
    useInjectedDevices({wide});
    Probe& m = make(1);
    QHIDDevice& big = device(0);
    big.deliver(0x30010, 255);  // axis 17
    big.deliver(0x10200, 1);    // button 513
    big.deliver(0x10081, 1);    // button 130 (index 129): note 1
    EXPECT_EQ(msgs(m.block()), (std::vector<Msg>{{0x90, 1, 127, 0}}));
    EXPECT_DOUBLE_EQ(m.value(QHIDToMIDI::idFirstButton + 129), 1.0);
    EXPECT_DOUBLE_EQ(m.value(QHIDToMIDI::idButtonsAreTriggers), 0.0) << "button 513 reached no other parameter";
    big.deliver(0x40000, 5);    // axis 18, no range
    EXPECT_TRUE(m.block().empty());

    InjectedDescription flat{"Flat", QHIDDevice::kindOther, {{0x30000, 0, "ABS_X", false, 0, 0}, {0x10000, 2, "B", false, 0, 0}}};
    useInjectedDevices({flat});
    Probe& f = make(1);
    device(0).deliver(0x30000, 0);
    device(0).deliver(0x10000, 0);
    EXPECT_TRUE(f.block().empty()) << "a zero range is not divided by";
}

TEST_F(QHIDTest, OneBlockConvertsAtMostItsSizeAndTheIdleSideLogsTheRest) {
    LogCapture log;
    Probe& m = make(2, 64);
    // Neighbouring positions can give the same controller value, as 0 and 1 both give 0, and are
    // still sent. 70 changes against a block of 64 leave 6, which are counted and dropped rather
    // than kept for the next block, so no offset passes 63.
    for (int i = 0; i < 70; ++i) device(1).deliver(0x30001, i);
    const auto events = m.block();
    ASSERT_EQ(events.size(), 64u);
    for (size_t k = 0; k < events.size(); ++k) EXPECT_EQ(events[k].sampleOffset, int32_t(k));
    EXPECT_EQ(m.droppedEvents(), 6u);
    EXPECT_TRUE(m.block().empty()) << "the queue is empty afterwards";
    // process() only counts the loss; the line with the number is logged in the idle call.
    m.onNonGuiIdle();
    const auto errors = log.texts("E:");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "QHIDToMIDI::process() too many events!!! (6 dropped)");

    // No block runs here, so the ring fills up and the delivering side logs the loss at once,
    // without a count.
    for (size_t i = 0; i < QHIDToMIDI::queueCapacity + 5; ++i) device(1).deliver(0x30001, 1);
    EXPECT_EQ(log.texts("E:").back(), "QHIDToMIDI::process() too many events!!!") << "a full ring drops the newest";
}

// A stopped module queues nothing, so starting it later does not release a stale message.
TEST_F(QHIDTest, ChangesWhileStoppedSetParametersOnly) {
    Probe& m = make(2);
    m.stop();
    device(1).deliver(0x30001, 255);
    EXPECT_DOUBLE_EQ(m.value(QHIDToMIDI::idFirstAxis + 1), 1.0);
    m.start();
    EXPECT_TRUE(m.block().empty());
}

TEST_F(QHIDTest, AfterAWakeTheModuleFindsItsDeviceAgain) {
    // The pad comes first here, so the mouse is number 2 and the wake can leave that number
    // without a device.
    useInjectedDevices({testPad(), testMouse()});
    Probe& m = make(2);
    m.preSave();
    EXPECT_EQ(m.getAttribute("deviceType"), "Mouse");
    struct Told : QHIDManagerListener {
        void devicesChanged() override { ++count; }
        int count = 0;
    } told;
    QHIDManager::instance()->addManagerListener(&told);
    LogCapture log;
    injectedDescriptions() = {testMouse()};  // the pad is gone: number 2 points past the list
    QHIDManager::instance()->rebuildAfterWake();
    ASSERT_EQ(QHIDManager::instance()->devices.size(), 1u);
    EXPECT_EQ(told.count, 1);
    EXPECT_EQ(m.getCurrentDevice(), &device(0)) << "found again by its kind";
    EXPECT_DOUBLE_EQ(m.value(QHIDToMIDI::idDevice), 1.0);
    const auto lines = log.texts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "This device is no longer there"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Found an equivalent device"), lines.end());
    // The rebuild made a new list, so this change reaches the module only if it now listens to the
    // new device.
    device(0).deliver(0x20001, 3);
    EXPECT_EQ(msgs(m.block()), (std::vector<Msg>{{0xB0, 1, 3, 0}}));
    // The listener is a local, so it must leave the manager before it goes out of scope.
    QHIDManager::instance()->removeManagerListener(&told);
}

TEST_F(QHIDTest, CreatedByTypeIdAndKeptInALayout) {
    // Hooks and factory are shared by the whole program: the hooks are put back at the end, and
    // the factory is destroyed on both sides of the test.
    const FactoryHooks saved = factoryHooks();
    Factory::destroy();
    layout::Instance instance;
    TempFolder folder;
    std::string text;
    {
        DorvelGroup top(nullptr);
        top.init(&instance, instance.getDSPInfo());
        Dorvel* made = Factory::instance()->newInstance(&instance, "com.quorel.QHIDToMIDI", "");
        ASSERT_NE(dynamic_cast<QHIDToMIDI*>(made), nullptr);
        ASSERT_TRUE(made->init(&instance, instance.getDSPInfo()));
        top.addDorvel(made);
        Parameter* p = made->getParameter(QHIDToMIDI::idDevice);
        made->setParameterValue(p, 2);
        made->fireParameterUpdate(p, true);
        // prepareSave() comes before the text is written, here and again after loading, so that
        // both texts are taken in the same state.
        top.prepareSave();
        text = layout::layoutText(top, &instance);
    }
    const std::string path = folder.file("hid.dorvel");
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read.
    std::ofstream(path, std::ios::binary) << text;
    XMLSerializer reader;
    std::unique_ptr<DorvelGroup> loaded(reader.load(path, &instance, nullptr));
    ASSERT_NE(loaded, nullptr);
    loaded->completeLoad();
    QHIDToMIDI* back = nullptr;
    for (const auto& entry : loaded->getMembers())
        if (auto* hid = dynamic_cast<QHIDToMIDI*>(entry.second)) back = hid;
    ASSERT_NE(back, nullptr) << text;
    EXPECT_EQ(back->getCurrentDevice(), &device(1));
    loaded->prepareSave();
    EXPECT_EQ(layout::layoutText(*loaded, &instance), text);
    loaded.reset();
    Factory::destroy();
    factoryHooks() = saved;
}

}  // namespace
}  // namespace quorel::test
