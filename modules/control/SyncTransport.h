#pragma once
// A free-running tape-machine transport: play, pause, locate, tempo, time signature and a loop
// between an In and an Out point. It has no ports; followers read its transport record.
//
// Threads: the sync-source update runs once per block on the audio thread and alone owns the
// current position. Parameter changes and commands (main, OSC or host thread) reach it only
// through the atomic values below: requests, pending locates and moves, and the In and Out
// points as quarter-note positions.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Dorvel.h"
#include "core/MusicalTime.h"
#include "core/SyncSource.h"

namespace quorel {

class SyncTransport : public Dorvel, public SyncSource {
public:
    static constexpr int32_t idPlay = 0;
    static constexpr int32_t idPause = 1;
    static constexpr int32_t idHome = 2;
    static constexpr int32_t idRewind = 3;
    static constexpr int32_t idFF = 4;
    static constexpr int32_t idEnd = 5;
    static constexpr int32_t idBPM = 6;
    static constexpr int32_t idNumerator = 7;
    static constexpr int32_t idDenominator = 8;
    static constexpr int32_t idLoopMode = 9;
    static constexpr int32_t idInPPQ = 10;
    static constexpr int32_t idOutPPQ = 11;

    SyncTransport();
    ~SyncTransport() override;

    void initialize() override;
    void process() override {}
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;

    // Brings the record up to date for one block, then hands it out.
    void updateSyncInfo();
    void broadcastSyncInfo() override { updateSyncInfo(); }
    std::string getSyncSourceUID() override { return getUID(); }

    // Goes to the position (quarter notes): at once while stopped, and at the next playing update.
    void locate(double position);
    // The point from a "bars.beats.ticks" text (musical) or a quarter-note text; returns the
    // point's text. A bad text is logged and leaves the point as it was.
    std::string setIn(const std::string& musicalText, const std::string& ppqText, double& result, bool musical);
    std::string setOut(const std::string& musicalText, const std::string& ppqText, double& result, bool musical);

    // Reading side of the panel.
    double getInPPQ() const { return inPoint.load(std::memory_order_relaxed); }
    double getOutPPQ() const { return outPoint.load(std::memory_order_relaxed); }
    double getPosition() const { return position.load(std::memory_order_relaxed); }
    bool isPlaying() const { return rolling.load(std::memory_order_relaxed); }
    int32_t getNumerator() const { return signature.load(std::memory_order_relaxed) >> 8; }
    int32_t getDenominator() const { return signature.load(std::memory_order_relaxed) & 0xff; }
    // The In, Out and signature moved on the module's side since the panel last asked.
    bool takePointsChanged() { return pointsChanged.exchange(false, std::memory_order_relaxed); }
    // The point as bars, beats and ticks in the signature in force.
    MusicalTime pointTime(double quarters) const;
    // The position the panel shows: a locate made while stopped at once, else the last update's.
    MusicalTime currentTime() const { return pointTime(controlPosition()); }
    // A locate or a bar step that the next playing update has still to apply.
    bool movePending() const {
        return pendingLocate.load(std::memory_order_relaxed) != -1.0 ||
               pendingMove.load(std::memory_order_relaxed) != 0.0;
    }

private:
    std::string setPoint(bool in, const std::string& musicalText, const std::string& ppqText, double& result,
                         bool musical);
    void takeSignatureRequest();
    bool requestDiffers() const;
    double controlPosition() const;
    void step(int32_t id, double direction);
    void setKeepingBarStart(double x);

    bool registeredSource = false;

    std::atomic<bool> play{false};
    std::atomic<bool> pause{false};
    std::atomic<bool> loopMode{false};
    std::atomic<double> bpm{120.0};
    std::atomic<int32_t> requestedNumerator{4};
    std::atomic<int32_t> requestedDenominator{4};
    std::atomic<int32_t> signature{4 << 8 | 4};  // in force: numerator << 8 | denominator
    std::atomic<double> pendingLocate{0.0};     // -1: none
    std::atomic<double> pendingMove{0.0};       // 0: none
    std::atomic<double> positionRequest;        // not a number: none; applied at the next update
    std::atomic<bool> positionChanged{false};
    std::atomic<bool> signatureDue{true};
    std::atomic<bool> pointsChanged{false};
    std::atomic<bool> rolling{false};
    std::atomic<double> inPoint{0.0};
    std::atomic<double> outPoint{512.0};
    std::atomic<double> position{0.0};  // the current position as last published

    // Audio thread only.
    MusicalTime current;
    double samplePos = 0.0;
    double lastBarStart = 0.0;
    bool previousPlaying = false;
    bool previousLoop = false;
    double previousIn = 0.0;
    double previousOut = 0.0;
};

}  // namespace quorel
