/*
 * Asks the user for media files and hands the chosen paths to the media pool. A table indexed by
 * media kind supplies the dialog's title, its filter and the preference that remembers the folder.
 * chooseMediaFile reads that preference through lastMediaFolder, shows the dialog, stores the new
 * folder and passes the paths to loadChosenMediaFiles, which reports failures one by one.
 */
#include "gui/windows/MediaFileChooser.h"

#include <wx/filedlg.h>

#include <filesystem>

#include "base/MessageBox.h"
#include "base/Translation.h"
#include "core/Preferences.h"
#include "engine/MediaPoolInterface.h"

namespace quorel {

namespace {

// The position in the table is the media kind, so the order must match the numbers listed in the
// header.
const MediaKindInfo kinds[] = {
    {pref::applicationAudioDir.name, "Open an audio file", "All Files|*|Audio files|*.wav;*.WAV;*.aif;*.aiff;*.AIF;*.AIFF;*.flac;*.ogg"},
    {pref::applicationMidiDir.name, "Open a MIDI file", "All Files|*|MIDI files|*.mid;*.MID;*.midi"},
    {pref::applicationPvocDir.name, "Open a PVOC file", "All Files|*|PVOC files|*.pvx;*.PVX"},
    {pref::applicationMediaDir.name, "Choose media file(s)",
     "Media files|*.wav;*.WAV;*.aif;*.aiff;*.AIF;*.AIFF;*.flac;*.ogg;*.mid;*.MID;*.midi;*.pvx;*.PVX"},
};

}  // namespace

// A kind outside 0 to 3, such as -1 or 7, gets the entry for any media file, so the table is not
// read out of bounds.
const MediaKindInfo& mediaKindInfo(int32_t kind) { return kinds[kind >= 0 && kind <= 3 ? kind : 3]; }

MediaPoolInterface* mediaPoolForLoading() {
    MediaPoolInterface* pool = ensureMediaPool();
    if (pool == nullptr) showMessage(translate("There is no media pool: no file was loaded"), 0);
    return pool;
}

int loadChosenMediaFiles(const std::vector<std::string>& paths) {
    // Tested before the pool is looked up, so an empty choice brings up no message about a missing
    // pool.
    if (paths.empty()) return 0;
    MediaPoolInterface* pool = mediaPoolForLoading();
    if (pool == nullptr) return 0;
    int loaded = 0;
    for (const std::string& path : paths) {
        std::error_code error;
        // The error_code overload does not throw. A path that cannot be examined counts as not
        // found, and so does a directory.
        if (!std::filesystem::is_regular_file(path, error)) {
            showMessage(translate("File not found") + " : " + path, 0);
        } else if (pool->load(path)) {
            ++loaded;
        } else {
            showMessage(translate("Load failed") + " : " + path, 0);
        }
    }
    return loaded;
}

std::string lastMediaFolder(int32_t kind) {
    std::string folder;
    readConfigString(mediaKindInfo(kind).folderKey, &folder);
    std::error_code error;
    // A remembered folder that has since been deleted, or sits on a drive that is gone, is
    // dropped. The dialog then receives an empty folder.
    if (!folder.empty() && !std::filesystem::is_directory(folder, error)) folder.clear();
    return folder;
}

void chooseMediaFile(wxWindow* parent, int32_t kind) {
    const MediaKindInfo& info = mediaKindInfo(kind);
    const std::string folder = lastMediaFolder(kind);
    wxFileDialog dialog(parent, wxString::FromUTF8(translate(info.title)), wxString::FromUTF8(folder), wxString(),
                        info.wildcard, wxFD_OPEN | wxFD_MULTIPLE, wxDefaultPosition, wxDefaultSize, "filedlg");
    // Cancelling leaves before the preference is written, so the remembered folder stays as it
    // was.
    if (dialog.ShowModal() != wxID_OK) return;
    writeConfigString(info.folderKey, dialog.GetDirectory().utf8_string());
    wxArrayString chosen;
    dialog.GetPaths(chosen);
    std::vector<std::string> paths;
    for (const wxString& path : chosen) paths.push_back(path.fn_str().data());
    loadChosenMediaFiles(paths);
}

}  // namespace quorel
