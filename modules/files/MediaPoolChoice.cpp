/*
 * Builds the two parameters that file players share and looks up a pooled file's first channel.
 * The two ends meet in the unique name: the strings offered as choices are the ones the lookup
 * turns back into a path.
 */
#include "modules/files/MediaPoolChoice.h"

#include <string>
#include <vector>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "media/MediaPool.h"
#include "media/QxAudioFile.h"
#include "modules/shared/ControlKinds.h"

namespace quorel::mediachoice {

Parameter* makeFileParameter(ParameterSource* owner, int32_t id, const char* name, MediaKind kind) {
    auto* file = new Parameter(owner, id, translate(name), translate(noneText), controlChoice, true, "",
                               Parameter::curveLinear);
    file->setAttribute("isFilename", "1");
    file->setAttribute(kind == MediaKind::PVOC ? "isMediaPoolPVOC" : kind == MediaKind::MIDI ? "isMediaPoolMIDI" : "isMediaPoolAudio", "1");
    // The none entry goes in first, so index 0 means no file and pooled files start at index 1.
    std::vector<std::string> choices = {translate(noneText)};
    MediaPool* pool = MediaPool::instance();
    for (const std::string& path : pool->getPaths(kind)) choices.push_back(pool->getUniqueName(path));
    file->setChoices(choices);
    return file;
}

Parameter* makeShortcut(ParameterSource* owner, int32_t id) {
    auto* shortcut = new Parameter(owner, id, translate("MediaPool Shortcut"), 8, false, 0.0, 0.0, 1.0, 0.01, "", 3,
                                   Parameter::curveLinear, "");
    shortcut->setHostListed(true);
    return shortcut;
}

// The result is written after all the tests have passed, so on false the caller's struct is
// unchanged. The samples pointer borrows the file's own memory without an addRef here, so it must
// not outlive the loaded file.
bool pooledFirstChannel(const std::string& uniqueName, FirstChannel& out) {
    MediaPool* pool = MediaPool::existingInstance();
    if (pool == nullptr) return false;
    const std::string path = pool->pathOfUniqueName(uniqueName);
    if (path.empty() || pool->getFileKind(path) != MediaKind::Audio) return false;
    auto* audio = dynamic_cast<QxAudioFile*>(pool->findFile(path));
    if (audio == nullptr || audio->getNumChannels() == 0 || audio->getChannelData(0) == nullptr) return false;
    out.samples = audio->getChannelData(0);
    out.frames = audio->getNumFrames();
    return true;
}

}  // namespace quorel::mediachoice
