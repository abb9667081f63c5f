/*
 * Takes a recording path from the first OSC argument, checks that it lies inside the audio folder,
 * then sets and fires the parameter.
 */
#include "modules/shared/NetworkFileName.h"

#include "core/Dorvel.h"
#include "core/Parameter.h"
#include "media/MediaPath.h"
#include "modules/shared/ErrorMessages.h"

namespace quorel {

void applyNetworkFileName(Dorvel& module, Parameter* file, const std::vector<OSCArgument>& arguments) {
    // The emptiness test must precede front(), which is undefined on an empty vector.
    if (file == nullptr || arguments.empty() || arguments.front().type != OSCArgument::typeString) return;
    const std::string& path = arguments.front().stringValue;
    if (!isInsideFolder(path, userAudioFolder())) {
        postErrorMessage(module, "File: " + path + " is outside the audio folder; not used");
        return;
    }
    module.setParameterValue(file, path);
    module.fireParameterUpdate(file, true);
}

}  // namespace quorel
