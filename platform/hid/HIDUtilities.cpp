#include "platform/hid/HIDUtilities.h"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/PluginLog.h"

namespace quorel {

namespace {

std::string g_inputFolder;

// A relative element has no range of its own; this is the one HID mice report.
constexpr int64_t relativeMin = -127;
constexpr int64_t relativeMax = 127;

// Events handed on by one poll at most, so a device that floods cannot hold the main thread.
constexpr size_t maxEventsPerPoll = 4096;

std::string asciiName(const char* text) {
    std::string name;
    if (text == nullptr) return name;
    for (const char* p = text; *p != '\0' && name.size() < hidMaxNameBytes; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        name.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    }
    return name;
}

uint64_t cookieOf(unsigned type, unsigned code) { return (uint64_t(type) << 16) | code; }

int32_t kindOf(libevdev* device) {
    if (libevdev_has_event_code(device, EV_KEY, KEY_A) && libevdev_has_event_code(device, EV_KEY, KEY_Z))
        return hidKindKeyboard;
    if (libevdev_has_event_code(device, EV_REL, REL_X) && libevdev_has_event_code(device, EV_REL, REL_Y) &&
        libevdev_has_event_code(device, EV_KEY, BTN_LEFT))
        return hidKindMouse;
    return hidKindOther;
}

// "event10" after "event9".
bool nodeOrder(const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

HIDNodeInfo describeHIDDevice(libevdev* device) {
    HIDNodeInfo info;
    info.name = asciiName(libevdev_get_name(device));
    info.kind = kindOf(device);
    // A device without a name of its own is named by what it is, as the usage tables name it.
    if (info.name.empty() && info.kind == hidKindMouse) info.name = "Generic Desktop Mouse";
    if (info.name.empty() && info.kind == hidKindKeyboard) info.name = "Generic Desktop Keyboard";
    const struct {
        unsigned type;
        unsigned maxCode;
    } types[] = {{EV_KEY, KEY_MAX}, {EV_REL, REL_MAX}, {EV_ABS, ABS_MAX}};
    for (const auto& [type, maxCode] : types) {
        if (!libevdev_has_event_type(device, type)) continue;
        for (unsigned code = 0; code <= maxCode; ++code) {
            if (!libevdev_has_event_code(device, type, code)) continue;
            HIDNodeElement element;
            element.cookie = cookieOf(type, code);
            element.name = asciiName(libevdev_event_code_get_name(type, code));
            if (type == EV_KEY) {
                element.kind = hidElementButton;
                element.logicalMax = 1;
            } else if (type == EV_REL) {
                element.relative = true;
                element.logicalMin = relativeMin;
                element.logicalMax = relativeMax;
            } else {
                element.logicalMin = libevdev_get_abs_minimum(device, code);
                element.logicalMax = libevdev_get_abs_maximum(device, code);
            }
            info.elements.push_back(std::move(element));
        }
    }
    return info;
}

void setHIDInputFolder(const std::string& folder) { g_inputFolder = folder; }

std::string hidInputFolder() { return g_inputFolder.empty() ? std::string("/dev/input") : g_inputFolder; }

std::vector<HIDNodeInfo> enumerateHIDNodes() {
    std::vector<HIDNodeInfo> nodes;
    std::error_code error;
    const std::filesystem::path folder = hidInputFolder();
    if (!std::filesystem::is_directory(folder, error)) return nodes;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().filename().string().rfind("event", 0) == 0) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end(), nodeOrder);
    for (const std::string& name : names) {
        const std::string path = (folder / name).string();
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            logInfo() << "HID: " << path << " left out: " << std::strerror(errno);
            continue;
        }
        libevdev* device = nullptr;
        if (libevdev_new_from_fd(fd, &device) == 0) {
            HIDNodeInfo info = describeHIDDevice(device);
            info.path = path;
            nodes.push_back(std::move(info));
            libevdev_free(device);
        } else {
            logInfo() << "HID: " << path << " is no input device";
        }
        ::close(fd);
    }
    return nodes;
}

HIDNode::HIDNode(int fd, libevdev* evdev) : descriptor(fd), device(evdev) {}

HIDNode::~HIDNode() {
    libevdev_free(device);
    ::close(descriptor);
}

std::unique_ptr<HIDNode> HIDNode::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        logError() << "HID: cannot open " << path << ": " << std::strerror(errno);
        return nullptr;
    }
    libevdev* device = nullptr;
    const int result = libevdev_new_from_fd(fd, &device);
    if (result != 0) {
        logError() << "HID: " << path << " is no input device: " << std::strerror(-result);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<HIDNode>(new HIDNode(fd, device));
}

size_t HIDNode::poll(const ValueHandler& handler) {
    size_t changes = 0;
    unsigned flags = LIBEVDEV_READ_FLAG_NORMAL;
    for (size_t read = 0; read < maxEventsPerPoll; ++read) {
        input_event event;
        const int status = libevdev_next_event(device, flags, &event);
        if (status == LIBEVDEV_READ_STATUS_SYNC) {
            // The kernel dropped events: the sync events bring the state up to date.
            if (flags == LIBEVDEV_READ_FLAG_NORMAL) {
                flags = LIBEVDEV_READ_FLAG_SYNC;
                continue;
            }
        } else if (status == -EAGAIN && flags == LIBEVDEV_READ_FLAG_SYNC) {
            flags = LIBEVDEV_READ_FLAG_NORMAL;
            continue;
        } else if (status != LIBEVDEV_READ_STATUS_SUCCESS) {
            break;  // nothing pending, or the device went away
        }
        if (event.type != EV_KEY && event.type != EV_REL && event.type != EV_ABS) continue;
        if (event.type == EV_KEY && event.value == 2) continue;  // auto-repeat
        handler(cookieOf(event.type, event.code), event.value);
        ++changes;
    }
    return changes;
}

}  // namespace quorel
