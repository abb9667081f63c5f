#include "modules/control/Counter.h"

#include <cmath>
#include <vector>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DiscreteEvent.h"
#include "core/Parameter.h"
#include "modules/shared/CommandTable.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

// Inputs:  "Number of samples to increment at", "Reset Trigger Input"
// Outputs: "Counter Value"
// 0 "Min Value"  text box, default 1
// 1 "Max Value"  text box, default 16
const char* const intervalInputName = "Number of samples to increment at";
const char* const resetInputName = "Reset Trigger Input";
const char* const outputName = "Counter Value";

constexpr double largestFloat = 3.4028234663852886e38;
constexpr double editRange = 1000000.0;

const commands::Command ownCommands[] = {
    {"min_set", "Set the min value:\n[int]"},
    {"max_set", "Set the max value:\n[int]"},
};

Parameter* makeBound(ParameterSource* owner, int32_t id, const char* name, double value) {
    auto* bound = new Parameter(owner, id, translate(name), controlTextBox, true, value, -largestFloat, largestFloat,
                                0.01, "", 0, Parameter::curveLinear, "");
    bound->setUserMin(-editRange);
    bound->setUserMax(editRange);
    bound->setPresetRange(-editRange, editRange);
    return bound;
}

// Truncation toward zero that saturates instead of overflowing; NaN gives 0.
int32_t truncated(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

}  // namespace

Counter::Counter(int discrete) : discreteFlag(discrete) {
    if (discreteFlag == 0) {
        typeId = "com.quorel.Counter";
        numSampleIn = 2;
        numSampleOut = 1;
    } else {
        typeId = "com.quorel.discrete.Counter";
        numDiscreteIn = 2;
        numDiscreteOut = 1;
    }
    typeName = "Counter";
    NamedObject::setName("Counter");
    flags = (flags & ~flagRandomizeParameters) | flagValueSignal;

    parameters.emplace(idMinValue, makeBound(this, idMinValue, "Min Value", 1.0));
    parameters.emplace(idMaxValue, makeBound(this, idMaxValue, "Max Value", 16.0));
}

Counter::~Counter() = default;

void Counter::nameChannels() {
    if (inputPorts.size() >= 2) {
        inputPorts[0].name = translate(intervalInputName);
        inputPorts[1].name = translate(resetInputName);
    }
    if (!outputPorts.empty()) outputPorts[0].name = translate(outputName);
}

// A block can hold an advance at every sample plus the resets: the output list gets room for
// that up front, so the audio thread never grows it.
void Counter::reserveEvents() {
    if (discreteFlag == 0 || discreteOutputs.empty() || getDSPInfo() == nullptr) return;
    discreteOutputs[0].reserve(2 * static_cast<size_t>(getDSPInfo()->blockSize));
}

void Counter::initialize() { reserveEvents(); }

void Counter::dspInfoChanged() { reserveEvents(); }

// ---------------------------------------------------------------------------------------------
// Audio form

// Steps 2 to 5 of a step: the interval is already taken.
void Counter::advance(double resetInput) {
    ++phase;
    int32_t current = count.load(std::memory_order_relaxed);
    const int32_t low = getMin();
    if (truncated(resetInput) == 1) {
        current = low;
        phase = 1;
    }
    if (phase > interval) {
        current = current < getMax() ? current + 1 : low;
        phase = 1;
    }
    count.store(current, std::memory_order_relaxed);
}

double Counter::step(double intervalInput, double resetInput) {
    if (const int32_t i = truncated(intervalInput); i >= 1) interval = i;
    advance(resetInput);
    return static_cast<double>(getCount());
}

void Counter::process() {
    if (discreteFlag != 0) {
        processEvents();
        return;
    }
    if (sampleInputs.size() < 2 || m_sampleOut.empty()) return;
    const double* reset = sampleInput(1);
    double* out = sampleOutput(0);
    const uint32_t n = portBlockSize;
    if (n == 0) return;
    // The interval is read once per block, from its first sample.
    out[0] = step(sampleInput(0)[0], reset[0]);
    for (uint32_t i = 1; i < n; ++i) {
        advance(reset[i]);
        out[i] = static_cast<double>(getCount());
    }
}

void Counter::processDiscrete() {
    if (discreteFlag != 0 || sampleInputValues.size() < 2 || sampleOutputValues.empty()) return;
    sampleOutputValues[0] = step(sampleInputValues[0], sampleInputValues[1]);
}

// ---------------------------------------------------------------------------------------------
// Discrete form

void Counter::send(uint32_t offset, int32_t value) {
    std::vector<DiscreteEvent>& out = discreteOutputs[0];
    if (out.size() == out.capacity()) return;  // never grown here; the room was made for a full block
    out.push_back(DiscreteEvent::makeValue(offset, static_cast<double>(value)));
}

void Counter::tick(uint32_t offset) {
    const int64_t old = phase;
    if (phase < INT64_MAX) ++phase;
    if (!running || old < interval) return;
    const int32_t current = getCount();
    const int32_t next = current >= getMax() ? getMin() : current + 1;
    count.store(next, std::memory_order_relaxed);
    phase = 1;
    send(offset, next);
}

// Before the first interval event nothing advances and resets are ignored, but the phase keeps
// growing. The ticks up to a record carry the offsets one past each stepped sample; those after
// the last record start at its offset, so each block has exactly one tick per sample.
void Counter::processEvents() {
    if (discreteInputs.size() < 2 || discreteOutputs.empty()) return;
    mergeDiscreteInputs();
    const uint32_t n = portBlockSize;
    if (n == 0) return;
    uint32_t previous = 0;
    for (const DiscreteTimeSlice& slice : discreteTimeSlices) {
        // Input events lie inside the block; one that does not is taken at the block's last sample.
        const uint32_t t = slice.sampleOffset < n ? slice.sampleOffset : n - 1;
        for (uint32_t offset = previous + 1; offset <= t; ++offset) tick(offset);
        if (const int32_t at = slice.positions[0]; at >= 0 && static_cast<size_t>(at) < discreteInputs[0].size()) {
            const DiscreteEvent& event = discreteInputs[0][static_cast<size_t>(at)];
            if (event.kind == DiscreteEvent::valueKind) {
                interval = truncated(event.value);
                running = true;
            }
        }
        if (const int32_t at = slice.positions[1]; at >= 0 && static_cast<size_t>(at) < discreteInputs[1].size()) {
            const DiscreteEvent& event = discreteInputs[1][static_cast<size_t>(at)];
            if (running && truncated(event.value) != 0) {
                phase = 1;
                const int32_t low = getMin();
                count.store(low, std::memory_order_relaxed);
                send(t, low);
            }
        }
        previous = t;
    }
    for (uint32_t offset = previous; offset < n; ++offset) tick(offset);
}

// ---------------------------------------------------------------------------------------------
// Parameters and commands

void Counter::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1) {
        // After loading: the bounds are taken, the count is left as it is.
        minimum.store(intOf(getParameter(idMinValue)), std::memory_order_relaxed);
        maximum.store(intOf(getParameter(idMaxValue)), std::memory_order_relaxed);
    } else if (id == idMinValue && parameter != nullptr) {
        const int32_t low = intOf(parameter);
        minimum.store(low, std::memory_order_relaxed);
        if (getCount() < low) count.store(low, std::memory_order_relaxed);
    } else if (id == idMaxValue && parameter != nullptr) {
        const int32_t high = intOf(parameter);
        maximum.store(high, std::memory_order_relaxed);
        if (getCount() > high) count.store(high, std::memory_order_relaxed);
    }
}

void Counter::getCommands(std::vector<std::string>& names) {
    Dorvel::getCommands(names);
    commands::appendNames(ownCommands, names);
}

bool Counter::getCommandHelp(const std::string& name, std::string& help) {
    return Dorvel::getCommandHelp(name, help) || commands::findHelp(ownCommands, name, help);
}

// The commands do not check the order of the bounds; the panel does.
void Counter::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    const std::string command = commands::commandOf(address);
    const int32_t id = command == "min_set" ? idMinValue : command == "max_set" ? idMaxValue : -1;
    if (id < 0) {
        Dorvel::executeCommand(address, arguments);
        return;
    }
    if (arguments.empty() || arguments.front().type != OSCArgument::typeInt) return;
    Parameter* bound = getParameter(id);
    if (bound == nullptr) return;
    setParameterValue(bound, arguments.front().intValue);
    fireParameterUpdate(bound, true);
}

}  // namespace quorel
