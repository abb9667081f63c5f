#pragma once
// The block flow that the MIDI-to-parameter modules share. The terminal variant has no output:
// it listens to the end of each block on its clock and decodes its input there. The
// passthrough variant decodes when its output is pulled and copies every input event, in
// order, to its output.

#include <vector>

#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "core/DorvelContext.h"
#include "modules/shared/TerminalClock.h"

namespace quorel {

template <class Base>
class MIDIToParamsFlow : public Base, public ClockListener {
public:
    explicit MIDIToParamsFlow(bool passthroughVariant) : passthrough(passthroughVariant) {
        this->numMidiIn = 1;
        this->numMidiOut = passthrough ? 1 : 0;
        this->flags &= ~(Dorvel::flagMIDILearn | Dorvel::flagRandomizeParameters | Dorvel::flagPresets);
    }

    ~MIDIToParamsFlow() override {
        if (!passthrough) clockLink.detach(this, this->getContext(), this->getDSPInfo());
    }

    bool isPassthrough() const { return passthrough; }

    void initialize() override {
        if (!passthrough) clockLink.attach(this, this->getContext(), this->getDSPInfo());
        started();
    }

    void resetStaticDSP() override {
        if (!passthrough) clockLink.beforeChange(this->getDSPInfo());
    }

    void dspInfoChanged() override {
        if (!passthrough) clockLink.afterChange(this, this->getContext(), this->getDSPInfo());
    }

    void process() override {
        if (this->midiInputs.empty()) return;
        const std::vector<MIDIEvent>& events = this->midiInputs[0];
        decode(events);
        if (passthrough && !this->midiOutputs.empty())
            this->midiOutputs[0].insert(this->midiOutputs[0].end(), events.begin(), events.end());
    }

    void clockTick(int64_t cycleId, int32_t) override {
        if (passthrough || this->getMode() != Dorvel::modeProcessing) return;
        if (needsInputCable() && (this->inputPorts.empty() || this->inputPorts[0].connectionCount <= 0)) return;
        this->processAsSink(cycleId, true);
        if (!this->midiInputs.empty()) decode(this->midiInputs[0]);
    }

protected:
    // Audio thread: one block's input events, in time order.
    virtual void decode(const std::vector<MIDIEvent>& events) = 0;
    virtual bool needsInputCable() const { return true; }
    // Once the module has its instance (from initialize).
    virtual void started() {}

    bool passthrough = false;

private:
    TerminalClock clockLink;
};

}  // namespace quorel
