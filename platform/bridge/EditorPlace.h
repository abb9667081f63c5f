#pragma once
// The bridged editor's place in the host's window: a plain X window of the host's process (its
// own connection, through libxcb, which every X host has loaded), a child of the host's window,
// that the plug-in's process opens its editor in. It outlives that process, so the host's window
// never holds a window of a process that ended (which a host that moves or resizes what it finds
// there would meet as an X error), and while no editor covers it, it shows lines of text saying
// what happened. X errors on this connection are events of its own, never the host's handler's.
// All calls from any thread (one lock for every place of the process).

#include <cstdint>
#include <string>
#include <vector>

namespace quorel::bridge {

class EditorPlace {
public:
    EditorPlace() = default;
    ~EditorPlace() { close(); }
    EditorPlace(const EditorPlace&) = delete;
    EditorPlace& operator=(const EditorPlace&) = delete;

    // A window of WIDTH x HEIGHT at the top left of the host's window PARENT; its id, or 0 where
    // there is no display, no libxcb or no such window (the editor then opens in PARENT itself).
    uint32_t open(uint32_t parent, int width, int height);
    void resize(int width, int height);
    // The lines it shows (none: just its dark background), drawn now and at each expose.
    void show(const std::vector<std::string>& lines);
    // Draws what the server asks to be drawn again (call it every few tens of milliseconds).
    void serve();
    void close();
    // Hands the window (and its lines) over to ANOTHER place, which closes what it had: this one
    // is closed then, and the window stays until the other closes (a stopped process's editor is
    // inside it, which closes once that process runs again).
    void handOver(EditorPlace& another);
    uint32_t window() const;

private:
    void draw();
    uint32_t own = 0;
    int width = 0, height = 0;
    std::vector<std::string> text;
};

}  // namespace quorel::bridge
