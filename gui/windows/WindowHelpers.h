#pragma once
// Helpers every module window and panel uses: the skin's window background and the images of
// the plug-in's resource folder. GUI thread.

#include <string>

class wxBitmap;
class wxTopLevelWindow;
class wxWindow;

namespace quorel {

// Gives the window the skin's module window background (colour 22) when the skin sets one and
// the window shows the light appearance; otherwise the window keeps the desktop's background.
void applySkinBackground(wxWindow* window);

// Drops the best sizes the toolkit keeps for every control inside the window (not other
// top-level windows): GTK sizes some controls anew once they are styled on screen.
void forgetBestSizes(wxWindow* window);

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
