/*
 * Saves a window's frame to the preferences and restores it, both judging the position by the
 * installed display query. Saving off all displays stores -1, which restoring refuses, so the
 * window then stays where it is.
 */
#include "plugin/WindowGeometry.h"

#include <cstdint>
#include <mutex>

#include "core/Preferences.h"

namespace quorel {

namespace {

std::mutex g_queryMutex;
DisplayContainsPoint g_query;

bool onSomeDisplay(int x, int y) {
    DisplayContainsPoint query;
    {
        std::lock_guard<std::mutex> guard(g_queryMutex);
        // Copied so that the query runs without the lock held; it may then install another without
        // deadlock.
        query = g_query;
    }
    return query && query(x, y);
}

}  // namespace

void setDisplayContainsPoint(DisplayContainsPoint query) {
    std::lock_guard<std::mutex> guard(g_queryMutex);
    g_query = std::move(query);
}

void saveWindowGeometry(GeometryWindow& window) {
    // The stored frame stays the last one saved unmaximised.
    if (window.isMaximizedFrame()) return;
    int width = 0, height = 0, x = 0, y = 0;
    window.getSize(width, height);
    window.getPosition(x, y);
    if (!onSomeDisplay(x, y)) {
        // The x of -1 is what blocks a restore: even if a display covers (-1, -1), y is raised to
        // 25 there but x still fails its test.
        x = -1;
        y = -1;
    }
    const std::string name = window.getWindowName();
    writeConfigInt(frameGeometryKey(name, 'x'), x);
    writeConfigInt(frameGeometryKey(name, 'y'), y);
    // A size not written keeps its earlier value.
    if (width > 0) writeConfigInt(frameGeometryKey(name, 'w'), width);
    if (height > 0) writeConfigInt(frameGeometryKey(name, 'h'), height);
}

void restoreWindowGeometry(GeometryWindow& window) {
    const std::string name = window.getWindowName();
    int32_t x = pref::frameGeometryDefault, y = pref::frameGeometryDefault;
    int32_t width = pref::frameGeometryDefault, height = pref::frameGeometryDefault;
    readConfigInt(frameGeometryKey(name, 'x'), &x);
    readConfigInt(frameGeometryKey(name, 'y'), &y);
    readConfigInt(frameGeometryKey(name, 'w'), &width);
    readConfigInt(frameGeometryKey(name, 'h'), &height);
    if (!onSomeDisplay(x, y)) return;
    // Keep the title bar clear of the menu bar.
    if (y <= 19) y = 25;
    // All or nothing: one unusable value leaves the window untouched. A stored y of 10 arrives
    // here as 25, while 20 is kept.
    if (width > 0 && height > 0 && x >= 0 && y >= 0) window.setPositionAndSize(x, y, width, height);
}

}  // namespace quorel
