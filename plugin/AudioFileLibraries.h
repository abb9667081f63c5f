#pragma once
// The two audio-file libraries found and bound at start-up: QRAF (a bundle of the plug-in's
// resources, none ships) and libsndfile. Start-up fails only when neither is usable.

#include <string>

#include "media/AudioFileFactory.h"

namespace quorel {

// Start-up: loads QRAF and attaches libsndfile, logging as it goes; false (after telling the user)
// when neither library is usable, and then the failed libsndfile binding is let go, so that the
// next call tries again. Also installs the media services' start and exit hooks.
bool loadAudioFileLibraries(const std::string& resourcesFolder);

}  // namespace quorel
