#pragma once
// A module that wraps one group and runs the patch inside it under DSP settings of its own,
// while from outside it looks like that group (the relay is the wrapper base's).
// Sample-rate mode: the group runs at the outer rate times a multiplier, with the block scaled
// alike; audio is resampled in single precision on the way in and out, MIDI times are scaled.
// One-sample mode: the group runs at the outer rate with a block of one sample, so every cable
// inside, feedback loops included, is evaluated sample by sample.
//
// Threads: construction, init, releaseGroup and dspInfoChanged run on the editing or idle side
// while the audio thread is kept out; setSampleRateMultiplier runs on the editor thread under
// adapterMutex, which the audio thread only try-locks (a block that finds it held is silent).

#include <cstdint>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/GroupWrapperDorvel.h"

struct SpeexResamplerState_;

namespace quorel {

class DorvelGroup;
class DSPInfo;
class GroupConnector;

class DSPAdapter : public GroupWrapperDorvel {
public:
    static constexpr const char* adapterTypeId = "com.quorel.DSPAdapter";
    static constexpr const char* layoutElement = "DSPAdapter";
    // The capability the adapter always denies.
    static constexpr uint32_t deniedFlag = 256;

    // Takes the group over; innerSettings is copied (the caller keeps its own). resampling 1
    // selects sample-rate mode, 0 one-sample mode (multiplier 1.0).
    DSPAdapter(DorvelContext* instance, DorvelGroup* group, const DSPInfo* innerSettings, int32_t resampling,
               double rateMultiplier);

    // ---- Overrides of the module's virtual operations, in its table order -------------------
    ~DSPAdapter() override;
    void setSyncSource(SyncSource* source) override;
    SyncSource* getSyncSource() override;
    void dspInfoChanged() override;
    void process() override;
    void setParentGroup(DorvelGroup* parent) override;
    void setUID(const std::string& newUID) override;
    void start() override;
    void stop() override;
    void beginCycle() override;
    void processDiscrete() override;
    void endCycle() override;
    // False, with an error line, when there are no outer settings or the ports cannot be made.
    bool init(DorvelContext* instance, DSPInfo* settings) override;
    void setOffline() override;
    bool hasFlags(uint32_t mask) override;

    DorvelGroup* wrappedGroup() const override { return group; }
    const char* layoutElementName() const override { return layoutElement; }
    // The inner settings, and the multiplier in sample-rate mode.
    void writeLayoutAttributes(WrapperAttributeWriter& out) override;
    // The adapter of a layout element, added to the parent: the settings it saved, its group
    // under them. Null (logged) without outer settings to run at or without a group.
    static Dorvel* buildFromLayout(WrapperElementReader& element, DorvelGroup* parent);

    // ---- The adapter's own operations -------------------------------------------------------
    DorvelGroup* getGroup() const { return group; }
    // The group of a module that is an adapter in sample-rate mode (reached like a group in the
    // editor); null for any other module.
    static DorvelGroup* resampledGroupOf(Dorvel* module) {
        auto* adapter = dynamic_cast<DSPAdapter*>(module);
        return adapter != nullptr && adapter->isResampling() ? adapter->getGroup() : nullptr;
    }
    // Hands the group back (un-adapting), running under the adapter's outer settings again;
    // the caller owns it from then on.
    DorvelGroup* releaseGroup();
    // Editor thread, sample-rate mode only. A multiplier that does not fit the outer settings is
    // refused with a message, and the previous one stays in force (false).
    bool setSampleRateMultiplier(double multiplier);

    // Whether the outer settings' rate and block size times the multiplier are a sample rate and
    // block size the settings record accepts as they are (44100 x 1/8 = 5512 is not). On false,
    // why (when given) says what does not fit, as shown to the user.
    static bool acceptsMultiplier(const DSPInfo& outer, double multiplier, std::string* why);

    bool isResampling() const { return resampling != 0; }
    double getRateMultiplier() const { return rateMultiplier; }
    const DSPInfo* getInnerInfo() const { return innerInfo; }
    int64_t getInnerPosition() const { return innerPosition; }
    int32_t getResampleQuality() const { return resampleQuality; }
    // False while the multiplier does not fit the outer settings: the group is then not run and
    // the adapter's outputs stay silent.
    bool isRunnable() const { return !rateRefused; }

protected:
    // The wrapper's own parameters for collectAllParameters, without the module's clean-up.
    void collectOwnParameters(std::vector<Parameter*>& list) override { ParameterSource::collectAllParameters(list); }

    DorvelGroup* group = nullptr;        // owned; null after releaseGroup
    DSPInfo* innerInfo = nullptr;        // owned
    SpeexResamplerState_* inputResampler = nullptr;   // outer -> inner rate, one channel per sample input
    SpeexResamplerState_* outputResampler = nullptr;  // inner -> outer rate, one channel per sample output
    int64_t innerPosition = 0;           // cycle id given to the inner graph
    int32_t resampling = 0;
    double rateMultiplier = 1.0;
    // The resampled sample inputs as the group sees them: input c at c * inner block size.
    double* innerInputStorage = nullptr;
    std::vector<double*> innerInputs;    // empty when not allocated
    std::vector<std::vector<MIDIEvent>> midiQueues;  // MIDI inputs with times scaled to the inner rate
    MutexOLD adapterMutex{"DSPA"};
    int32_t resampleQuality = 4;
    float* innerFloats = nullptr;        // inner block size
    uint32_t innerFloatCount = 0;
    float* outerFloats = nullptr;        // outer block size
    uint32_t outerFloatCount = 0;
    bool lockHeld = false;               // between beginCycle and endCycle
    bool rateRefused = false;            // the multiplier does not fit the outer settings

private:
    void readResampleQuality();
    // The resampler set-up in its three pieces: input side, output side, float staging.
    void createInputResampler();
    void createOutputResampler();
    void allocateStaging();
    void destroyResamplers();
    void freeInnerInputs();
    void freeStaging();
    // Whether everything the resampling path needs exists.
    bool resamplingReady() const;
    // Rebuilds the inner settings for the current outer ones; sets rateRefused.
    DSPInfo* makeInnerInfo(const DSPInfo& outer, double multiplier, std::string* why);

    struct ConnectorInputs;
    static ConnectorInputs inputsOf(GroupConnector& connector);

    // Audio thread.
    void silenceOutputs();
    void resetOutputConnectorInputs();
    void processOneSample();
    void pullOneSample(ConnectorInputs& to, const GroupConnector& connector, const CableEntry& entry, int64_t c,
                       uint32_t e);
    void processResampling();
    void scaleMIDIIntoQueues();
    void feedInputConnector(int64_t cycle, const double* const* samples, size_t sampleCount, uint32_t blockLength,
                            const std::vector<std::vector<MIDIEvent>>& midi);
    void runInnerBlock();
    void resampleInput(uint32_t channel, uint32_t outerLength);
    // Samples produced into outerFloats.
    uint32_t resampleOutput(uint32_t channel);
    void appendScaledMIDIOutputs();
};

}  // namespace quorel
