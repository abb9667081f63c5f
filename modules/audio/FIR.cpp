/*
 * Filters a signal by direct convolution with a list of numbers typed as text. A change of the
 * text does not touch the table at once: it posts a command to the engine instance, whose handler
 * parses the text into new arrays and swaps them in under the lock. The audio side uses the table
 * only while it holds that lock, per block in process or from beginCycle to endCycle around
 * processDiscrete, and gives silence otherwise. The gain bypasses the rebuild and is applied to
 * each sample as it enters the history.
 */
#include "modules/audio/FIR.h"

#include <unistd.h>

#include <cstring>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "core/StringRoutines.h"
#include "modules/shared/CommandTable.h"

namespace quorel {

namespace {

const char* const filteredName = "Filtered output";
const char* const latencyName = "Latency (samples)";
const char* const intendedRateName = "Intented SR";
const char* const zeroesName = "Zeroes";
const char* const gainName = "Gain";
const char* const rateTexts[] = {"8000",  "9600",  "11025", "12000", "16000", "19200", "22050", "24000",
                                 "32000", "38400", "44100", "48000", "64000", "88200", "96000", "192000"};
// Internal message from postRebuild to handleCommand; it is left out of ownCommands, so this class
// does not list it among its commands.
const char* const rebuildCommand = "FIR_setZeroes";
const char* const zeroesCommand = "zeroes_set";
const commands::Command ownCommands[] = {{zeroesCommand, "Set the list of zeroes:\n[string]"}};

}  // namespace

FIR::FIR() {
    typeId = "com.quorel.FIR";
    typeName = "FIR";
    NamedObject::setName("FIR");
    numSampleIn = 1;
    numSampleOut = 2;
    flags = (flags & ~flagRandomizeParameters) | flagValueSignal;

    auto* rate = new Parameter(this, idIntendedRate, translate(intendedRateName), 3, true, 0.0, 0.0, 17.0, 1.0, "", 0,
                               Parameter::curveLinear, "");
    std::vector<std::string> choices = {translate("Any")};
    for (const char* text : rateTexts) choices.emplace_back(text);
    rate->setChoices(choices);
    parameters.emplace(idIntendedRate, rate);

    auto* zeroes = new Parameter(this, idZeroes, translate(zeroesName), "", 5, false, "", Parameter::curveLinear);
    zeroes->setListed(true);
    zeroes->setHostListed(true);
    parameters.emplace(idZeroes, zeroes);

    // The minimum must stay above zero because parameterChanged divides by this value.
    auto* gain = new Parameter(this, idGain, translate(gainName), 1, true, 1.0, 0.10000000149011612, 500000.0, 0.01, "",
                               5, Parameter::curveLinear, "");
    gain->setUserMin(0.1);
    gain->setUserMax(100.0);
    parameters.emplace(idGain, gain);
}

FIR::~FIR() = default;

void FIR::nameChannels() {
    if (outputPorts.size() < 2) return;
    outputPorts[0].name = translate(filteredName);
    outputPorts[1].name = translate(latencyName);
}

// Sleeps while it waits, so it must not be called from the audio thread. The check comes first so
// that the loop is not entered with a mutex that was never set up.
bool FIR::takeTableLock() {
    if (!lock.isInitialized()) return false;
    while (!lock.tryLock()) usleep(10000);
    return true;
}

// Parsing and allocating are left to the thread that handles the event, whichever thread changed
// the parameter. Without a context nothing is posted and the current table stays.
void FIR::postRebuild() {
    DorvelContext* instance = getContext();
    if (instance == nullptr) return;
    InstanceEvent event(InstanceEvent::moduleCommand, getUID());
    event.setTexts(rebuildCommand, "");
    instance->pushEvent(InstanceEvent::moduleCommand, &event);
}

void FIR::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == idZeroes || id == -1) postRebuild();
    if (id == idGain || id == -1) {
        double gain = 1.0;
        // The reciprocal is stored so that convolve multiplies instead of dividing: a Gain of 4
        // gives a factor of 0.25. If the value cannot be read, the old factor stays.
        if (Parameter* p = getParameter(idGain); p != nullptr && p->getValue(gain))
            gainFactor.store(1.0 / gain, std::memory_order_relaxed);
    }
}

// The argument is ignored because rebuildTable reads the text from the parameter. Several queued
// commands therefore all build from the text current at that time.
bool FIR::handleCommand(const std::string& command, const std::string& argument) {
    const bool handled = Dorvel::handleCommand(command, argument);
    if (command != rebuildCommand) return handled;
    rebuildTable();
    return true;
}

void FIR::getCommands(std::vector<std::string>& names) {
    Dorvel::getCommands(names);
    commands::appendNames(ownCommands, names);
}

bool FIR::getCommandHelp(const std::string& name, std::string& help) {
    return Dorvel::getCommandHelp(name, help) || commands::findHelp(ownCommands, name, help);
}

void FIR::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    if (commands::commandOf(address) != zeroesCommand) {
        Dorvel::executeCommand(address, arguments);
        return;
    }
    const bool isText = !arguments.empty() && arguments.front().type == OSCArgument::typeString;
    Parameter* zeroes = getParameter(idZeroes);
    if (zeroes == nullptr) return;
    // A missing argument or one that is not text empties the list.
    setParameterValue(zeroes, isText ? arguments.front().stringValue : std::string());
    fireParameterUpdate(zeroes, true);
}

// The new arrays are made before the lock is taken and the old ones freed after it is released,
// so the audio thread misses as few blocks as possible.
void FIR::rebuildTable() {
    Parameter* zeroes = getParameter(idZeroes);
    std::string text;
    trim(zeroes != nullptr ? zeroes->getStringValue() : std::string(), text);
    std::vector<std::string> tokens;
    splitString(text, ",", tokens);
    logInfo() << getName() << " num tokens:" << tokens.size();

    // At least one slot, because convolve reads and writes index 0 even at order 0. An empty list
    // thus becomes a single zero coefficient, which is silence.
    const size_t slots = tokens.empty() ? 1 : tokens.size();
    std::unique_ptr<double[]> newTable(new double[slots]());
    std::unique_ptr<double[]> newHistory(new double[slots]());
    uint32_t count = 0;
    for (const std::string& token : tokens) {
        if (count == maxCoefficients) break;
        double value = 0.0;
        // An unreadable token takes no position and later ones move up: if the middle of three
        // tokens fails, the third lands at index 1.
        if (QStringToDouble(token, value)) newTable[count++] = value;
    }
    const uint16_t newOrder = static_cast<uint16_t>(count == 0 ? 0 : count - 1);
    // Ends 0 and N are not tested, since convolve includes them in any case. Seven numbers give
    // order 6, so only positions 2 and 4 must be zero.
    bool newSparse = true;
    if (newOrder >= 3)
        for (uint32_t k = 2; k < newOrder; k += 2)
            if (newTable[k] != 0.0) newSparse = false;

    if (!takeTableLock()) {
        logError() << getName() << ": the table lock does not work; the zeroes are not taken";
        return;
    }
    // Arrays, order and sparse change under one lock, because convolve indexes both arrays up to
    // order. The new history is all zeros, so the filter restarts without its past input.
    table.swap(newTable);
    history.swap(newHistory);
    order.store(newOrder, std::memory_order_relaxed);
    sparse = newSparse;
    lock.unlock();
    logInfo() << getName() << ", new table of " << count << " zeroes. EvenZeros opt:" << (newSparse ? 1 : 0);
}

void FIR::stop() {
    Dorvel::stop();
    if (!takeTableLock()) return;
    // The positions in use are 0 to order, hence the + 1. Before the first rebuild there is no
    // history to clear.
    if (history) std::memset(history.get(), 0, (static_cast<size_t>(order.load()) + 1) * sizeof(double));
    lock.unlock();
}

// Shifts the history by one, puts the scaled input at index 0 and sums the products from the
// oldest entry to the newest. With coefficients 1, 0.5 and a gain factor of 1, the inputs 1, 0
// give 1, 0.5.
double FIR::convolve(double x) {
    const uint32_t n = order.load(std::memory_order_relaxed);
    double* h = history.get();
    const double* k = table.get();
    if (n > 0) std::memmove(h + 1, h, n * sizeof(double));
    h[0] = gainFactor.load(std::memory_order_relaxed) * x;
    double y = 0.0;
    if (sparse && n >= 3) {
        // Positions 2, 4, ... below N hold zeros.
        for (uint32_t i = n;; --i) {
            // At order 6 this uses positions 0, 1, 3, 5 and 6.
            if (i == 0 || i == n || (i & 1u) != 0) y += k[i] * h[i];
            // The index is unsigned, so the loop has to end here; one more decrement would wrap to
            // a huge index.
            if (i == 0) break;
        }
    } else {
        for (uint32_t i = n;; --i) {
            y += k[i] * h[i];
            if (i == 0) break;
        }
    }
    return y;
}

void FIR::process() {
    if (sampleInputs.empty() || m_sampleOut.size() < 2) return;
    double* out = sampleOutput(0);
    double* latency = sampleOutput(1);
    const uint32_t blockLength = portBlockSize;
    if (!lock.tryLock()) {
        // Order is atomic so that the latency can be reported without the lock. Seven coefficients
        // give order 6 and a latency of 3 samples. The history does not advance during such a
        // block.
        const double L = order.load(std::memory_order_relaxed) * 0.5;
        for (uint32_t i = 0; i < blockLength; ++i) {
            out[i] = 0.0;
            latency[i] = L;
        }
        return;
    }
    const double L = order.load(std::memory_order_relaxed) * 0.5;
    const double* in = sampleInput(0);
    if (!table) {
        // No table built yet: silence.
        for (uint32_t i = 0; i < blockLength; ++i) out[i] = 0.0;
    } else {
        for (uint32_t i = 0; i < blockLength; ++i) out[i] = convolve(in[i]);
    }
    for (uint32_t i = 0; i < blockLength; ++i) latency[i] = L;
    lock.unlock();
}

// Does not wait: if a rebuild holds the lock, the whole cycle runs without the table. lockHeld
// carries the outcome to processDiscrete and keeps endCycle from releasing a lock that was not
// taken.
void FIR::beginCycle() { lockHeld = lock.tryLock(); }

void FIR::endCycle() {
    if (lockHeld) lock.unlock();
    lockHeld = false;
}

void FIR::processDiscrete() {
    if (sampleInputValues.empty() || sampleOutputValues.size() < 2) return;
    sampleOutputValues[1] = order.load(std::memory_order_relaxed) * 0.5;
    sampleOutputValues[0] = lockHeld && table ? convolve(sampleInputValues[0]) : 0.0;
}

}  // namespace quorel
