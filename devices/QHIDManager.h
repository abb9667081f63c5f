#pragma once
// The human-interface devices attached to the computer (mice, keyboards, game controllers):
// the process-wide manager lists them, each device describes its usable elements (axes and
// buttons with their logical ranges) and hands every change of an element's value to its
// listeners.
//
// Threads: the main thread only. The manager polls its started devices on the GUI timer tick,
// so value changes and the listeners they reach run there; listeners that hand values to the
// audio thread do so without a lock of the audio thread's.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/GuiIdleListener.h"
#include "core/Singleton.h"

namespace quorel {

class HIDNode;
struct HIDNodeInfo;

struct HIDElementInfo {
    int32_t kind = 0;   // 0 axis, 2 button
    int32_t index = 0;  // among the device's axes, or among its buttons, in enumeration order
    std::string name;
    bool absolute = true;
    int64_t logicalMin = 0;
    int64_t logicalMax = 0;
};

class QHIDElementUpdateListener {
public:
    virtual ~QHIDElementUpdateListener() = default;
    // reserved is always 0.
    virtual void elementUpdated(const HIDElementInfo& element, int reserved, int64_t value) = 0;
};

class QHIDManagerListener {
public:
    virtual ~QHIDManagerListener() = default;
    // The device list was rebuilt: the old device objects are about to go.
    virtual void devicesChanged() = 0;
    // The manager goes, and its devices with it (exit, which a host may call before it deletes
    // its patch).
    virtual void managerClosing() {}
};

class QHIDDevice {
public:
    static constexpr int32_t kindMouse = 0;
    static constexpr int32_t kindKeyboard = 1;
    static constexpr int32_t kindOther = 2;
    // Elements kept of one device at most; a device describing more is cut there.
    static constexpr size_t maxElements = 2048;

    QHIDDevice() = default;
    QHIDDevice(const QHIDDevice&) = delete;
    QHIDDevice& operator=(const QHIDDevice&) = delete;
    virtual void reserved() {}
    virtual size_t getElementCount() { return elements.size(); }
    virtual std::map<uint64_t, HIDElementInfo>& getElements() { return elements; }
    virtual bool close() = 0;
    virtual bool start() = 0;
    virtual ~QHIDDevice() = default;
    // Reads pending value changes without blocking (GUI timer tick).
    virtual void poll() {}

    // The value callback: a cookie the device does not list is ignored.
    void deliver(uint64_t cookie, int64_t value);

    std::string name;
    uint32_t buttonCount = 0;
    uint32_t axisCount = 0;
    int32_t kind = kindMouse;
    std::map<uint64_t, HIDElementInfo> elements;
    std::vector<QHIDElementUpdateListener*> elementListeners;  // not owned

protected:
    // Enumeration of one element (elementType 0 axis, 2 button, anything else not managed):
    // counts its index and stores it under its cookie, logging it as the device list does.
    void addElement(uint64_t cookie, int32_t elementType, const std::string& elementName, bool relative,
                    int64_t logicalMin, int64_t logicalMax);
    // Name and kind logged as at enumeration.
    void describe(const std::string& deviceName, int32_t deviceKind);
};

// A device of the input layer: one event node, opened at start.
class EvdevHIDDevice : public QHIDDevice {
public:
    explicit EvdevHIDDevice(const HIDNodeInfo& info);
    ~EvdevHIDDevice() override;
    bool close() override;
    bool start() override;
    void poll() override;

    const std::string& getPath() const { return path; }

private:
    std::string path;
    std::unique_ptr<HIDNode> node;
};

class QHIDManager : public Singleton<QHIDManager>, public GuiIdleListener {
public:
    // What init lists in place of the input layer's nodes (tests); null restores the nodes.
    using DeviceSource = std::vector<std::unique_ptr<QHIDDevice>> (*)();
    static void setDeviceSource(DeviceSource source);

    // Appends the devices found; false (with its error line) when there are none.
    bool init();
    void start();
    // Polls every started device (the GUI timer tick; elapsed time ignored).
    void onGuiIdle(double elapsedMilliseconds) override;
    // After a system wake: rebuilds the list, tells the listeners, then lets the old devices go.
    void rebuildAfterWake();
    void addManagerListener(QHIDManagerListener* listener);
    void removeManagerListener(QHIDManagerListener* listener);

    std::vector<QHIDDevice*> devices;  // owned, in the input layer's order
    std::vector<QHIDManagerListener*> managerListeners;
    bool deviceListAvailable = false;

private:
    friend class Singleton<QHIDManager>;
    QHIDManager() = default;
    ~QHIDManager() override;
    void listenToTimer(bool on);

    bool onTimer = false;
};

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<QHIDManager>;

// Installs the wake rebuild and the exit step of the HID manager (start-up).
void installHIDServices();

}  // namespace quorel
