/*
 * Turns the input layer's nodes into device objects, keeps them in one process-wide list and
 * passes their value changes on. Data runs from the GUI tick through onGuiIdle and poll to
 * deliver, which finds the element by its cookie and calls the device's listeners. init fills the
 * list, then start opens the devices and joins the timer. The manager owns the devices through raw
 * pointers, so listeners that keep a device pointer have to let go of it in devicesChanged or
 * managerClosing.
 */
#include "devices/QHIDManager.h"

#include <algorithm>
#include <string>

#include "base/PluginLog.h"
#include "base/ServiceHooks.h"
#include "devices/GuiTick.h"
#include "engine/PowerNotifications.h"
#include "platform/hid/HIDUtilities.h"

namespace quorel {

namespace {

// While this is null, init lists the input layer's nodes through nodeDevices.
QHIDManager::DeviceSource g_source = nullptr;

std::vector<std::unique_ptr<QHIDDevice>> nodeDevices() {
    std::vector<std::unique_ptr<QHIDDevice>> list;
    for (const HIDNodeInfo& info : enumerateHIDNodes()) list.push_back(std::make_unique<EvdevHIDDevice>(info));
    return list;
}

const char* kindText(int32_t kind) {
    switch (kind) {
        case QHIDDevice::kindKeyboard: return "is a keyboard";
        case QHIDDevice::kindMouse: return "is a mouse";
        default: return "is something else";
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Devices

void QHIDDevice::deliver(uint64_t cookie, int64_t value) {
    auto found = elements.find(cookie);
    if (found == elements.end()) return;
    // A listener may leave the list during its call: walk a copy.
    const std::vector<QHIDElementUpdateListener*> listeners = elementListeners;
    // The lookup in the live list skips a listener that an earlier one removed during this same
    // delivery.
    for (QHIDElementUpdateListener* listener : listeners)
        if (std::find(elementListeners.begin(), elementListeners.end(), listener) != elementListeners.end())
            listener->elementUpdated(found->second, 0, value);
}

void QHIDDevice::describe(const std::string& deviceName, int32_t deviceKind) {
    name = deviceName.substr(0, hidMaxNameBytes);
    kind = deviceKind == kindKeyboard || deviceKind == kindMouse ? deviceKind : kindOther;
    logInfo() << "init:" << name;
    logInfo() << kindText(kind);
}

// Elements are numbered per kind in the order they arrive: axis, button, axis gives axis 0, button
// 0, axis 1. Rejected elements return before a counter moves, so they leave no gap in the indices.
void QHIDDevice::addElement(uint64_t cookie, int32_t elementType, const std::string& elementName, bool relative,
                            int64_t logicalMin, int64_t logicalMax) {
    std::string elementText = elementName.substr(0, hidMaxNameBytes);
    if (elementText.empty()) elementText = "Unnamed Element";
    if (elementText.rfind("Page", 0) == 0) {
        logInfo() << elementText << " will not be used until further notice!";
        return;
    }
    // The cap holds back new cookies; one already in the table still passes and has its entry
    // replaced.
    if (elements.size() >= maxElements && elements.count(cookie) == 0) return;
    HIDElementInfo info;
    if (elementType == hidElementAxis) {
        info.kind = hidElementAxis;
        info.index = static_cast<int32_t>(axisCount++);
    } else if (elementType == hidElementButton) {
        info.kind = hidElementButton;
        info.index = static_cast<int32_t>(buttonCount++);
    } else {
        logInfo() << "elem:" << elementText << " unmanaged type: " << elementType;
        return;
    }
    info.name = elementText;
    info.absolute = !relative;
    info.logicalMin = logicalMin;
    info.logicalMax = logicalMax;
    logInfo() << "elem:" << elementText << " " << elementType << " cookie:" << cookie << " [" << logicalMin << ";"
              << logicalMax << "]" << " abs:" << info.absolute;
    elements[cookie] = std::move(info);
}

// Copies the description out of the node info and leaves the node itself closed until start.
EvdevHIDDevice::EvdevHIDDevice(const HIDNodeInfo& info) : path(info.path) {
    describe(info.name, info.kind);
    for (const HIDNodeElement& element : info.elements)
        addElement(element.cookie, element.kind, element.name, element.relative, element.logicalMin,
                   element.logicalMax);
}

// Defined here because the header only declares HIDNode, and destroying the unique_ptr needs the
// complete type.
EvdevHIDDevice::~EvdevHIDDevice() = default;

bool EvdevHIDDevice::start() {
    logInfo() << name << "::start()";
    // A second start keeps the node already open. If no node results, poll simply has nothing to
    // read.
    if (node == nullptr) node = HIDNode::open(path);
    return true;
}

bool EvdevHIDDevice::close() {
    logInfo() << name << "::close()";
    node.reset();
    return true;
}

void EvdevHIDDevice::poll() {
    if (node != nullptr) node->poll([this](uint64_t cookie, int64_t value) { deliver(cookie, value); });
}

// ---------------------------------------------------------------------------------------------
// Manager

void QHIDManager::setDeviceSource(DeviceSource source) { g_source = source; }

// Appends to the list instead of replacing it, which is why rebuildAfterWake empties the list
// before calling this.
bool QHIDManager::init() {
    logInfo() << "QHIDManager::init()";
    logInfo() << std::string(79, '-');
    std::vector<std::unique_ptr<QHIDDevice>> found = g_source != nullptr ? g_source() : nodeDevices();
    if (found.empty()) {
        deviceListAvailable = false;
        logError() << "No HID Devices found";
        return false;
    }
    for (auto& device : found) {
        logInfo() << "QHIDDevice" << devices.size() << "*" << static_cast<const void*>(device.get());
        // Ownership passes from the unique_ptr to the manager, which deletes the device in
        // rebuildAfterWake or in its destructor.
        devices.push_back(device.release());
    }
    deviceListAvailable = true;
    logInfo() << "Found " << devices.size() << " HID devices";
    return true;
}

void QHIDManager::start() {
    logInfo() << "QHIDManager::start() in";
    for (QHIDDevice* device : devices) device->start();
    listenToTimer(true);
    logInfo() << "QHIDManager::start() out";
}

void QHIDManager::onGuiIdle(double) {
    for (QHIDDevice* device : devices) device->poll();
}

void QHIDManager::listenToTimer(bool on) {
    // The flag follows only a successful registration, so a refused one is tried again at the next
    // call and a repeated start does not register twice.
    if (on != onTimer && listenToGuiTick(this, on)) onTimer = on;
}

// The order matters: the old devices are closed before the new ones are opened, and they stay
// allocated until the listeners have been told, because a listener may still have to take itself
// off an old device's list.
void QHIDManager::rebuildAfterWake() {
    if (!deviceListAvailable) return;
    std::vector<QHIDDevice*> old;
    old.swap(devices);
    for (QHIDDevice* device : old) device->close();
    init();
    start();
    // A callback may add or remove manager listeners, so the walk uses a copy.
    const std::vector<QHIDManagerListener*> listeners = managerListeners;
    for (QHIDManagerListener* listener : listeners) listener->devicesChanged();
    for (QHIDDevice* device : old) {
        device->close();
        delete device;
    }
}

void QHIDManager::addManagerListener(QHIDManagerListener* listener) {
    if (std::find(managerListeners.begin(), managerListeners.end(), listener) == managerListeners.end())
        managerListeners.push_back(listener);
}

void QHIDManager::removeManagerListener(QHIDManagerListener* listener) {
    std::erase(managerListeners, listener);
}

// The timer goes first so that no tick polls a device being deleted. The listeners come next,
// while the devices still exist, and the devices are deleted last.
QHIDManager::~QHIDManager() {
    logInfo() << "QHIDManager::close() in";
    listenToTimer(false);
    const std::vector<QHIDManagerListener*> listeners = managerListeners;
    for (QHIDManagerListener* listener : listeners) listener->managerClosing();
    for (QHIDDevice* device : devices) {
        device->close();
        delete device;
    }
    devices.clear();
    deviceListAvailable = false;
    managerListeners.clear();
    logInfo() << "QHIDManager::close() out";
}

void installHIDServices() {
    setHIDWakeRebuild([] {
        // A wake with no manager does nothing; it does not create one.
        if (QHIDManager* manager = QHIDManager::existingInstance()) manager->rebuildAfterWake();
    });
    serviceHooks().closeHIDManager = [] { QHIDManager::destroy(); };
}

}  // namespace quorel

// The one instantiation that the header's extern template declaration relies on.
template class quorel::Singleton<quorel::QHIDManager>;
