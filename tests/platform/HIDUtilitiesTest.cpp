// The input layer's device description (a libevdev device built in memory) and the
// enumeration of an input folder.

#include <gtest/gtest.h>
#include <libevdev/libevdev.h>

#include <fstream>

#include "platform/hid/HIDUtilities.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {
namespace {

struct Evdev {
    Evdev() : device(libevdev_new()) {}
    ~Evdev() { libevdev_free(device); }
    void key(unsigned code) { libevdev_enable_event_code(device, EV_KEY, code, nullptr); }
    void rel(unsigned code) { libevdev_enable_event_code(device, EV_REL, code, nullptr); }
    void abs(unsigned code, int min, int max) {
        input_absinfo info{};
        info.minimum = min;
        info.maximum = max;
        libevdev_enable_event_code(device, EV_ABS, code, &info);
    }
    libevdev* device;
};

TEST(HIDUtilitiesTest, KindsFromTheCapabilities) {
    Evdev mouse;
    mouse.rel(REL_X);
    mouse.rel(REL_Y);
    mouse.key(BTN_LEFT);
    EXPECT_EQ(describeHIDDevice(mouse.device).kind, hidKindMouse);
    EXPECT_EQ(describeHIDDevice(mouse.device).name, "Generic Desktop Mouse") << "no name of its own";
    Evdev keyboard;
    keyboard.key(KEY_A);
    keyboard.key(KEY_Z);
    keyboard.rel(REL_X);
    keyboard.rel(REL_Y);
    keyboard.key(BTN_LEFT);
    EXPECT_EQ(describeHIDDevice(keyboard.device).kind, hidKindKeyboard) << "letter keys decide first";
    Evdev pad;
    pad.abs(ABS_X, 0, 255);
    pad.key(BTN_SOUTH);
    EXPECT_EQ(describeHIDDevice(pad.device).kind, hidKindOther);
    EXPECT_EQ(describeHIDDevice(pad.device).name, "");
}

TEST(HIDUtilitiesTest, ElementsInCookieOrderWithRangesAndCodeNames) {
    Evdev pad;
    libevdev_set_name(pad.device, std::string(300, 'n').append("\x01").c_str());
    pad.abs(ABS_Y, -10, 10);
    pad.rel(REL_WHEEL);
    pad.key(BTN_SOUTH);
    const HIDNodeInfo info = describeHIDDevice(pad.device);
    EXPECT_EQ(info.name, std::string(255, 'n')) << "names are held to 255 bytes";
    ASSERT_EQ(info.elements.size(), 3u);
    EXPECT_EQ(info.elements[0].cookie, (uint64_t(EV_KEY) << 16) | BTN_SOUTH);
    EXPECT_EQ(info.elements[0].kind, hidElementButton);
    EXPECT_EQ(info.elements[0].logicalMax, 1);
    EXPECT_EQ(info.elements[1].name, "REL_WHEEL");
    EXPECT_TRUE(info.elements[1].relative);
    EXPECT_EQ(info.elements[2].name, "ABS_Y");
    EXPECT_EQ(info.elements[2].kind, hidElementAxis);
    EXPECT_EQ(info.elements[2].logicalMin, -10);
    EXPECT_EQ(info.elements[2].logicalMax, 10);
}

TEST(HIDUtilitiesTest, AMissingFolderOrNodesThatAreNoDevicesGiveAnEmptyList) {
    TempFolder folder;
    setHIDInputFolder(folder.file("absent"));
    EXPECT_TRUE(enumerateHIDNodes().empty());
    std::ofstream(folder.file("event0")) << "not a device";
    std::ofstream(folder.file("mouse0")) << "not an event node";
    setHIDInputFolder(folder.str());
    LogCapture log;
    EXPECT_TRUE(enumerateHIDNodes().empty());
    const auto lines = log.texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("event0 is no input device"), std::string::npos) << lines[0];
    EXPECT_EQ(HIDNode::open(folder.file("event0")), nullptr);
    setHIDInputFolder("");
    EXPECT_EQ(hidInputFolder(), "/dev/input");
}

}  // namespace
}  // namespace quorel::test
