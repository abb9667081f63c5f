/*
 * Delays one audio signal by four separate times that may change with every sample. Each step
 * stores the new input in the ring, then reads it back once per tap, in whole blocks or in single
 * samples between beginCycle and endCycle. Size changes and deferred clears are left as atomic
 * flags that doDeferredWork picks up on the idle side. The mutex ties the sides together: the
 * audio side uses the ring while holding it, and resize and clearNow take it before they replace
 * or empty the ring.
 */
#include "modules/audio/MultitapDelay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "modules/audio/shared/Interpolation.h"
#include "modules/audio/shared/ModuleParameters.h"
#include "modules/shared/CommandTable.h"
#include "modules/shared/ControlKinds.h"

namespace quorel {

namespace {

constexpr int32_t shortestMs = 1;
constexpr int32_t longestMs = 120000;
constexpr uint64_t maxSlots = uint64_t{1} << 31;

const char* const sizeCommand = "delay_size_set";
const char* const clearCommand = "delay_clear";
const commands::Command ownCommands[] = {
    {sizeCommand, "Set the delay line size in milliseconds :\n[float|int]"},
    {clearCommand, "Clear the delay line contents"},
};

}  // namespace

MultitapDelay::MultitapDelay() {
    typeId = "com.quorel.MultitapDelay";
    typeName = "Multi-tap Delay";
    NamedObject::setName("Multi-tap Delay");
    // Input 0 is the audio, inputs 1 to 4 the tap delays and input 5 the clear trigger; process
    // and processDiscrete rely on these positions.
    numSampleIn = 1 + tapCount + 1;
    numSampleOut = tapCount;
    flags = (flags & ~flagRandomizeParameters) | flagValueSignal;

    auto* size = new Parameter(this, idSize, translate("Size in ms"), controlTextBox, false, 5000.0, shortestMs,
                               longestMs, 0.01, "", 0, Parameter::curveLinear, "");
    size->setListed(true);
    size->setHostListed(true);
    parameters.emplace(idSize, size);
    parameters.emplace(idInterpolation, interpolation::makeParameter(this, idInterpolation, interpolation::linear));
    auto* immediate = makeCheckBox(this, idImmediateClear, "Immediate buffer clearing", false);
    immediate->setHostListed(true);
    parameters.emplace(idImmediateClear, immediate);
}

MultitapDelay::~MultitapDelay() {
    if (idleContext != nullptr) idleContext->removeNonGuiIdleListener(this);
}

void MultitapDelay::nameChannels() {
    if (inputPorts.size() < numSampleIn || outputPorts.size() < numSampleOut) return;
    inputPorts[0].name = translate("Audio Input");
    for (int32_t t = 0; t < tapCount; ++t) {
        const std::string n = std::to_string(t + 1);
        inputPorts[1 + t].name = translate("Delay for Tap " + n + " in samples");
        outputPorts[t].name = translate("Tap " + n + " Output");
    }
    inputPorts[1 + tapCount].name = translate("Clear Contents Trigger");
}

void MultitapDelay::initialize() {
    // Registers once, however often initialize runs, and keeps the context so that the destructor
    // can take the listener off again.
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addNonGuiIdleListener(this);
    }
}

// Never on the audio thread: allocates the new ring before it takes the mutex.
void MultitapDelay::resize() {
    Parameter* size = getParameter(idSize);
    if (size == nullptr || dspInfo == nullptr) return;
    double value = 0.0;
    size->getValue(value);
    const double whole = std::trunc(value);
    // The negated test also catches a value that is not a number, for which the comparisons are
    // false. A refused value is replaced in the parameter by the size in force.
    if (!(whole >= shortestMs && whole <= longestMs)) {
        setParameterValue(size, static_cast<double>(sizeMs));
        fireParameterUpdate(size, false);
        return;
    }
    const auto ms = static_cast<int32_t>(whole);
    // Multiplied in 64 bits before the division, since 120000 ms at 48000 Hz makes 5760000000, too
    // large for 32 bits. The default 5000 ms at 48000 Hz needs 240000 samples and gets 262144
    // slots; the power of two lets readTap wrap with a mask.
    const uint64_t slots = powerOfTwoAbove(static_cast<uint64_t>(ms) * dspInfo->sampleRateInt / 1000);
    // The ring's indices are 32-bit: a size beyond them (only at absurd sample rates) is refused
    // like a failed allocation.
    std::unique_ptr<double[]> fresh(slots <= maxSlots ? new (std::nothrow) double[slots]() : nullptr);
    if (fresh == nullptr) {
        logError() << "MultitapDelay: no memory for " << slots << " samples in " << getName();
        setParameterValue(size, static_cast<double>(sizeMs));
        fireParameterUpdate(size, false);
        return;
    }
    lockPolling(mutex);
    // Whatever adopt returns stays in fresh until the function ends, so its memory is freed after
    // the unlock and the mutex is held no longer than needed.
    fresh = ring.adopt(std::move(fresh), static_cast<uint32_t>(slots));
    sizeMs = ms;
    mutex.unlock();
}

void MultitapDelay::clearNow() {
    lockPolling(mutex);
    ring.clear();
    // Lowered while the mutex is still held, so the next block to get the mutex finds the ring
    // empty and the flag down together.
    clearPending.store(false, std::memory_order_relaxed);
    mutex.unlock();
}

// The slot count follows from the sample rate as well as from the milliseconds, so a new rate
// needs a rebuild even when the size stays.
void MultitapDelay::dspInfoChanged() { resize(); }

void MultitapDelay::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // A size change alone is left to the idle side. The id -1 refreshes every setting here and
    // resizes within this call.
    if (id == idSize) resizePending.store(true, std::memory_order_release);
    if (id == -1) resize();
    if (id == idInterpolation || id == -1) {
        int32_t kind = intOf(getParameter(idInterpolation));
        // Clamped because the switches in process and processDiscrete write no output for a kind
        // they do not list.
        interpolation.store(std::clamp(kind, 0, interpolation::kindCount - 1), std::memory_order_relaxed);
    }
    if (id == idImmediateClear || id == -1) {
        bool on = boolOf(getParameter(idImmediateClear));
        immediateClear.store(on, std::memory_order_relaxed);
    }
}

void MultitapDelay::onNonGuiIdle() { doDeferredWork(); }

void MultitapDelay::doDeferredWork() {
    // The flag is lowered before resize reads the parameter, so a size set during the rebuild
    // raises it again and gets its own pass. A clear pending at the same time stays pending, and
    // the taps silent, until the next call.
    if (resizePending.exchange(false, std::memory_order_acq_rel))
        resize();
    else if (clearPending.load(std::memory_order_acquire))
        clearNow();
}

// ---- Commands ---------------------------------------------------------------------------------

void MultitapDelay::getCommands(std::vector<std::string>& names) {
    Dorvel::getCommands(names);
    commands::appendNames(ownCommands, names);
}

bool MultitapDelay::getCommandHelp(const std::string& name, std::string& help) {
    return Dorvel::getCommandHelp(name, help) || commands::findHelp(ownCommands, name, help);
}

void MultitapDelay::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    const std::string command = commands::commandOf(address);
    if (command == sizeCommand) {
        Parameter* size = getParameter(idSize);
        if (arguments.empty() || size == nullptr) return;
        const OSCArgument& first = arguments.front();
        if (first.type == OSCArgument::typeInt)
            setParameterValue(size, first.intValue);
        else if (first.type == OSCArgument::typeFloat)
            setParameterValue(size, first.floatValue);
        else
            return;
        fireParameterUpdate(size, true);
    } else if (command == clearCommand) {
        if (immediateClear.load(std::memory_order_relaxed))
            clearNow();
        else
            clearPending.store(true, std::memory_order_release);
    } else {
        Dorvel::executeCommand(address, arguments);
    }
}

// ---- Processing -------------------------------------------------------------------------------

// A tap whose farthest neighbour would leave the ring (or wrap onto the newest samples), a
// delay of -1 or less and a value that is not a number give silence.
template <int32_t K>
inline double MultitapDelay::readTap(uint32_t w, double delay) const {
    const double limit = static_cast<double>(ring.size) - interpolation::reach(K);
    if (!(delay > -1.0 && delay < limit)) return 0.0;
    // The sample n steps old lies n slots above w. A delay of 2.25 gives n = 2 and a remainder of
    // 0.25; with w = 6 in a ring of 8, n = 3 reads slot (6 + 3) & 7 = 1. Between -1 and 0, n is 0
    // and the remainder negative.
    const auto n = static_cast<uint32_t>(static_cast<int32_t>(delay));
    return interpolation::readRing<K>(ring.data.get(), ring.mask, (w + n) & ring.mask, delay - n);
}

// The input is written even while a clear is pending; the outputs are silent until it is done.
template <int32_t K>
inline void MultitapDelay::stepSample(double audio, const double* delays, double trigger, double* out,
                                      bool& pending) {
    // Compared exactly, so 0.99 does nothing and an input held at 1.0 acts on each sample. It is
    // handled before the write, so an immediate clear keeps the sample that arrives with the
    // trigger.
    if (trigger == 1.0) {
        if (immediateClear.load(std::memory_order_relaxed)) {
            ring.clear();
        } else {
            clearPending.store(true, std::memory_order_relaxed);
            // Raised here as well because the caller loaded clearPending before this step; the
            // outputs fall silent from this very sample on.
            pending = true;
        }
    }
    const uint32_t w = ring.write(audio);
    for (int32_t t = 0; t < tapCount; ++t) out[t] = pending ? 0.0 : readTap<K>(w, delays[t]);
}

template <int32_t K>
void MultitapDelay::runBlock(uint32_t length) {
    const double* audio = sampleInput(0);
    const double* taps[tapCount] = {sampleInput(1), sampleInput(2), sampleInput(3), sampleInput(4)};
    const double* trigger = sampleInput(1 + tapCount);
    double* outs[tapCount] = {sampleOutput(0), sampleOutput(1), sampleOutput(2), sampleOutput(3)};
    // One load serves the block: clearNow cannot lower the flag while process holds the mutex, and
    // a trigger inside the block raises the local copy.
    bool pending = clearPending.load(std::memory_order_relaxed);
    for (uint32_t j = 0; j < length; ++j) {
        const double delays[tapCount] = {taps[0][j], taps[1][j], taps[2][j], taps[3][j]};
        double values[tapCount];
        stepSample<K>(audio[j], delays, trigger[j], values, pending);
        for (int32_t t = 0; t < tapCount; ++t) outs[t][j] = values[t];
    }
}

void MultitapDelay::process() {
    if (m_sampleOut.size() < tapCount || sampleInputs.size() < numSampleIn) return;
    const uint32_t length = portBlockSize;
    // Waiting here could stall the audio thread behind the clearing of a large ring. A block that
    // misses the mutex is silent, and its input does not enter the ring.
    if (!mutex.tryLock()) {
        for (int32_t t = 0; t < tapCount; ++t) std::memset(sampleOutput(t), 0, length * sizeof(double));
        return;
    }
    if (!ring.data) {
        for (int32_t t = 0; t < tapCount; ++t) std::memset(sampleOutput(t), 0, length * sizeof(double));
    } else {
        switch (interpolation.load(std::memory_order_relaxed)) {
            case interpolation::truncation:
            case interpolation::rounding: runBlock<interpolation::truncation>(length); break;
            case interpolation::linear: runBlock<interpolation::linear>(length); break;
            case interpolation::spline4: runBlock<interpolation::spline4>(length); break;
            case interpolation::hermite: runBlock<interpolation::hermite>(length); break;
            case interpolation::spline6: runBlock<interpolation::spline6>(length); break;
            default: break;
        }
    }
    mutex.unlock();
}

// Holds the mutex across a whole run of one-sample steps, so the ring cannot be replaced between
// them. A successful lock needs its endCycle, or rebuilds and clears would wait without end.
void MultitapDelay::beginCycle() { cycleLocked = mutex.tryLock(); }

void MultitapDelay::endCycle() {
    // Unlocks just what beginCycle obtained; lowering the flag makes a step outside a cycle
    // silent.
    if (cycleLocked) mutex.unlock();
    cycleLocked = false;
}

void MultitapDelay::processDiscrete() {
    if (sampleOutputValues.size() < tapCount || sampleInputValues.size() < numSampleIn) return;
    double* out = sampleOutputValues.data();
    if (!cycleLocked || !ring.data) {
        std::fill(out, out + tapCount, 0.0);
        return;
    }
    const double* in = sampleInputValues.data();
    bool pending = clearPending.load(std::memory_order_relaxed);
    switch (interpolation.load(std::memory_order_relaxed)) {
        case interpolation::truncation:
        case interpolation::rounding: stepSample<interpolation::truncation>(in[0], in + 1, in[5], out, pending); break;
        case interpolation::linear: stepSample<interpolation::linear>(in[0], in + 1, in[5], out, pending); break;
        case interpolation::spline4: stepSample<interpolation::spline4>(in[0], in + 1, in[5], out, pending); break;
        case interpolation::hermite: stepSample<interpolation::hermite>(in[0], in + 1, in[5], out, pending); break;
        case interpolation::spline6: stepSample<interpolation::spline6>(in[0], in + 1, in[5], out, pending); break;
        default: break;
    }
}

}  // namespace quorel
