#pragma once
// OSC Creator and OSC Creator 2: whenever the trigger input fires, one OSC message goes to the
// module's "OSC Address" with one argument per connected value input, through the OSC client to
// the servers the module is exported to. The audio-rate form fires on a sample of exactly 1.0,
// the discrete form on an event whose value truncates to 1. The second form chooses per position
// a float, an int, a fixed text, a text formatted from the value or an entry of a ";" list.
//
// Threads: the creators have no outputs, so they run in the clock tick after each block (audio
// thread); settings written by parameter changes on other threads are published whole, and the
// message is handed to the client's send thread without a wait or an allocation.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "modules/osc/OSCModuleShared.h"
#include "modules/shared/TerminalClock.h"
#include "osc/OSCPacket.h"

namespace quorel {

class OSCCreatorBase : public Dorvel, public ClockListener {
public:
    static constexpr uint32_t discreteValues = 8;
    static constexpr size_t textBufferSize = 512;

    OSCCreatorBase(uint32_t count, int discrete);
    ~OSCCreatorBase() override;

    void dspInfoChanged() override;
    void nameChannels() override;
    void process() override {}
    void resetStaticDSP() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void channelConnectionChanged(int32_t direction, uint32_t channelId, int32_t change) override;
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;
    void clockTick(int64_t cycleId, int32_t phase) override;

    bool isDiscreteForm() const { return discreteForm; }
    uint32_t valueCount() const { return values; }

protected:
    struct Settings {
        std::string sendAddress;  // with its leading "/"
        bool addressSet = false;
        bool forceInt = false;
        std::vector<osc::PositionSettings> positions;
    };
    // Appends position j's argument, if any; v is the input's value. present: the input has a
    // cable (and, discrete, a latest event of a kind the form reads).
    virtual void appendArgument(const Settings& settings, uint32_t j, bool present, double v) = 0;
    // Discrete form: whether an input's latest event of this kind gives a value.
    virtual bool readsEventKind(uint32_t kind) const = 0;
    virtual bool executeOwnCommand(const std::string& command, const std::vector<OSCArgument>& arguments);
    void readAddress(Settings& settings);

    const uint32_t values;
    const bool discreteForm;
    osc::PublishedSettings<Settings> settings;
    OSCOutArgument arguments[128];  // audio thread
    size_t argumentCount = 0;
    char texts[32][textBufferSize] = {};  // formatted texts of the second form, per position

private:
    void send(const Settings& current);
    void tickAudioRate(const Settings& current);
    void tickDiscrete(const Settings& current);

    TerminalClock clockLink;
    std::atomic<bool> inputsConnected{false};
};

class OSCCreator : public OSCCreatorBase {
public:
    static constexpr int32_t idForceInt = 1;

    OSCCreator(uint32_t count, int discrete);
    void parameterChanged(int32_t id, Parameter* parameter) override;

protected:
    void appendArgument(const Settings& settings, uint32_t j, bool present, double v) override;
    bool readsEventKind(uint32_t kind) const override;
};

class OSCCreator2 : public OSCCreatorBase {
public:
    OSCCreator2(uint32_t count, int discrete);
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;

protected:
    void appendArgument(const Settings& settings, uint32_t j, bool present, double v) override;
    bool readsEventKind(uint32_t kind) const override;
    bool executeOwnCommand(const std::string& command, const std::vector<OSCArgument>& arguments) override;

private:
    void readPosition(Settings& settings, uint32_t position);
};

}  // namespace quorel
