/*
 * Turns input values into OSC messages. After a block, clockTick runs the module as a sink, then
 * the audio-rate or discrete walk looks for triggers, asks the derived class to append its
 * arguments through appendArgument, and passes the collected array to the client in send.
 * Parameter changes take another path: parameterChanged reads the address, types and texts into
 * Settings and publishes them, and a tick works from one published state throughout. The two
 * derived classes differ in how a value becomes an argument and in which event kinds count as
 * values.
 */
#include "modules/osc/OSCCreator.h"

#include <algorithm>
#include <cmath>

#include "base/Translation.h"
#include "core/DiscreteEvent.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "modules/midi/shared/ValueMessages.h"
#include "modules/shared/CommandTable.h"
#include "osc/OSCClient.h"

namespace quorel {

namespace {

const commands::Command addressCommand[] = {{"address_set", "Set the address to send OSC messages to:\n[string]"}};
const commands::Command parameterCommand[] = {
    {"osc_parameter_set", "Set OSC parameter N (1 through 8) to:\n [int] [string|int|float]"}};
// The order is part of the logic: a label's index is the type number that appendArgument switches
// on, so "String" is 2 and "Indexed String" is 5. Moving an entry would change the meaning of
// stored settings.
const std::vector<const char*> typeLabels = {"Float from input",
                                             "Int from input",
                                             "String",
                                             "Format string with float input",
                                             "Format string with int input",
                                             "Indexed String"};

// Truncated toward zero; values beyond the int range saturate, NaN gives 0.
int32_t truncated(double v) {
    // NaN is the one value that differs from itself. It is caught first because both range tests
    // below are false for it, and casting it to an int is undefined.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int32_t(v);
}

}  // namespace

// The discrete form ignores count and has 8 values. The audio-rate form clamps it to 1 through
// 128, so 0 gives 1 value and 200 gives 128, which is also the size of the arguments array. One
// more input, the last, is the trigger.
OSCCreatorBase::OSCCreatorBase(uint32_t count, int discrete)
    : values(discrete != 0 ? discreteValues : std::clamp<uint32_t>(count, 1, 128)), discreteForm(discrete != 0) {
    typeName = "OSC Creator";
    NamedObject::setName("OSC Creator");
    if (discreteForm)
        numDiscreteIn = discreteValues + 1;
    else
        numSampleIn = values + 1;
    flags &= ~flagRandomizeParameters;
    parameters.emplace(osc::idAddress, osc::makeAddressParameter(this));
}

OSCCreatorBase::~OSCCreatorBase() { clockLink.detach(this, getContext(), dspInfo); }

void OSCCreatorBase::initialize() {
    OSCClient::instance();  // made here, so the audio thread only looks it up
    clockLink.attach(this, getContext(), dspInfo);
}

void OSCCreatorBase::resetStaticDSP() { clockLink.beforeChange(dspInfo); }

void OSCCreatorBase::dspInfoChanged() { clockLink.afterChange(this, getContext(), dspInfo); }

void OSCCreatorBase::nameChannels() {
    const uint32_t last = discreteForm ? discreteValues : values;
    if (inputPorts.size() < last + 1) return;
    for (uint32_t k = 0; k < last; ++k) inputPorts[k].name = translate("Parameter ") + std::to_string(k + 1);
    inputPorts[last].name = translate("Trigger to send message");
}

// The flag is worked out afresh from the connection counts of the ports instead of being adjusted
// by change, so it can't drift. The trigger input counts as well. Output changes (direction other
// than 0) leave it alone.
void OSCCreatorBase::channelConnectionChanged(int32_t direction, uint32_t channelId, int32_t change) {
    Dorvel::channelConnectionChanged(direction, channelId, change);
    if (direction != 0) return;
    bool any = false;
    for (const ChannelInfo& port : inputPorts) any = any || port.connectionCount > 0;
    inputsConnected.store(any, std::memory_order_relaxed);
}

// Gives the address its leading slash: "synth/a" becomes "/synth/a", while "/synth/a" stays as it
// is. An empty text clears addressSet and leaves the old sendAddress in place, which send then
// doesn't look at.
void OSCCreatorBase::readAddress(Settings& s) {
    Parameter* address = getParameter(osc::idAddress);
    const std::string text = address != nullptr ? address->getStringValue() : std::string();
    s.addressSet = !text.empty();
    if (s.addressSet) s.sendAddress = text[0] == '/' ? text : "/" + text;
}

void OSCCreatorBase::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // An id of -1 stands for a change of the whole parameter set, here and in the overrides, so
    // each of them rereads what it owns.
    if (id == osc::idAddress || id == -1) settings.update([&](Settings& s) { readAddress(s); });
}

void OSCCreatorBase::getCommands(std::vector<std::string>& names) {
    Dorvel::getCommands(names);
    commands::appendNames(addressCommand, names);
}

bool OSCCreatorBase::getCommandHelp(const std::string& name, std::string& help) {
    return Dorvel::getCommandHelp(name, help) || commands::findHelp(addressCommand, name, help);
}

bool OSCCreatorBase::executeOwnCommand(const std::string& command, const std::vector<OSCArgument>& arguments) {
    return osc::handleAddressSet(*this, command, arguments);
}

// The module's own commands get the first chance; the base class sees a command only when
// executeOwnCommand returns false.
void OSCCreatorBase::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    if (!executeOwnCommand(commands::commandOf(address), arguments)) Dorvel::executeCommand(address, arguments);
}

void OSCCreatorBase::clockTick(int64_t cycleId, int32_t phase) {
    (void)phase;
    if (getMode() != modeProcessing || !inputsConnected.load(std::memory_order_relaxed)) return;
    processAsSink(cycleId, true);
    // The reader stays alive until the tick is over. Text arguments are bare pointers into these
    // settings, so they must not go away between appendArgument and send.
    osc::PublishedSettings<Settings>::Reader current(settings);
    if (discreteForm)
        tickDiscrete(*current);
    else
        tickAudioRate(*current);
}

void OSCCreatorBase::tickAudioRate(const Settings& current) {
    if (inputPorts.size() < values + 1) return;
    const double* trigger = sampleInput(values);
    for (uint32_t s = 0; s < portBlockSize; ++s) {
        // The test is made per sample, so a trigger held at 1.0 for three samples sends three
        // messages, and 0.999 sends none. The values are taken from the same sample as the
        // trigger.
        if (trigger[s] != 1.0) continue;
        argumentCount = 0;
        for (uint32_t j = 0; j < values; ++j)
            appendArgument(current, j, inputPorts[j].connectionCount > 0, sampleInput(j)[s]);
        send(current);
    }
}

void OSCCreatorBase::tickDiscrete(const Settings& current) {
    if (discreteInputs.size() < discreteValues + 1 || discreteInputLatches.size() < discreteValues) return;
    mergeDiscreteInputs();
    for (const DiscreteTimeSlice& slice : discreteTimeSlices) {
        // Latching comes before the trigger tests, so a value that arrives without a trigger is
        // kept for a later message, and one that arrives in the same slice as the trigger is
        // already part of it.
        midi::latchInputs(slice, discreteInputs, discreteInputLatches, discreteValues);
        if (slice.positions[discreteValues] < 0) continue;
        // Truncation makes 1.0 and 1.9 fire, but not 0.99 or 2.0.
        if (truncated(midi::stepValue(slice, discreteInputs, discreteValues, 0.0)) != 1) continue;
        argumentCount = 0;
        for (uint32_t j = 0; j < discreteValues; ++j) {
            const DiscreteEvent& latest = discreteInputLatches[j];
            appendArgument(current, j, inputPorts[j].connectionCount > 0 && readsEventKind(latest.kind), latest.value);
        }
        send(current);
    }
}

// Without an address, or with no client in existence, the message is dropped and nothing is queued
// for later. A message with no arguments is still sent.
void OSCCreatorBase::send(const Settings& current) {
    if (!current.addressSet) return;
    if (OSCClient* client = OSCClient::existingInstance())
        client->sendMessage(getUID(), current.sendAddress.c_str(), arguments, argumentCount);
}

OSCCreator::OSCCreator(uint32_t count, int discrete) : OSCCreatorBase(count, discrete) {
    typeId = osc::variantTypeId("com.quorel.OSCCreator", valueCount(), isDiscreteForm(),
                                "com.quorel.discrete.OSCCreator");
    parameters.emplace(idForceInt, new Parameter(this, idForceInt, translate("Force int parameters"), false, 2, true,
                                                 Parameter::curveLinear));
}

void OSCCreator::parameterChanged(int32_t id, Parameter* parameter) {
    OSCCreatorBase::parameterChanged(id, parameter);
    if (id != idForceInt && id != -1) return;
    bool on = false;
    if (Parameter* force = getParameter(idForceInt)) force->getValue(on);
    settings.update([&](Settings& s) { s.forceInt = on; });
}

bool OSCCreator::readsEventKind(uint32_t kind) const { return kind == DiscreteEvent::valueKind; }

// An input that isn't present takes no place in the message. With inputs 1 and 3 connected, the
// message has two arguments and the value of input 3 is the second.
void OSCCreator::appendArgument(const Settings& current, uint32_t, bool present, double v) {
    if (!present) return;
    arguments[argumentCount++] =
        current.forceInt ? OSCOutArgument::ofInt(truncated(v)) : OSCOutArgument::ofFloat(float(v));
}

// The audio-rate form stops at 32 values because texts has 32 rows, one per position. The discrete
// form needs no limit here, as the base class fixes it at 8.
OSCCreator2::OSCCreator2(uint32_t count, int discrete) : OSCCreatorBase(discrete != 0 ? count : std::min(count, 32u), discrete) {
    typeId = osc::variantTypeId("com.quorel.OSCCreator2", valueCount(), isDiscreteForm(),
                                "com.quorel.discrete.OSCCreator2");
    // Position k owns the ids 2k-1 (type) and 2k (value), so position 3 has 5 and 6. readPosition,
    // parameterChanged and osc_parameter_set rely on this numbering.
    for (uint32_t k = 1; k <= valueCount(); ++k) {
        const auto typeParam = int32_t(2 * k - 1), valueParam = int32_t(2 * k);
        parameters.emplace(typeParam, osc::makeTypeParameter(this, typeParam, k, typeLabels));
        parameters.emplace(valueParam, osc::makeValueParameter(this, valueParam, k));
    }
    settings.update([&](Settings& s) { s.positions.assign(valueCount(), {}); });
}

// The positions get their size before the base class attaches the clock, and so before
// readPosition indexes into them. They start again from defaults until the parameters are read.
void OSCCreator2::initialize() {
    settings.update([&](Settings& s) { s.positions.assign(valueCount(), {}); });
    OSCCreatorBase::initialize();
}

void OSCCreator2::readPosition(Settings& s, uint32_t position) {
    osc::PositionSettings& slot = s.positions[position - 1];
    if (Parameter* type = getParameter(int32_t(2 * position - 1))) type->getValue(slot.type);
    if (Parameter* value = getParameter(int32_t(2 * position))) slot.value = value->getStringValue();
    // The format check and the list split are done here, on a parameter change, so that the audio
    // thread finds them ready and needn't parse or allocate per message.
    slot.formatOK = (slot.type == 3 && osc::isSafeFormat(slot.value, osc::FormatKind::printDouble)) ||
                    (slot.type == 4 && osc::isSafeFormat(slot.value, osc::FormatKind::printInt));
    slot.list = slot.type == 5 ? osc::splitValueList(slot.value) : std::vector<std::string>{};
}

void OSCCreator2::parameterChanged(int32_t id, Parameter* parameter) {
    OSCCreatorBase::parameterChanged(id, parameter);
    const auto n = int32_t(valueCount());
    if (id == -1)
        settings.update([&](Settings& s) {
            for (uint32_t k = 1; k <= valueCount(); ++k) readPosition(s, k);
        });
    else if (id >= 1 && id <= 2 * n)
        settings.update([&](Settings& s) { readPosition(s, uint32_t((id - 1) / 2 + 1)); });
}

void OSCCreator2::getCommands(std::vector<std::string>& names) {
    OSCCreatorBase::getCommands(names);
    commands::appendNames(parameterCommand, names);
}

bool OSCCreator2::getCommandHelp(const std::string& name, std::string& help) {
    return OSCCreatorBase::getCommandHelp(name, help) || commands::findHelp(parameterCommand, name, help);
}

bool OSCCreator2::executeOwnCommand(const std::string& command, const std::vector<OSCArgument>& arguments) {
    if (OSCCreatorBase::executeOwnCommand(command, arguments)) return true;
    if (command != "osc_parameter_set") return false;
    // Wrong arguments, or a position out of range, still return true: the command is recognised
    // and must not go on to the base class, but it changes nothing.
    if (arguments.size() < 2 || arguments[0].type != OSCArgument::typeInt) return true;
    const int32_t position = arguments[0].intValue;
    if (position < 1 || position > int32_t(valueCount())) return true;
    Parameter* value = getParameter(2 * position);
    if (value == nullptr) return true;
    std::string text;
    const OSCArgument& given = arguments[1];
    if (given.type == OSCArgument::typeInt)
        text = std::to_string(given.intValue);
    else if (given.type == OSCArgument::typeFloat)
        doubleToString(text, true, given.floatValue);
    else
        text = given.stringValue;
    setParameterValue(value, text);
    fireParameterUpdate(value, true);
    return true;
}

bool OSCCreator2::readsEventKind(uint32_t kind) const { return kind != DiscreteEvent::noEventKind; }

void OSCCreator2::appendArgument(const Settings& current, uint32_t j, bool present, double v) {
    if (j >= current.positions.size()) return;
    const osc::PositionSettings& slot = current.positions[j];
    if (!present) {
        // A fixed text needs no input value, so it goes out even from an unconnected position. The
        // other types leave their argument out.
        if (slot.type == 2) arguments[argumentCount++] = OSCOutArgument::ofText(slot.value.c_str());
        return;
    }
    switch (slot.type) {
        case 0:
            arguments[argumentCount++] = OSCOutArgument::ofFloat(float(v));
            break;
        case 1:
            arguments[argumentCount++] = OSCOutArgument::ofInt(truncated(v));
            break;
        case 2:
            arguments[argumentCount++] = OSCOutArgument::ofText(slot.value.c_str());
            break;
        case 3:
        case 4:
            // The text is written to the position's own row, so several formatted arguments can
            // stand in one message. The next trigger writes over it. If the format was refused or
            // printing fails, the argument is left out.
            if (slot.formatOK &&
                osc::printOne(texts[j], textBufferSize, slot.value,
                              slot.type == 3 ? osc::FormatKind::printDouble : osc::FormatKind::printInt, v))
                arguments[argumentCount++] = OSCOutArgument::ofText(texts[j]);
            break;
        case 5: {
            // With the list "a;b;c", 1.7 truncates to 1 and sends "b"; 3 or -1 is outside the list
            // and adds no argument.
            const int32_t index = truncated(v);
            if (index >= 0 && size_t(index) < slot.list.size())
                arguments[argumentCount++] = OSCOutArgument::ofText(slot.list[size_t(index)].c_str());
            break;
        }
        default:
            break;
    }
}

}  // namespace quorel
