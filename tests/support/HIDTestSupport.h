#pragma once
// Injected HID devices: what the manager lists in place of the input layer's nodes, for tests
// on machines without input devices (and for every test that must not depend on them).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/QHIDManager.h"

namespace quorel::test {

struct InjectedElement {
    uint64_t cookie;
    int32_t type;  // 0 axis, 2 button
    std::string name;
    bool relative;
    int64_t min;
    int64_t max;
};

struct InjectedDescription {
    std::string name;
    int32_t kind;
    std::vector<InjectedElement> elements;
};

class InjectedHIDDevice : public QHIDDevice {
public:
    explicit InjectedHIDDevice(const InjectedDescription& description) {
        describe(description.name, description.kind);
        for (const InjectedElement& e : description.elements) addElement(e.cookie, e.type, e.name, e.relative, e.min, e.max);
    }
    bool close() override { ++closes; return true; }
    bool start() override { ++starts; return true; }
    int starts = 0;
    int closes = 0;
};

// The devices the next init lists.
inline std::vector<InjectedDescription>& injectedDescriptions() {
    static std::vector<InjectedDescription> descriptions;
    return descriptions;
}

inline std::vector<std::unique_ptr<QHIDDevice>> injectedDevices() {
    std::vector<std::unique_ptr<QHIDDevice>> list;
    for (const InjectedDescription& description : injectedDescriptions()) list.push_back(std::make_unique<InjectedHIDDevice>(description));
    return list;
}

// A mouse: X, Y (relative), wheel, three buttons; and a pad with absolute axes 0..255.
inline InjectedDescription testMouse() {
    return {"Test Mouse", QHIDDevice::kindMouse,
            {{0x10110, 2, "BTN_LEFT", false, 0, 1}, {0x10111, 2, "BTN_RIGHT", false, 0, 1},
             {0x10112, 2, "BTN_MIDDLE", false, 0, 1}, {0x20000, 0, "REL_X", true, -127, 127},
             {0x20001, 0, "REL_Y", true, -127, 127}, {0x20008, 0, "REL_WHEEL", true, -127, 127}}};
}

inline InjectedDescription testPad() {
    return {"Test Pad", QHIDDevice::kindOther,
            {{0x10130, 2, "BTN_SOUTH", false, 0, 1}, {0x30000, 0, "ABS_X", false, 0, 255},
             {0x30001, 0, "ABS_Y", false, 0, 255}}};
}

// A fresh manager that lists the given devices (built on its first use).
inline void useInjectedDevices(std::vector<InjectedDescription> descriptions) {
    QHIDManager::destroy();
    injectedDescriptions() = std::move(descriptions);
    QHIDManager::setDeviceSource(&injectedDevices);
}

}  // namespace quorel::test
