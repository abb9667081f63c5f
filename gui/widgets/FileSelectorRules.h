#pragma once
// What the file selector's "..." button opens and what it makes of the chosen path, apart from
// the toolkit so tests reach it headless.

#include <cctype>
#include <string>

#include "core/PreferenceKeys.h"

namespace quorel {

struct FileSelectorDialog {
    bool valid = false;  // attribute values outside the table open nothing
    bool save = false;
    const char* title = "";
    const char* folderKey = "";
    std::string wildcard;
};

// operation "load" or "save", type "audio", "MIDI" or "PVOC"; preferredFormat 1 puts Wave first.
// loadWildcards: the media pool's audio and MIDI filters for loading (all files first).
inline FileSelectorDialog fileSelectorDialog(const std::string& operation, const std::string& type, int preferredFormat,
                                             const std::string& audioLoadWildcard, const std::string& midiLoadWildcard) {
    FileSelectorDialog dialog;
    const bool save = operation == "save", load = operation == "load";
    if (!save && !load) return dialog;
    dialog.save = save;
    if (type == "audio") {
        dialog.folderKey = pref::applicationAudioDir.name;
        dialog.title = save ? "Select a file" : "Open an audio file";
        dialog.wildcard = !save ? audioLoadWildcard
                          : preferredFormat == 1
                              ? "Wave (*.wav)|*.wav|AIFF (*.aiff)|*.aiff|FLAC (*.flac)|*.flac|Wave64 (*.w64)|*.w64"
                              : "AIFF (*.aiff)|*.aiff|Wave (*.wav)|*.wav|FLAC (*.flac)|*.flac|Wave64 (*.w64)|*.w64";
    } else if (type == "MIDI") {
        dialog.folderKey = pref::applicationMidiDir.name;
        dialog.title = save ? "Select a file" : "Open a MIDI file";
        dialog.wildcard = save ? "MIDI (*.mid)|*.mid" : midiLoadWildcard;
    } else if (type == "PVOC") {
        dialog.folderKey = pref::applicationPvocDir.name;
        dialog.title = save ? "Select a file" : "Open a PVOC file";
        dialog.wildcard = save ? "pvoc (*.pv)|*.pv" : "PVOC (*.pv)|*.pv";
    } else {
        return dialog;
    }
    dialog.valid = true;
    return dialog;
}

// The extension a saved file must have: by the chosen filter for audio, fixed for the others;
// empty when none is expected.
inline std::string expectedSaveExtension(const std::string& type, int filterIndex, int preferredFormat) {
    if (type == "MIDI") return "mid";
    if (type == "PVOC") return "pv";
    switch (filterIndex) {
        case 0: return preferredFormat == 1 ? "wav" : "aiff";
        case 1: return preferredFormat == 1 ? "aiff" : "wav";
        case 2: return "flac";
        case 3: return "w64";
        default: return {};
    }
}

// The path with the expected extension: kept when its own matches in any letter case, else
// replaced (or added).
inline std::string withExtension(const std::string& path, const std::string& expected) {
    if (expected.empty()) return path;
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    std::string extension = hasExtension ? path.substr(dot + 1) : std::string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == expected) return path;
    return (hasExtension ? path.substr(0, dot) : path) + "." + expected;
}

// The name and extension of a path, without its folder.
inline std::string shownFileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace quorel
