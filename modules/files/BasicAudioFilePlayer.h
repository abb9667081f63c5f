#pragma once
// The Basic Audio File Player: reads a file of the media pool at the position its input gives for
// every sample, while a gate is open and a trigger has started it. Variant 1 chooses the file
// with "Audio File", variant 2 by an input carrying an index into the pool's audio files.
//
// Threads: a file chosen by name is resolved on the parameter side and handed to the audio
// thread through PendingMediaFile; the audio thread adopts it at the start of a block, the idle
// side for a module no longer processed. Variant 2 reads its own table of the pool's
// audio paths, rebuilt on the main side under the module's mutex "DBAP", which the audio thread
// only try-locks. Media-pool references are taken and released with the pool's never-waiting
// calls.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"
#include "engine/MediaPoolInterface.h"
#include "modules/files/PendingMediaFile.h"

namespace quorel {

class QxAudioFile;

class BasicAudioFilePlayer : public Dorvel, public MediaPoolUser, public NonGuiIdleListener {
public:
    static constexpr int32_t idAudioFile = 0;
    static constexpr int32_t idShortcut = 1;
    static constexpr int32_t idInterpolation = 2;
    static constexpr uint32_t maxOutputs = 8;

    BasicAudioFilePlayer(int32_t variant, uint32_t channels);
    ~BasicAudioFilePlayer() override;

    void dspInfoChanged() override;
    void nameChannels() override;
    void process() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void fileAdded(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void fileRemoved(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void onNonGuiIdle() override;

    bool byIndex() const { return secondVariant; }

private:
    struct Current {
        const std::string* path = nullptr;  // the reference's path (a slot's or an index table entry)
        QxAudioFile* file = nullptr;
        const double* channels[maxOutputs] = {};
        double length = 0.0;
        double rate = 0.0;
    };

    void choose(const std::string& uniqueName);
    void adoptPending();
    void makeCurrent(const std::string* path, QxAudioFile* file);
    void dropCurrent();
    void resolveIndex(double input);
    void rebuildIndexTable();
    double engineRate() const;

    const bool secondVariant;
    const uint32_t outputCount;
    std::atomic<int32_t> interpolationKind{5};
    PendingMediaFile chosen;  // variant 1
    IdleWatch idleWatch;
    MutexOLD blockLock{"DBAF"};  // variant 1: the audio thread's block against the idle side's hand-over
    DorvelContext* idleContext = nullptr;
    Current current;
    bool playing = false;
    int32_t lastIndex = 0;
    MutexOLD tableLock{"DBAP"};
    std::vector<std::string> indexPaths;  // variant 2: the pool's audio files in its order
    bool registered = false;
};

}  // namespace quorel
