/*
 * Stands in for a module named by a type id from a layout and accepts the parameters and port
 * counts set on it. Parameters are created on first use with wide-open limits; port counts are
 * stored per direction and kind. If the id marks a MIDI input or output, init files the name in
 * the port name maps under uid, and the destructor withdraws it.
 */
#include "core/UnknownDorvel.h"

#include <limits>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Parameter.h"
#include "core/PortNameMaps.h"

namespace quorel {

namespace {
// The placeholder keeps the standard flags but bit 4 (it is no signal module).
constexpr uint32_t placeholderFlags = Dorvel::flagModeParameters | Dorvel::flagRandomizeParameters |
                                      Dorvel::flagPresets | Dorvel::flagRendersOffline;
}  // namespace

UnknownDorvel::UnknownDorvel(const std::string& typeIdOfLayout) : unknownTypeId(typeIdOfLayout) {
    typeId = "com.quorel.UnknownDorvel";
    // The layout's id becomes both type name and object name, while typeId stays the placeholder's
    // own. init passes typeName on to the port name maps.
    typeName = unknownTypeId;
    NamedObject::setName(unknownTypeId);
    active = false;
    uiKind = uiNone;
    flags = placeholderFlags;
    keepOpenUIParameter = true;
}

UnknownDorvel::~UnknownDorvel() {
    // Repeats the test made in init, so the name is withdrawn from the same map; uid must not
    // change in between.
    if (waitsForMIDIInput()) {
        if (PortNameMaps* maps = ensurePortNameMaps()) maps->forgetInputPortName(uid);
    } else if (waitsForMIDIOutput()) {
        if (PortNameMaps* maps = ensurePortNameMaps()) maps->forgetOutputPortName(uid);
    }
}

// Matches anywhere in the id, case included. Both callers ask this one first, so an id with both
// markers counts as an input.
bool UnknownDorvel::waitsForMIDIInput() const { return unknownTypeId.find("MidiInput_") != std::string::npos; }

bool UnknownDorvel::waitsForMIDIOutput() const { return unknownTypeId.find("MidiOutput_") != std::string::npos; }

bool UnknownDorvel::init(DorvelContext* instance, DSPInfo* settings) {
    setContext(instance);
    dspInfo = settings;
    if (waitsForMIDIInput()) {
        if (PortNameMaps* maps = ensurePortNameMaps()) maps->rememberInputPortName(uid, typeName);
    } else if (waitsForMIDIOutput()) {
        if (PortNameMaps* maps = ensurePortNameMaps()) maps->rememberOutputPortName(uid, typeName);
    }
    return true;
}

Parameter* UnknownDorvel::createParameter(int32_t id, const std::string& value) {
    auto* parameter = new Parameter(this, id, translate("Parameter ") + std::to_string(id), value, 0, true, "",
                                    Parameter::curveLinear);
    // Any user range the layout names must be taken as it stands, to be written back unchanged:
    // the limits are opened wide and the user range starts at 0 to 0 again.
    parameter->setHardMin(std::numeric_limits<double>::lowest());
    parameter->setHardMax(std::numeric_limits<double>::max());
    parameter->setUserMax(0.0);
    parameter->setUserMin(0.0);
    // Replaces any pointer already stored under this id, which is why both callers check
    // getParameter first.
    parameters[id] = parameter;
    return parameter;
}

bool UnknownDorvel::setParameter(int32_t id, const std::string& text) {
    if (getParameter(id) == nullptr) createParameter(id, text);
    // Runs for a new parameter too, so the text is set again once the limits have been opened.
    return Dorvel::setParameter(id, text);
}

Parameter* UnknownDorvel::getOrCreateParameter(int32_t id) {
    if (Parameter* parameter = getParameter(id)) return parameter;
    return createParameter(id, "0.0");
}

bool UnknownDorvel::setPortCount(int32_t direction, int32_t kind, uint32_t count) {
    if (count > maxPortsPerKind) {
        logError() << "UnknownDorvel::setPortCount: " << count << " ports of kind " << kind << " refused for "
                   << getName();
        return false;
    }
    const bool outputs = direction == portOutput;
    // Has to precede the switch: outputs is false for an unknown direction too, which would then
    // change the input counts.
    if (direction != portInput && !outputs) {
        logError() << "UnknownDorvel::setPortCount: unknown direction " << direction << " for " << getName();
        return false;
    }
    // The conditional picks the member to assign: portOutput with portMIDI and 2 sets numMidiOut
    // to 2 and leaves numMidiIn alone. The new count replaces the old one.
    switch (kind) {
        case portSample:
            (outputs ? numSampleOut : numSampleIn) = count;
            return true;
        case portMIDI:
            (outputs ? numMidiOut : numMidiIn) = count;
            return true;
        case portMagnitude:
            (outputs ? numMagOut : numMagIn) = count;
            return true;
        case portFrequency:
            (outputs ? numFreqOut : numFreqIn) = count;
            return true;
        case portDiscrete:
            (outputs ? numDiscreteOut : numDiscreteIn) = count;
            return true;
        default:
            logError() << "UnknownDorvel::setPortCount: unknown port kind " << kind << " for " << getName();
            return false;
    }
}

}  // namespace quorel
