/*
 * Turns received OSC messages into output values plus a trigger. executeCommand runs for an
 * incoming message, lets the derived class convert the arguments to a fixed-width frame of
 * doubles, and queues it under the lock; process later takes frames from the queue and writes them
 * out as samples or discrete events. The queue, the stored address and its full form are shared
 * between threads and guarded by that lock, which process only tries to take. An address change
 * goes through an instance event, so that the server's listener is moved in handleCommand and not
 * in parameterChanged.
 */
#include "modules/osc/OSCExtractor.h"

#include <algorithm>
#include <cstring>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "modules/shared/CommandTable.h"
#include "osc/OSCServer.h"

namespace quorel {

namespace {

// An internal command name: parameterChanged sends it in an event and handleCommand recognises it.
// It isn't in ownCommands, so it doesn't show up in the command list or the help.
const char* const setAddressCommand = "OSCE_setAddress";
const commands::Command ownCommands[] = {{"address_set", "Set the OSC address for receiving messages:\n[string]"}};
// A label's index is the type number that readPosition and convert test, from 0 for "As is" to 3
// for the string list, so the order has to stay.
const std::vector<const char*> typeLabels = {"As is", "Format string with float output",
                                             "Format string with int output", "Index from string list"};
// Discrete events a block can carry per output without growing its list on the audio thread.
constexpr size_t discreteFramesPerBlock = 256;

// Holds the mutex for a scope and releases it on an early return too, as in changeAddress. The
// process methods don't use it, because its constructor waits for the lock.
class Held {
public:
    explicit Held(MutexOLD& lock) : lock(lock) { lock.lock(); }
    ~Held() { lock.unlock(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    MutexOLD& lock;
};

}  // namespace

OSCExtractorBase::OSCExtractorBase(uint32_t count, int discrete)
    : values(discrete != 0 ? discreteValues : std::clamp<uint32_t>(count, 1, 128)), discreteForm(discrete != 0) {
    frameWidth = discreteForm ? discreteValues : values;
    typeName = "OSC Extractor";
    NamedObject::setName("OSC Extractor");
    if (discreteForm)
        numDiscreteOut = discreteValues + 1;
    else
        numSampleOut = values + 1;
    flags &= ~flagRandomizeParameters;
    held.assign(values, 0.0);
    // The queue is one flat array with frameWidth doubles per message, and frameCounts has one
    // entry per message. Both must grow and shrink together: frame i starts at i * frameWidth.
    // There is room for 32 messages at first.
    frames.reserve(size_t(32) * frameWidth);
    frameCounts.reserve(32);
    parameters.emplace(osc::idAddress, osc::makeAddressParameter(this));
    if (!discreteForm)
        parameters.emplace(idForceDistinct, new Parameter(this, idForceDistinct, translate("Force distinct triggers"),
                                                          false, 2, true, Parameter::curveLinear));
}

OSCExtractorBase::~OSCExtractorBase() {
    // The address is copied under the lock and the server is called after its release.
    // executeCommand takes the same lock, so holding it across a server call could block both
    // sides.
    std::string address = listeningAddress();
    if (!address.empty())
        if (OSCServer* server = OSCServer::existingInstance()) server->removeAddressListener(address, this);
}

std::string OSCExtractorBase::listeningAddress() {
    Held hold(lock);
    return storedAddress;
}

void OSCExtractorBase::nameChannels() {
    const uint32_t last = discreteForm ? discreteValues : values;
    if (outputPorts.size() < last + 1) return;
    for (uint32_t k = 0; k < last; ++k) outputPorts[k].name = translate("Parameter ") + std::to_string(k + 1);
    outputPorts[last].name = translate("Trigger on message received");
}

void OSCExtractorBase::initialize() {
    Held hold(lock);
    std::fill(held.begin(), held.end(), 0.0);
    refill = true;
    for (auto& list : discreteOutputs) list.reserve(discreteFramesPerBlock);
}

void OSCExtractorBase::start() { refill = true; }

// New settings make new port lists: they get their room again before the next block.
void OSCExtractorBase::dspInfoChanged() {
    for (auto& list : discreteOutputs) list.reserve(discreteFramesPerBlock);
}

void OSCExtractorBase::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == osc::idAddress || id == -1) {
        // The listener moves on the instance's thread, never under a handler's tree lock.
        if (DorvelContext* instance = getContext()) {
            // The event carries no address. changeAddress reads the parameter when the event is
            // handled, so after several quick changes the latest text counts.
            InstanceEvent event(InstanceEvent::moduleCommand, getUID());
            event.setTexts(setAddressCommand, "");
            instance->pushEvent(InstanceEvent::moduleCommand, &event);
        }
    }
    if (!discreteForm && (id == idForceDistinct || id == -1)) {
        bool on = false;
        if (Parameter* force = getParameter(idForceDistinct)) force->getValue(on);
        forceDistinct.store(on, std::memory_order_relaxed);
    }
}

bool OSCExtractorBase::handleCommand(const std::string& command, const std::string& argument) {
    // The base class sees the internal command as well, but its result is replaced by true.
    const bool handled = Dorvel::handleCommand(command, argument);
    if (command != setAddressCommand) return handled;
    changeAddress();
    return true;
}

// Moves the listener in a fixed order: remove the old one, store the new address, then add the new
// one. The server is called outside the lock throughout.
void OSCExtractorBase::changeAddress() {
    Parameter* parameter = getParameter(osc::idAddress);
    const std::string wanted = parameter != nullptr ? parameter->getStringValue() : std::string();
    const std::string stored = listeningAddress();
    OSCServer* server = OSCServer::instance();
    if (!stored.empty() && stored != wanted && server != nullptr) server->removeAddressListener(stored, this);
    if (wanted.empty()) {
        Held hold(lock);
        storedAddress.clear();
        // With fullAddress empty, executeCommand takes no message as data and treats what arrives
        // as a command.
        fullAddress.clear();
        return;
    }
    if (stored == wanted) return;
    // The listener is registered without the leading slash, while incoming addresses are compared
    // with it: both "/synth/a" and "synth/a" give "synth/a" for the server and "/synth/a" for
    // fullAddress.
    std::string next = wanted[0] == '/' ? wanted.substr(1) : wanted;
    {
        Held hold(lock);
        std::fill(held.begin(), held.end(), 0.0);
        storedAddress = next;
        fullAddress = "/" + next;
    }
    // This comes after fullAddress is stored, since a message that arrived earlier would not match
    // and would be handled as a command.
    if (server != nullptr) server->addAddressListener(next, this);
}

// Adds the listener for the address already stored, without reading the parameter; with none
// stored it does nothing.
void OSCExtractorBase::registerWithOSCServer() {
    std::string address = listeningAddress();
    if (address.empty()) return;
    if (OSCServer* server = OSCServer::instance()) server->addAddressListener(address, this);
}

void OSCExtractorBase::getCommands(std::vector<std::string>& names) {
    Dorvel::getCommands(names);
    commands::appendNames(ownCommands, names);
}

bool OSCExtractorBase::getCommandHelp(const std::string& name, std::string& help) {
    return Dorvel::getCommandHelp(name, help) || commands::findHelp(ownCommands, name, help);
}

void OSCExtractorBase::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    bool data;
    {
        Held hold(lock);
        // An exact match with the listening address makes the message data, even if its last part
        // is also the name of a command. The rest goes to address_set or the base class.
        data = !fullAddress.empty() && address == fullAddress;
    }
    if (!data) {
        if (!osc::handleAddressSet(*this, commands::commandOf(address), arguments))
            Dorvel::executeCommand(address, arguments);
        return;
    }
    // The zeros matter: convert fills just the first positions, and the audio-rate form copies the
    // whole frame, so outputs without an argument go to 0. Conversion happens before the lock is
    // taken, to keep the audio thread's chance of getting it high.
    double frame[128] = {};
    const size_t filled = convert(arguments, frame, frameWidth);
    Held hold(lock);
    if (frameCounts.size() == maxQueuedFrames) {
        // Processing is stopped (or starved): the oldest frame makes room.
        frames.erase(frames.begin(), frames.begin() + frameWidth);
        frameCounts.erase(frameCounts.begin());
        dropped.fetch_add(1, std::memory_order_relaxed);
        // Logged once per module, while the dropped counter goes on counting.
        if (!dropsLogged) {
            dropsLogged = true;
            logError() << getName() << ": more than " << maxQueuedFrames
                       << " OSC messages wait for processing; the oldest are dropped";
        }
    }
    frames.insert(frames.end(), frame, frame + frameWidth);
    frameCounts.push_back(uint32_t(filled));
}

void OSCExtractorBase::process() {
    if (discreteForm)
        processEventFrames();
    else
        processAudioRate();
}

// The audio thread never waits for the receive thread: with the lock busy the block goes out
// without the queue, which waits for the next block.
void OSCExtractorBase::processAudioRate() {
    const uint32_t length = portBlockSize;
    if (!lock.tryLock()) {
        for (uint32_t j = 0; j < values; ++j) std::fill(sampleOutput(j), sampleOutput(j) + length, 0.0);
        return;
    }
    const size_t queued = frameCounts.size();
    double* trigger = sampleOutput(values);
    if (queued > 0) {
        const bool distinct = forceDistinct.load(std::memory_order_relaxed);
        size_t read = 0;
        for (uint32_t s = 0; s < length; ++s) {
            double fired = 0.0;
            // With distinct triggers, a sample of 0 follows each message, so three waiting
            // messages give 1, 0, 1, 0, 1, 0; without them the trigger stays at 1 for three
            // samples. The flag outlives the block, so a message on the last sample still gets its
            // gap. In distinct mode a block of 64 samples takes 32 messages at most.
            if (pendingGap) {
                pendingGap = false;
            } else if (read < queued) {
                std::memcpy(held.data(), &frames[read * frameWidth], values * sizeof(double));
                ++read;
                fired = 1.0;
                pendingGap = distinct;
            }
            for (uint32_t j = 0; j < values; ++j) sampleOutput(j)[s] = held[j];
            trigger[s] = fired;
        }
        // Frames that found no sample in this block stay at the front of the queue and go first in
        // the next one.
        frames.erase(frames.begin(), frames.begin() + long(read * frameWidth));
        frameCounts.erase(frameCounts.begin(), frameCounts.begin() + long(read));
        // Once the queue is empty, the next block without messages must overwrite the trigger and
        // the value steps left in the buffers. That is done once; after it, idle blocks write
        // nothing.
        refill = frameCounts.empty();
    } else if (refill) {
        std::fill(trigger, trigger + length, 0.0);
        for (uint32_t j = 0; j < values; ++j) std::fill(sampleOutput(j), sampleOutput(j) + length, held[j]);
        refill = false;
    }
    lock.unlock();
}

void OSCExtractorBase::processEventFrames() {
    if (discreteOutputs.size() < discreteValues + 1 || !lock.tryLock()) return;
    const uint32_t length = portBlockSize;
    // The limit matches the room reserved in the output lists, so push_back doesn't allocate here.
    // Messages beyond 256 wait for the next block.
    const size_t taken = std::min(frameCounts.size(), discreteFramesPerBlock);
    for (size_t i = 0; i < taken; ++i) {
        const uint32_t count = frameCounts[i];
        // A message without usable arguments gives no events, and so no trigger. The audio-rate
        // form does fire for it.
        if (count == 0) continue;
        // Message i is placed at sample i to keep the order of arrival. In a block of 64 samples,
        // message 63 and those after it share offset 63.
        const auto offset = uint32_t(length == 0 ? 0 : std::min<size_t>(i, length - 1));
        // Outputs past the message's argument count get no event, unlike the audio-rate form,
        // which sets them to 0.
        for (uint32_t k = 0; k < count; ++k)
            discreteOutputs[k].push_back(DiscreteEvent::makeValue(offset, frames[i * frameWidth + k]));
        discreteOutputs[discreteValues].push_back(DiscreteEvent::makeValue(offset, 1.0));
    }
    frames.erase(frames.begin(), frames.begin() + long(taken * frameWidth));
    frameCounts.erase(frameCounts.begin(), frameCounts.begin() + long(taken));
    lock.unlock();
}

OSCExtractor::OSCExtractor(uint32_t count, int discrete) : OSCExtractorBase(count, discrete) {
    typeId = osc::variantTypeId("com.quorel.OSCExtractor", valueCount(), isDiscreteForm(),
                                "com.quorel.discrete.OSCExtractor");
}

// Numbers are packed together and other types skipped: 1, "x", 2.5 fills the first two outputs
// with 1 and 2.5. Stopping at limit keeps the write inside the caller's frame.
size_t OSCExtractor::convert(const std::vector<OSCArgument>& arguments, double* out, size_t limit) {
    size_t taken = 0;
    for (const OSCArgument& argument : arguments) {
        if (taken == limit) break;
        if (argument.type == OSCArgument::typeInt)
            out[taken++] = argument.intValue;
        else if (argument.type == OSCArgument::typeFloat)
            out[taken++] = argument.floatValue;
    }
    return taken;
}

OSCExtractor2::OSCExtractor2(uint32_t count, int discrete) : OSCExtractorBase(count, discrete) {
    typeId = osc::variantTypeId("com.quorel.OSCExtractor2", valueCount(), isDiscreteForm(),
                                "com.quorel.discrete.OSCExtractor2");
    for (uint32_t k = 1; k <= valueCount(); ++k) {
        // Position k has the ids 2k (type) and 2k+1 (value), so position 3 has 6 and 7.
        // parameterChanged reverses this: (6 - 2) / 2 + 1 and (7 - 2) / 2 + 1 both give 3.
        const auto typeParam = int32_t(2 * k), valueParam = int32_t(2 * k + 1);
        parameters.emplace(typeParam, osc::makeTypeParameter(this, typeParam, k, typeLabels));
        parameters.emplace(valueParam, osc::makeValueParameter(this, valueParam, k));
    }
    // readPosition indexes into this vector without a check, so it has to have its full size
    // before a parameter change comes in.
    settings.update([&](Settings& s) { s.positions.assign(valueCount(), {}); });
}

void OSCExtractor2::initialize() {
    OSCExtractorBase::initialize();
    settings.update([&](Settings& s) { s.positions.assign(valueCount(), {}); });
}

void OSCExtractor2::readPosition(Settings& s, uint32_t position) {
    osc::PositionSettings& slot = s.positions[position - 1];
    if (Parameter* type = getParameter(int32_t(2 * position))) type->getValue(slot.type);
    if (Parameter* value = getParameter(int32_t(2 * position + 1))) slot.value = value->getStringValue();
    // The text is checked against the kind of scan that the type asks for, so a change of type
    // alone makes this run again. convert skips the scan when the result is false.
    slot.formatOK = (slot.type == 1 && osc::isSafeFormat(slot.value, osc::FormatKind::scanFloat)) ||
                    (slot.type == 2 && osc::isSafeFormat(slot.value, osc::FormatKind::scanInt));
    slot.list = slot.type == 3 ? osc::splitValueList(slot.value) : std::vector<std::string>{};
}

void OSCExtractor2::parameterChanged(int32_t id, Parameter* parameter) {
    OSCExtractorBase::parameterChanged(id, parameter);
    const auto n = int32_t(valueCount());
    if (id == -1)
        settings.update([&](Settings& s) {
            for (uint32_t k = 1; k <= valueCount(); ++k) readPosition(s, k);
        });
    else if (id >= 2 && id <= 2 * n + 1)
        settings.update([&](Settings& s) { readPosition(s, uint32_t((id - 2) / 2 + 1)); });
}

// Here argument i belongs to output i, whatever its type: an argument that can't be converted
// gives 0 and doesn't shift those after it. The reader keeps one published state for the whole
// message, so types and lists match each other.
size_t OSCExtractor2::convert(const std::vector<OSCArgument>& arguments, double* out, size_t limit) {
    osc::PublishedSettings<Settings>::Reader current(settings);
    const size_t count = std::min({arguments.size(), limit, current->positions.size()});
    for (size_t i = 0; i < count; ++i) {
        const OSCArgument& argument = arguments[i];
        const osc::PositionSettings& slot = current->positions[i];
        const bool text = argument.type == OSCArgument::typeString;
        double value = 0.0;
        switch (slot.type) {
            case 0:
                value = argument.type == OSCArgument::typeInt     ? double(argument.intValue)
                        : argument.type == OSCArgument::typeFloat ? double(argument.floatValue)
                                                                  : 0.0;
                break;
            case 1:
            case 2:
                if (text && slot.formatOK)
                    osc::scanOne(argument.stringValue, slot.value,
                                 slot.type == 1 ? osc::FormatKind::scanFloat : osc::FormatKind::scanInt, value);
                break;
            case 3:
                if (text) {
                    // The whole text must match an entry: with the list "a;b;c", "c" gives 2 and
                    // "d" gives -1. Of two equal entries the first one counts.
                    auto found = std::find(slot.list.begin(), slot.list.end(), argument.stringValue);
                    value = found == slot.list.end() ? -1.0 : double(found - slot.list.begin());
                }
                break;
            default:
                break;
        }
        out[i] = value;
    }
    return count;
}

}  // namespace quorel
