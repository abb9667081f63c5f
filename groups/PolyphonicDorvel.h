#pragma once
// The polyphonic container: takes a group's place in the patch, keeps the group as voice 0,
// clones it into further voices that follow voice 0's parameters through parameter links, and
// plays the voices from its first MIDI input with voice allocation, adding up their sample
// outputs. The group's last sample output is each voice's activity output: it is never mixed and
// tells when a released voice has fallen silent. From outside the container looks like voice 0
// (ports less the activity output, names, window, parameters, presets, attributes).
//
// Threads: construction, init, setPolyphony, unpolyphonize, the destructor and the window
// operations run on the editing thread; setPolyphony holds "POLY", which process (audio
// thread) only try-locks. The other editing operations run under the engine's graph lock.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/GroupWrapperDorvel.h"
#include "core/NonGuiIdleListener.h"
#include "groups/VoiceAllocation.h"

namespace quorel {

class DorvelGroup;
class ProgressReport;
class VoiceLockstep;

// The sounding voices run side by side where they can (VoiceLockstep): the plan is made on the
// idle side for the current wiring and voices, and the audio thread renders voice after voice
// whenever there is none for them.
class PolyphonicDorvel : public GroupWrapperDorvel, private VoiceStartListener, private NonGuiIdleListener {
public:
    static constexpr const char* polyphonicTypeId = "com.quorel.PolyphonicDorvel";
    static constexpr const char* layoutElement = "PolyphonyAdapter";

    // Builds the container on the group (owned from here on) with polyphony voices besides
    // voice 0. A group without an activity output, or one whose copy cannot be made, is refused:
    // see isUsable. Callers call init next.
    PolyphonicDorvel(DorvelContext* instance, DorvelGroup* group, uint64_t polyphony);

    // ---- Overrides of the module's virtual operations, in its table order -------------------
    ~PolyphonicDorvel() override;
    void process() override;
    void setParentGroup(DorvelGroup* parent) override;
    void setUID(const std::string& newUID) override;
    void start() override;
    void stop() override;
    bool init(DorvelContext* instance, DSPInfo* settings) override;
    void setOffline() override;
    bool setDSPInfo(DSPInfo* settings) override;
    // A missing parameter of the container's own is refused.
    bool setParameter(int32_t id, const std::string& text) override;
    // The links between the voices are internal: never reported, never saved as parameter links.
    void getAllLinks(std::vector<ParameterLink>& list) override;

    // Voice 0.
    DorvelGroup* wrappedGroup() const override { return voiceZero(); }
    const char* layoutElementName() const override { return layoutElement; }
    // The voice settings; only voice 0 is saved, the other voices are made again from it.
    void writeLayoutAttributes(WrapperAttributeWriter& out) override;

    // ---- The container's own operations (what the editor's polyphony commands call) ----------
    // False when the group could not be polyphonised (no activity output, no copy of the voice
    // could be made); the reason is logged and shown. An unusable container has no voices
    // besides voice 0 and renders nothing; the caller unpolyphonises it.
    bool isUsable() const { return usable; }
    // Editing thread, under "POLY": removes the highest voices or appends copies of the current
    // voice 0; every voice is free afterwards. False (nothing changed) when copies cannot be made.
    bool setPolyphony(uint64_t polyphony);
    // Hands voice 0 back (the caller owns it) with its wrapper marks cleared; the container is
    // empty and renders nothing afterwards.
    DorvelGroup* unpolyphonize();
    // Idle side: makes the lockstep plan for the current wiring and voices where there is none
    // yet (the non-GUI idle does it; so may whoever has just built or rewired the voices).
    void refreshLockstep();

    uint64_t getPolyphony() const { return allocator.polyphony; }
    size_t getVoiceCount() const { return voices.size(); }
    DorvelGroup* getVoice(size_t index) const { return index < voices.size() ? voices[index] : nullptr; }
    int32_t getNoteProtection() const { return allocator.noteProtection; }
    int32_t getStealingPriority() const { return allocator.stealingPriority; }
    bool getRetrigger() const { return allocator.retrigger; }
    void setNoteProtection(int32_t value) { allocator.noteProtection = value; }
    void setStealingPriority(int32_t value) { allocator.stealingPriority = value; }
    void setRetrigger(bool value) { allocator.retrigger = value; }
    const VoiceAllocator& getAllocator() const { return allocator; }

    // Builds the container of a layout element with its voices and adds it to the parent; a
    // group that cannot be polyphonised comes back as that plain group (added likewise).
    static Dorvel* buildFromLayout(WrapperElementReader& element, DorvelGroup* parent);
    // Tells the layout reader the element: once, as a program that loads layouts with
    // containers starts.
    static void installLayoutElement();

    // The saved words of the settings, and back (unknown words give 0).
    static const char* protectionWord(int32_t value);
    static const char* priorityWord(int32_t value);
    static int32_t protectionFromWord(const char* word);
    static int32_t priorityFromWord(const char* word);

protected:
    // Test access to the lock the audio thread try-locks.
    MutexOLD& polyphonyLock() { return mutex; }
    // Test access to the lockstep: off, every block renders voice after voice; and the blocks
    // rendered in lockstep so far.
    void allowLockstep(bool on) { lockstepAllowed.store(on, std::memory_order_relaxed); }
    uint64_t lockstepBlockCount() const { return lockstepBlocks; }

    // The container's own parameters tell its window when they change; a setter of one counts
    // as done.
    bool ownParameterSet(int32_t id, bool result) override;
    // "Set as current" stays with the container too.
    bool keepsUpdateOf(int32_t id) const override;

private:
    void voiceStarted(int32_t voice) override;
    void onNonGuiIdle() override { refreshLockstep(); }
    // Appends count copies of voice 0, linked to it, telling progress (when given) of each; false
    // when no copy could be made.
    bool createVoices(size_t count, ProgressReport* progress = nullptr);
    void removeLastVoice(DorvelGroup* reference);
    void resetVoices();
    void freeVoiceRecords();
    DorvelGroup* voiceZero() const { return voices.empty() ? nullptr : voices.front(); }

    // Under planning: a plan for the current wiring and voices, where none was tried for them.
    void planLockstep();
    void freeLockstep();

    // Audio thread.
    void silenceSampleOutputs();
    // A voice alone: its inputs handed over, its inside pulled from its output connector, then
    // finished (finishVoice).
    void renderVoice(size_t k);
    void handOverVoiceInputs(size_t k);
    // The output connector's pull (what it reads has evaluated already in lockstep, whose plan
    // then finishes the connector), the mix into the outputs and the voice's release.
    void finishVoice(size_t k, const VoiceLockstep* plan = nullptr);
    // Takes a plan the idle side has made, once the one it replaces can go back there.
    void takePendingLockstep();
    // The sounding voices in lockstep; false (nothing done) where the plan cannot take them.
    bool renderInLockstep(size_t count, bool mono);

    VoiceAllocator allocator;
    std::vector<DorvelGroup*> voices;  // owned; voice 0 first, then the copies in creation order
    MutexOLD mutex{"POLY", false};
    bool usable = true;

    // The lockstep plan: the audio thread's (and the editing side's under "POLY"), one made by the
    // idle side for it to take, and the one it replaced, for the idle side to free.
    VoiceLockstep* lockstep = nullptr;
    std::atomic<VoiceLockstep*> pendingLockstep{nullptr};
    std::atomic<VoiceLockstep*> retiredLockstep{nullptr};
    std::atomic<bool> lockstepAllowed{true};
    uint64_t lockstepBlocks = 0;  // audio thread
    // Idle side, under planning: the wiring and voice count the last plan was made for.
    std::mutex planning;
    uint64_t plannedEpoch = 0;
    size_t plannedVoices = 0;
    bool planned = false;
    DorvelContext* idleContext = nullptr;  // told of the container as a non-GUI idle listener
};

}  // namespace quorel
