/*
 * Captures one block of spectral frames and replays it while the gate stays open, with separate
 * switches for magnitudes and frequencies. process reads the gate and trigger samples, decides
 * whether to capture, and then either copies the input into the stores or chooses between replay
 * and pass-through. Pressing the save button pushes an instance event whose command comes back
 * through handleCommand to save, which copies the stores, writes the file and pushes a second
 * event to load it. storeLock guards the stores between capture, reallocation and save. The stores
 * must match the port sizes before process captures or replays.
 */
#include "modules/spectral/SpectralFreeze.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "core/StringRoutines.h"
#include "engine/FileSystem.h"
#include "modules/files/DateStamp.h"
#include "modules/shared/CommandTable.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/ErrorMessages.h"
#include "modules/shared/NetworkFileName.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

// One table feeds both the list of command names and the help lookup, so a command added here
// appears in both.
const commands::Command ownCommands[] = {{fileNameCommand, fileNameCommandHelp}};
constexpr int32_t pvocMagic = 517730;
constexpr size_t longestLoadablePath = 511;

// Appends the four bytes in the machine's own byte order; memcpy avoids alignment trouble at any
// offset.
void put32(std::vector<uint8_t>& out, const void* word) {
    const size_t at = out.size();
    out.resize(at + 4);
    std::memcpy(out.data() + at, word, 4);
}
void putInt(std::vector<uint8_t>& out, int32_t value) { put32(out, &value); }
void putFloat(std::vector<uint8_t>& out, float value) { put32(out, &value); }

}  // namespace

// Ports: sample inputs "Gate Input" and "Trigger Input", frequency input 1, magnitude input 1;
// frequency output 1, magnitude output 1.
SpectralFreeze::SpectralFreeze() {
    typeId = "com.quorel.SpectralFreeze";
    typeName = "Spectral Freeze";
    NamedObject::setName(typeName);
    numSampleIn = 2;
    numFreqIn = 1;
    numMagIn = 1;
    numFreqOut = 1;
    numMagOut = 1;
    // These defaults equal the initial values of the atomics in the header, so process acts the
    // same before the first parameterChanged.
    parameters.emplace(idFreezeFrequencies, makeCheckBox(this, idFreezeFrequencies, "Freeze Frequencies", true));
    parameters.emplace(idFreezeMagnitudes, makeCheckBox(this, idFreezeMagnitudes, "Freeze Magnitudes", true));
    parameters.emplace(idForceGate, makeCheckBox(this, idForceGate, "Force Gate", false));
    auto* file = new Parameter(this, idFile, translate("PVOC File"), std::string(), controlFileSelector, false, "",
                               Parameter::curveLinear);
    file->setHostListed(true);
    file->setAttribute("fileOperation", "save");
    file->setAttribute("fileType", "PVOC");
    file->setAttribute("isFilename", "1");
    file->setAttribute("isDisabled", "1");
    parameters.emplace(idFile, file);
    auto* saveButton = new Parameter(this, idSave, translate("Save"), false, controlPushButton, true, Parameter::curveLinear);
    saveButton->setStrictBool(true);
    // A momentary command: a layout saved while it was down must not save again when loaded.
    saveButton->setSaveable(false);
    // The button stays locked until a gate has opened once; onNonGuiIdle then makes it editable.
    saveButton->setEditable(false);
    parameters.emplace(idSave, saveButton);
    parameters.emplace(idNeverOverwrite, makeCheckBox(this, idNeverOverwrite, "Never overwrite files", false));
}

SpectralFreeze::~SpectralFreeze() {
    if (idleContext != nullptr) idleContext->removeNonGuiIdleListener(this);
}

void SpectralFreeze::nameChannels() {
    if (inputPorts.size() >= 2) {
        inputPorts[0].name = translate("Gate Input");
        inputPorts[1].name = translate("Trigger Input");
    }
}

void SpectralFreeze::allocateStores() {
    // Waits for the lock, unlike process, because a save may be copying the vectors that are
    // reassigned here.
    storeLock.lock();
    // The sizes are kept beside the data so that process can tell whether the stores still fit the
    // ports.
    storeFrames = portFrames;
    storeBins = portBins;
    frozenFrequencies.assign(static_cast<size_t>(storeFrames) * storeBins, 0.0f);
    frozenMagnitudes.assign(static_cast<size_t>(storeFrames) * storeBins, 0.0f);
    storeLock.unlock();
}

void SpectralFreeze::initialize() {
    allocateStores();
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addNonGuiIdleListener(this);
    }
}

// New zeroed stores; the frozen flags stay, so a frozen output is silent until the next capture.
void SpectralFreeze::dspInfoChanged() { allocateStores(); }

void SpectralFreeze::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    const auto flag = [&](int32_t which) { return boolOf(getParameter(which)); };
    if (id == idFreezeFrequencies || id == -1) {
        freezeFrequencies.store(flag(idFreezeFrequencies));
        // Switching a freeze off forgets the held state, so switching it on again passes the input
        // until the next capture.
        if (!freezeFrequencies.load()) frequenciesFrozen.store(false);
    }
    if (id == idFreezeMagnitudes || id == -1) {
        freezeMagnitudes.store(flag(idFreezeMagnitudes));
        if (!freezeMagnitudes.load()) magnitudesFrozen.store(false);
    }
    if (id == idForceGate || id == -1) forceGate.store(flag(idForceGate));
    if (id == idNeverOverwrite || id == -1) neverOverwrite.store(flag(idNeverOverwrite));
    // Only the button's own change to true saves. A refresh of all parameters (id -1) does not,
    // and neither does the reset to false at the end of save.
    if (id == idSave && boolOf(parameter)) {
        if (DorvelContext* instance = getContext()) {
            InstanceEvent event(InstanceEvent::moduleCommand, getUID());
            event.setTexts(saveCommand, "");
            instance->pushEvent(InstanceEvent::moduleCommand, &event);
        }
    }
}

void SpectralFreeze::onNonGuiIdle() {
    // exchange reads and clears in one step, so a request set by process at the same moment is not
    // lost.
    if (!savePending.exchange(false)) return;
    if (Parameter* saveButton = getParameter(idSave)) setParameterEditable(saveButton, true);
}

void SpectralFreeze::process() {
    if (!buffersReady || portFrames == 0) return;
    const uint32_t blockSize = portBlockSize;
    const bool wasOpen = gateOpen;
    bool capture = captureDeferred;
    bool gate = true;
    if (blockSize > 0) {
        const double* gateIn = sampleInput(0);
        const double* triggerIn = sampleInput(1);
        // The gate needs every sample to be exactly 1.0, while a single such sample is enough for
        // the trigger. One 0 in a block therefore closes the gate for that whole block, and the
        // next block of ones counts as a new rising edge.
        gate = std::all_of(gateIn, gateIn + blockSize, [](double x) { return x == 1.0; });
        if (std::any_of(triggerIn, triggerIn + blockSize, [](double x) { return x == 1.0; })) capture = true;
    }
    if (!gate) gate = forceGate.load(std::memory_order_relaxed);
    gateOpen = gate;
    if (!gate) {
        frequenciesFrozen.store(false, std::memory_order_relaxed);
        magnitudesFrozen.store(false, std::memory_order_relaxed);
    } else if (!wasOpen) {
        capture = true;
        savePending.store(true, std::memory_order_relaxed);
    }
    // The save may be copying the stores: the capture waits for the next block.
    const bool stored = storeFrames == portFrames && storeBins == portBins;
    // tryLock comes last in the condition, so the lock is taken only when a capture will use it,
    // and the unlock at the end depends on the same flag.
    const bool locked = capture && stored && storeLock.tryLock();
    // Only a busy lock defers the capture. Stores of the wrong size drop the request, since
    // waiting a block would not make them fit.
    captureDeferred = capture && stored && !locked;
    const size_t bytes = static_cast<size_t>(portBins) * sizeof(float);
    const auto run = [&](bool freezeIt, std::atomic<bool>& frozen, std::vector<float>& store, const float* const* in,
                         float* const* out) {
        // The capturing block sends out its own input, which equals what was just stored, so
        // replay continues from the next block. Both calls of run share one lock, so magnitudes
        // and frequencies come from the same block.
        if (locked && freezeIt) {
            for (uint32_t f = 0; f < portFrames; ++f) {
                std::memcpy(store.data() + static_cast<size_t>(f) * portBins, in[f], bytes);
                std::memcpy(out[f], in[f], bytes);
            }
            frozen.store(true, std::memory_order_relaxed);
            return;
        }
        // A trigger while the gate is closed still refreshes the stores and sets the flag, but
        // replay needs the open gate, so the output remains the input. While a capture is
        // deferred, an earlier frozen block goes on playing.
        const bool replay = stored && frozen.load(std::memory_order_relaxed) && gateOpen;
        for (uint32_t f = 0; f < portFrames; ++f)
            std::memcpy(out[f], replay ? store.data() + static_cast<size_t>(f) * portBins : in[f], bytes);
    };
    run(freezeMagnitudes.load(std::memory_order_relaxed), magnitudesFrozen, frozenMagnitudes, magnitudeInputFrames(0),
        magnitudeOutputFrames(0));
    run(freezeFrequencies.load(std::memory_order_relaxed), frequenciesFrozen, frozenFrequencies,
        frequencyInputFrames(0), frequencyOutputFrames(0));
    if (locked) storeLock.unlock();
}

bool SpectralFreeze::handleCommand(const std::string& command, const std::string& argument) {
    // The base class sees the save command too, but its answer is returned only for other
    // commands.
    const bool handled = Dorvel::handleCommand(command, argument);
    if (command != saveCommand) return handled;
    save();
    return true;
}

void SpectralFreeze::getCommands(std::vector<std::string>& names) {
    Dorvel::getCommands(names);
    commands::appendNames(ownCommands, names);
}

bool SpectralFreeze::getCommandHelp(const std::string& name, std::string& help) {
    return Dorvel::getCommandHelp(name, help) || commands::findHelp(ownCommands, name, help);
}

void SpectralFreeze::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    // Only the file name command is taken here; any other address goes to the base class
    // unchanged.
    if (commands::commandOf(address) != fileNameCommand) {
        Dorvel::executeCommand(address, arguments);
        return;
    }
    applyNetworkFileName(*this, getParameter(idFile), arguments);
}

std::vector<uint8_t> SpectralFreeze::pvocImage(const std::vector<float>& magnitudes,
                                               const std::vector<float>& frequencies, uint32_t frames,
                                               uint32_t fftSize, float sampleRate) {
    const uint32_t bins = fftSize / 2;
    const float nyquist = sampleRate / 2.0f;
    std::vector<uint8_t> out;
    // The header is 14 words of 4 bytes, which gives 56. Each frame holds fftSize / 2 + 1 pairs of
    // floats: for 1024 that is 513 pairs or 4104 bytes, so 4 frames take 16416 bytes after the
    // header.
    out.reserve(56 + static_cast<size_t>(frames) * (fftSize + 2) * 4);
    putInt(out, pvocMagic);
    putInt(out, 56);
    putInt(out, static_cast<int32_t>(frames * (fftSize + 2) * 4));
    putInt(out, 36);
    putFloat(out, sampleRate);
    putInt(out, 1);
    putInt(out, static_cast<int32_t>(fftSize));
    // The test for zero frames avoids an integer division by zero; 4 frames of 1024 give 256.
    putInt(out, static_cast<int32_t>(frames > 0 ? fftSize / frames : 0));
    putInt(out, static_cast<int32_t>(fftSize * 4 + 8));
    putInt(out, 7);
    putFloat(out, 0.0f);
    putFloat(out, nyquist);
    putInt(out, 1);
    putInt(out, 0);
    // Magnitudes are multiplied by the FFT size and frequencies are written as they are: 0.5 at a
    // size of 1024 becomes 512.
    const float scale = static_cast<float>(fftSize);
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint32_t j = 0; j < bins; ++j) {
            const size_t at = static_cast<size_t>(f) * bins + j;
            // The FFT size is given apart from the vectors, so the image may ask for more bins
            // than they hold; those are written as 0 to keep the length promised by the header.
            putFloat(out, at < magnitudes.size() ? scale * magnitudes[at] : 0.0f);
            putFloat(out, at < frequencies.size() ? frequencies[at] : 0.0f);
        }
        // The stores have no bin at the Nyquist frequency, so each frame is closed with an empty
        // pair there.
        putFloat(out, 0.0f);
        putFloat(out, nyquist);
    }
    return out;
}

std::string SpectralFreeze::targetPath(const std::string& chosen) const {
    std::string path;
    toNativeString(chosen, path);
    if (!neverOverwrite.load() || !pathExists(path)) return path;
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot counts only after the last slash. "/a.b/take" has no extension and becomes
    // "/a.b/take_" plus the stamp and ".pv", while "/a/take.wav" keeps "wav".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string base = hasExtension ? path.substr(0, dot) : path;
    const std::string extension = hasExtension ? path.substr(dot + 1) : "pv";
    return base + "_" + datestamp::now() + "." + extension;
}

void SpectralFreeze::save() {
    Parameter* file = getParameter(idFile);
    Parameter* saveButton = getParameter(idSave);
    const std::string chosen = file != nullptr ? file->getStringValue() : std::string();
    // Without a chosen file nothing is written and only the button is released.
    if (!chosen.empty() && dspInfo != nullptr) {
        // A consistent copy: the capture never runs while it is taken.
        storeLock.lock();
        const std::vector<float> magnitudes = frozenMagnitudes;
        const std::vector<float> frequencies = frozenFrequencies;
        const uint32_t frames = storeFrames;
        // Released before any file work, so captures are put off only for as long as the copy
        // takes.
        storeLock.unlock();
        const std::string path = targetPath(chosen);
        const std::vector<uint8_t> image =
            pvocImage(magnitudes, frequencies, frames, dspInfo->fftSize, static_cast<float>(dspInfo->sampleRate));
        // Written beside the target and moved over it: a failed save leaves what was there.
        const std::string partial = path + ".partial";
        bool written = false;
        {
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
            // Closed before the state is tested, because buffered data may fail to reach the disk
            // only at this point. A failed open also shows up in the test.
            out.close();
            written = static_cast<bool>(out);
        }
        std::error_code error;
        if (written) std::filesystem::rename(partial, path, error);
        if (!written || error) {
            std::filesystem::remove(partial, error);
            postErrorMessage(*this, "SpectralFreeze: cannot write " + path);
            if (saveButton != nullptr) setParameterValue(saveButton, false);
            // The chosen file name stays in the parameter, so the save can be tried again.
            return;
        }
        // The file is already on disk at this point; a path of more than 511 bytes is logged and
        // not loaded. The length includes a stamp added by targetPath.
        if (path.size() > longestLoadablePath) {
            logError() << "SpectralFreeze: filename is too long!!";
        } else if (DorvelContext* instance = getContext()) {
            InstanceEvent load(InstanceEvent::mediaFileLoad, getUID());
            load.setText(path);
            instance->pushEvent(InstanceEvent::mediaFileLoad, &load);
        }
        // The name is cleared after a successful save, so another press writes nothing until a
        // file is chosen again. file cannot be null here, since chosen was not empty.
        setParameterValue(file, std::string());
        fireParameterUpdate(file, true);
    }
    if (saveButton != nullptr) setParameterValue(saveButton, false);
}

}  // namespace quorel
