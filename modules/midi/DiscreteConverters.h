#pragma once
// Four modules at the border of discrete events and the other streams:
// - Discrete To Audio: the value of the latest event as a step signal, held across blocks;
// - Audio To Discrete: value events from a signal, by one of seven sampling types (every change,
//   or once a block the minimum, maximum or mean, always or only when it differs);
// - Time Delta: the samples between successive events, across blocks;
// - Activity: a 1.0 event for every event.
// Time Delta and Activity pass their input through on their first output.
//
// Threads: the sampling type reaches the audio thread as an atomic; events that would not fit an
// output list are dropped there and logged from the idle side.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"
#include "modules/shared/IdleHandOver.h"

namespace quorel {

class DiscreteToAudio : public Dorvel {
public:
    DiscreteToAudio();
    void process() override;

private:
    double held = 0.0;
};

class AudioToDiscrete : public Dorvel {
public:
    static constexpr int32_t idSamplingType = 0;
    enum Type : int32_t { allChanges, minimum, minimumIfDifferent, maximum, maximumIfDifferent, average, averageIfDifferent };

    AudioToDiscrete();
    ~AudioToDiscrete() override;

    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void start() override;
    void process() override;

private:
    void send(uint32_t offset, double value);

    std::atomic<int32_t> type{allChanges};
    double last = 0.0;  // audio thread
    IdleHandOver idle;
};

class DiscreteTimeDelta : public Dorvel {
public:
    DiscreteTimeDelta();
    void nameChannels() override;
    void start() override;
    void stop() override;
    void process() override;

private:
    uint64_t counter = 0;
    bool waiting = true;
};

class DiscreteActivity : public Dorvel {
public:
    DiscreteActivity();
    void nameChannels() override;
    void process() override;
};

}  // namespace quorel
