#pragma once
// The Looper: plays a loop cut out of a media-pool audio file, fitted to musical time. Every
// pooled file has a loop record (loop points, signature, beats, tempo, gain, interpolation,
// meter adaptation, stretching); the chosen file's record is what the parameters show. The
// loop becomes a region of quarter notes that the region streamer renders: at the file's own
// tempo, or at a sync source's tempo and position, with bars truncated or padded to the host's
// bar length ("Trunc-n-Mute"). The records are saved as "FileLoopInfos".
//
// Threads: parameters change on any thread but the audio thread's block reads a snapshot of
// the settings (atomic fields); the chosen file is handed over through PendingMediaFile. The
// records live on the main and parameter side under `recordsLock`, never touched by the audio
// thread. The region is rebuilt on the audio thread in storage made with the streamer.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/Mutex.h"
#include "core/Dorvel.h"
#include "core/GuiIdleListener.h"
#include "core/NonGuiIdleListener.h"
#include "engine/MediaPoolInterface.h"
#include "modules/audio/shared/AudioContextProvider.h"
#include "modules/files/AudioRegionStreamer.h"
#include "modules/files/PendingMediaFile.h"

namespace quorel {

class QxAudioFile;

struct FileLoopInfo {
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
    double beats = 4.0;
    double bpm = 120.0;
    uint8_t rootKey = 255;
    uint8_t loopFlag = 0;
    int32_t loopStart = 0;
    int32_t loopEnd = 1;
    float fileAmplitude = 0.0f;
    int32_t stretchType = 0;
    float grainSize = 0.0f;
    int32_t meterAdaptation = 0;
    int32_t interpolation = 0;
    float pitchCents = 0.0f;

    // What the region depends on.
    bool sameRegion(const FileLoopInfo& o) const {
        return timeSigNumerator == o.timeSigNumerator && timeSigDenominator == o.timeSigDenominator &&
               beats == o.beats && bpm == o.bpm && rootKey == o.rootKey && loopFlag == o.loopFlag &&
               loopStart == o.loopStart && loopEnd == o.loopEnd;
    }
    static FileLoopInfo ofFile(QxAudioFile& file);
};

// "FileLoopInfos": one line per record, name and twelve fields each after ";", then ";".
std::string writeFileLoopInfos(const std::map<std::string, FileLoopInfo>& records);
// Replaces the records of the lines read; unreadable numbers are logged and fields that would
// make the loop divide by zero or run without bound fall back to their defaults.
void readFileLoopInfos(const std::string& text, std::map<std::string, FileLoopInfo>& records);

class AudioFileLooper2 : public Dorvel,
                         public MediaPoolUser,
                         public AudioContextProvider,
                         public GuiIdleListener,
                         public NonGuiIdleListener {
public:
    static constexpr int32_t idAudioFile = 0;
    static constexpr int32_t idShortcut = 1;
    static constexpr int32_t idMainAmplitude = 2;
    static constexpr int32_t idFileAmplitude = 3;
    static constexpr int32_t idInterpolation = 4;
    static constexpr int32_t idNumerator = 5;
    static constexpr int32_t idDenominator = 6;
    static constexpr int32_t idBeats = 7;
    static constexpr int32_t idBPM = 8;
    static constexpr int32_t idInPoint = 9;
    static constexpr int32_t idOutPoint = 10;
    static constexpr int32_t idMeterAdaptation = 11;
    static constexpr int32_t idStretchType = 12;
    static constexpr int32_t idPitchShift = 13;
    static constexpr int32_t idGrainSize = 14;
    static constexpr int32_t idUpdateLoopPoints = 15;

    AudioFileLooper2();
    ~AudioFileLooper2() override;

    void preSave() override;
    void postLoad() override;
    void dspInfoChanged() override;
    void process() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void fileAdded(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void fileRemoved(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    // One marker: the play position as a fraction of the file's length.
    uint32_t getNumMarkers() override { return 1; }
    float getMarkerPosition(uint32_t index) override { return index == 0 ? getPlayPosition() : 0.0f; }
    float getPlayPosition();
    void onGuiIdle(double elapsedMilliseconds) override;
    void onNonGuiIdle() override;

    // Tests and the panel.
    const AudioRegionStreamer* regionStreamer() const { return streamer.get(); }
    bool hasRecord(const std::string& name);
    FileLoopInfo record(const std::string& name);
    FileLoopInfo settings() const { return snapshot(); }
    double playPosition() const { return playhead; }

private:
    struct SharedInfo {
        std::atomic<int32_t> timeSigNumerator{4}, timeSigDenominator{4};
        std::atomic<double> beats{4.0}, bpm{120.0};
        std::atomic<uint8_t> rootKey{255}, loopFlag{0};
        std::atomic<int32_t> loopStart{0}, loopEnd{1}, meterAdaptation{0};
    };

    void setPendingFile(QxAudioFile* file);
    void loadRecord(const FileLoopInfo& info, bool fromChoice);
    void whenFound(void (*write)(FileLoopInfo&, double), double value);
    void loopPoints(int32_t id);
    void beatsFromTempo();
    void announce(int32_t id);
    void publish();
    FileLoopInfo snapshot() const;
    void applyPendingFile();
    void buildRegion(const FileLoopInfo& info, bool synced, double hostBar, double tempo);
    double fileRateForBeats();
    void joinIdleLists();
    void leaveIdleLists();

    std::unique_ptr<AudioRegionStreamer> streamer;
    std::atomic<float> mainGainTarget{0.0f};
    float mainGain = 0.0f;
    float mainGainStep = 0.0f;
    std::atomic<float> fileGainTarget{0.0f};
    float fileGain = 0.0f;
    float fileGainStep = 0.0f;
    std::atomic<bool> ramping{false};
    std::atomic<bool> rampStart{false};
    int32_t rampLength = 256;
    int32_t rampRemaining = 0;
    PendingMediaFile chosen;
    QxAudioFile* currentFile = nullptr;  // audio thread
    std::atomic<bool> fileFound{false};
    bool builtSynced = false;
    double playhead = 0.0;
    FileLoopInfo currentInfo;  // parameter side
    SharedInfo shared;         // what the audio thread reads of it
    FileLoopInfo builtInfo;    // audio thread
    double builtHostBar = 4.0;
    std::string currentName;
    std::map<std::string, FileLoopInfo> loopInfos;
    std::recursive_mutex recordsLock;  // loopInfos and currentName; never the audio thread
    std::atomic<bool> loading{false};
    std::atomic<bool> rebuildRequested{false};
    double positionTimer = 0.0;
    double reportedPosition = 0.0;
    IdleWatch idleWatch;
    std::atomic<uint32_t> currentFrames{0};  // of the current file, for the play position
    MutexOLD blockLock{"DAFL"};  // the audio thread's block against the idle side's hand-over
    DorvelContext* idleContext = nullptr;
    bool registered = false;
};

}  // namespace quorel
