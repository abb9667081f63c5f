#include "plugin/AudioFileLibraries.h"

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "media/MediaServices.h"
#include "platform/qraf/QRAFBundle.h"

namespace quorel {

bool loadAudioFileLibraries(const std::string& resourcesFolder) {
    installMediaServices();
    logInfo() << std::string(79, '-');
    QRAF::Factory* factory = QRAF::Factory::instance();
    if (factory == nullptr) return false;

    if (factory->bundle == nullptr) factory->bundle = openQRAFBundle(resourcesFolder);
    if (factory->bundle == nullptr) {
        // libsndfile reads the files without it: a note, not an error.
        logInfo() << "bundleURL failed for QRAF mainBundle";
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
        if (auto setLogCallback = QRAF::entry<QRAF::SetLogCallbackEntry>(QRAF::entrySetLogCallback))
            setLogCallback(&QRAF::logCallback);
    }

    Sndfile* sndfile = Sndfile::instance();
    factory->sndfileAvailable = sndfile != nullptr && sndfile->attach();

    if (!factory->qrafLoaded && !factory->sndfileAvailable) {
        // A failed start-up keeps nothing of its attempt: the next start-up (a later plug-in
        // object) binds libsndfile afresh and finds it once it is back.
        Sndfile::destroy();
        factory->sndfileAvailable = false;
        showMessage(translate("QRAF nor libsndfile found!, Please Reinstall Dorvel!"), MessageInformation);
        return false;
    }
    return true;
}

}  // namespace quorel
