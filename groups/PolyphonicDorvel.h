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

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/GroupWrapperDorvel.h"
#include "groups/VoiceAllocation.h"

namespace quorel {

class DorvelGroup;
class ProgressReport;

class PolyphonicDorvel : public GroupWrapperDorvel, private VoiceStartListener {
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

    // The container's own parameters tell its window when they change; a setter of one counts
    // as done.
    bool ownParameterSet(int32_t id, bool result) override;
    // "Set as current" stays with the container too.
    bool keepsUpdateOf(int32_t id) const override;

private:
    void voiceStarted(int32_t voice) override;
    // Appends count copies of voice 0, linked to it, telling progress (when given) of each; false
    // when no copy could be made.
    bool createVoices(size_t count, ProgressReport* progress = nullptr);
    void removeLastVoice(DorvelGroup* reference);
    void resetVoices();
    void freeVoiceRecords();
    DorvelGroup* voiceZero() const { return voices.empty() ? nullptr : voices.front(); }

    // Audio thread.
    void silenceSampleOutputs();
    void renderVoice(size_t k);

    VoiceAllocator allocator;
    std::vector<DorvelGroup*> voices;  // owned; voice 0 first, then the copies in creation order
    MutexOLD mutex{"POLY", false};
    bool usable = true;
};

}  // namespace quorel
