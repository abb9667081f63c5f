#pragma once
// A pin: the small square of one port, on top of its box (inputs) or below it (outputs), or at
// the view's top and bottom edges for the ports of the shown group. Coloured by port kind,
// grown by the skin's hover delta under the pointer or while an attached cable is selected.

#include <cstdint>
#include <map>
#include <string>

#include "gui/canvas/CableGeometry.h"
#include "gui/canvas/GLObject.h"

namespace quorel {

class Body;
class Cable;
class Dorvel;

class Connector : public GLObject {
public:
    // A pin of a box: its module is the box's.
    Connector(Body* parent, int32_t isOutput, int32_t kind, int32_t index, int32_t kindIndex, double width,
              double height, const Point3& position);
    // A pin of the shown group (module: the group), under the scene. The creator marks it
    // fixed to the view and dirty and sets its scale.
    Connector(GLObject* scene, Dorvel* group, int32_t isOutput, int32_t kind, int32_t index, int32_t kindIndex,
              double width, double height, const Point3& position);
    // Every attached cable forgets this pin.
    ~Connector() override;

    void applySkin() override;
    void setSelected(bool flag) override;
    void setHover(bool flag) override;
    void render(int mode) override;
    void draw(int mode, double ratio) override;
    void hit(int x, int y, std::vector<GLObject*>& out) override;
    bool hitReach(HitReach& out) const override;
    void hitBox(int x1, int y1, int x2, int y2, std::vector<GLObject*>& out) override;

    // The pin of a box handed to the module that takes its place (same port): as a pin made now
    // at that place and size.
    void takeOver(Dorvel* incoming, const Point3& place, double side);
    void addCable(Cable* cable);
    // Forgets the cable and, unless fixed to the view, drops the hover without touching the
    // information line's text (quietly).
    void removeCable(int32_t cableId);
    // removeCable of the old id, then addCable of the cable under its new id.
    void renumberCable(int32_t oldId, Cable* cable);

    // The port's name, or its kind and direction when it has none. A group's pin names the
    // group's port of the other direction (the group's inputs are output pins inside it).
    std::string portText() const;
    PinGeometry geometry() const { return {position.x, position.y, width, height, isOutput != 0}; }

    double getWidth() const { return width; }
    double getHeight() const { return height; }
    bool isOutputPin() const { return isOutput != 0; }
    int32_t getKind() const { return kind; }
    int32_t getIndex() const { return index; }
    int32_t getKindIndex() const { return kindIndex; }
    Dorvel* getModule() const { return module; }
    bool belongsToBox() const { return box != nullptr; }
    Body* getBox() const { return box; }
    const std::map<int32_t, Cable*>& getCables() const { return cables; }
    bool isLitByCable() const { return litByCable; }
    double getScale() const { return scale; }
    void setScale(double value) { scale = value; }
    // What a selected cable does to its pins: hover changes that leave the information line.
    void setLitByCable(bool flag) { litByCable = flag; }
    void setQuietHover(bool flag) { quietHover = flag; }

private:
    void writeInformation(bool on);
    void dropHoverQuietly();

    double width;
    double height;
    int32_t isOutput;
    int32_t kind;
    int32_t index;      // the port's position in its direction's list: the port number of links
    int32_t kindIndex;  // among the ports of its kind
    Dorvel* module;     // not owned
    std::map<int32_t, Cable*> cables;  // by cable id, not owned
    bool litByCable = false;
    bool quietHover = false;
    double scale = 1.0;
    Body* box = nullptr;  // the parent as a box; null for the shown group's pins
};

}  // namespace quorel
