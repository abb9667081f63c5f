#pragma once
// A module box: a shaded rectangle with the module's name, its input pins on top and output
// pins below, the mute or bypass icon at its upper right and the sync, polyphony, adapter and
// recording badges at its left. Moving a box writes the module's placement entry of the box,
// so a saved layout keeps where each box is. Duplex devices get two boxes (createBody).

#include <cstdint>
#include <string>

#include "gui/canvas/BodyLayout.h"
#include "gui/canvas/GLObject.h"

namespace quorel {

class CanvasFont;
class DataRecorder;
class Dorvel;
class DorvelGroup;
class DSPAdapter;
class Scene;

class Body : public GLObject {
public:
    // side 0: the inputs (and everything of a one-box module); 1: the outputs of a two-box
    // module. The position comes from placement entry side when the module has it.
    Body(Scene* parent, Dorvel* module, const Point3& position, int32_t side, double width, double height);

    void applySkin() override;
    // The pins share the box's selection.
    void setSelected(bool flag) override;
    void setHover(bool flag) override;
    void render(int mode) override;
    void hit(int x, int y, std::vector<GLObject*>& out) override;
    bool hitReach(HitReach& out) const override;
    void hitBox(int x1, int y1, int x2, int y2, std::vector<GLObject*>& out) override;
    void updateColour() override;
    void translate(double dx, double dy, double dz) override;
    void translateTree(const Point3& offset) override;
    void setPosition(double x, double y, double z) override;
    void moveTo(const Point3& point) override;

    // The box handed to the module that takes its place, with the same ports: box and pins as a
    // one-box createBody would make them now there (fresh ids, unlit, to be laid out).
    void takeOver(Dorvel* incoming, const Point3& place, double boxWidth, double boxHeight);

    void setColour(const RGBA& custom);
    void resetColour();
    void computeWidth();
    // What drawing does before it draws: the width follows the module's name and mode.
    void layoutIfNeeded();
    // The badges the module earns now.
    int32_t badges(Badge (&out)[4]);

    Dorvel* getModule() const { return module; }
    double getWidth() const { return width; }
    double getHeight() const { return height; }
    int32_t getSide() const { return side; }
    bool hasCustomColour() const { return customColour; }
    const RGBA& getTopColour() const { return topColour; }
    const RGBA& getBottomColour() const { return bottomColour; }
    const RGBA& getFontColour() const { return fontColour; }
    const RGBA& getActiveColour() const { return activeColour; }
    const RGBA& getInactiveColour() const { return inactiveColour; }
    bool needsLayoutNow() const { return needsLayout; }

private:
    void createPins(double scale);
    // The colours of the skin, the module's custom colour and its kind, as a box made now;
    // withPins false leaves the pins' colours, which a take-over of the same ports keeps.
    void takeSkinAndKind(bool withPins = true);
    // The box's own colours from the skin, not its pins'.
    void applyBoxSkin();
    // Placement entry side after a move by (dx, dy); the box's own place when the entry is
    // missing, so a saved layout keeps where the box is.
    void movePlacement(double dx, double dy);
    void storePlacement(float x, float y);
    double scaleFactor() const;
    void drawText(const std::string& text, CanvasFont* font, double dx, double dy);

    double width;
    double height;
    Dorvel* module;  // not owned
    RGBA fontColour;
    RGBA topColour;
    RGBA bottomColour;
    RGBA activeColour;
    RGBA inactiveColour;
    int32_t side;
    int32_t cachedMode = 0;
    std::string cachedName;
    Scene* scene;  // the parent as the scene; may be null
    bool needsLayout = true;
    char badgeText[32] = {};
    DorvelGroup* asGroup = nullptr;
    DSPAdapter* asAdapter = nullptr;
    DataRecorder* asRecorder = nullptr;
    bool customColour = false;
};

// The first box of the module under the parent: one box, or for duplex modules two (inputs and
// outputs) whose placements are prepared first.
Body* createBody(Scene* parent, Dorvel* module, const Point3& position, double width, double height);

}  // namespace quorel
