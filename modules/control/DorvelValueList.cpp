/*
 * Steps through a list of numbers, typed as text with semicolons between them, on next, previous
 * and reset triggers, and puts out the entry it stands on. Parameter changes parse the text into a
 * list, and on request a shuffled copy, under listMutex. The processing side only tries that
 * mutex: when it is taken, the audio forms repeat their last outputs and the discrete forms drop
 * the block. All processing paths share the stepping rules in advance, loading position into a
 * local index and storing it back afterwards. position is atomic, so saving and stopping reach it
 * without the mutex.
 */
#include "modules/control/DorvelValueList.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "base/SharedRandom.h"
#include "base/Translation.h"
#include "core/DiscreteEvent.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "core/StringRoutines.h"
#include "modules/shared/CommandTable.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

// Stands for a position or count not set yet. It differs from the size of any real list, so even
// an empty list counts as a change and is reported as 0.
constexpr uint64_t noPosition = std::numeric_limits<uint64_t>::max();
const commands::Command ownCommands[] = {{DorvelValueList::setCommand, "Set the value list :\n[string]"}};

// Uniform in [0, bound) from the process-wide C generator, without modulo bias. Main thread only.
size_t randomBelow(size_t bound) {
    // Draws at or above the largest multiple of bound are repeated, as they would favour small
    // remainders. With RAND_MAX 32767 and bound 10, span is 32768 and limit 32760, so 32760 to
    // 32767 are drawn again. bound must lie between 1 and span: above it limit would be 0 and the
    // loop would not end.
    const size_t span = static_cast<size_t>(RAND_MAX) + 1;
    const size_t limit = span - span % bound;
    size_t r;
    do {
        r = static_cast<size_t>(sharedRandom());
    } while (r >= limit);
    return r % bound;
}

// A discrete trigger fires when its value truncated toward zero is not 0.
bool fires(const std::vector<DiscreteEvent>& list, int32_t at) {
    // A position that is negative or past the end counts as no trigger. The sign of the value does
    // not matter: -1.5 fires, 0.9 does not.
    return at >= 0 && static_cast<size_t>(at) < list.size() && std::fabs(list[static_cast<size_t>(at)].value) >= 1.0;
}

}  // namespace

// Any discrete value other than 0 selects event ports instead of sample ports. The extended form
// adds index, count and wraparound outputs after the value output, and the processing code relies
// on that order.
DorvelValueList::DorvelValueList(bool extendedForm, int discrete) : extended(extendedForm), discreteFlag(discrete) {
    const uint32_t outputs = extended ? 4 : 1;
    if (discreteFlag == 0) {
        typeId = extended ? "com.quorel.ValueList2" : "com.quorel.ValueList";
        numSampleIn = 3;
        numSampleOut = outputs;
        flags |= flagValueSignal;
    } else {
        typeId = extended ? "com.quorel.discrete.ValueList2" : "com.quorel.discrete.ValueList";
        numDiscreteIn = 3;
        numDiscreteOut = outputs;
        // Until the first parameter pass: the extended form then reports its count in its first block.
        position.store(noPosition, std::memory_order_relaxed);
        reportedCount = noPosition;
    }
    flags &= ~flagRandomizeParameters;
    typeName = "Value List";
    NamedObject::setName("Value List");
    values.reserve(32);

    auto* list = new Parameter(this, idValues, translate("Values"), "", controlTextArea, true, "", Parameter::curveLinear);
    list->setHostListed(true);
    parameters.emplace(idValues, list);

    auto addBool = [this](int32_t id, const char* name, int32_t control) {
        auto* p = new Parameter(this, id, translate(name), false, control, true, Parameter::curveLinear);
        p->setHostListed(true);
        parameters.emplace(id, p);
        return p;
    };
    addBool(idSavePosition, "Save position", controlCheckBox);
    addBool(idUseShuffled, "Use shuffled version", controlCheckBox);
    Parameter* shuffle = addBool(idShuffle, "Shuffle", controlPushButton);
    // The button itself is not saved; the order it produced lives on in the text of the shuffled
    // version, which the id -1 pass reads back.
    shuffle->setSaveable(false);
    shuffle->setStrictBool(true);

    auto* order = new Parameter(this, idShuffledVersion, translate("Shuffled version"), "", controlTextArea, false, "",
                                Parameter::curveLinear);
    order->setHostListed(true);
    order->setEditable(false);
    parameters.emplace(idShuffledVersion, order);
}

DorvelValueList::~DorvelValueList() = default;

void DorvelValueList::nameChannels() {
    static const char* const inputNames[] = {"Input Trigger for next entry", "Input Trigger for reset",
                                             "Input Trigger for previous entry"};
    static const char* const outputNames[] = {"Value Output", "Current Index Output", "Total Elements Output",
                                              "Wraparound Trigger Output"};
    for (size_t i = 0; i < inputPorts.size() && i < 3; ++i) inputPorts[i].name = translate(inputNames[i]);
    for (size_t i = 0; i < outputPorts.size() && i < 4; ++i) outputPorts[i].name = translate(outputNames[i]);
}

// ---- The list and its shuffled order (parameter threads) ----------------------------------------

std::string DorvelValueList::listText(const std::vector<double>& list) {
    std::string text;
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out.
    char buffer[64];
    for (double v : list) {
        // The shortest form that reads back to the same double, in no locale.
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, v);
        if (written.ec == std::errc()) text.append(buffer, written.ptr);
        text += ';';
    }
    return text;
}

// Pieces that do not read as a number are skipped and later ones move up, so "1;x;3" gives two
// entries, with 3 at index 1. When the target is a member list, the caller holds listMutex.
void DorvelValueList::parseInto(const std::string& text, std::vector<double>& list) {
    std::string trimmed;
    trim(text, trimmed);
    std::vector<std::string> pieces;
    splitString(trimmed, ";", pieces);
    list.clear();
    for (const std::string& piece : pieces) {
        double v = 0.0;
        if (QStringToDouble(piece, v)) list.push_back(v);
    }
}

// Call with listMutex held. A position beyond a shortened list goes back to the start, not to the
// last entry: position 5 in a list of 3 becomes 0. An empty list also gives 0.
void DorvelValueList::limitPosition() {
    if (position.load(std::memory_order_relaxed) >= values.size()) position.store(0, std::memory_order_relaxed);
}

// Call with listMutex held. Each slot in turn swaps with a random one from itself to the end, so
// every order is equally likely. The condition i + 1 < size also covers the empty list, where size
// - 1 would wrap around.
void DorvelValueList::reshuffle() {
    shuffled = values;
    for (size_t i = 0; i + 1 < shuffled.size(); ++i) {
        const size_t j = i + randomBelow(shuffled.size() - i);
        if (j != i && shuffled[i] != shuffled[j]) std::swap(shuffled[i], shuffled[j]);
    }
    // Comes back here as id 4, which takes no lock.
    Parameter* order = getParameter(idShuffledVersion);
    // An order that came out as it was (one value, or all alike) changes nothing saved.
    const std::string text = listText(shuffled);
    if (order == nullptr || text == order->getStringValue()) return;
    setParameterValue(order, text);
    fireParameterUpdate(order, true);
}

// Keeps the lists and the atomic flags in step with the parameters. The id -1 pass loads
// everything at once and takes the shuffled order from its text instead of drawing a new one, so a
// saved order survives loading.
void DorvelValueList::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    auto flagOf = [this](int32_t flagId) { return boolOf(getParameter(flagId)); };
    if (id == idValues) {
        ScopedLock hold(listMutex);
        parseInto(getParameter(idValues)->getStringValue(), values);
        // Must follow the parse, since reshuffle starts from a copy of values.
        if (useShuffled.load(std::memory_order_relaxed)) reshuffle();
        limitPosition();
    } else if (id == idSavePosition) {
        savePosition.store(flagOf(idSavePosition), std::memory_order_relaxed);
    } else if (id == idUseShuffled) {
        const bool on = flagOf(idUseShuffled);
        {
            ScopedLock hold(listMutex);
            useShuffled.store(on, std::memory_order_relaxed);
            // An order that is already there stays; a new one is drawn only when there is none.
            if (on && shuffled.empty()) reshuffle();
            if (!on) shuffled.clear();
        }
        if (!on) {
            Parameter* order = getParameter(idShuffledVersion);
            setParameterValue(order, std::string());
            fireParameterUpdate(order, true);
        }
    } else if (id == idShuffle) {
        // Only the pressed state shuffles, and only while the shuffled version is in use.
        if (flagOf(idShuffle) && useShuffled.load(std::memory_order_relaxed)) {
            ScopedLock hold(listMutex);
            reshuffle();
        }
    } else if (id == -1) {
        {
            ScopedLock hold(listMutex);
            parseInto(getParameter(idValues)->getStringValue(), values);
            parseInto(getParameter(idShuffledVersion)->getStringValue(), shuffled);
            limitPosition();
            useShuffled.store(flagOf(idUseShuffled), std::memory_order_relaxed);
        }
        savePosition.store(flagOf(idSavePosition), std::memory_order_relaxed);
    }
}

std::vector<double> DorvelValueList::getValues() {
    // The copy is made before the lock is released, so the caller never sees a list half
    // rewritten.
    ScopedLock hold(listMutex);
    return values;
}

std::vector<double> DorvelValueList::getShuffledValues() {
    ScopedLock hold(listMutex);
    return shuffled;
}

// ---- Saved position -------------------------------------------------------------------------------

void DorvelValueList::preSave() {
    if (savePosition.load(std::memory_order_relaxed))
        setAttribute(positionAttribute, std::to_string(position.load(std::memory_order_relaxed)));
    else
        attributes.erase(positionAttribute);  // kept only while "Save position" is on
}

// Needs the list and the "Save position" flag to be in place already, as the saved index is
// checked against both.
void DorvelValueList::postLoad() {
    Dorvel::postLoad();
    if (!savePosition.load(std::memory_order_relaxed) || !hasAttribute(positionAttribute)) return;
    const std::string text = getAttribute(positionAttribute);
    uint64_t at = 0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), at);
    // The whole text has to be a number: "12a" or a value too large for 64 bits restarts at 0, as
    // does an index past the end of the list.
    if (read.ec != std::errc() || read.ptr != text.data() + text.size()) at = 0;
    ScopedLock hold(listMutex);
    position.store(at < values.size() ? at : 0, std::memory_order_relaxed);
}

void DorvelValueList::storeCurrentPreset() {
    // Brings the position attribute up to date before the base class stores the preset.
    preSave();
    Dorvel::storeCurrentPreset();
}

void DorvelValueList::recallPreset(int32_t index) {
    Dorvel::recallPreset(index);
    // Runs after the base class so that the index is checked against the recalled list.
    postLoad();
}

void DorvelValueList::stop() {
    Dorvel::stop();
    // Without "Save position" the next start begins at the first entry.
    if (!savePosition.load(std::memory_order_relaxed)) position.store(0, std::memory_order_relaxed);
}

// ---- Commands -------------------------------------------------------------------------------------

void DorvelValueList::getCommands(std::vector<std::string>& names) {
    Dorvel::getCommands(names);
    commands::appendNames(ownCommands, names);
}

bool DorvelValueList::getCommandHelp(const std::string& name, std::string& help) {
    return Dorvel::getCommandHelp(name, help) || commands::findHelp(ownCommands, name, help);
}

void DorvelValueList::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    if (commands::commandOf(address) != setCommand) {
        Dorvel::executeCommand(address, arguments);
        return;
    }
    // A call without a leading string argument empties the list.
    const bool text = !arguments.empty() && arguments.front().type == OSCArgument::typeString;
    Parameter* list = getParameter(idValues);
    setParameterValue(list, text ? arguments.front().stringValue : std::string());
    fireParameterUpdate(list, true);
}

// ---- Processing (audio thread: try-lock only, no allocation for the list) -------------------------

double DorvelValueList::valueAt(uint64_t at) const {
    // Call with listMutex held. The bound is that of the list in use, because a shuffled order
    // read from its text can differ in length from values; a missing entry reads 0.
    const std::vector<double>& list = useShuffled.load(std::memory_order_relaxed) ? shuffled : values;
    return at < list.size() ? list[at] : 0.0;
}

// Reset wins over next, and next over previous. A reset reports a wrap of 1 even on an empty list;
// a step on an empty list reports none.
DorvelValueList::Step DorvelValueList::advance(bool reset, bool next, bool previous, uint64_t& at, size_t count) const {
    if (reset) {
        at = 0;
        return {count == 0 ? 0.0 : valueAt(0), 1.0};
    }
    if (!next && !previous) return {at < count ? valueAt(at) : 0.0, 0.0};
    if (count == 0) {
        at = 0;
        return {0.0, 0.0};
    }
    double wrap = 0.0;
    if (next) {
        // With 3 entries, next at index 2 goes to 0 and reports a wrap. From noPosition the sum
        // overflows to 0, so the first step lands on entry 0 without one.
        if (at + 1 >= count) {
            at = 0;
            wrap = 1.0;
        } else {
            ++at;
        }
    } else if (at == 0 || at > count) {
        // With 3 entries, previous at index 0 goes to 2 and reports a wrap.
        at = count - 1;
        wrap = 1.0;
    } else {
        --at;
    }
    return {valueAt(at), wrap};
}

// Fills the block when the list is locked elsewhere: last value, index and count, and no wrap.
// Triggers in that block have no effect.
void DorvelValueList::holdOutputs() {
    const uint64_t at = position.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < portBlockSize; ++i) m_sampleOut[0][i] = heldValue;
    if (!extended) return;
    for (uint32_t i = 0; i < portBlockSize; ++i) {
        m_sampleOut[1][i] = static_cast<double>(at);
        m_sampleOut[2][i] = static_cast<double>(reportedCount);
        m_sampleOut[3][i] = 0.0;
    }
}

void DorvelValueList::process() {
    if (discreteFlag != 0) {
        processEvents();
        return;
    }
    if (sampleInputs.size() < 3 || m_sampleOut.size() < (extended ? 4u : 1u)) return;
    if (!listMutex.tryLock()) {
        holdOutputs();
        return;
    }
    const size_t count = values.size();
    // Read after the lock is taken, so a limitPosition call cannot fall between this load and the
    // store below and be overwritten.
    uint64_t at = position.load(std::memory_order_relaxed);
    const double* next = sampleInput(0);
    const double* reset = sampleInput(1);
    const double* previous = sampleInput(2);
    double v = at < count ? valueAt(at) : 0.0;
    for (uint32_t i = 0; i < portBlockSize; ++i) {
        // A trigger is a sample of exactly 1.0 and no edge is detected: three such samples in a
        // row move three entries.
        const Step s = advance(reset[i] == 1.0, next[i] == 1.0, previous[i] == 1.0, at, count);
        v = s.value;
        m_sampleOut[0][i] = v;
        if (extended) {
            m_sampleOut[1][i] = static_cast<double>(at);
            m_sampleOut[2][i] = static_cast<double>(count);
            m_sampleOut[3][i] = s.wrap;
        }
    }
    position.store(at, std::memory_order_relaxed);
    reportedCount = count;
    heldValue = v;
    listMutex.unlock();
}

void DorvelValueList::beginCycle() {
    // The one-sample path takes the mutex once per cycle: processDiscrete relies on lockHeld, and
    // endCycle releases only what was obtained here.
    if (discreteFlag == 0) lockHeld = listMutex.tryLock();
}

void DorvelValueList::endCycle() {
    if (discreteFlag != 0 || !lockHeld) return;
    listMutex.unlock();
    lockHeld = false;
}

void DorvelValueList::processDiscrete() {
    if (discreteFlag != 0 || sampleInputValues.size() < 3 || sampleOutputValues.size() < (extended ? 4u : 1u)) return;
    uint64_t at = position.load(std::memory_order_relaxed);
    // The lock was not obtained for this cycle, so every step in it repeats the held outputs.
    if (!lockHeld) {
        sampleOutputValues[0] = heldValue;
        if (extended) {
            sampleOutputValues[1] = static_cast<double>(at);
            sampleOutputValues[2] = static_cast<double>(reportedCount);
            sampleOutputValues[3] = 0.0;
        }
        return;
    }
    const size_t count = values.size();
    const Step s = advance(sampleInputValues[1] == 1.0, sampleInputValues[0] == 1.0, sampleInputValues[2] == 1.0,
                           at, count);
    sampleOutputValues[0] = s.value;
    if (extended) {
        sampleOutputValues[1] = static_cast<double>(at);
        sampleOutputValues[2] = static_cast<double>(count);
        sampleOutputValues[3] = s.wrap;
    }
    position.store(at, std::memory_order_relaxed);
    heldValue = s.value;
    reportedCount = count;
}

void DorvelValueList::processEvents() {
    if (discreteInputs.size() < 3 || discreteOutputs.size() < (extended ? 4u : 1u)) return;
    mergeDiscreteInputs();
    if (!listMutex.tryLock()) return;  // this block's triggers are lost; nothing waits
    const size_t count = values.size();
    // The count goes out only when it changes, at the start of the block, even if no trigger
    // arrives.
    if (extended && count != reportedCount) {
        discreteOutputs[2].push_back(DiscreteEvent::makeValue(0, static_cast<double>(count)));
        reportedCount = count;
    }
    uint64_t at = position.load(std::memory_order_relaxed);
    for (const DiscreteTimeSlice& slice : discreteTimeSlices) {
        const uint32_t offset = slice.sampleOffset;
        const bool next = fires(discreteInputs[0], slice.positions[0]);
        const bool reset = fires(discreteInputs[1], slice.positions[1]);
        const bool previous = fires(discreteInputs[2], slice.positions[2]);
        // Steps on an empty list emit nothing. A reset still passes: in the extended form it sends
        // index 0 and a wraparound trigger, while the value event is left out because there is no
        // entry.
        if (!reset && (count == 0 || (!next && !previous))) continue;
        const Step s = advance(reset, next, previous, at, count);
        if (extended) discreteOutputs[1].push_back(DiscreteEvent::makeValue(offset, static_cast<double>(at)));
        if (!reset || count > 0) discreteOutputs[0].push_back(DiscreteEvent::makeValue(offset, s.value));
        if (extended && s.wrap != 0.0) discreteOutputs[3].push_back(DiscreteEvent::makeValue(offset, 1.0));
    }
    position.store(at, std::memory_order_relaxed);
    listMutex.unlock();
}

}  // namespace quorel
