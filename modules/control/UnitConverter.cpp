/*
 * Runs numbers through one formula chosen by an operator index. The index is an atomic:
 * parameterChanged stores it, and process and processDiscrete load it once per call, so a whole
 * block uses one conversion. Both lead to convert, except that the block path handles dB to linear
 * and linear to dB with its own loops over scratch arrays. The time factors and those arrays come
 * from initDSP, which initialize and dspInfoChanged call; until it has run with a dspInfo, the
 * factors are zero and the block path uses convert for every row.
 */
#include "modules/control/UnitConverter.h"

#include <cmath>
#include <limits>
#include <string>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DiscreteEvent.h"
#include "core/Parameter.h"
#include "core/SystemProbe.h"

namespace quorel {

namespace {

// Choice texts and the name the module takes for each conversion, by operator index.
const char* const choiceTexts[UnitConverter::conversionCount] = {
    "ms to samples",
    "samples to ms",
    "period of freq to ms",
    "ms to period of freq",
    "dB to linear",
    "linear to dB",
    "MIDI note to freq",
    "freq to MIDI note",
    "cent to freq ratio",
    "freq ratio to cent",
    "MIDI 7bit to normalized [0,1]",
    "Normalized [0,1] to MIDI 7bit",
    "MIDI 14bit to normalized [0,1]",
    "MIDI 14bit to normalized [-1,1]",
    "Normalized [0,1] to MIDI 14bit",
    "Normalized [-1,1] to MIDI 14bit"};
// Shorter than the choice texts, so rows 12 and 13 share one name, as do rows 14 and 15. Both
// arrays must keep the row order of the switch in convert.
const char* const labels[UnitConverter::conversionCount] = {
    "ms to samples",      "samples to ms",          "period of freq to ms",     "ms to period of freq",
    "dB to linear",       "linear to dB",           "MIDI note to freq",        "freq to MIDI note",
    "cent to freq ratio", "freq ratio to cent",     "MIDI to normalized",       "Normalized to MIDI",
    "MIDI 14bit to normalized", "MIDI 14bit to normalized", "Normalized to MIDI 14bit", "Normalized to MIDI 14bit"};

constexpr double lowestDouble = -1.7976931348623157e308;

// Its own inverse, which is why rows 2 and 3 share it: 500 Hz gives 2 ms and 2 ms gives 500 Hz.
// The sign is dropped, and zero maps to zero instead of infinity.
double periodToMs(double x) { return x == 0.0 ? 0.0 : 1000.0 / std::fabs(x); }

// A note number outside the table (or no number at all) has no frequency.
double noteToFrequency(double x) {
    // The cast below is defined only when the truncated value fits 32 bits. The negated test also
    // turns NaN away.
    if (!(x > -2147483649.0 && x < 2147483648.0)) return 0.0;
    // Truncates toward zero, so 69.9 still reads note 69 and -0.5 reads note 0.
    const int32_t n = static_cast<int32_t>(x);
    return n >= 0 && n < noteCount ? static_cast<double>(noteFrequencies[n]) : 0.0;
}

// Nearest note, held to 0..127; zero, negative and NaN frequencies give 0.
double frequencyToNote(double x) {
    if (!(x > 0.0)) return 0.0;
    // Twelve steps per doubling; subtracting 2.5 rather than 3 makes floor round to the nearest
    // note. For 440: 440 * 0.1454... = 64, six doublings, 72 - 2.5 = 69.5, floor 69.
    const double position = std::floor(std::log(x * 0.14545454545454545) * 17.312340490667548 - 2.5);
    if (position > 127.0) return 127.0;
    if (position < 0.0) return 0.0;
    const int32_t n = static_cast<int32_t>(std::lrint(position));
    return n > 127 ? 127.0 : static_cast<double>(n);
}

// Values beyond the integer range keep only what an in-range truncation would: nothing.
double normalizedTo7Bit(double x) {
    // The added half makes truncation round: 0.5 gives 64.0 and so 64, 1.0 gives 127.5 and so 127.
    const double scaled = x * 127.0 + 0.5;
    if (!(std::fabs(scaled) < 9.0e18)) return 0.0;
    // Going through the signed type first keeps negative values defined. The mask keeps the low
    // eight bits and does not clamp to 127: an input of 2.0 gives 254.
    return static_cast<double>(static_cast<uint64_t>(static_cast<int64_t>(scaled)) & 0xFFu);
}

// Single-precision version for the sample paths; the event form computes the same ratio in double,
// so the two can differ in the last digits. 1200 cents gives 2.
double centToRatioSingle(double x) {
    const float exponent = static_cast<float>(x * 0.0008333333535119891);
    return static_cast<double>(std::exp2f(exponent));
}

}  // namespace

UnitConverter::UnitConverter(int discrete) : discreteFlag(discrete) {
    if (discreteFlag == 0) {
        typeId = "com.quorel.UnitConverter";
        numSampleIn = 1;
        numSampleOut = 1;
    } else {
        typeId = "com.quorel.discrete.UnitConverter";
        numDiscreteIn = 1;
        numDiscreteOut = 1;
    }
    flags |= flagValueSignal;
    typeName = "Unit Converter";
    NamedObject::setName("Unit Converter");

    // The value is the row index itself, from 0 to 15 in whole steps, so the choices must be added
    // in table order.
    auto* op = new Parameter(this, idOperator, translate("Operator"), 3, true, 0.0, 0.0,
                             static_cast<double>(conversionCount - 1), 1.0, "", 0, Parameter::curveLinear, "");
    std::vector<std::string> choices;
    for (const char* text : choiceTexts) choices.push_back(translate(text));
    op->setChoices(choices);
    parameters.emplace(idOperator, op);
}

UnitConverter::~UnitConverter() = default;

void UnitConverter::initialize() { initDSP(); }

void UnitConverter::dspInfoChanged() { initDSP(); }

// Sizes the scratch arrays here so that process need not allocate. At 48000 Hz msToSamples is 48.
void UnitConverter::initDSP() {
    if (dspInfo == nullptr) return;
    msToSamples = dspInfo->sampleRate * 0.001;
    samplesToMs = dspInfo->samplePeriod * 1000.0;
    work.assign(dspInfo->blockSize, 0.0);
    bases.assign(dspInfo->blockSize, 10.0);
}

// An index outside the table returns the input unchanged. eventForm matters only for row 8.
double UnitConverter::convert(int32_t op, double x, bool eventForm) const {
    switch (op) {
        case 0: return x * msToSamples;
        case 1: return x * samplesToMs;
        case 2:
        case 3: return periodToMs(x);
        case 4: return std::pow(10.0, 0.05 * x);
        case 5: return x > 0.0 ? 20.0 * std::log10(x) : lowestDouble;
        case 6: return noteToFrequency(x);
        case 7: return frequencyToNote(x);
        case 8: return eventForm ? std::pow(2.0, x * (1.0 / 1200.0)) : centToRatioSingle(x);
        // The factor is 1200 / log10(2), so a ratio of 2 gives 1200 cents.
        case 9: return std::log10(x) * 3986.313713864835;
        case 10: return x * 0.007874015748031496;
        case 11: return normalizedTo7Bit(x);
        case 12: return x * 6.103888176768602e-05;
        // Maps 0 to -1 and 16383 to 1; row 15 is the inverse. Rows 14 and 15 do not round, so 0 in
        // row 15 gives 8191.5.
        case 13: return x * 0.00012207776353537203 - 1.0;
        case 14: return x * 16383.0;
        case 15: return x * 8191.5 + 8191.5;
        default: return x;
    }
}

void UnitConverter::process() {
    const int32_t op = operatorIndex.load(std::memory_order_relaxed);
    if (discreteFlag != 0) {
        if (discreteInputs.empty() || discreteOutputs.empty()) return;
        for (const DiscreteEvent& event : discreteInputs[0]) {
            // Works on a copy, leaving the input list untouched. Events of other kinds pass
            // through unchanged and in order.
            DiscreteEvent copy = event;
            if (copy.kind == DiscreteEvent::valueKind) copy.value = convert(op, copy.value, true);
            discreteOutputs[0].push_back(copy);
        }
        return;
    }
    if (sampleInputs.empty() || m_sampleOut.empty()) return;
    const double* in = sampleInput(0);
    double* out = sampleOutput(0);
    const uint32_t n = portBlockSize;
    // Arrays shorter than the block send it to the per-sample branch below instead of overrunning
    // them.
    if (op == 4 && work.size() >= n && bases.size() >= n) {
        // The whole block as one element-wise power: bases raised to the scaled levels.
        for (uint32_t i = 0; i < n; ++i) work[i] = 0.05 * in[i];
        for (uint32_t i = 0; i < n; ++i) out[i] = std::pow(bases[i], work[i]);
    } else if (op == 5 && work.size() >= n) {
        // No floor here: 0 gives minus infinity and a negative sample NaN.
        for (uint32_t i = 0; i < n; ++i) work[i] = std::log10(in[i]);
        for (uint32_t i = 0; i < n; ++i) out[i] = work[i] * 20.0;
    } else {
        for (uint32_t i = 0; i < n; ++i) out[i] = convert(op, in[i], false);
    }
}

void UnitConverter::processDiscrete() {
    if (sampleInputValues.empty() || sampleOutputValues.empty()) return;
    sampleOutputValues[0] = convert(operatorIndex.load(std::memory_order_relaxed), sampleInputValues[0], false);
}

// The rename runs on the instance's own thread, never on the caller's.
void UnitConverter::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // An id of -1 stands for all parameters, so the index is refreshed then too.
    if (id != idOperator && id != -1) return;
    Parameter* op = id == idOperator && parameter != nullptr ? parameter : getParameter(idOperator);
    if (op == nullptr) return;
    int32_t index = 0;
    op->getValue(index);
    operatorIndex.store(index, std::memory_order_relaxed);
    // The pass after init or loading keeps the stored name.
    if (id != idOperator) return;
    // An index outside the table keeps the current name.
    std::string name = getName();
    if (index >= 0 && index < conversionCount) name = translate(labels[index]);
    setName(name);  // deferred to the engine instance's thread
}

}  // namespace quorel
