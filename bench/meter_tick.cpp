// Metering with the meter record's atomic fields against the same rule on plain fields:
// - one 64-sample block metered on the audio thread (goal: at most 1.2 times the plain form);
// - the reading side of a 32-strip mixer panel's tick (every record taken and reset) against a
//   plain copy of 32 records.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <atomic>
#include <vector>

#include "core/DorvelPorts.h"

namespace {

using namespace quorel;

constexpr uint32_t blockLength = 64;
constexpr size_t strips = 32;

// The record as it was before its fields became atomics, with the same block rule.
struct PlainRecord {
    uint8_t clipped = 0;
    float decayingPeak = 0.0f;
    float maxPeak = 0.0f;
    float holdPeak = 0.0f;
    double holdTime = 0.0;
    uint8_t updated = 0;
    float signedPeak = 0.0f;
};

void plainMeterBlock(PlainRecord& meter, const double* samples, uint32_t count, double decay, double blockTime) {
    double peak = 0.0;
    double signedPeak = 0.0;
    for (uint32_t k = 0; k < count; ++k) {
        const double magnitude = std::fabs(samples[k]);
        if (magnitude > peak) {
            peak = magnitude;
            signedPeak = samples[k];
        }
    }
    meter.signedPeak = static_cast<float>(signedPeak);
    if (peak > 1.0001) meter.clipped = 1;
    const float q = static_cast<float>(std::min(peak, static_cast<double>(FLT_MAX)));
    meter.decayingPeak = q > meter.decayingPeak ? q : static_cast<float>(meter.decayingPeak * decay);
    if (meter.decayingPeak > meter.maxPeak) meter.maxPeak = meter.decayingPeak;
    if (q > meter.holdPeak) {
        meter.holdPeak = q;
        meter.holdTime = 0.0;
    }
    meter.holdTime += blockTime;
    if (meter.holdTime >= 1.0) meter.holdPeak = 0.0f;
    meter.updated = 1;
}

std::vector<double> block() {
    std::vector<double> samples(blockLength);
    for (uint32_t k = 0; k < blockLength; ++k) samples[k] = 0.8 * std::sin(0.37 * k);
    return samples;
}

void atomicBlock(benchmark::State& state) {
    const std::vector<double> samples = block();
    MeterRecord record;
    for (auto _ : state) {
        meterBlock(record, samples.data(), blockLength, 0.99, blockLength / 44100.0);
        benchmark::DoNotOptimize(&record);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(atomicBlock);

void plainBlock(benchmark::State& state) {
    const std::vector<double> samples = block();
    PlainRecord record;
    for (auto _ : state) {
        plainMeterBlock(record, samples.data(), blockLength, 0.99, blockLength / 44100.0);
        benchmark::DoNotOptimize(&record);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(plainBlock);

void panelTickReading(benchmark::State& state) {
    const std::vector<double> samples = block();
    std::vector<MeterRecord> records(strips);
    std::vector<MeterReading> snapshot(strips);
    for (MeterRecord& record : records) meterBlock(record, samples.data(), blockLength, 0.99, 0.001);
    for (auto _ : state) {
        // A new block in every record, as between two ticks (the same store on both sides).
        for (MeterRecord& record : records) record.updated.store(1, std::memory_order_relaxed);
        for (size_t k = 0; k < strips; ++k) takeMeterReading(records[k], snapshot[k]);
        benchmark::DoNotOptimize(snapshot.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(panelTickReading);

void plainCopy(benchmark::State& state) {
    const std::vector<double> samples = block();
    std::vector<PlainRecord> records(strips), snapshot(strips);
    for (PlainRecord& record : records) plainMeterBlock(record, samples.data(), blockLength, 0.99, 0.001);
    for (auto _ : state) {
        for (PlainRecord& record : records) record.updated = 1;
        for (size_t k = 0; k < strips; ++k) {
            snapshot[k] = records[k];
            records[k].maxPeak = 0.0f;
            records[k].clipped = 0;
            records[k].updated = 0;
        }
        benchmark::DoNotOptimize(snapshot.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(plainCopy);

}  // namespace
