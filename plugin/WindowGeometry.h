#pragma once
// Remembers the place and size of the floating tool windows in the preferences (keys
// "<window name>.x", ".y", ".w", ".h") and brings a window back only onto a point that lies on a
// connected display. Main thread only.

#include <functional>
#include <string>

namespace quorel {

// What the geometry routines need of a window; the GUI's windows implement it.
class GeometryWindow {
public:
    virtual ~GeometryWindow() = default;
    virtual std::string getWindowName() const = 0;  // the key prefix, e.g. "ParameterPoolGUI"
    virtual bool isMaximizedFrame() const = 0;      // a frame that is maximised
    virtual void getPosition(int& x, int& y) const = 0;
    virtual void getSize(int& width, int& height) const = 0;
    virtual void setPositionAndSize(int x, int y, int width, int height) = 0;
};

// True when a connected display contains the point. Installed by the GUI; without it (no
// display) every point counts as off all displays.
using DisplayContainsPoint = std::function<bool(int x, int y)>;
void setDisplayContainsPoint(DisplayContainsPoint query);

void saveWindowGeometry(GeometryWindow& window);
void restoreWindowGeometry(GeometryWindow& window);

}  // namespace quorel
