#pragma once
// Human-interface devices as the Linux input layer offers them: the event nodes of the input
// folder, read through libevdev. A node becomes a device with a name, a kind and its usable
// elements (keys and buttons, relative axes, absolute axes with their range); an open device is
// polled without blocking and hands every value change to a callback.
//
// Threads: the main thread only (enumeration, opening, polling on the GUI timer tick).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct libevdev;

namespace quorel {

// Element types of the device description, as the HID layer counts them.
inline constexpr int32_t hidElementAxis = 0;
inline constexpr int32_t hidElementButton = 2;

// Device kinds.
inline constexpr int32_t hidKindMouse = 0;
inline constexpr int32_t hidKindKeyboard = 1;
inline constexpr int32_t hidKindOther = 2;

// Names are cut to this many bytes, as the device records hold them.
inline constexpr size_t hidMaxNameBytes = 255;

struct HIDNodeElement {
    uint64_t cookie = 0;  // event type << 16 | event code
    int32_t kind = hidElementAxis;
    std::string name;     // the kernel's code name ("ABS_X", "BTN_LEFT")
    bool relative = false;
    int64_t logicalMin = 0;
    int64_t logicalMax = 0;
};

struct HIDNodeInfo {
    std::string path;
    std::string name;  // ASCII, at most hidMaxNameBytes
    int32_t kind = hidKindOther;
    std::vector<HIDNodeElement> elements;  // in cookie order
};

// The description of a device libevdev knows (from a node or built in memory).
HIDNodeInfo describeHIDDevice(libevdev* device);

// Every event node of the input folder that could be opened and described, in name order
// ("event2" before "event10"). A node the user may not open is left out with a log line; no
// input folder gives an empty list.
std::vector<HIDNodeInfo> enumerateHIDNodes();

// The folder enumerateHIDNodes reads ("/dev/input"); tests point it elsewhere, "" restores it.
void setHIDInputFolder(const std::string& folder);
std::string hidInputFolder();

// One open event node. poll() reads what is pending without blocking and calls the handler for
// each element change (key auto-repeat is not a change); after the kernel dropped events it
// resyncs and reports the values that changed meanwhile.
class HIDNode {
public:
    using ValueHandler = std::function<void(uint64_t cookie, int64_t value)>;

    ~HIDNode();
    HIDNode(const HIDNode&) = delete;
    HIDNode& operator=(const HIDNode&) = delete;

    // Null (with a log line) when the node cannot be opened or is no input device.
    static std::unique_ptr<HIDNode> open(const std::string& path);
    // The number of changes handed to the handler.
    size_t poll(const ValueHandler& handler);

private:
    HIDNode(int descriptor, libevdev* device);
    int descriptor;
    libevdev* device;
};

}  // namespace quorel
