/*
 * Turns list text into numbers and answers each index on the input with the entry at that place,
 * counted from 0. Parameter changes arrive in parameterChanged, which parses the text, shuffles if
 * needed and swaps the result in under the lock. The sample form reads the list per block in
 * process, or per sample between beginCycle and endCycle, and caches the last index and value. The
 * event form answers each index event with a value event. A shuffled order is written back as
 * text, and a full reload reads that text instead of shuffling again.
 */
#include "modules/control/IndexedValueList.h"

#include <cmath>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "core/StringRoutines.h"
#include "modules/control/shared/MapText.h"
#include "modules/control/shared/Shuffle.h"
#include "modules/shared/CommandTable.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

// executeCommand compares against entry 0 by position, so a command added in front of this one
// would take over its handling.
constexpr commands::Command ownCommands[] = {{"value_list_set", "Set the value list :\n[string]"}};

// Truncates toward zero, so 2.9 gives 2 and -0.5 gives 0, the first entry. The bounds lie just
// inside the int64_t range, because converting a double outside it is undefined. NaN fails both
// comparisons and becomes -1, which no list contains.
int64_t indexOf(double x) {
    if (!(x > -9.2e18 && x < 9.2e18)) return -1;
    return static_cast<int64_t>(x);
}

}  // namespace

// "Index [0, Number of values -1 ]" -> "Value Output", "Number of Values".
// 0 "Values"                text, numbers separated by ";"
// 1 "Use shuffled version"  check box
// 2 "Shuffle"               command button
// 3 "Shuffled version"      read-only text, the order in use
IndexedValueList::IndexedValueList(int discrete) : discreteForm(discrete != 0) {
    typeId = discreteForm ? "com.quorel.discrete.IndexedValueList" : "com.quorel.IndexedValueList";
    typeName = "Indexed Value List";
    NamedObject::setName("Indexed Value List");
    if (discreteForm) {
        numDiscreteIn = 1;
        numDiscreteOut = 2;
    } else {
        numSampleIn = 1;
        numSampleOut = 2;
        flags |= flagValueSignal;
    }
    // Cleared for both forms, whereas flagValueSignal is set for the sample form alone.
    flags &= ~flagRandomizeParameters;
    values.reserve(32);
    parameters.emplace(idValues, new Parameter(this, idValues, translate("Values"), "", controlTextArea, true, "",
                                               Parameter::curveLinear));
    parameters.emplace(idUseShuffled, makeCheckBox(this, idUseShuffled, "Use shuffled version", false));
    auto* shuffle = new Parameter(this, idShuffle, translate("Shuffle"), false, controlPushButton, true,
                                  Parameter::curveLinear);
    shuffle->setStrictBool(true);
    // The button's state is momentary; what has to outlast a reload is the resulting order, held
    // by the next parameter.
    shuffle->setSaveable(false);
    parameters.emplace(idShuffle, shuffle);
    auto* version = new Parameter(this, idShuffledVersion, translate("Shuffled version"), "", controlTextArea, false,
                                  "", Parameter::curveLinear);
    version->setHostListed(true);
    // The text is output for the user, but also input for the module: a reload with id -1 parses
    // it back into the order in use.
    version->setEditable(false);
    parameters.emplace(idShuffledVersion, version);
}

IndexedValueList::~IndexedValueList() = default;

void IndexedValueList::nameChannels() {
    for (ChannelInfo& port : inputPorts) port.name = translate("Index [0, Number of values -1 ]");
    for (ChannelInfo& port : outputPorts)
        port.name = translate(port.indexInKind == 0 ? "Value Output" : "Number of Values");
}

void IndexedValueList::reserveEvents() {
    if (dspInfo == nullptr) return;
    // Room is set aside here so that process, which checks size against capacity before each push,
    // never makes these vectors grow on the audio thread. A block size of 64 gives room for 272
    // events per output.
    for (auto& list : discreteOutputs) list.reserve(4 * static_cast<size_t>(dspInfo->blockSize) + 16);
}

void IndexedValueList::initialize() { reserveEvents(); }

void IndexedValueList::dspInfoChanged() { reserveEvents(); }

std::vector<double> IndexedValueList::parseList(const std::string& text) {
    std::string trimmed;
    trim(text, trimmed);
    std::vector<std::string> pieces;
    splitString(trimmed, ";", pieces);
    std::vector<double> list;
    for (const std::string& piece : pieces) {
        double v = 0.0;
        // A rejected piece leaves no gap, so later entries move down: "1; x; 3" gives two entries,
        // with 3 at index 1.
        if (QStringToDouble(piece, v)) list.push_back(v);
    }
    return list;
}

// Each value is written so that it reads back as the same number.
std::string IndexedValueList::listText(const std::vector<double>& list) {
    std::string text;
    for (double v : list) text += maps::streamNumberText(v) + ";";
    return text;
}

std::vector<double> IndexedValueList::listInUse() {
    // Waits for the lock, unlike the audio paths, which only try it.
    lock.lock();
    std::vector<double> copy = useShuffled ? shuffled : values;
    lock.unlock();
    return copy;
}

void IndexedValueList::showShuffled(const std::string& text) {
    Parameter* version = getParameter(idShuffledVersion);
    // An order that came out as it was (one value, or all alike) changes nothing saved.
    if (version == nullptr || text == version->getStringValue()) return;
    setParameterValue(version, text);
    fireParameterUpdate(version, true);
}

void IndexedValueList::shuffleAndShow() {
    // Starts from the typed order each time, so the result always has the same entries and count
    // as the typed list, duplicates included.
    shuffled = values;
    shuffleValues(shuffled);
    showShuffled(listText(shuffled));
}

void IndexedValueList::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    auto text = [this](int32_t which) {
        Parameter* p = getParameter(which);
        return p != nullptr ? p->getStringValue() : std::string();
    };
    if (id == -1 || id == idValues) {
        // Parsing is done before the lock is taken, which keeps the time short in which the audio
        // thread's tryLock fails.
        std::vector<double> parsed = parseList(text(idValues));
        std::vector<double> saved = id == -1 ? parseList(text(idShuffledVersion)) : std::vector<double>();
        lock.lock();
        values = std::move(parsed);
        // Index and value are reset as a pair: -1 goes with 0.0, just what lookup returns for it.
        // With the input resting at 2, the next sample finds 2 != -1 and fetches from the new
        // list.
        lastIndex = -1;
        lastValue = 0.0;
        valueCount = 0.0;
        listParsed = true;
        if (id == -1) {
            useShuffled = boolOf(getParameter(idUseShuffled));
            // On a full reload the saved order is taken as it stands; shuffling here would replace
            // the order stored with the patch.
            shuffled = std::move(saved);
        } else if (useShuffled) {
            // An edited list makes the old order outdated, so a new one is drawn at once.
            shuffleAndShow();
        }
        lock.unlock();
        return;
    }
    if (id == idUseShuffled) {
        lock.lock();
        useShuffled = boolOf(getParameter(idUseShuffled));
        if (!useShuffled) {
            // Emptying the order makes the next switch-on draw a new one, as that branch shuffles
            // only when nothing is there.
            shuffled.clear();
            lock.unlock();
            showShuffled("");
            return;
        }
        // An order already present, such as one restored by a reload, is kept.
        if (shuffled.empty()) shuffleAndShow();
        lock.unlock();
        return;
    }
    // Only the change to true acts, so setting the button back to false below cannot start another
    // shuffle.
    if (id == idShuffle && boolOf(getParameter(idShuffle))) {
        lock.lock();
        if (useShuffled) {
            shuffled.clear();
            shuffleAndShow();
        }
        lock.unlock();
        setParameterValue(getParameter(idShuffle), false);  // a momentary command
    }
}

double IndexedValueList::lookup(int64_t k) const {
    const std::vector<double>& list = useShuffled ? shuffled : values;
    // Indexes outside the list read as 0.0. The size is cast to signed so that a negative k is not
    // compared as a huge unsigned number.
    return k >= 0 && k < static_cast<int64_t>(list.size()) ? list[static_cast<size_t>(k)] : 0.0;
}

void IndexedValueList::process() {
    if (!lock.tryLock()) return;
    if (discreteForm) {
        if (discreteInputs.empty() || discreteOutputs.size() < 2) {
            lock.unlock();
            return;
        }
        // Sent at offset 0 of each block that gets the lock, with or without index events, once a
        // list has been parsed.
        if (listParsed && discreteOutputs[1].size() < discreteOutputs[1].capacity())
            discreteOutputs[1].push_back(DiscreteEvent::makeValue(0, static_cast<double>(values.size())));
        const std::vector<double>& list = useShuffled ? shuffled : values;
        std::vector<DiscreteEvent>& out = discreteOutputs[0];
        for (const DiscreteEvent& event : discreteInputs[0]) {
            if (event.kind != DiscreteEvent::valueKind) continue;
            const int64_t k = indexOf(event.value);
            // An index outside the list sends nothing here, where the sample form would put out
            // 0.0. Events beyond the reserved room are dropped.
            if (k < 0 || k >= static_cast<int64_t>(list.size()) || out.size() >= out.capacity()) continue;
            out.push_back(DiscreteEvent::makeValue(event.sampleOffset, list[static_cast<size_t>(k)]));
        }
        lock.unlock();
        return;
    }
    if (sampleInputs.empty() || m_sampleOut.size() < 2) {
        lock.unlock();
        return;
    }
    valueCount = static_cast<double>(values.size());
    const double* in = sampleInput(0);
    for (uint32_t s = 0; s < portBlockSize; ++s) {
        const int64_t k = indexOf(in[s]);
        // The list is read only when the whole-number index changes; an input moving from 2.1 to
        // 2.8 keeps the cached value.
        if (k != lastIndex) {
            lastValue = lookup(k);
            lastIndex = k;
        }
        m_sampleOut[0][s] = lastValue;
        m_sampleOut[1][s] = valueCount;
    }
    lock.unlock();
}

void IndexedValueList::beginCycle() {
    // One try covers the whole run of single-sample steps, so the list cannot change between them.
    // endCycle has to follow to release the lock.
    if (!discreteForm) lockHeld = lock.tryLock();
}

void IndexedValueList::processDiscrete() {
    if (discreteForm || sampleInputValues.empty() || sampleOutputValues.size() < 2) return;
    // Without the lock the list is not touched, and the outputs below repeat the last value and
    // count.
    if (lockHeld) {
        valueCount = static_cast<double>(values.size());
        const int64_t k = indexOf(sampleInputValues[0]);
        if (k != lastIndex) {
            lastValue = lookup(k);
            lastIndex = k;
        }
    }
    sampleOutputValues[0] = lastValue;
    sampleOutputValues[1] = valueCount;
}

void IndexedValueList::endCycle() {
    // Unlocks only what beginCycle obtained; after a failed try, or in the event form, nothing is
    // held.
    if (lockHeld) lock.unlock();
    lockHeld = false;
}

void IndexedValueList::getCommands(std::vector<std::string>& names) {
    Dorvel::getCommands(names);
    commands::appendNames(ownCommands, names);
}

bool IndexedValueList::getCommandHelp(const std::string& name, std::string& help) {
    return Dorvel::getCommandHelp(name, help) || commands::findHelp(ownCommands, name, help);
}

void IndexedValueList::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    if (commands::commandOf(address) != ownCommands[0].name) {
        Dorvel::executeCommand(address, arguments);
        return;
    }
    // A missing argument or one that is not a string becomes an empty text, which is still written
    // to "Values".
    const std::string text =
        !arguments.empty() && arguments.front().type == OSCArgument::typeString ? arguments.front().stringValue : "";
    Parameter* list = getParameter(idValues);
    if (list == nullptr) return;
    setParameterValue(list, text);
    fireParameterUpdate(list, true);
}

}  // namespace quorel
