#pragma once
// The bridge's block path, host side: the host's process calls and what precedes them (its
// events), handed to the child in the shared block one synchronous hand-over per call, the wait
// for the child's answer, and the block given up on when it does not come in time.
// The host's audio thread: no allocation, no lock; the only waits are on the block's word.


#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/vst2/VstInterface.h"
#include "plugin/BridgeChild.h"
#include "plugin/BridgeProtocol.h"

namespace quorel::bridge {

class BridgeBlockPath {
public:
    BridgeBlockPath(AEffect& effect, audioMasterCallback host, BridgeChild& child);

    // effProcessEvents: the events wait for the next block.
    VstIntPtr stageEvents(const VstEvents* events);
    // A value the host set at STAMP (see BridgeHostState::setParameter): set on the host's audio
    // thread, it goes with the next block too, in order with the events (it is pending in the
    // shared block in any case).
    void stageParameter(VstInt32 index, float value, uint64_t stamp);
    template <typename T>
    void process(T** inputs, T** outputs, VstInt32 frames, ProcessKind kind);

    bool onAudioThread() const;
    // Main thread: the rate a live block's time is reckoned by; whether the host sends time info.
    void setSampleRate(float rate) { sampleRate.store(rate, std::memory_order_relaxed); }
    void offerTimeInfo(bool offered) { timeInfoOffered.store(offered, std::memory_order_relaxed); }

    // Host main thread: what became of the child's audio thread, said once: the real-time
    // priority the system refused it, and at the END the blocks it did not answer in time.
    void reportAudioThread(bool end = false);
    // The watcher's: what the audio thread noticed since it last looked, in the log.
    void reportLateBlocks(bool childEnded);

private:
    void meetNewChild();
    void giveTheHostsPriority();
    void dropStaged();
    int64_t liveDeadline(VstInt32 frames) const;
    bool awaitFinished(uint32_t number, bool offline, int64_t until, int64_t standByAt, bool childWoken = false);
    bool awaitLive(uint32_t number, int64_t until, bool childWoken);
    template <typename T>
    // KEEPSTAGED: the host's events and values staged for the block wait for the next one.
    void giveUp(T** outputs, int32_t numOuts, VstInt32 frames, bool accumulating, bool keepStaged = false);
    void handEventsToHost(const AudioBlock& audio);

    AEffect& effect;
    audioMasterCallback host;
    BridgeChild& child;
    const BlockView& view;  // the child's shared block (null until it is made)

    uint32_t audioGeneration = 0;
    // The host's audio thread, by a number of its own (0: none yet): a host may end its audio
    // thread and start another, which may get the ended one's pthread_t.
    std::atomic<uint64_t> audioThread{0};
    bool realTimeHost = false;  // the host's audio thread runs at SCHED_FIFO or SCHED_RR
    bool missing = false;      // a block given up on has not been answered yet
    int64_t missingSince = 0;  // when the host asked the last block given up on
    // The blocks given up on since the last one posted, before they reached the child.
    int32_t skipped = 0;
    VstInt32 skippedFrames[maxSkippedBlocks] = {};
    VstInt32 skippedHasTime[maxSkippedBlocks] = {};
    VstTimeInfo skippedTime[maxSkippedBlocks] = {};
    std::atomic<uint64_t> blocks{0}, lostBlocks{0};
    bool tooLongLogged = false;
    bool priorityReported = false;            // main thread
    std::atomic<bool> timeInfoOffered{true};  // until the host says otherwise
    std::atomic<float> sampleRate{44100.0f};  // set on the main thread, read by the audio thread
    // Audio thread to watcher.
    std::atomic<int32_t> missedFrames{0};
    std::atomic<bool> answeredAgain{false};

    std::unique_ptr<VstEventsBlock<maxEventsOut>> outEvents;
    std::unique_ptr<EventSlot[]> outSlots;
    std::unique_ptr<char[]> outSysex;
    // The host's events for the next block wait here, not in the shared block: the child may
    // still read the shared ones of a block the stand-in gave up on.
    std::unique_ptr<EventSlot[]> stagedSlots;
    std::unique_ptr<char[]> stagedSysex;
    int32_t stagedEvents = 0;
    uint32_t stagedSysexUsed = 0;
    std::unique_ptr<ParameterChange[]> stagedChanges;
    int32_t stagedChangeCount = 0;
};

extern template void BridgeBlockPath::process<float>(float**, float**, VstInt32, ProcessKind);
extern template void BridgeBlockPath::process<double>(double**, double**, VstInt32, ProcessKind);

}  // namespace quorel::bridge
