#include "plugin/AudioFileLibraries.h"

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "platform/qraf/QRAFBundle.h"
#include "platform/sndfile/SndfileLibrary.h"

namespace quorel {

namespace QRAF {

std::array<void*, 9>& entryPoints() {
    static std::array<void*, 9> points{};
    return points;
}

void logCallback(const char* text, int level) {
    if (level == 0)
        logInfo() << "QRAF:" << text;
    else if (level == 3)
        logError() << "QRAF:" << text;
}

Factory::~Factory() {
    Sndfile::destroy();
    if (bundle != nullptr) releaseQRAFBundle(bundle);
    bundle = nullptr;
    entryPoints().fill(nullptr);
}

}  // namespace QRAF

Sndfile::~Sndfile() {
    if (usable) SndfileLibrary::unload();
}

bool Sndfile::attach() {
    if (!attachPending) return usable;
    attachPending = false;
    std::string why;
    usable = SndfileLibrary::load(why);
    if (usable) {
        const char* version = SndfileLibrary::entryPoints().versionString();
        logInfo() << "libsndfile loaded: " << (version ? version : "");
    } else {
        logError() << "CFBundleCreate failed for libsndfile";
        logError() << "libsndfile: " << why;
    }
    return usable;
}

bool loadAudioFileLibraries(const std::string& resourcesFolder) {
    logInfo() << std::string(79, '-');
    QRAF::Factory* factory = QRAF::Factory::instance();
    if (factory == nullptr) return false;

    if (factory->bundle == nullptr) factory->bundle = openQRAFBundle(resourcesFolder);
    if (factory->bundle == nullptr) {
        logError() << "bundleURL failed for QRAF mainBundle";
        factory->qrafLoaded = false;
    } else {
        logInfo() << "QRAF loaded";
        factory->qrafLoaded = true;
        auto& points = QRAF::entryPoints();
        for (size_t i = 0; i < QRAF::entryPointNames.size(); ++i) {
            points[i] = qrafEntryPoint(factory->bundle, QRAF::entryPointNames[i]);
            if (points[i] == nullptr) {
                logError() << "CFBundleGetFunctionPointerForName failed for " << QRAF::entryPointNames[i];
                factory->qrafLoaded = false;
            }
        }
        if (void* setLogCallback = points[8]) {
            using SetLogCallback = void (*)(void (*)(const char*, int));
            reinterpret_cast<SetLogCallback>(setLogCallback)(&QRAF::logCallback);
        }
    }

    Sndfile* sndfile = Sndfile::instance();
    factory->sndfileAvailable = sndfile != nullptr && sndfile->attach();

    if (!factory->qrafLoaded && !factory->sndfileAvailable) {
        showMessage(translate("QRAF nor libsndfile found!, Please Reinstall Dorvel!"), MessageInformation);
        return false;
    }
    return true;
}

}  // namespace quorel
