#pragma once
// A module that holds a sub-patch: member modules (owned, by uid), the cables between them as
// link records, its own pins served inside by two connector modules, and the parameters of
// members it exposes as virtual parameters. From outside it is an ordinary module. While a
// member follows a sync source the group follows one too and offers its own sync-source part,
// which relays what the group follows.
//
// Threads: editing (members, cables, pins, exposures) runs on the editing side; cable and pin
// changes take the engine instance's graph lock so the audio thread, which only try-locks it,
// never evaluates a half-changed graph. process and processDiscrete run on the audio thread.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/Dorvel.h"
#include "core/DorvelGroupListener.h"
#include "core/LinkInfo.h"
#include "core/Parameter.h"
#include "core/SyncSource.h"
#include "core/WindowPlacement.h"

namespace quorel {

class DorvelGroup;
class EvaluationSchedule;
class GroupConnector;
class MutexOLD;
class VirtualParameter;

class DorvelGroup : public Dorvel, public SyncSource {
public:
    static constexpr int32_t idSetAsCurrent = -10;
    static constexpr int32_t idReadOnly = -11;

    explicit DorvelGroup(DorvelGroup* parent);

    // ---- Overrides of the module's virtual operations, in its table order -------------------
    ~DorvelGroup() override;
    // Puts the saved custom port names back after the ports were re-created.
    void nameChannels() override;
    void process() override;
    void setParentGroup(DorvelGroup* group) override;
    // Index 0: the first stored placement; otherwise (or with none stored) the default one.
    WindowPlacement getPlacement(size_t index) const override;
    void prepareSave() override;
    void completeLoad() override;
    void acquire() override;
    void release() override;
    void start() override;
    void stop() override;
    // True only when every member is.
    bool isActive() const override;
    void setActive(bool flag) override;
    // Members that are groups or sinks (inputs, no outputs) follow the group's mode.
    void setMode(uint32_t newMode, bool notify) override;
    void beginCycle() override;
    void processDiscrete() override;
    void endCycle() override;
    bool init(DorvelContext* instance, DSPInfo* settings) override;
    void setOffline() override;
    void resetStaticDSP() override;
    // The group, every member in uid order, then the connectors; stops at the first failure.
    bool setDSPInfo(DSPInfo* settings) override;
    void openUI(wxWindow* parent) override;
    // Flags 64 and 128 are worked out from the members when asked for.
    bool hasFlags(uint32_t mask) override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void applyConfig(const std::string& key, const std::string& value) override;
    void sendParametersToOSC() override;
    // ---- Added by the group ----------------------------------------------------------------
    // A virtual parameter is formatted by its target's owner.
    virtual void formatParameterValue(Parameter* parameter, std::string& text);
    // Relays the followed source's record, or detaches the listeners when none is followed.
    virtual void refreshSyncListeners();

    // The other parts route here.
    void formatValue(Parameter* parameter, std::string& text) override;
    void broadcastSyncInfo() override;
    std::string getSyncSourceUID() override;

    // ---- Members -----------------------------------------------------------------------------
    // Null is ignored; a module whose uid is a member already replaces it.
    void addDorvel(Dorvel* module);
    // Unlinks its cables, then hands the member to the caller; null when not a member.
    Dorvel* removeDorvel(const std::string& uid, bool lock, bool dropExposedParameters);
    Dorvel* findDorvel(const std::string& uid) const;
    bool containsUID(const std::string& uid, bool recursive) const;
    // The group's or any member's name (sub-groups too) contains the text; "" always does.
    bool containsName(const std::string& text) const;
    void getDorvels(std::vector<std::string>& uids) const;
    const std::map<std::string, Dorvel*>& getMembers() const { return members; }
    static void collectLinksOf(const std::vector<LinkInfo>& range, const std::string& uid,
                               std::vector<LinkInfo>& out);

    // ---- Cables ------------------------------------------------------------------------------
    // lock: hold the engine instance's graph lock while the modules change. A change that
    // needs the lock and cannot get it is refused (logged), never made unguarded.
    bool linkDorvels(const LinkInfo& link, bool lock);
    void unlinkDorvels(const LinkInfo& link, bool lock);
    const std::vector<LinkInfo>& getLinkList() const { return links; }

    // ---- Pins --------------------------------------------------------------------------------
    // Re-creates the group's ports and both connectors under the graph lock. Callers unlink the
    // cables on the pins first and link again those that still fit.
    void setChannels(uint32_t sampleIn, uint32_t sampleOut, uint32_t midiIn, uint32_t midiOut,
                     uint32_t discreteIn, uint32_t discreteOut, uint32_t frequencyIn, uint32_t frequencyOut,
                     uint32_t magnitudeIn, uint32_t magnitudeOut);
    GroupConnector* getInputConnector() const { return inputConnector; }
    GroupConnector* getOutputConnector() const { return outputConnector; }
    bool areChannelsConfigured() const { return channelsConfigured; }
    // A custom name for a pin (direction 0 inputs, 1 outputs); false when there is no such port.
    bool setPortName(int32_t direction, uint32_t channelId, const std::string& name);

    // ---- Exposed parameters ------------------------------------------------------------------
    void exposeParameter(int32_t id, VirtualParameter* parameter);
    void insertVirtualParameter(VirtualParameter* parameter);
    void removeExposedParameter(int32_t id);
    // Hands over the parameters that exposeParameter displaced from their ids (the caller
    // deletes them once nothing refers to them any more) and forgets them.
    void takeReplacedParameters(std::vector<Parameter*>& replaced);

    // ---- Listeners, windows, sinks -----------------------------------------------------------
    void addGroupListener(DorvelGroupListener* listener);
    void removeGroupListener(DorvelGroupListener* listener);
    // Members' windows (sub-groups first): shown ones keep their position and are listed.
    void closeWindows(std::vector<Dorvel*>& closed);
    void setSinksProcessing();
    void setSinksBypassed();

    // ---- Sync membership ---------------------------------------------------------------------
    // One more / one less member that follows a sync source; walks up through the parents.
    void countSyncFollower();
    void uncountSyncFollower();
    int32_t getSyncFollowerCount() const;

    // ---- Group properties --------------------------------------------------------------------
    double getZoom() const { return zoom; }
    void setZoom(double value) { zoom = value; }
    uint16_t getVersionMajor() const { return versionMajor; }
    uint16_t getVersionMinor() const { return versionMinor; }
    void setVersion(uint16_t major, uint16_t minor) {
        versionMajor = major;
        versionMinor = minor;
    }
    const std::string& getAuthor() const { return author; }
    void setAuthor(const std::string& text) { author = text; }
    const std::string& getDisplayPath() const { return displayPath; }
    // "Read Only" is on: the editor neither enters the group nor edits its properties or
    // exported parameters.
    bool isReadOnly();
    void setDisplayPath(const std::string& text) { displayPath = text; }
    bool isInsideAdapter() const { return insideAdapter; }
    const std::string& getAdapterUID() const { return adapterUID; }
    void setAdapter(bool inside, const std::string& uid) {
        insideAdapter = inside;
        adapterUID = uid;
    }
    // Voice 0 of a polyphonic container carries the container's uid here as well.
    bool isPolyphonicVoice() const { return polyphonicVoice; }
    const std::string& getPolyphonicWrapperUID() const { return polyphonicWrapperUID; }
    void setPolyphonicWrapper(bool voice, const std::string& uid) {
        polyphonicVoice = voice;
        polyphonicWrapperUID = uid;
    }
    bool isProcessing() const { return processing.load(std::memory_order_acquire); }
    DorvelContext* getInstance() const { return instance; }

    // The group's process is this class's own (not a subclass's): the compiled pull may walk
    // its inside.
    static bool processesLikeGroup(DorvelGroup& group);

private:
    friend class GroupConnector;
    friend class EvaluationSchedule;

    // Set by the compiled pull's walk while it finishes this group (audio thread): process then
    // walks the inside through that segment of the schedule instead of pulling it.
    struct CompiledInside {
        const EvaluationSchedule* schedule = nullptr;
        uint32_t segment = 0;
    };
    CompiledInside compiledInside;

    struct RememberedExposure {
        Parameter* parameter = nullptr;  // not owned
        std::map<size_t, ParameterBasic> presetValues;
    };

    // Cables (DorvelGroupLinks.cpp).
    MutexOLD* graphLock() const;
    // False only when the lock was needed and could not be taken (nothing changed then).
    bool unlinkCable(const LinkInfo& link, bool lock, bool lockHeld);
    void disconnect(Dorvel* source, Dorvel* destination, const LinkInfo& translated);
    void unlinkPinCablesHeld();

    // Hands the group's effective inputs to the input connector.
    void feedInputConnector(bool copy);
    void copyOutputConnectorToOutputs();
    void copyOutputConnectorValuesToOutputs();
    void notifyListeners(int32_t kind, Dorvel* module);
    void workOutWindowKind();
    bool isWindowShown(WindowPlacement& where);
    void reopenWindowAt(const WindowPlacement& where);
    void setSinksMode(uint32_t newMode);
    void uncountOnDestruction();
    void removeParentExposuresOf(Parameter* parameter);
    void erasePresetValues(int32_t id, std::map<size_t, ParameterBasic>* kept);
    void writePresetValues(int32_t id, const std::map<size_t, ParameterBasic>& values);
    bool isSyncSourceListed();
    SyncSourceManager* syncSourceManager() const;

    GroupConnector* inputConnector = nullptr;   // owned
    GroupConnector* outputConnector = nullptr;  // owned
    std::atomic<bool> processing{false};
    WindowPlacement defaultPlacement;
    std::map<std::string, Dorvel*> members;  // owned
    std::vector<LinkInfo> links;             // untranslated, in creation order
    // The records of links, so that the duplicate test of a new cable does not walk them all.
    std::unordered_set<LinkInfo, LinkInfoHash> linkIndex;
    std::vector<DorvelGroupListener*> listeners;
    double zoom = 1.0;
    uint16_t versionMajor = 1;
    uint16_t versionMinor = 0;
    std::string author;
    std::string displayPath;
    std::map<uint32_t, int32_t> capabilityCounts;  // only flag 2 is counted
    bool channelsConfigured = false;
    std::map<int32_t, RememberedExposure> rememberedExposures;
    std::map<uint32_t, std::string> savedInputNames;
    std::map<uint32_t, std::string> savedOutputNames;
    DorvelContext* instance = nullptr;  // not owned
    bool windowKindDirty = false;
    bool insideAdapter = false;
    std::string adapterUID;
    bool polyphonicVoice = false;
    std::string polyphonicWrapperUID;
};

}  // namespace quorel
