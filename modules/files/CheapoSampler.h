#pragma once
// The Quibbet Sampler: twelve one-shot slots, one per pitch class, each playing its media-pool
// file's first channel on its own output from a note-on of any octave and channel, at the
// file's rate and a gain from the velocity, until a note-off, a note-on of velocity 0,
// controller 120 or 123, or the file's end. Voices render in groups of four samples.
//
// Threads: each slot's file is handed over through its own PendingMediaFile; the idle side
// takes pending files for a module no longer processed, under the block lock the audio thread
// only tries. The block's events are walked in place: nothing is allocated per block.

#include <array>
#include <atomic>
#include <cstdint>

#include "base/Mutex.h"
#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"
#include "engine/MediaPoolInterface.h"
#include "modules/files/PendingMediaFile.h"

namespace quorel {

class CheapoSampler : public Dorvel, public MediaPoolUser, public NonGuiIdleListener {
public:
    static constexpr int32_t slotCount = 12;
    static constexpr int32_t idShortcut = 12;
    static constexpr int32_t idMainVolume = 13;

    CheapoSampler();
    ~CheapoSampler() override;

    void process() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void fileAdded(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void fileRemoved(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void onNonGuiIdle() override;

    double mainVolume() const { return volume.load(); }
    bool voiceActive(int32_t slot) const { return voices[slot].active; }
    float voiceGain(int32_t slot) const { return voices[slot].gain; }

private:
    struct Voice {
        bool active = false;
        float gain = 0.0f;
        double position = 0.0;
        float length = 0.0f;
        const double* channel = nullptr;
        double step = 1.0;
    };
    struct Slot {
        PendingMediaFile chosen;
        std::atomic<bool> fileFound{false};
    };

    void applyPendingFile(int32_t slot);
    void applyEvent(const MIDIEvent& event);
    void render(uint32_t at, uint32_t n);

    // The last event list the block could not walk: kind 1 out of order, 2 beyond the block,
    // with the two positions of the log line; the kind is written last.
    void reportBadEvent(int32_t kind, int32_t a, int32_t b);
    std::atomic<int32_t> badKind{0}, badA{0}, badB{0};
    std::atomic<double> volume{0.0};
    std::array<Slot, slotCount> slots;
    std::array<Voice, slotCount> voices;
    IdleWatch idleWatch;
    MutexOLD blockLock{"DAFS"};
    DorvelContext* idleContext = nullptr;
    bool registered = false;
};

}  // namespace quorel
