#pragma once
// The engine's side of ReWire devices: what the ReWire device factory needs of the ReWire
// manager's device table, and what it gives a new ReWire device module. The ReWire subsystem
// implements the table, derives its device module from ReWireDeviceModule and installs both.

#include <cstdint>
#include <string>

#include "core/Dorvel.h"

namespace quorel {

class ReWireDeviceFactory;
// The ReWire library's device-information record, defined by the ReWire subsystem.
struct ReWireDeviceInfo;

// The ReWire manager's device table, one slot per device.
class ReWireSlots {
public:
    virtual ~ReWireSlots() = default;
    // The slot holds a device and no module uses it.
    virtual bool isSlotAvailable(int32_t slot) = 0;
    // The number of audio channels the device offers (its information record's channel count).
    virtual int32_t getChannelCount(int32_t slot) = 0;
    virtual ReWireDeviceInfo* getDeviceInfo(int32_t slot) = 0;
    // The module now uses the slot's device: stored in the slot, which is no longer available.
    virtual void bindModule(int32_t slot, Dorvel* module) = 0;
};

// Returns the manager's table, creating the manager on first use; null without ReWire.
using ReWireSlotsProvider = ReWireSlots* (*)();
void setReWireSlotsProvider(ReWireSlotsProvider provider);
ReWireSlots* ensureReWireSlots();

class ReWireDeviceModule : public Dorvel {
public:
    ReWireDeviceModule(int32_t slotIndex, ReWireDeviceInfo* deviceInfo);
    ~ReWireDeviceModule() override = default;

    int32_t getSlotIndex() const { return slotIndex; }
    ReWireDeviceInfo* getDeviceInfo() const { return deviceInfo; }
    bool getAutoLaunch() const { return autoLaunch; }

protected:
    int32_t slotIndex;
    ReWireDeviceInfo* deviceInfo;  // the manager's record of the slot, not owned
    bool autoLaunch = true;
    // Own transport until a device or a followed source says otherwise: tempo in thousandths
    // of a beat per minute, positions in the library's position units.
    int32_t tempo = 120000;
    int32_t signatureNumerator = 4;
    int32_t signatureDenominator = 4;
    int32_t songPosition = 0;
    int32_t loopStart = 0;
    int32_t loopEnd = 0;

private:
    // The factory sets type, ports, auto-launch, the "MIDI Info" parameter and flags.
    friend class ReWireDeviceFactory;
};

// Creates the ReWire subsystem's device module for a slot; installed by that subsystem.
using ReWireDeviceMaker = ReWireDeviceModule* (*)(int32_t slotIndex, ReWireDeviceInfo* deviceInfo);
void setReWireDeviceMaker(ReWireDeviceMaker maker);
ReWireDeviceMaker reWireDeviceMaker();

}  // namespace quorel
