/*
 * Sets the base switcher to 16 mono outputs, masked programs and fades id 17.
 */
#include "modules/audio/AudioSwitcher.h"

namespace quorel {

AudioSwitcher::AudioSwitcher() : AudioSwitcherBase(16, false, 17, true) {
    typeId = "com.quorel.AudioSwitcher";
    typeName = "Audio Switcher";
}

AudioSwitcher::~AudioSwitcher() = default;

}  // namespace quorel
