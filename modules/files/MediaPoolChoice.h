#pragma once
// The parameters the players of pooled files share: the "Audio File" choice, whose choices
// are "        None" and the short unique names of the pool's audio files, and the "MediaPool
// Shortcut".

#include <cstddef>
#include <cstdint>
#include <string>

#include "media/MediaFile.h"

namespace quorel {

class Parameter;
class ParameterSource;

namespace mediachoice {

inline const char* const noneText = "        None";

// The choices list the pool's files of that kind.
Parameter* makeFileParameter(ParameterSource* owner, int32_t id, const char* name, MediaKind kind = MediaKind::Audio);
Parameter* makeShortcut(ParameterSource* owner, int32_t id);

// The first channel of the audio file the media pool holds in memory under the unique name;
// false when the pool holds no such file. Main side, like the pool's loads and unloads.
struct FirstChannel {
    const double* samples = nullptr;
    size_t frames = 0;
};
bool pooledFirstChannel(const std::string& uniqueName, FirstChannel& out);

}  // namespace mediachoice
}  // namespace quorel
