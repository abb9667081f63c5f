#pragma once
// The modules whose parameters follow incoming MIDI. MIDIParamsSource: life listeners told
// when the module goes away, and the MIDI-learn handshake through which a window asks which
// parameter the next suitable message addresses. MIDICCSource adds one parameter per channel
// and controller (2048), decoded in five CC types, and saves the types as "CCTypes".
//
// Threads: the learn fields and the CC types are single words with atomic access: the audio
// thread (decoding) and the GUI thread (polling, cancelling) each see old or new values. The
// audio thread sets parameter values and announces them (links, owners) or steps the linked
// parameters in the same block; what a link edit under way keeps from that, and the OSC sends,
// follow on the idle side. Listeners, preSave and postLoad belong to the main thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Dorvel.h"

namespace quorel {

class IdleHandOver;
class MIDIParamsSource;

class MIDIParamsSourceLifeListener {
public:
    virtual ~MIDIParamsSourceLifeListener() = default;
    // The source is going away (the listener remembers which one it registered with).
    virtual void sourceDestroyed() {}
    // The same with the source; by default it calls sourceDestroyed.
    virtual void midiParamsSourceDestroyed(MIDIParamsSource*) { sourceDestroyed(); }
};

// The CC types.
enum CCType : int32_t {
    ccAbsolute7 = 0,
    ccRelativeTwosComplement = 1,
    ccRelativeBinaryOffset = 2,
    ccRelativeMSB = 3,
    ccAbsolute14 = 4,
};

class MIDIParamsSource : public Dorvel {
public:
    MIDIParamsSource();
    // Tells every life listener in registration order, then leaves the process-wide list.
    ~MIDIParamsSource() override;

    // Null is ignored; a listener is kept once.
    virtual void addLifeListener(MIDIParamsSourceLifeListener* listener);
    // Removes the first entry equal to the pointer.
    virtual void removeLifeListener(MIDIParamsSourceLifeListener* listener);
    // The first call arms learning and answers false; once a parameter was addressed it
    // answers true with it (possibly null) and disarms.
    virtual bool pollLearnedParameter(Parameter** learned);
    virtual void cancelLearn();
    virtual bool offersLearn() { return true; }
    virtual bool hasCCParameters() { return true; }

    // The forms the module windows use.
    bool takeLearnedParameter(Parameter*& learned) { return pollLearnedParameter(&learned); }
    void stopLearning() { cancelLearn(); }
    bool isLearnable() { return offersLearn(); }

    bool isLearnArmed() const { return learnArmed.load(std::memory_order_acquire); }
    int32_t getLearnedParameterId() const { return learnedParameterId.load(std::memory_order_acquire); }

    void parameterChanged(int32_t id, Parameter* parameter) override;

    // Every source alive in the process, by ascending uid.
    static std::vector<MIDIParamsSource*> allSources();

    // The hand-over of the announcements (null until the concrete module made it).
    IdleHandOver* getAnnouncer() const { return announcer.get(); }

protected:
    // Parameters that incoming MIDI moves do not mark the patch as changed.
    virtual bool isMIDIDriven(int32_t) const { return false; }
    // While armed, the parameter id becomes the learned one (a later one replaces it).
    void learnParameterId(int32_t id);
    // While armed and nothing was learned yet; true when it was recorded.
    bool learnFirstParameterId(int32_t id);
    // A controller arrived for the parameter: while armed it becomes the learned one.
    void controllerArrived(Parameter* parameter);

    // The idle-side hand-over of announcements and relative steps for the parameters with ids
    // firstId .. firstId + count - 1 (slot = id - firstId); made by the concrete module.
    void makeAnnouncer(int32_t firstId, int32_t count, const std::string& what);
    // Once the module has its instance.
    void listenForAnnouncements();
    // Audio thread: the parameter's new value is announced, or its linked parameters are
    // stepped, in this block (on the idle side while a link edit is under way).
    void announce(Parameter* parameter);
    void stepLinked(Parameter* parameter, int32_t steps);

private:
    std::vector<MIDIParamsSourceLifeListener*> lifeListeners;
    std::atomic<bool> learnArmed{false};
    std::atomic<int32_t> learnedParameterId{-1};
    std::unique_ptr<IdleHandOver> announcer;
    int32_t announcedFirstId = 0;
};

// A source that reads control changes into 2048 CC parameters ("Assume Channel 1" folds every
// channel onto the channel-1 parameters).
class MIDICCSource : public MIDIParamsSource {
public:
    static constexpr int32_t ccCount = 2048;

    MIDICCSource();
    ~MIDICCSource() override;

    bool offersLearn() override { return ccParametersCreated; }
    // The CC type given to the next learned controller.
    virtual void setLearnCCType(int32_t type);
    virtual int32_t getCCBaseId() const { return ccBaseId; }
    // Audio thread: one block's events, in time order.
    virtual void processCCMessages(const std::vector<MIDIEvent>& events);
    // Once, from the concrete module's constructor.
    virtual void createCCParameters(int32_t baseId);

    // The form the module windows use.
    void setCCType(int32_t type) { setLearnCCType(type); }
    int32_t getCCType() const { return learnCCType.load(std::memory_order_relaxed); }

    // The CC type of a channel index (0 when out of range).
    int32_t getCCTypeOf(int32_t index) const;
    void setCCTypeOf(int32_t index, int32_t type);
    // The "CCTypes" text of the non-zero types, and its reading (bad entries are skipped).
    std::string ccTypesText() const;
    void applyCCTypesText(const std::string& text);

    void parameterChanged(int32_t id, Parameter* parameter) override;
    void preSave() override;
    void postLoad() override;

    bool assumesChannel1() const { return assumeChannel1.load(std::memory_order_relaxed); }

    // "CC_%03d %s %s %02d": controller number, its name, "Channel " and the channel 1 to 16.
    static std::string ccParameterName(int32_t channel, int32_t controller, const std::string& channelText);

protected:
    bool isMIDIDriven(int32_t id) const override {
        return ccParametersCreated && id >= ccBaseId && id < ccBaseId + ccCount;
    }

    int32_t ccBaseId = 0;
    int32_t assumeChannel1Id = ccCount;
    bool ccParametersCreated = false;
    std::atomic<bool> assumeChannel1{false};
    std::atomic<int32_t> learnCCType{0};
    std::array<std::atomic<int32_t>, ccCount> ccTypes{};
    std::array<Parameter*, ccCount> ccParameters{};  // owned by the parameter map

private:
    void setAbsolute(Parameter* parameter, float value);
};

}  // namespace quorel
