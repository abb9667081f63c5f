#pragma once
// What a curve editor reads and edits of a module's breakpoints. The editor calls it on the
// main thread; the map it reads changes only there.

#include <map>
#include <vector>

namespace quorel {

class CurveDB {
public:
    virtual ~CurveDB() = default;
    // The virtual operations keep the order of the interface's virtual table.
    virtual const std::map<double, double>& getPoints() = 0;
    // The current play position on the x axis.
    virtual double getPosition() = 0;
    // Appends every play position, when there are several.
    virtual void getPositions(std::vector<double>& positions) = 0;
    virtual bool hasMultiplePositions() = 0;
    virtual void addPoint(double x, double y) = 0;
    virtual void deletePoint(double x) = 0;
    virtual void setSlideMode(bool flag) = 0;
    virtual bool getSlideMode() = 0;
};

// The panel of a curve's module: reloads the curve into its editor when one is open.
class CurveEditorLink {
public:
    virtual ~CurveEditorLink() = default;
    virtual void reloadCurve() = 0;
};

}  // namespace quorel
