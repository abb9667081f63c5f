/*
 * Follows one chosen HID device and turns its element changes into parameter values and MIDI
 * events. exchangeDevice picks the device from the parameter's number and joins its listener list;
 * from then on elementUpdated sets the mirror parameter and, while the module runs, pushes a copy
 * of the change into the ring. process empties that ring once per block and convert builds the
 * event from each change. Slow work such as renaming parameters and logging drops waits for
 * onNonGuiIdle. The current device belongs to the manager, so devicesChanged and managerClosing
 * clear the pointer before the object goes.
 */
#include "devices/QHIDToMIDI.h"

#include <algorithm>
#include <cstdio>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "core/SystemProbe.h"
#include "modules/shared/ControlKinds.h"

namespace quorel {

namespace {

const char* const noDeviceText = "no info yet, device not chosen";
const char* const tooManyEvents = "QHIDToMIDI::process() too many events!!!";

std::string numberedName(const char* format, int32_t n) {
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(n));
    return text;
}

// Clamps in 64 bits before narrowing, so a large value ends at the limit instead of wrapping:
// 70000 held to 0..127 gives 127.
template <class T>
T heldTo(int64_t value, T low, T high) {
    return static_cast<T>(std::clamp<int64_t>(value, low, high));
}

// The elements with no parameter and no MIDI of their own.
bool beyondTable(const HIDElementInfo& element) {
    // Indices 0 to 15 pass for axes and 0 to 511 for buttons. The parameter ids and the controller
    // state array are indexed with them, so everything else has to be turned away first.
    if (element.index < 0) return true;
    return element.kind == 0 ? element.index >= QHIDToMIDI::axisCount : element.index >= QHIDToMIDI::buttonCount;
}

}  // namespace

QHIDToMIDI::QHIDToMIDI() {
    typeId = "com.quorel.QHIDToMIDI";
    typeName = "HID Data Extractor (MIDI)";
    NamedObject::setName("HID Data Extractor (MIDI)");
    numMidiOut = 1;

    QHIDManager* manager = QHIDManager::instance();
    // The first module built fills the device list and starts the polling; later ones find the
    // list available. If no device was found, the next module built tries again.
    if (manager != nullptr && !manager->deviceListAvailable && manager->init()) manager->start();

    // Choice 0 is "None", so the device at position i in the manager's list is choice i + 1;
    // exchangeDevice subtracts the one again.
    std::vector<std::string> choices{translate("None")};
    if (manager != nullptr)
        for (QHIDDevice* device : manager->devices) choices.push_back(device->name);
    auto* device = new Parameter(this, idDevice, translate("HID Device"), controlChoice, true, 0.0, 0.0,
                                 static_cast<double>(choices.size() - 1), 1.0, "", 0, Parameter::curveLinear, "");
    device->setChoices(choices);
    parameters.emplace(idDevice, device);
    parameters.emplace(idAxis1ToPitchBend, new Parameter(this, idAxis1ToPitchBend, translate("Axis1->PitchBend"), true,
                                                         controlCheckBox, true, Parameter::curveLinear));
    parameters.emplace(idMapping, new Parameter(this, idMapping, translate("Fixed MIDI Mapping"), noDeviceText,
                                                controlTextArea, false, "", Parameter::curveLinear));
    // Axes take ids 3 to 18 and buttons 19 to 530, so the two ranges meet without overlapping.
    // Raising axisCount means moving idFirstButton as well.
    for (int32_t n = 1; n <= axisCount; ++n)
        parameters.emplace(idFirstAxis + n - 1, new Parameter(this, idFirstAxis + n - 1, numberedName("Axis%u", n), 0,
                                                              true, 0.0, 0.0, 1.0, 0.01, "", 3, Parameter::curveLinear, ""));
    for (int32_t n = 1; n <= buttonCount; ++n)
        parameters.emplace(idFirstButton + n - 1,
                           new Parameter(this, idFirstButton + n - 1, numberedName("Button%u", n), 0, true, 0.0, 0.0,
                                         1.0, 0.01, "", 3, Parameter::curveLinear, ""));
    parameters.emplace(idButtonsAreTriggers, new Parameter(this, idButtonsAreTriggers, translate("Buttons Are Triggers"),
                                                           false, controlCheckBox, true, Parameter::curveLinear));
}

// After managerClosing the device pointer is already null, so a module that outlives the manager
// does not touch a deleted device here.
QHIDToMIDI::~QHIDToMIDI() {
    if (QHIDManager* manager = QHIDManager::existingInstance()) manager->removeManagerListener(this);
    if (idleRegistered && getContext() != nullptr) getContext()->removeNonGuiIdleListener(this);
    if (currentDevice != nullptr) std::erase(currentDevice->elementListeners, this);
}

bool QHIDToMIDI::init(DorvelContext* instance, DSPInfo* settings) {
    QHIDManager* manager = QHIDManager::instance();
    // Registered before the base init because the parameter exchange in there may already attach a
    // device, and from that moment the module must hear when the device goes.
    if (manager != nullptr) manager->addManagerListener(this);
    if (!Dorvel::init(instance, settings)) return false;  // runs the exchange of every parameter
    if (manager == nullptr || !manager->deviceListAvailable) {
        logError() << "QHIDToMIDI::init() HID failure, returning false!";
        return false;
    }
    // The flag keeps a repeated init from registering twice and tells the destructor whether there
    // is anything to remove.
    if (!idleRegistered && instance != nullptr) {
        instance->addNonGuiIdleListener(this);
        idleRegistered = true;
    }
    return true;
}

void QHIDToMIDI::initialize() { reserveOutput(); }

void QHIDToMIDI::dspInfoChanged() { reserveOutput(); }

// One event per sample offset at most: the list holds a block's worth without growing.
void QHIDToMIDI::reserveOutput() {
    if (dspInfo != nullptr)
        for (auto& list : midiOutputs) list.reserve(dspInfo->blockSize);
}

void QHIDToMIDI::start() {
    // The ring is emptied before the flag goes up, so the first block does not play changes left
    // from an earlier run.
    eventQueue.clear();
    running.store(true);
    logInfo() << "QHIDToMIDI::start()";
}

void QHIDToMIDI::stop() {
    Dorvel::stop();
    // The flag goes down before the ring is cleared, because elementUpdated checks it before it
    // pushes.
    running.store(false);
    eventQueue.clear();
    logInfo() << "QHIDToMIDI::stop()";
}

// Used for the mapping text. parameterChanged does not react to that id, so writing it from
// exchangeDevice does not start another exchange.
void QHIDToMIDI::setText(int32_t id, const std::string& text) {
    Parameter* parameter = getParameter(id);
    if (parameter == nullptr) return;
    setParameterValue(parameter, text);
    fireParameterUpdate(parameter, true);
}

void QHIDToMIDI::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // The two check boxes run the whole exchange too: it is what copies them into the atomics the
    // audio thread reads, and the mapping text depends on the pitch bend setting.
    if (id == -1 || id == idDevice || id == idAxis1ToPitchBend || id == idButtonsAreTriggers) exchangeDevice();
}

void QHIDToMIDI::exchangeDevice() {
    // Each preset value is what remains in force if the parameter does not exist.
    bool flag = true;
    if (Parameter* p = getParameter(idAxis1ToPitchBend)) p->getValue(flag);
    axis1ToPitchBend.store(flag);
    flag = false;
    if (Parameter* p = getParameter(idButtonsAreTriggers)) p->getValue(flag);
    buttonsAreTriggers.store(flag);
    double number = 0.0;
    Parameter* deviceParameter = getParameter(idDevice);
    if (deviceParameter != nullptr) deviceParameter->getValue(number);
    const int64_t n = static_cast<int64_t>(number);

    // Leaves the old device before looking at the new number, so the module listens to one device
    // at a time and to none when the choice is "None" or cannot be met.
    if (currentDevice != nullptr) std::erase(currentDevice->elementListeners, this);
    currentDevice = nullptr;

    QHIDManager* manager = QHIDManager::existingInstance();
    const int64_t count = manager != nullptr ? static_cast<int64_t>(manager->devices.size()) : 0;
    if (n <= 0) {
        setText(idMapping, noDeviceText);
        return;
    }
    if (n <= count) {
        // The choice is 1-based: number 2 takes devices[1].
        currentDevice = manager->devices[static_cast<size_t>(n - 1)];
        const std::string text = mappingText(*currentDevice, axis1ToPitchBend.load());
        setText(idMapping, text);
        logInfo() << text;
        // The parameters are renamed at the next non-GUI idle tick, not here.
        renamePending.store(true);
        if (std::find(currentDevice->elementListeners.begin(), currentDevice->elementListeners.end(), this) ==
            currentDevice->elementListeners.end())
            currentDevice->elementListeners.push_back(this);
        return;
    }
    // The number lies past the end of the list, as when a patch was saved with more devices
    // attached. The type stored by preSave then selects the first device of the same kind.
    logInfo() << "This device is no longer there";
    if (!hasAttribute("deviceType")) return;
    const std::string type = getAttribute("deviceType");
    int32_t wanted = -1;
    if (type == "Mouse") wanted = QHIDDevice::kindMouse;
    if (type == "Keyboard") wanted = QHIDDevice::kindKeyboard;
    // Only mice and keyboards are matched by type; with other text there is no search.
    if (wanted < 0) return;
    for (size_t i = 0; i < manager->devices.size(); ++i) {
        if (manager->devices[i]->kind != wanted) continue;
        logInfo() << "Found an equivalent device";
        // Rewrites the choice and attaches nothing in this call: a mouse found at position 1 makes
        // the choice 2, which is in range for the next exchange.
        setParameterValue(deviceParameter, static_cast<int32_t>(i + 1));
        fireParameterUpdate(deviceParameter, true);
        return;
    }
    logInfo() << "Didn't find any equivalent device";
}

std::string QHIDToMIDI::mappingText(QHIDDevice& device, bool pitchBend) {
    // Has to run before noteNames is read below.
    buildSharedTables();  // the note names
    std::string text;
    for (const auto& [cookie, element] : device.getElements()) {
        char line[256];
        const char* absolute = element.absolute ? "(abs)" : "(rel)";
        const auto cookieText = static_cast<unsigned long>(cookie);
        if (element.kind == 0 && element.index == 0 && pitchBend) {
            // The cookie is padded to four hex digits and the name is padded or cut to 16
            // characters, which keeps the columns aligned and the line well inside the buffer.
            // Cookie 26 prints as 001A.
            std::snprintf(line, sizeof line, "%04lX %-16.16s Pitch Bend%s\n", cookieText, element.name.c_str(), absolute);
        } else if (element.kind == 0) {
            std::snprintf(line, sizeof line, "%04lX %-16.16s CC:%2ld%s\n", cookieText, element.name.c_str(),
                          static_cast<long>(element.index), absolute);
        } else {
            // The name table is read for 0 to 127 only. Higher buttons show "WRAP" because convert
            // keeps the low seven bits of their index.
            const bool wraps = element.index > 127 || element.index < 0;
            std::snprintf(line, sizeof line, "%04lX %-16.16s NOTE:%s\n", cookieText, element.name.c_str(),
                          wraps ? "WRAP" : noteNames[element.index]);
        }
        text += line;
    }
    return text;
}

void QHIDToMIDI::elementUpdated(const HIDElementInfo& element, int, int64_t value) {
    if (beyondTable(element)) return;
    // A zero range cannot scale: such an element makes nothing.
    if ((element.kind != 0 || element.absolute) && element.logicalMax == 0) return;
    if (element.kind == 0) {
        Parameter* axis = getParameter(idFirstAxis + element.index);
        if (element.absolute) {
            // An absolute value above the maximum is dropped whole, parameter and MIDI alike.
            // Otherwise the parameter gets the share of the maximum: 256 of 1024 gives 0.25.
            if (value > element.logicalMax) return;
            setParameterValue(axis, static_cast<float>(value) / static_cast<float>(element.logicalMax));
            fireParameterUpdate(axis, true);
        } else if (value > 0) {
            // A relative axis reports movement, not position, so the parameter is stepped by that
            // amount. The cap keeps a huge movement from wrapping when narrowed to 32 bits.
            incrementParameter(axis, static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX)));
        } else if (value < 0) {
            decrementParameter(axis, static_cast<int32_t>(std::min<int64_t>(-value, INT32_MAX)));
        }
    } else {
        Parameter* button = getParameter(idFirstButton + element.index);
        const float w = static_cast<float>(value) / static_cast<float>(element.logicalMax);
        // A release, value 0, resets the parameter only when the buttons are not triggers; in
        // trigger mode it keeps the value of the last press.
        if (w != 0.0f) {
            setParameterValue(button, w);
            fireParameterUpdate(button, true);
        } else if (!buttonsAreTriggers.load()) {
            setParameterValue(button, 0.0f);
            fireParameterUpdate(button, true);
        }
    }
    // The parameters above follow the device even while the module is stopped; the ring is fed
    // only while it runs, since process is what empties it.
    if (!running.load()) return;
    if (eventQueue.push({element.kind, element.index, element.absolute, element.logicalMax, value})) {
        // A push that succeeds ends the run of drops, so the next overflow gets a log line again.
        queueFull = false;
    } else if (!queueFull) {
        queueFull = true;  // one line per run of dropped changes, not one per change
        logError() << tooManyEvents;
    }
}

void QHIDToMIDI::process() {
    if (midiOutputs.empty()) return;
    std::vector<MIDIEvent>& out = midiOutputs[0];
    // Staying within the reserved capacity keeps push_back from allocating on the audio thread
    // when the list starts the block empty. Without DSP info the room is 0 and every change is
    // counted as dropped.
    const size_t room = std::min<size_t>(dspInfo != nullptr ? dspInfo->blockSize : 0, out.capacity());
    size_t taken = 0;
    Change change;
    // The ring is emptied even when the block is full, so surplus changes are lost instead of
    // arriving late. With a block of 64 and 70 changes waiting, 64 are converted and 6 counted.
    while (eventQueue.pop(change)) {
        if (taken >= room) {
            dropped.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        // The running count serves as sample offset, which keeps the changes in order, one per
        // sample. It advances even when convert makes no event, so offsets may skip.
        convert(change, static_cast<int32_t>(taken));
        ++taken;
    }
}

// Relies on elementUpdated having filtered the change: the index lies within the tables, and the
// maximum is not zero wherever it is divided by.
void QHIDToMIDI::convert(const Change& change, int32_t offset) {
    MIDIEvent event;
    event.sampleOffset = offset;
    const int64_t value = std::clamp<int64_t>(change.value, -16384, 16384);  // a step beyond any range
    if (change.kind == 0 && change.index == 0 && axis1ToPitchBend.load(std::memory_order_relaxed)) {
        int32_t v = 0;
        if (change.absolute) {
            // Scales to the 14-bit range and drops the fraction: 512 of 1023 gives 8199.
            v = heldTo<int32_t>(static_cast<int64_t>(double(change.value) / double(change.logicalMax) * 16383.0), 0, 16383);
        } else {
            // Relative movement adds up from a start near the middle: 8191 and a step of 10 give
            // 8201. A movement that leaves the sum where it was, as when pushing on at either end,
            // sends nothing.
            v = heldTo<int32_t>(relativePitchBendState + value, 0, 16383);
            if (v == relativePitchBendState) return;
            relativePitchBendState = static_cast<int16_t>(v);
        }
        event.status = 0xE0;
        // Pitch bend carries the low seven bits first: 8199 is sent as 7 and 64.
        event.data1 = static_cast<uint8_t>(v & 0x7F);
        event.data2 = static_cast<uint8_t>(v >> 7);
    } else if (change.kind == 0) {
        int32_t v = 0;
        if (change.absolute) {
            v = heldTo<int32_t>(static_cast<int64_t>(double(change.value) / double(change.logicalMax) * 127.0), 0, 127);
        } else {
            // Each relative axis keeps its own controller value, starting at 0, and sends it only
            // when it changes.
            uint8_t& state = relativeCCState[change.index];
            v = heldTo<int32_t>(state + value, 0, 127);
            if (v == state) return;
            state = static_cast<uint8_t>(v);
        }
        event.status = 0xB0;
        event.data1 = static_cast<uint8_t>(change.index);
        event.data2 = static_cast<uint8_t>(v);
    } else {
        event.data1 = static_cast<uint8_t>(change.index & 0x7F);  // "WRAP" in the mapping text
        // Only the exact maximum gives a note on. Every other value counts as a release, which
        // sends a note off or, in trigger mode, nothing.
        if (change.value == change.logicalMax) {
            event.status = 0x90;
            event.data2 = 127;
        } else if (buttonsAreTriggers.load(std::memory_order_relaxed)) {
            return;
        } else {
            event.status = 0x80;
        }
    }
    midiOutputs[0].push_back(event);
}

void QHIDToMIDI::onNonGuiIdle() {
    // The audio thread only counts its drops and the logging is done here. The difference to the
    // last logged total is reported: 9 after 4 logs 5 dropped.
    const uint64_t count = dropped.load(std::memory_order_relaxed);
    if (count != droppedLogged) {
        logError() << tooManyEvents << " (" << count - droppedLogged << " dropped)";
        droppedLogged = count;
    }
    // Taking the flag down before the work means that a device chosen during the renaming sets it
    // again and is handled at the next tick.
    if (!renamePending.exchange(false)) return;
    // Marks which parameters the device names, so that the loops below give the others their
    // numbered names back and no name of a previous device stays behind.
    std::vector<bool> axisNamed(axisCount, false), buttonNamed(buttonCount, false);
    if (currentDevice != nullptr) {
        for (const auto& [cookie, element] : currentDevice->getElements()) {
            if (beyondTable(element)) continue;
            const bool axis = element.kind == 0;
            if (Parameter* p = getParameter((axis ? idFirstAxis : idFirstButton) + element.index)) p->setName(element.name);
            (axis ? axisNamed : buttonNamed)[static_cast<size_t>(element.index)] = true;
        }
    }
    for (int32_t i = 0; i < axisCount; ++i)
        if (!axisNamed[static_cast<size_t>(i)])
            if (Parameter* p = getParameter(idFirstAxis + i)) p->setName(numberedName("Axis%u", i + 1));
    for (int32_t i = 0; i < buttonCount; ++i)
        if (!buttonNamed[static_cast<size_t>(i)])
            if (Parameter* p = getParameter(idFirstButton + i)) p->setName(numberedName("Button%u", i + 1));
}

void QHIDToMIDI::devicesChanged() {
    if (currentDevice != nullptr) std::erase(currentDevice->elementListeners, this);
    currentDevice = nullptr;  // the old device objects go after this call
    // Picks the same number from the rebuilt list, which may hold another device at that position.
    exchangeDevice();
}

// Dropping the pointer is enough, since the device is deleted together with its listener list.
void QHIDToMIDI::managerClosing() { currentDevice = nullptr; }

// Stores the device's kind with the patch, so exchangeDevice has something to search by when the
// saved number no longer fits. A device of any other kind writes nothing.
void QHIDToMIDI::preSave() {
    if (currentDevice == nullptr) return;
    if (currentDevice->kind == QHIDDevice::kindMouse) setAttribute("deviceType", "Mouse");
    if (currentDevice->kind == QHIDDevice::kindKeyboard) setAttribute("deviceType", "Keyboard");
}

}  // namespace quorel
