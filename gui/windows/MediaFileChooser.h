#pragma once
// The one file chooser of every panel that reads media files: a file dialog filtered by media
// kind, opening in the last folder of that kind, whose chosen files go into the media pool.
// Panels learn of the new files through the pool's notifications. GUI thread.

#include <cstdint>
#include <string>
#include <vector>

class wxWindow;

namespace quorel {

// Media kinds of the chooser: 0 audio, 1 MIDI, 2 phase-vocoder analysis, 3 any media file.
struct MediaKindInfo {
    const char* folderKey;  // preference holding the last folder
    const char* title;      // translated when shown
    const char* wildcard;
};
const MediaKindInfo& mediaKindInfo(int32_t kind);

class MediaPoolInterface;
// The media pool to load into; without one, one message says so and the answer is null.
MediaPoolInterface* mediaPoolForLoading();

// The folder the file dialog of that kind opens in: the last one chosen, empty when there is none
// or it is gone.
std::string lastMediaFolder(int32_t kind);

// Shows the dialog and loads the chosen files.
void chooseMediaFile(wxWindow* parent, int32_t kind);

// What happens after the dialog: each path is loaded into the pool; a missing file or a failed
// load gets its own message, the others are still loaded. Without a pool, one message and
// nothing is loaded. Returns how many files the pool took.
int loadChosenMediaFiles(const std::vector<std::string>& paths);

}  // namespace quorel
