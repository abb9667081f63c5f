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
#include "core/Dorvel.h"
#include "groups/VoiceAllocation.h"

namespace quorel {

class DorvelGroup;
class ProgressReport;

class PolyphonicDorvel : public Dorvel, private VoiceStartListener {
public:
    static constexpr const char* polyphonicTypeId = "com.quorel.PolyphonicDorvel";

    // Builds the container on the group (owned from here on) with polyphony voices besides
    // voice 0. A group without an activity output, or one whose copy cannot be made, is refused:
    // see isUsable. Callers call init next.
    PolyphonicDorvel(DorvelContext* instance, DorvelGroup* group, uint64_t polyphony);

    // ---- Overrides of the module's virtual operations, in its table order -------------------
    ~PolyphonicDorvel() override;
    void process() override;
    void setParentGroup(DorvelGroup* parent) override;
    void setName(const std::string& newName) override;
    void applyName(const std::string& newName) override;
    void setUID(const std::string& newUID) override;
    WindowPlacement getPlacement(size_t index) const override;
    void setPlacement(const WindowPlacement& placement, size_t index) override;
    void addPlacement(const WindowPlacement& placement) override;
    const std::vector<WindowPlacement>& getPlacements() const override;
    void setPlacements(const std::vector<WindowPlacement>& list) override;
    int32_t getUIKind() const override;
    void setWindowPosition(const WindowPlacement& placement) override;
    WindowPlacement getWindowPosition() const override;
    void prepareSave() override;
    void completeLoad() override;
    void start() override;
    void stop() override;
    void setMode(uint32_t newMode, bool notify) override;
    bool init(DorvelContext* instance, DSPInfo* settings) override;
    void setOffline() override;
    bool setDSPInfo(DSPInfo* settings) override;
    DorvelGUI* getWindowGUI() override;
    void openUI(wxWindow* parent) override;
    void hideUI() override;
    void closeUI() override;
    bool hasFlags(uint32_t mask) override;
    void setAttribute(const std::string& name, const std::string& value) override;
    std::string getAttribute(const std::string& name) override;
    bool hasAttribute(const std::string& name) const override;
    void getAttributeNames(std::vector<std::string>& names) const override;
    bool setParameter(int32_t id, const std::string& text) override;
    bool setParameterValue(Parameter* parameter, float value) override;
    bool setParameterValue(Parameter* parameter, int32_t value) override;
    bool setParameterValue(Parameter* parameter, const std::string& value) override;
    bool setParameterValue(Parameter* parameter, bool value) override;
    bool setParameterFrom(Parameter* parameter, Parameter* from) override;
    bool setParameterValue(Parameter* parameter, double value) override;
    bool setParameterIncremented(Parameter* parameter, int32_t steps, double value) override;
    bool setParameterDecremented(Parameter* parameter, int32_t steps, double value) override;
    void setParameterEditable(Parameter* parameter, bool flag) override;
    void parameterChoicesChanged(Parameter* parameter) override;
    void randomize() override;
    void mutate() override;
    void collectParameters(std::vector<Parameter*>& list) override;
    void collectParametersForHost(std::vector<Parameter*>& list) override;
    void getPresetNames(std::vector<std::string>& names) override;
    void storePresetsAndState() override;
    void loadPresetsState() override;
    size_t addPreset(bool readonly, bool initFromModule) override;
    void resetPreset(size_t index) override;
    void copyPreset(size_t from, size_t to) override;
    size_t removePreset(size_t index) override;
    void renamePreset(size_t index, const std::string& newName) override;
    void reorderPresets(const std::vector<size_t>& order, const std::map<size_t, bool>& readonlyFlags) override;
    std::vector<ModulePreset*>& getPresets() override;
    void setPresetParameter(size_t index, int32_t id, Parameter* parameter, const std::string& valueText,
                            bool lockedForRandom, double userMin, double userMax, double mutationFactor) override;
    void setParameterSettingsInPresets(int32_t id, bool lockedForRandom, double userMin, double userMax,
                                       double mutationFactor) override;
    void setPresetAttribute(size_t index, const std::string& name, const std::string& value) override;
    void clearPresets() override;
    void formatValue(Parameter* parameter, std::string& text) override;
    Parameter* getParameter(int32_t id) override;
    void addLinkTarget(int32_t id, Parameter* target) override;
    void removeLinkTarget(int32_t id, Parameter* target) override;
    void fireParameterUpdate(Parameter* parameter, bool notifySelf) override;
    void collectAllParameters(std::vector<Parameter*>& list) override;
    void getAllLinks(std::vector<ParameterLink>& list) override;
    std::string getName() const override;

    using Dorvel::setParameterValue;  // the const char* form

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

    // The saved words of the settings, and back (unknown words give 0).
    static const char* protectionWord(int32_t value);
    static const char* priorityWord(int32_t value);
    static int32_t protectionFromWord(const char* word);
    static int32_t priorityFromWord(const char* word);

protected:
    // Test access to the lock the audio thread try-locks.
    MutexOLD& polyphonyLock() { return mutex; }

private:
    void voiceStarted(int32_t voice) override;
    // Appends count copies of voice 0, linked to it, telling progress (when given) of each; false
    // when no copy could be made.
    bool createVoices(size_t count, ProgressReport* progress = nullptr);
    void removeLastVoice(DorvelGroup* reference);
    void resetVoices();
    void freeVoiceRecords();
    void copyPortNames();
    void markOwnParameter(int32_t id);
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
