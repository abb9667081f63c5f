// Renders a patch built in code offline, block by block through the engine, into a WAV file:
// a sine generator cabled into a gain module inside the root group of a real engine instance.
//
//   dorvel-demorender OUTPUT.wav [blocks=1000] [sampleRate=44100] [blockSize=64] [frequency=440]

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "base/PluginLog.h"
#include "core/DSPInfo.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/DorvelPorts.h"
#include "core/LinkInfo.h"
#include "engine/DeviceManager.h"
#include "engine/DocumentInterface.h"
#include "engine/DorvelInstance.h"
#include "engine/PluginTimer.h"

namespace {

using namespace quorel;

// One sample output: a sine of the given frequency, continuous across blocks.
class DemoSine : public Dorvel {
public:
    explicit DemoSine(double hz) : frequency(hz) {
        typeId = "com.quorel.demo.Sine";
        typeName = "Demo Sine";
        numSampleOut = 1;
    }
    void process() override {
        // Phase advance per sample in radians: 440 Hz at 44100 Hz gives about 0.0627, so one
        // period spans about 100 samples. dspInfo has to be set before the first call.
        const double step = 2.0 * M_PI * frequency / static_cast<double>(dspInfo->sampleRate);
        double* out = m_sampleOut[0];
        for (uint32_t i = 0; i < portBlockSize; ++i) {
            out[i] = std::sin(phase);
            phase += step;
        }
        // Drops whole turns only, so the next block goes on at the same point of the sine while
        // phase stays small enough to keep its precision in a long render. With 64-sample blocks
        // at the default rate and frequency, phase is about 4.01 after the first block; the second
        // reaches 8.02, which wraps to 1.74.
        phase = std::fmod(phase, 2.0 * M_PI);
    }

private:
    double frequency;
    double phase = 0.0;
};

// One sample input, one output: the input times a fixed gain.
class DemoGain : public Dorvel {
public:
    explicit DemoGain(double factor) : gain(factor) {
        typeId = "com.quorel.demo.Gain";
        typeName = "Demo Gain";
        numSampleIn = 1;
        numSampleOut = 1;
    }
    void process() override {
        const double* in = sampleInputs[0];
        double* out = m_sampleOut[0];
        for (uint32_t i = 0; i < portBlockSize; ++i) out[i] = in[i] * gain;
    }

private:
    double gain;
};

// The patch document of the demo: the root group with the two modules and their cable.
class DemoDocument : public DocumentInterface {
public:
    explicit DemoDocument(DorvelInstance& owner) : instance(owner) {}
    // root is still null if openDefaultDocument never ran, and deleting null does nothing. sine
    // and gain are not deleted here, as addDorvel passed them to the group.
    ~DemoDocument() override { delete root; }
    DorvelGroup* getRootGroup() override { return root; }
    std::string getFilePath() override { return ""; }
    void openDefaultDocument() override {
        root = new DorvelGroup(nullptr);
        root->init(&instance, instance.getDSPInfo());
        sine = new DemoSine(frequency);
        // Halves the full-scale sine, so the file peaks at about 0.5.
        gain = new DemoGain(0.5);
        // The casts give both pointers the one type that the braced list needs.
        for (Dorvel* module : {static_cast<Dorvel*>(sine), static_cast<Dorvel*>(gain)}) {
            module->init(&instance, instance.getDSPInfo());
            root->addDorvel(module);
        }
        // Comes after the loop because the cable names its ends by UID: output 0 of the sine goes
        // to input 0 of the gain.
        root->linkDorvels(LinkInfo{sine->getUID(), 0, gain->getUID(), 0}, true);
    }
    bool openDocument(const std::string&, const std::string*) override { return false; }
    bool saveDocument(const std::string&, const WindowPlacement*, bool, bool, bool, bool) override { return false; }
    bool openDocumentChunk(const uint8_t*, uint64_t) override { return false; }

    // Static because the document is built with nothing but its owner; main sets it before init,
    // and openDefaultDocument reads it.
    static double frequency;
    // Public for main, which pulls the render from it and takes null as a sign that the patch was
    // not built.
    DemoGain* gain = nullptr;

private:
    DorvelInstance& instance;
    DorvelGroup* root = nullptr;
    DemoSine* sine = nullptr;
};
double DemoDocument::frequency = 440.0;

// Reads whole decimal numbers: "48000Hz" gives 48000, and text without leading digits gives 0,
// which main's range check rejects for the first three numbers.
long argument(int argc, char** argv, int index, long fallback) {
    return argc > index ? std::strtol(argv[index], nullptr, 10) : fallback;
}

}  // namespace

// Exit status: 0 for help or a complete render, 2 for bad arguments, 1 when the engine or the file
// does not open or samples are missing.
int main(int argc, char** argv) {
    const char* const usage = "usage: %s OUTPUT.wav [blocks] [sampleRate] [blockSize] [frequency]\n";
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf(usage, argv[0]);
        return 0;
    }
    // An option it does not know is no file name: nothing is written.
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, usage, argv[0]);
        return 2;
    }
    const long blocks = argument(argc, argv, 2, 1000);
    const long sampleRate = argument(argc, argv, 3, 44100);
    const long blockSize = argument(argc, argv, 4, 64);
    DemoDocument::frequency = static_cast<double>(argument(argc, argv, 5, 440));
    // Checked while still long, so the later casts of rate and block size to int32_t lose nothing.
    if (blocks <= 0 || sampleRate < 8000 || sampleRate > 384000 || blockSize < 1 || blockSize > 8192) {
        std::fprintf(stderr, "blocks, sample rate (8000-384000) or block size (1-8192) out of range\n");
        return 2;
    }

    // The engine's log goes to the file named by DORVEL_LOG (standard error when unset).
    const char* logPath = std::getenv("DORVEL_LOG");
    PluginLog log(logPath && *logPath ? logPath : "/dev/stderr", "dorvel-demorender");

    PluginTimer::setSettleWait([](uint32_t) {});  // offline: no device to let settle
    setDocumentMaker([](DorvelInstance& owner) -> DocumentInterface* { return new DemoDocument(owner); });

    auto* instance = new DorvelInstance();
    instance->numHostInputs = 0;
    instance->numHostOutputs = 1;
    instance->sampleRate = static_cast<int32_t>(sampleRate);
    instance->blockSize = static_cast<int32_t>(blockSize);
    instance->init();
    auto* document = dynamic_cast<DemoDocument*>(instance->document);
    // "Plugin.autoProcess" usually starts processing inside init already.
    DeviceManager* manager = DeviceManager::instance();
    // The order matters: gain is read only once document is known to be non-null, and setPlaying
    // is called only if the instance is not playing yet.
    if (document == nullptr || document->gain == nullptr || manager == nullptr ||
        (!manager->isPlaying(instance, true) && !manager->setPlaying(instance, true))) {
        std::fprintf(stderr, "the engine did not start (see the log)\n");
        return 1;
    }

    SF_INFO format{};
    format.samplerate = static_cast<int>(sampleRate);
    format.channels = 1;
    format.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &format);
    if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }

    const ChannelInfo* output = document->gain->getPort(portOutput, 0);
    MutexOLD* graphLock = instance->getGraphLock();
    long written = 0;
    for (long block = 0; block < blocks; ++block) {
        // A block whose lock is taken is skipped, not retried; it still counts as a turn of the
        // loop, so the total falls short and the exit status is 1.
        if (!graphLock->tryLock()) continue;
        manager->beginProcessBlock(instance);
        const double* samples = nullptr;
        document->gain->pullOutput(output, static_cast<int64_t>(manager->getBlockCounter(instance)), &samples,
                                   nullptr, nullptr, nullptr);
        manager->endProcessBlock(instance);
        graphLock->unlock();
        // With one channel, items equal frames. The returned count is added rather than blockSize,
        // so a short write shows in the total.
        if (samples != nullptr) written += sf_write_double(file, samples, blockSize);
    }
    sf_close(file);
    manager->setPlaying(instance, false);
    delete instance;
    std::printf("wrote %ld samples (%ld blocks of %ld at %ld Hz) to %s\n", written, blocks, blockSize, sampleRate,
                argv[1]);
    // The defaults must give 1000 * 64 = 64000 samples, about 1.45 s.
    return written == blocks * blockSize ? 0 : 1;
}
