#pragma once
// Convolves a signal with an impulse of up to 4096 points, drawn point by point (4096 point
// parameters) or taken from the first channel of a pooled audio file; "Length" limits the
// points in use and "Fade out impulse" shapes the tail with the settings' 6 ms fade. A second
// output gives half the length, the delay of a symmetric impulse.
//
// Threads: parameter changes run on the non-audio threads (host automation reaches modules
// through the idle side) and edit the module's own copy of the impulse under a writer lock;
// every change then publishes the working impulse with its length as one set through a
// three-slot exchange. The audio thread takes the newest set at the start of each block or
// sample, so it never reads an impulse that is being rewritten or a length that does not belong
// to it. All memory is made at construction.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/Mutex.h"
#include "core/Dorvel.h"
#include "engine/MediaPoolInterface.h"

namespace quorel {

class FIRTable : public Dorvel, public MediaPoolUser {
public:
    static constexpr int32_t pointCount = 4096;
    static constexpr int32_t idAudioFile = 1560000;
    static constexpr int32_t idMediaPoolShortcut = 1560001;
    static constexpr int32_t idLength = 1560002;
    static constexpr int32_t idFadeOut = 1560003;

    // The first channel of an audio file the media pool holds in memory.
    struct PooledAudio {
        const double* samples = nullptr;
        size_t frames = 0;
    };

    FIRTable();
    ~FIRTable() override;

    void nameChannels() override;
    void process() override;
    void processDiscrete() override;  // the one-sample step
    void initialize() override {}
    void parameterChanged(int32_t id, Parameter* parameter) override;

    // What the media pool tells its audio users (kind 0 audio, 1 MIDI, 2 phase vocoder).
    void fileAdded(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void fileRemoved(const std::string& path, const std::string& uniqueName, int32_t kind) override;

    // The parameter side's view: the length, the points as set and the faded impulse.
    int32_t getLength() const { return length; }
    double getRawPoint(int32_t i) const { return raw[static_cast<size_t>(i)]; }
    double getWorkingPoint(int32_t i) const { return staging[static_cast<size_t>(i)]; }
    const std::string& getCurrentFile() const { return currentFile; }

protected:
    // The first channel of the pooled audio file under the unique name; false when the media
    // pool holds no such audio file.
    virtual bool findPooledAudio(const std::string& uniqueName, PooledAudio& out) const;

private:
    struct ImpulseSet {
        std::array<double, pointCount> working;
        int32_t length;
    };
    using Points = std::array<double, pointCount>;

    void refade();
    void takeFile(const std::string& name);
    void loadPass();
    void publish();
    // Audio thread.
    const ImpulseSet& adoptNewest();
    double convolve(const ImpulseSet& set, double x);

    // Parameter side, under writerLock.
    MutexOLD writerLock{"FIRT", true};
    std::unique_ptr<Points> rawPoints;
    std::unique_ptr<Points> stagingPoints;
    double* raw = nullptr;
    double* staging = nullptr;
    int32_t length = pointCount;
    std::string currentFile;
    bool collecting = false;  // a file is being taken: publish once at its end

    // The three-slot hand-over: the writer owns writeSlot, the audio thread readSlot, and the
    // third is in `spare`, marked fresh when it holds a set the audio thread has not taken yet.
    static constexpr int32_t freshMark = 4;
    std::unique_ptr<ImpulseSet[]> sets;
    int32_t writeSlot = 0;
    int32_t readSlot = 1;
    std::atomic<int32_t> spare{2};

    // Audio thread: the last inputs, newest at 0.
    std::unique_ptr<Points> history;
    MediaPoolInterface* pool = nullptr;
};

}  // namespace quorel
