#pragma once
// Helpers every module window and panel uses: the skin's window background and the images of
// the plug-in's resource folder. GUI thread.

#include <string>

class wxBitmap;
class wxChoice;
class wxTopLevelWindow;
class wxWindow;

namespace quorel {

class SyncSource;

// Sync choices of the windows: entry 0 is "None", every later entry holds its source as client
// data. The entry of the source with that uid, or -1.
int syncEntryOf(const wxChoice& choice, const std::string& uid);
// The renamed source's entry gets the new text and keeps its source; false when not listed.
bool renameSyncEntry(wxChoice& choice, SyncSource* source, const std::string& newName);
// The removed source's entry goes and "None" is selected, whichever entry was; false when not
// listed.
bool removeSyncEntry(wxChoice& choice, SyncSource* source);

// Gives the window the skin's module window background (colour 22) when the skin sets one and
// the window shows the light appearance; otherwise the window keeps the desktop's background.
void applySkinBackground(wxWindow* window);

// path := the full path of the file in the resource folder's "images"; unchanged when missing.
void getBundleImagePath(const std::string& fileName, std::string& path);

// The GIF of that name in the resource folder's "images" as a bitmap; empty when it is missing or
// unreadable, which is logged as "loading through stream failed! for: " and the path.
wxBitmap bundleGIF(const std::string& fileName);

// The resource folder the widgets read (the application's, else the one beside the shared
// object); tests point it elsewhere. Empty restores the default.
std::string bundleResourcesFolder();
void setBundleResourcesFolder(const std::string& folder);

// Whether a top-level window shows in full screen, and asking it to leave full screen (it sends
// wxEVT_FULLSCREEN when it has). Tests replace both where no window manager runs.
struct FullScreenQuery {
    bool (*isFullScreen)(wxTopLevelWindow& window) = nullptr;
    void (*leave)(wxTopLevelWindow& window) = nullptr;
};
FullScreenQuery& fullScreenQuery();
// Hides the window; one in full screen leaves it first and hides once it has (hidden at once it
// would leave an empty full-screen space behind).
void hideLeavingFullScreen(wxTopLevelWindow& window);

// Installs the toolkit's displays, status bar and focus calls into the core's window hooks.
void installWindowHooks();

}  // namespace quorel
