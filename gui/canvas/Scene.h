#pragma once
// The root of the canvas's object tree: the boxes of the shown group's modules, the cables of
// its links and the pins of the group's own ports hang under it. It gives its children the
// display scale factor, the view's zoom (the shown group's) and pan (its own position), the
// texture fonts and the cables-hidden state, and finds pins and cables for them.
//
// GUI thread only; fonts are made and used with the canvas's GL context current.

#include <memory>
#include <string>
#include <vector>

#include "core/LinkInfo.h"
#include "gui/canvas/CanvasFont.h"
#include "gui/canvas/GLObject.h"

namespace quorel {

class Body;
class Cable;
class Connector;
class Dorvel;
class DorvelGroup;
class DorvelInstance;

class Scene : public GLObject {
public:
    Scene(DorvelInstance* owner, DorvelGroup* shownGroup);
    ~Scene() override;

    // Takes the child out; with a box also the cables that start or end at its module. Never
    // deletes anything: the caller owns what was taken out.
    GLObject* removeChild(GLObject* child) override;

    // The pin with the uid's module, direction (portOutput / portInput) and port index among
    // the children: a pin of the shown group, or the first such pin of a box of that module.
    static Connector* findConnector(const std::vector<GLObject*>& children, const std::string& uid, int32_t direction,
                                    int32_t index);
    // The cable child of that link, or null.
    Cable* findCable(const LinkInfo& link) const;
    // Every box of the module among the children (a module may have two).
    static void findBodiesOf(const std::vector<GLObject*>& children, const Dorvel* module, std::vector<Body*>& out);

    // The texture fonts of the skin's normal, group (italic) and state fonts, in single and
    // double size: "GL.fontSize" and "GL.italicSize" (12 each when absent) and 10 points,
    // times the display scale factor. The GL context must be current.
    void initFonts();
    // One frame of the tree under the current projection: zoom and pan on the model-view,
    // the tree drawn with the zoom ratio of a zoom step, then every dirty mark cleared.
    void renderObjects();

    double getZoom() const;
    float panX() const { return position.x; }
    float panY() const { return position.y; }
    DorvelGroup* getGroup() const { return group; }
    DorvelInstance* getOwner() const { return owner; }

    // Display scale factor: 1, or 2 on high-resolution screens (device pixels per unit).
    double backingScale = 1.0;
    // The main window's "Hide Cables".
    bool cablesHidden = false;
    // A zoom step since the last frame, and the zoom before it.
    bool zoomChanged = false;
    double previousZoom = 1.0;

    // Owned; null fonts measure nothing and draw nothing (tests put fixed-advance fonts here).
    std::unique_ptr<CanvasFont> font;
    std::unique_ptr<CanvasFont> italicFont;
    std::unique_ptr<CanvasFont> stateFont;
    std::unique_ptr<CanvasFont> font2x;
    std::unique_ptr<CanvasFont> italicFont2x;
    std::unique_ptr<CanvasFont> stateFont2x;

private:
    DorvelInstance* owner;  // not owned
    DorvelGroup* group;     // not owned
};

}  // namespace quorel
