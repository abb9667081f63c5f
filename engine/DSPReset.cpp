// DSP reset: new settings for a running instance. Processing stops, a new settings record is
// built, every module is brought over to it (in place, or by saving the patch to a temporary
// layout and reading it back) and processing starts again when it was running.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/PluginLog.h"
#include "core/Clock.h"
#include "core/DSPInfo.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/GroupConnector.h"
#include "core/Preferences.h"
#include "engine/DeviceManager.h"
#include "engine/DocumentInterface.h"
#include "engine/DorvelInstance.h"
#include "engine/HostGUITimerInterface.h"
#include "engine/EditorInterfaces.h"
#include "engine/FFTSync.h"
#include "engine/FileSystem.h"
#include "engine/ReWireMixerInterface.h"
#include "platform/fft/FFTReal.h"

namespace quorel {

namespace {

// Gives every module below (and including) this one that still holds the old record the new
// one. A group stops passing settings on at the first member that fails, which would leave the
// members after it on a record about to be deleted. Counts the modules that kept the old one.
size_t adoptSettings(Dorvel& module, DSPInfo* fresh, DSPInfo* old) {
    size_t stale = 0;
    if (module.getDSPInfo() == old) {
        logError() << "resetStaticDSP: " << module.getName() << " (" << module.getUID()
                   << ") still had the old DSP settings";
        module.setDSPInfo(fresh);
        if (module.getDSPInfo() == old) ++stale;
    }
    if (auto* group = dynamic_cast<DorvelGroup*>(&module)) {
        for (const auto& entry : group->getMembers()) stale += adoptSettings(*entry.second, fresh, old);
        if (GroupConnector* connector = group->getInputConnector()) stale += adoptSettings(*connector, fresh, old);
        if (GroupConnector* connector = group->getOutputConnector()) stale += adoptSettings(*connector, fresh, old);
    }
    return stale;
}

void removeReloadFile(const std::string& folder, const std::string& path) {
    if (std::remove(path.c_str()) != 0 && errno != ENOENT)
        logError() << "resetStaticDSP: cannot delete " << path << ": " << std::strerror(errno);
    if (::rmdir(folder.c_str()) != 0 && errno != ENOENT)
        logError() << "resetStaticDSP: cannot delete " << folder << ": " << std::strerror(errno);
}

}  // namespace

void DorvelInstance::resetStaticDSP(int32_t newSampleRate, int32_t newBlockSize, int32_t newFFTSize, int32_t newOverlap,
                                    int32_t newHigherPrecision) {
    logInfo() << "DorvelInstance::resetStaticDSP() " << static_cast<const void*>(this) << " in";
    // The patch comes over as it was: its modified mark is put back, and nothing of it is an edit.
    const NotAnEdit rebuilding;
    DSPInfo* old = getDSPInfo();
    if (!initialised || old == nullptr || !clock) {
        logError() << "DorvelInstance::resetStaticDSP() before init, ignored";
        return;
    }

    int32_t useOldReset = 0;
    int32_t alwaysUseDeviceRate = 0;
    readConfigInt(pref::dspUseOldResetDSP.name, &useOldReset);
    readConfigInt(pref::dspAlwaysUseDeviceSampleRate.name, &alwaysUseDeviceRate);
    bool reload = false;
    if (useOldReset == 1) {
        logInfo() << "config set to use old reset DSP method";
        if (alwaysUseDeviceRate == 1)
            logInfo() << "but set to always use device SR, so forcing it to new method";
        else
            reload = true;
    }

    const bool wasPlaying = isPlaying();
    if (wasPlaying) {
        logInfo() << "reset DSP audio stop";
        togglePlay(false);
        // The audio callback still runs the patch: its settings must not be replaced under it.
        if (isPlaying()) {
            logError() << "resetStaticDSP: processing did not stop, the DSP settings stay as they are";
            logInfo() << "DorvelInstance::resetStaticDSP() " << static_cast<const void*>(this) << " out";
            return;
        }
    }

    // A reset is not a save: the user's unsaved changes stay marked as such.
    const int32_t modifiedBefore = modified.load(std::memory_order_relaxed);
    std::string reloadFolder;
    std::string reloadPath;
    if (reload && !saveForReload(reloadFolder, reloadPath)) {
        logError() << "resetStaticDSP: the patch could not be saved for reloading, resetting in place";
        reload = false;
    }
    if (!reload) preparePatchInPlace();

    if (newBlockSize == 0) newBlockSize = static_cast<int32_t>(old->blockSize);
    if (newFFTSize == 0) newFFTSize = static_cast<int32_t>(old->fftSize);
    if (newOverlap == 0) newOverlap = static_cast<int32_t>(old->fftOverlap);
    if (newHigherPrecision == -1) newHigherPrecision = old->higherPrecision;
    auto* fresh = new DSPInfo(newSampleRate, newBlockSize, newFFTSize, newOverlap, newHigherPrecision, false);
    fresh->offline.store(isOffline() ? 1 : 0);
    dspInfo.store(fresh, std::memory_order_release);

    if (fftSync) clock->removePostClockListener(fftSync.get());
    fftSync.reset();
    if (registeredWithDeviceManager)
        if (DeviceManager* manager = DeviceManager::instance()) manager->resetBlockCounter(this);
    // Spectral modules register again with the new synchroniser when they take the new settings.
    fftSync = std::make_unique<FFTSync>(static_cast<int32_t>(fresh->fftSize), static_cast<int32_t>(fresh->fftOverlap),
                                        static_cast<int32_t>(fresh->blockSize));
    clock->addPostClockListener(fftSync.get());
    replaceFFT(fresh->fftSize);
    giveReWireAudioInfo(*fresh);

    bool keepReloadFile = false;
    if (reload) {
        const std::string ownPath = document->getFilePath();
        if (!document->openDocument(reloadPath, &ownPath)) {
            logError() << "resetStaticDSP, on open:" << reloadPath << " failure!";
            // What the document could read may be partial: the file is the whole patch.
            keepReloadFile = true;
            logError() << "resetStaticDSP: the patch as it was before the reset is kept in " << reloadPath;
        }
        modified.store(modifiedBefore, std::memory_order_relaxed);
    }
    bringPatchOver(fresh, old, !reload);

    if (wasPlaying) {
        logInfo() << "reset DSP audio start";
        togglePlay(true);
    }
    if (reload && !keepReloadFile) removeReloadFile(reloadFolder, reloadPath);
    logInfo() << "DorvelInstance::resetStaticDSP() " << static_cast<const void*>(this) << " out";
}

bool DorvelInstance::saveForReload(std::string& folder, std::string& path) {
    if (document == nullptr) {
        logError() << "resetStaticDSP: no document to save";
        return false;
    }
    const std::string temporary = getTempFolder();
    if (temporary.empty()) return false;  // logged by getTempFolder
    // A folder of its own per reset: two instances (or processes) never share the file.
    std::string pattern = temporary + "/resetDSP-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        logError() << "resetStaticDSP: cannot make a folder in " << temporary << ": " << std::strerror(errno);
        return false;
    }
    folder = name.data();
    path = folder + "/resetDSP.dorvel";
    WindowPlacement placement;
    const WindowPlacement* where = nullptr;
    if (mainWindow != nullptr) {
        placement = mainWindow->getWindowPlacement();
        where = &placement;
    }
    if (!document->saveDocument(path, where, false, false, true, false)) {
        logError() << "resetStaticDSP: saving " << path << " failed";
        removeReloadFile(folder, path);
        return false;
    }
    return true;
}

void DorvelInstance::preparePatchInPlace() {
    logInfo() << "preDSPInfoChanged in";
    if (DorvelGroup* root = getRootGroup()) {
        for (const auto& entry : root->getMembers()) entry.second->resetStaticDSP();
        if (GroupConnector* connector = root->getInputConnector()) connector->resetStaticDSP();
        if (GroupConnector* connector = root->getOutputConnector()) connector->resetStaticDSP();
    }
    // Modules kept for undo take the new settings too, so they hear of the change first as well.
    for (Dorvel* module : detachedModules)
        if (module != nullptr) module->resetStaticDSP();
    logInfo() << "preDSPInfoChanged out";
}

void DorvelInstance::bringPatchOver(DSPInfo* fresh, DSPInfo* old, bool inPlace) {
    if (inPlace) {
        logInfo() << "resetDSPInfo in";
        if (DorvelGroup* root = getRootGroup()) root->setDSPInfo(fresh);
    }
    // Modules kept for undo are in no document: a reload does not rebuild them.
    for (Dorvel* module : detachedModules)
        if (module != nullptr) module->setDSPInfo(fresh);
    if (inPlace) logInfo() << "resetDSPInfo out";

    // After a failed reload the root group is whatever the document left; after a failed
    // setDSPInfo some members may not have been told. Nothing may keep the old record.
    size_t stale = 0;
    if (DorvelGroup* root = getRootGroup()) stale += adoptSettings(*root, fresh, old);
    for (Dorvel* module : detachedModules)
        if (module != nullptr) stale += adoptSettings(*module, fresh, old);
    if (stale == 0) {
        delete old;
    } else {
        logError() << "resetStaticDSP: " << stale << " module(s) kept the old DSP settings; they are kept alive";
        retiredSettings.push_back(old);
    }
}

void DorvelInstance::giveReWireAudioInfo(const DSPInfo& settings) {
    if (ReWireMixerInterface* mixer = ensureReWireMixer())
        if (mixer->isMixerOpen())
            mixer->setAudioInfo(static_cast<int32_t>(settings.sampleRateInt), static_cast<int32_t>(settings.blockSize));
}

// Main thread, while processing is held: the modules take the new transform in dspInfoChanged.
// Size 0 (teardown) releases them all.
void DorvelInstance::replaceFFT(uint32_t size) {
    fft = nullptr;
    fftLength = size;
    if (size == 0) {
        for (FFTReal* transform : transforms) delete transform;
        transforms.clear();
        return;
    }
    for (FFTReal* transform : transforms)
        if (transform->getLength() == size) fft = transform;
}

FFTReal* DorvelInstance::getFFT() {
    if (fft == nullptr && fftLength != 0) {
        transforms.push_back(new FFTReal(fftLength));
        fft = transforms.back();
    }
    return fft;
}

}  // namespace quorel
