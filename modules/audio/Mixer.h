#pragma once
// The channel-strip mixers' shared part: N strips of W channels (W = 1 mono, 2 stereo), each
// with a pan, a mute, a solo and a volume, plus a main volume; the rule that turns mute and
// solo into a strip gain; a linear gain ramp that keeps every change click-free; output meters
// for the panel; user names for the strips (they rename the strip's inputs and are saved as
// "StripName<n>" attributes); the "strip_name_set" command. The forms decide the outputs, the
// pan law and the mixing.
//
// Threads: parameterChanged copies values into atomic fields that process reads at the next
// block, where the ramp restarts; the pan gain targets are made there too, on the audio thread,
// so a strip's pan gains always belong to one pan value. The meters are written by the audio thread and read by the
// panel's tick. Renaming from OSC travels as module-command events to the instance's thread.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/Dorvel.h"

namespace quorel {

class Mixer : public Dorvel {
public:
    static constexpr uint32_t maxOutputs = 32;
    static constexpr size_t shortText = 29;  // what fits a 30-character buffer
    static constexpr size_t longText = 61;   // what fits a 62-character buffer

    // Levels of one output for the panel: the module base's meter record (level: decayingPeak,
    // largest level since the panel read it: maxPeak, hold: holdPeak, lastPeak: signedPeak,
    // fresh: updated).
    using OutputMeter = MeterRecord;

    Mixer(unsigned stripCount, unsigned channelsPerStrip, bool hasSolo, bool hasPan, bool hasMainVolume);
    ~Mixer() override;

    static int32_t panId(uint32_t strip) { return static_cast<int32_t>(4 * strip); }
    static int32_t muteId(uint32_t strip) { return static_cast<int32_t>(4 * strip + 1); }
    static int32_t soloId(uint32_t strip) { return static_cast<int32_t>(4 * strip + 2); }
    static int32_t volumeId(uint32_t strip) { return static_cast<int32_t>(4 * strip + 3); }
    int32_t mainVolumeId() const { return static_cast<int32_t>(4 * stripCount); }

    void preSave() override;
    void postLoad() override;
    void storeCurrentPreset() override;
    void recallPreset(int32_t index) override;
    void dspInfoChanged() override;
    void nameChannels() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    bool handleCommand(const std::string& command, const std::string& argument) override;
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;
    void formatValue(Parameter* parameter, std::string& text) override;

    virtual void setStripName(int32_t strip, const std::string& name);
    // True when every strip has an output of its own.
    virtual bool hasStripOutputs() const { return false; }
    // The form's pan gain targets of a strip from its pan value; the audio thread's.
    virtual void updatePanGains(uint32_t strip) = 0;
    virtual void formatPan(std::string& text, double value) = 0;

    void getStripName(int32_t strip, std::string& text);

    uint32_t getStripCount() const { return stripCount; }
    bool showsPan() const { return hasPan; }
    bool showsSolo() const { return hasSolo; }
    bool showsMainVolume() const { return hasMainVolume; }
    uint32_t getChannelsPerStrip() const { return channelsPerStrip; }
    uint32_t getRampLength() const { return rampLength; }
    uint32_t getRampRemaining() const { return rampRemaining; }
    double getStripGain(uint32_t strip) const { return gainCurrent[strip]; }
    double getMainGain() const { return mainCurrent; }
    std::vector<OutputMeter>& getMeters() { return meters; }

protected:
    // The pan gains of one output, one entry per strip.
    struct PanGains {
        std::vector<double> target, current, step;
    };

    // Type id, display name (strip count on two digits) and default instance name of a form.
    void identify(const char* idStem, const char* nameStem);
    // One target, current and step per strip for each bus output.
    void sizePanGains();
    static std::string cutText(std::string text, size_t room);

    // A change that arrived while the audio thread was ending the previous ramp still counts:
    // only the audio thread clears gainsChanged, so no change is lost.
    bool rampWanted() const {
        return rampActive.load(std::memory_order_acquire) || gainsChanged.load(std::memory_order_acquire);
    }
    // The strip gain the mute and solo rule gives (solo wins over mute).
    double targetGain(uint32_t strip, bool soloCounts) const;
    void renameStripInputs(uint32_t strip, const std::string& name);
    // Bus forms: every output k is mainGain × Σ pan k × strip gain × input.
    void processBus();
    void updateMeters();
    // The panel shows the meters only while the module window is shown.
    virtual bool metersWanted() const;

    const uint32_t stripCount;
    const uint32_t channelsPerStrip;
    const bool hasSolo, hasPan, hasMainVolume;
    double panValue(uint32_t strip) const { return panValues[strip].load(std::memory_order_relaxed); }

    std::vector<std::atomic<float>> values;  // by parameter id
    std::vector<std::atomic<int32_t>> intValues;
    std::vector<std::atomic<double>> panValues;
    std::vector<double> gainCurrent;
    std::vector<double> gainStep;
    double mainCurrent = 0.0;
    double mainStep = 0.0;
    std::vector<PanGains> panGains;  // one per bus output; empty without pan
    std::atomic<bool> gainsChanged{false};
    std::atomic<bool> rampActive{false};
    uint32_t rampLength = 1;
    uint32_t rampRemaining = 0;
    std::vector<double> scratch;
    std::vector<OutputMeter> meters;
    std::map<int32_t, std::string> stripNames;
    bool namesLoaded = false;

private:
    void startBusRamp();
    void endBusRamp();
    void mixSamples(uint32_t from, uint32_t to, bool advance);
    void mixVector();
    void postCommand(const std::string& command, const std::string& argument);
};

}  // namespace quorel
