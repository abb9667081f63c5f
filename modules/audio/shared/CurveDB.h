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
    virtual double getPlayPosition() = 0;
    virtual void getPlayPositions(std::vector<double>& positions) = 0;
    virtual bool hasSeveralPositions() = 0;
    virtual void addPoint(double x, double y) = 0;
    virtual void deletePoint(double x) = 0;
    virtual void setSlideMode(bool flag) = 0;
    virtual bool getSlideMode() = 0;
};

}  // namespace quorel
