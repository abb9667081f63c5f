/*
 * Fills its output with random values made by one of three recipes, chosen by the noise type.
 * process and processDiscrete both go through draw, which picks the recipe; the trigger form keeps
 * its last result in heldValue across samples and blocks. White and HP Tri draw from the shared
 * random source, while pink has its own generator, which all instances advance together.
 */
#include "modules/audio/NoiseGenerator.h"

#include <atomic>
#include <bit>
#include <string>
#include <vector>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/audio/shared/ModuleParameters.h"
#include "base/SharedRandom.h"

namespace quorel {

namespace {

std::atomic<uint64_t> g_pinkState{22222};

// The factor is 1 / 2147483647, so a draw from 0 to 2147483647 gives 0 to 1.
inline double drawUnit() { return static_cast<float>(sharedRandom() * 4.656612875245797e-10); }

// A trigger sample that is not a number draws as well.
inline bool triggers(double t) { return t == 1.0 || t != t; }

}  // namespace

uint64_t NoiseGenerator::pinkGeneratorState() { return g_pinkState.load(std::memory_order_relaxed); }

void NoiseGenerator::setPinkGeneratorState(uint64_t state) { g_pinkState.store(state, std::memory_order_relaxed); }

int64_t NoiseGenerator::drawPink() {
    const uint64_t state = g_pinkState.load(std::memory_order_relaxed) * 196314165ull + 907633515ull;
    g_pinkState.store(state, std::memory_order_relaxed);
    // The arithmetic shift keeps the top 24 of 64 bits with their sign, from -8388608 to 8388607.
    // Starting at 22222, the first new state is 4363401008145 and the draw is 3.
    return static_cast<int64_t>(state) >> 40;
}

NoiseGenerator::NoiseGenerator(int trigger) : triggerFlag(trigger) {
    typeId = triggerFlag == 1 ? "com.quorel.Noise.trigger" : "com.quorel.Noise";
    typeName = triggerFlag == 1 ? "Noise (trigger)" : "Noise";
    NamedObject::setName("Noise");
    numSampleIn = triggerFlag == 1 ? 1 : 0;
    numSampleOut = 1;
    flags |= flagValueSignal;
    uniform = drawUnit();

    static const char* const noiseTypes[] = {"White", "Pink", "HP Tri"};
    parameters.emplace(idNoiseType, makeChoice(this, idNoiseType, "Noise Type", noiseTypes));
}

NoiseGenerator::~NoiseGenerator() = default;

// Resets the pink rows, sum and counter. The HP Tri history, the held value and the process-wide
// generator run on.
void NoiseGenerator::initialize() { pink = PinkState(); }

void NoiseGenerator::nameChannels() {
    if (triggerFlag == 1 && !inputPorts.empty()) inputPorts[0].name = translate("Change value trigger");
}

void NoiseGenerator::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id != idNoiseType && id != -1) return;
    int32_t type = intOf(getParameter(idNoiseType), noiseType.load(std::memory_order_relaxed));
    noiseType.store(type, std::memory_order_relaxed);
}

double NoiseGenerator::drawWhite() { return static_cast<float>(sharedRandom() * 9.313225750491594e-10 - 1.0); }

double NoiseGenerator::drawPinkValue() {
    pink.index = (pink.index + 1) & pink.indexMask;
    if (pink.index != 0) {
        // The trailing zeros of the counter pick the row: 1 gives row 0, 2 row 1, 3 row 0, 4 row
        // 2, so row r is renewed every 2^(r+1) samples. Zero is left out because its 32 trailing
        // zeros would index past the rows.
        const int32_t row = std::countr_zero(pink.index);
        pink.runningSum -= pink.rows[row];
        const int64_t x = drawPink();
        pink.runningSum += x;
        pink.rows[row] = x;
    }
    // One fresh draw joins the sixteen rows for each sample. The 17 summed draws reach at most
    // 8388608 in size, so the result stays within 1.6 either way.
    const int64_t y = drawPink();
    return (1.6 * pink.scale) * static_cast<double>(pink.runningSum + y);
}

// 0.25 (u[n] - 3 u[n-1] + 3 u[n-2] - u[n-3]) over the uniform values u: within [-1, 1].
double NoiseGenerator::drawHPTri() {
    previousUniform = uniform;
    uniform = drawUnit();
    const double value = 0.25 * ((uniform - previousUniform) - difference2 + 2.0 * difference1);
    // The differences are stored as older minus newer, and difference2 must take difference1
    // before that is overwritten.
    difference2 = difference1;
    difference1 = previousUniform - uniform;
    return value;
}

bool NoiseGenerator::draw(int32_t type, double& value) {
    switch (type) {
        case typeWhite:
            value = drawWhite();
            return true;
        case typePink:
            value = drawPinkValue();
            return true;
        case typeHPTri:
            value = drawHPTri();
            return true;
        default:
            // value is left as it was, so the trigger form goes on holding its last one.
            return false;
    }
}

void NoiseGenerator::process() {
    if (m_sampleOut.empty()) return;
    double* out = sampleOutput(0);
    const int32_t type = noiseType.load(std::memory_order_relaxed);
    if (triggerFlag == 1) {
        if (sampleInputs.empty()) return;
        const double* trigger = sampleInput(0);
        for (uint32_t i = 0; i < portBlockSize; ++i) {
            if (triggers(trigger[i])) draw(type, heldValue);
            out[i] = heldValue;
        }
        return;
    }
    for (uint32_t i = 0; i < portBlockSize; ++i) draw(type, out[i]);
}

void NoiseGenerator::processDiscrete() {
    if (sampleOutputValues.empty()) return;
    const int32_t type = noiseType.load(std::memory_order_relaxed);
    if (triggerFlag == 1) {
        if (sampleInputValues.empty()) return;
        if (triggers(sampleInputValues[0])) draw(type, heldValue);
        sampleOutputValues[0] = heldValue;
        return;
    }
    draw(type, sampleOutputValues[0]);
}

}  // namespace quorel
