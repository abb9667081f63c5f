#include "modules/audio/BLITGenerator.h"

#include <algorithm>
#include <cmath>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "modules/shared/Ports.h"

namespace quorel {

namespace {

constexpr uint32_t tailLength = BLITGenerator::kernelTaps;

// A band-limited step sampled at 2048 points (16 taps of 128 phases): the sum of the first 64
// odd harmonics with slowly decaying weights, centred on the middle point.
BLITGenerator::KernelTable buildKernel() {
    constexpr int32_t points = BLITGenerator::kernelPhases * BLITGenerator::kernelTaps;
    std::vector<double> step(points, 0.5);
    constexpr double angleStep = 0.00019173589585534288;  // pi / 16385
    double weight = 0.6435006435006435;                 // 1 / 1.554
    for (int32_t h = 1; h <= 127; h += 2) {
        const double amplitude = weight / h;
        const double harmonicStep = h * angleStep;
        for (int32_t n = 0; n < points; ++n) step[n] += amplitude * std::sin((n - 1024) * harmonicStep);
        weight *= 0.999;
    }
    BLITGenerator::KernelTable table{};
    for (int32_t r = 0; r < BLITGenerator::kernelPhases; ++r) {
        double* row = &table[static_cast<size_t>(r) * BLITGenerator::kernelTaps];
        const int32_t base = 127 - r;
        row[0] = step[base];
        for (int32_t k = 1; k < BLITGenerator::kernelTaps; ++k) row[k] = step[base + 128 * k] - step[base + 128 * (k - 1)];
        // The step does not quite reach 1 at its end: the rest goes to the two centre taps, so
        // every row sums to exactly 1.
        const double rest = (1.0 - step[2047 - r]) * 0.5;
        row[7] += rest;
        row[8] += rest;
    }
    return table;
}

}  // namespace

const BLITGenerator::KernelTable& BLITGenerator::kernel() {
    static const KernelTable table = buildKernel();
    return table;
}

BLITGenerator::BLITGenerator() {
    typeId = "com.quorel.BLIT";
    typeName = "BLIT";
    NamedObject::setName("BLIT");
    numSampleIn = 3;
    numSampleOut = 2;
    uiKind = uiNone;
    kernel();
}

BLITGenerator::~BLITGenerator() = default;

void BLITGenerator::initialize() {
    const size_t length = static_cast<size_t>(portBlockSize) + tailLength;
    unipolarWork.assign(length, 0.0);
    bipolarWork.assign(length, 0.0);
    unipolarTail.assign(length, 0.0);
    bipolarTail.assign(length, 0.0);
}

// The buffers follow the new block size; the carried tails are dropped with them.
void BLITGenerator::dspInfoChanged() { initialize(); }

void BLITGenerator::nameChannels() {
    if (inputPorts.size() < 3 || outputPorts.size() < 2) return;
    const double nyquist = dspInfo != nullptr ? dspInfo->sampleRate * 0.5 : 0.0;
    inputPorts[0].name = translate("Frequency Input (Hz)") + frequencyRangeSuffix(nyquist);
    inputPorts[1].name = translate("Amplitude Input [0, 1]");
    inputPorts[2].name = translate("Impulse Width ]0, 1[ (0.5 default)");
    outputPorts[0].name = translate("Unipolar pulse output");
    outputPorts[1].name = translate("Bipolar pulse output");
}

void BLITGenerator::stop() { clearChannels(true, portAllKinds); }

void BLITGenerator::addImpulse(double* buffer, double position, double weight) {
    const double* const table = kernel().data();
    // Positions are never negative: truncation is the floor.
    const int64_t start = static_cast<int64_t>(position);
    const int32_t row = static_cast<int32_t>((position - static_cast<double>(start)) * kernelPhases);
    const double* taps = table + static_cast<size_t>(row) * kernelTaps;
    double* at = buffer + start;
    for (int32_t k = 0; k < kernelTaps; ++k) at[k] += weight * taps[k];
}

void BLITGenerator::process() {
    if (sampleInputs.size() < 3 || m_sampleOut.size() < 2 || dspInfo == nullptr) return;
    const uint32_t n = portBlockSize;
    double* unipolarOut = sampleOutput(0);
    double* bipolarOut = sampleOutput(1);
    const double sampleRate = dspInfo->sampleRate;
    double frequency = sampleInput(0)[0];
    // Above the sample rate every clock segment would be shorter than a sample and the edges of
    // one block beyond bound: such frequencies play as the sample rate.
    if (frequency > sampleRate) frequency = sampleRate;
    const double period = sampleRate / frequency;  // at least one sample
    // Not a number is as silent as a frequency of 0, and so is a frequency too small for its
    // period to be a number of samples: the clock would never come back from it.
    if (!(frequency > 0.0) || !std::isfinite(period) || unipolarWork.size() < n + tailLength) {
        std::fill(unipolarOut, unipolarOut + n, 0.0);
        std::fill(bipolarOut, bipolarOut + n, 0.0);
        return;
    }

    double width = 0.5;
    if (hasCable(inputPorts, 2)) {
        width = sampleInput(2)[0];
        if (width <= 0.0)
            width = 0.0;
        else if (width >= 1.0)
            width = 1.0;
        else if (width != width)
            width = 0.5;
    }

    std::fill(unipolarWork.begin(), unipolarWork.begin() + n + tailLength, 0.0);
    std::fill(bipolarWork.begin(), bipolarWork.begin() + n + tailLength, 0.0);
    std::copy_n(unipolarTail.begin(), tailLength, unipolarWork.begin());
    std::copy_n(bipolarTail.begin(), tailLength, bipolarWork.begin());

    segmentLength[0] = period * width;
    segmentLength[1] = period * (1.0 - width);

    // A period of at least one sample holds two edges, so a block holds at most 2n + 2; the
    // limit only guards the bound.
    const uint32_t edgeLimit = 2 * n + 4;
    uint32_t edges = 0;
    const double end = n;
    while (nextEdge < end && edges < edgeLimit) {
        const int32_t previous = edgeState;
        const int32_t next = 1 - previous;
        addImpulse(unipolarWork.data(), nextEdge, 1.0);
        addImpulse(bipolarWork.data(), nextEdge, levels[previous] - levels[next]);
        edgeState = next;
        nextEdge += segmentLength[next];
        ++edges;
    }
    if (nextEdge < end) nextEdge = end;
    nextEdge -= end;

    std::copy_n(unipolarWork.begin() + n, tailLength, unipolarTail.begin());
    std::copy_n(bipolarWork.begin() + n, tailLength, bipolarTail.begin());

    const double* amplitude = sampleInput(1);
    for (uint32_t i = 0; i < n; ++i) {
        unipolarOut[i] = amplitude[i] * unipolarWork[i];
        bipolarOut[i] = amplitude[i] * bipolarWork[i];
    }
}

}  // namespace quorel
