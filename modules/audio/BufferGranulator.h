#pragma once
// Stereo granular effect on the last 100 blocks of its inputs. Two read heads take turns: one
// plays a grain alone for a random static length, then a raised-cosine crossfade hands over to
// the other, which has jumped near the previous grain's start. Each head's speed (the pitch)
// wanders inside a range; grains may be silenced at random; the grain start moves through the
// ring at the stretch rate; the ring can be frozen.
//
// Threads: process runs on the audio thread and takes everything the parameter side writes at
// the start of its block: the parameter values from atomics, and the crossfade window as a
// whole table of a triple buffer (the parameter side fills a spare table and swaps it in), so
// a window and its length are never seen half rebuilt.

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/Dorvel.h"
#include "modules/audio/shared/GrainEngine.h"

namespace quorel {

class BufferGranulator : public Dorvel {
public:
    static constexpr int32_t idMinStatic = 0;
    static constexpr int32_t idMaxStatic = 1;
    static constexpr int32_t idZeroPercent = 2;
    static constexpr int32_t idMinPitch = 3;
    static constexpr int32_t idMaxPitch = 4;
    static constexpr int32_t idChangePitch = 5;
    static constexpr int32_t idStretch1 = 6;
    static constexpr int32_t idStretch2 = 7;
    static constexpr int32_t idFade = 8;
    static constexpr int32_t idFreeze = 9;
    static constexpr int32_t parameterCount = 10;
    static constexpr uint32_t ringBlocks = 100;

    // Phases.
    static constexpr uint32_t headOneAlone = GrainEngine::headOneAlone;
    static constexpr uint32_t fadeToHeadTwo = GrainEngine::fadeToHeadTwo;
    static constexpr uint32_t headTwoAlone = GrainEngine::headTwoAlone;
    static constexpr uint32_t fadeToHeadOne = GrainEngine::fadeToHeadOne;

    BufferGranulator();
    ~BufferGranulator() override;

    void dspInfoChanged() override;
    void process() override;
    void stop() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    // Audio-side state, for inspection between blocks.
    uint32_t getPhase() const { return engine.phase; }
    int32_t getFadeIndex() const { return engine.fadeIndex; }
    int32_t getFadeLength() const { return engine.fadeLength; }
    double getWindowValue(int32_t i) const { return windows[front].table[static_cast<size_t>(i)]; }
    double getPitch(int head) const { return head == 1 ? engine.one.pitch : engine.two.pitch; }
    double getLastStart() const { return engine.lastStart; }
    uint32_t getWriteBlock() const { return writeBlock; }

private:
    struct Window {
        std::vector<double> table;
        int32_t length = 1;
    };
    static constexpr uint32_t dirty = 4;  // in `middle`: a table the audio thread has not taken

    void reset();
    static void fillWindow(Window& window, int32_t length);
    int32_t fadeFromParameter() const;
    void publishWindow(int32_t length);
    void takeWindow();
    void readParameters();
    void readRings(double pos, double& left, double& right) const;

    std::atomic<double> settings[parameterCount];  // the parameter values, taken at block start
    uint32_t bs = 0;
    std::vector<double> ringL, ringR;
    uint32_t writeBlock = 0;
    float ringLength = 0.0f;
    // Triple buffer: `front` is the audio thread's, `back` the builder's, `middle` in between.
    Window windows[3];
    uint32_t front = 0;
    uint32_t back = 2;
    std::atomic<uint32_t> middle{1};
    std::atomic_flag building = ATOMIC_FLAG_INIT;
    std::atomic<int32_t> wantedFade{1};
    bool frozen = false;
    GrainEngine engine;
};

}  // namespace quorel
