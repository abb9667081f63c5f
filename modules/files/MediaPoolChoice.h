#pragma once
// The parameters the players of pooled files share: the "Audio File" choice, whose choices
// are "        None" and the short unique names of the pool's audio files, and the "MediaPool
// Shortcut".

#include <cstdint>

namespace quorel {

class Parameter;
class ParameterSource;

namespace mediachoice {

inline const char* const noneText = "        None";

Parameter* makeFileParameter(ParameterSource* owner, int32_t id, const char* name);
Parameter* makeShortcut(ParameterSource* owner, int32_t id);

}  // namespace mediachoice
}  // namespace quorel
