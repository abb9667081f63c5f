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
    static constexpr uint32_t headOneAlone = 2;
    static constexpr uint32_t fadeToHeadTwo = 0;
    static constexpr uint32_t headTwoAlone = 3;
    static constexpr uint32_t fadeToHeadOne = 1;

    BufferGranulator();
    ~BufferGranulator() override;

    void dspInfoChanged() override;
    void process() override;
    void stop() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    // Audio-side state, for inspection between blocks.
    uint32_t getPhase() const { return phase; }
    int32_t getFadeIndex() const { return fadeIndex; }
    int32_t getFadeLength() const { return fadeLength; }
    double getWindowValue(int32_t i) const { return windows[front].table[static_cast<size_t>(i)]; }
    double getPitch(int head) const { return head == 1 ? one.pitch : two.pitch; }
    double getLastStart() const { return lastStart; }
    uint32_t getWriteBlock() const { return writeBlock; }

private:
    struct Head {
        double pos = 0.0;
        double pitch = 0.0;
        int32_t count = 0;
        bool silent = false;
    };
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
    double wrap(double pos) const;
    void readRings(double pos, double& left, double& right) const;
    void walkPitch(Head& head);
    void enter(Head& head);
    void drawStaticLengths();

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
    int32_t fadeLength = 1;  // N of the window in use
    int32_t jitterUnit = 0;
    int32_t minStatic = 0;
    int32_t staticRange = 0;
    int32_t silenceThreshold = 0;
    double pitchLow = 0.0, pitchHigh = 0.0, pitchStep = 0.0, pitchHalfStep = 0.0;
    double stretch1 = 0.0, stretch2 = 0.0;
    bool frozen = false;
    Head one, two;
    double lastStart = 0.0;
    uint32_t phase = headOneAlone;
    int32_t fadeIndex = 0;
};

}  // namespace quorel
