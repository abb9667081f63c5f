// A real kernel input device, made through uinput: the input layer finds it and its events
// reach the HID-to-MIDI module's output.

#include <gtest/gtest.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "devices/QHIDManager.h"
#include "devices/QHIDToMIDI.h"
#include "tests/core/DorvelTestModules.h"

namespace quorel::test {
namespace {

// Creates a virtual input device in the kernel and follows its events through the real enumeration
// to the module's MIDI output. The libevdev description has to be complete before the uinput node
// is made, and the node has to exist before the manager lists devices. Events written to the node
// are picked up by the manager's idle call and turned into MIDI by the next process(). Without
// write access to /dev/uinput the test is skipped.
class Probe : public QHIDToMIDI {
public:
    std::vector<MIDIEvent>& out() { return midiOutputs[0]; }
};

TEST(QHIDUinputTest, AKernelDeviceDrivesTheModule) {
    if (access("/dev/uinput", W_OK) != 0)
        GTEST_SKIP() << "/dev/uinput is not writable here: no kernel input device can be made";
    libevdev* made = libevdev_new();
    libevdev_set_name(made, "Dorvel uinput test pad");
    input_absinfo range{};
    // The minimum stays 0 from the braces, so an absolute axis runs from 0 to 255; the relative
    // wheel has no range and gets none.
    range.maximum = 255;
    libevdev_enable_event_code(made, EV_ABS, ABS_X, &range);
    libevdev_enable_event_code(made, EV_ABS, ABS_Y, &range);
    libevdev_enable_event_code(made, EV_REL, REL_WHEEL, nullptr);
    libevdev_enable_event_code(made, EV_KEY, BTN_SOUTH, nullptr);
    libevdev_enable_event_code(made, EV_KEY, BTN_EAST, nullptr);
    libevdev_uinput* node = nullptr;
    // In managed mode libevdev opens and closes the uinput descriptor itself.
    ASSERT_EQ(libevdev_uinput_create_from_device(made, LIBEVDEV_UINPUT_OPEN_MANAGED, &node), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // udev makes the node

    QHIDManager::destroy();
    // With no source set, the manager lists the real input devices.
    QHIDManager::setDeviceSource(nullptr);
    DSPInfo settings(44100, 64, 1024, 2, 0, false);
    FakeContext context;
    Probe module;
    ASSERT_TRUE(module.init(&context, &settings));
    QHIDManager* manager = QHIDManager::instance();
    int32_t number = 0;
    for (size_t i = 0; i < manager->devices.size(); ++i)
        if (manager->devices[i]->name == "Dorvel uinput test pad") number = int32_t(i + 1);
    ASSERT_GT(number, 0) << "the enumeration lists the new node";
    EXPECT_EQ(manager->devices[size_t(number - 1)]->axisCount, 3u);
    Parameter* device = module.getParameter(QHIDToMIDI::idDevice);
    module.setParameterValue(device, number);
    module.fireParameterUpdate(device, true);
    module.start();

    libevdev_uinput_write_event(node, EV_ABS, ABS_Y, 255);
    libevdev_uinput_write_event(node, EV_KEY, BTN_SOUTH, 1);
    // The kernel hands a group of events to readers with the SYN_REPORT that ends it.
    libevdev_uinput_write_event(node, EV_SYN, SYN_REPORT, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    manager->onGuiIdle(20.0);
    module.out().clear();
    module.process();
    ASSERT_EQ(module.out().size(), 2u);
    EXPECT_EQ(module.out()[0].status, 0xB0);
    EXPECT_EQ(module.out()[0].data1, 2) << "axes count after the relative wheel: ABS_Y is the third";
    EXPECT_EQ(module.out()[0].data2, 127);
    EXPECT_EQ(module.out()[1].status, 0x90);

    libevdev_uinput_destroy(node);
    libevdev_free(made);
    QHIDManager::destroy();
}

}  // namespace
}  // namespace quorel::test
