#pragma once
// The MIDI sources whose controllers can drive parameters, as far as module windows need them
// for MIDI learn: arming, the learned controller's parameter, disarming, and telling listeners
// that the source is going away. Main thread, except controllerArrived (the source's own
// input side, which takes the learn lock).

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/Dorvel.h"

namespace quorel {

class MIDIParamsSource;

class MIDIParamsSourceLifeListener {
public:
    virtual ~MIDIParamsSourceLifeListener() = default;
    virtual void midiParamsSourceDestroyed(MIDIParamsSource* source) = 0;
};

class MIDIParamsSource : public Dorvel {
public:
    MIDIParamsSource();
    // Tells every life listener, then leaves the process-wide list of sources.
    ~MIDIParamsSource() override;

    // Null is ignored; a listener is kept once.
    void addLifeListener(MIDIParamsSourceLifeListener* listener);
    void removeLifeListener(MIDIParamsSourceLifeListener* listener);
    // The first call arms learning and answers false; once a controller arrived it answers true
    // with the source's parameter for that controller and disarms.
    virtual bool takeLearnedParameter(Parameter*& learned);
    // Disarms and forgets the last controller.
    virtual void stopLearning();
    virtual bool isLearnable() { return true; }
    virtual bool hasCCParameters() { return true; }

    // Every source alive in the process, by ascending uid.
    static std::vector<MIDIParamsSource*> allSources();

protected:
    // A controller arrived: while armed, its parameter becomes the learned one.
    void controllerArrived(Parameter* parameter);

private:
    std::vector<MIDIParamsSourceLifeListener*> lifeListeners;
    std::mutex learnLock;  // guards armed and learned
    bool armed = false;
    Parameter* learned = nullptr;
};

// A source that reads controllers by CC type (how the next learned controller is read).
class MIDICCSource : public MIDIParamsSource {
public:
    virtual void setCCType(int32_t type) { ccType = type; }
    int32_t getCCType() const { return ccType; }

private:
    int32_t ccType = 0;
};

}  // namespace quorel
