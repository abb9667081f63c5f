#pragma once
// The nodes of the patch canvas: everything the canvas draws and picks is one node of a tree
// rooted in the scene. The tree gives ownership, drawing order and the way picking and skin
// changes travel; it nests no coordinates: every node keeps its position in absolute scene
// coordinates (y upward), so moving a box moves its pins explicitly.
//
// GUI thread only, inside the canvas's GL context for drawing (legacy immediate mode).

#include <cstdint>
#include <vector>

#include "core/Contextual.h"
#include "core/Skin.h"

namespace quorel {

class DorvelInstance;

using RGBA = SkinColour;

struct Point3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const Point3&) const = default;
};

// The picking rules of box-shaped nodes whose extent is a width and a height from (X, Y).
// Point: X <= x <= X + width and Y <= y <= Y + height, bounds included.
bool pointInExtent(double x, double y, double left, double bottom, double width, double height);
// Rectangle (x1 <= x2, y1 <= y2): on each axis the rectangle spans the node's lower edge
// (x1 < X < x2) or starts inside the node (X < x1 < X + width); strict comparisons.
bool rectangleMeetsExtent(double x1, double y1, double x2, double y2, double left, double bottom, double width,
                          double height);

// Draws the rectangle from (left, bottom) to (right, top) at depth z as one GL primitive
// (GL_QUADS or GL_LINE_LOOP), counter-clockwise from its lower-left corner, in the current colour.
void drawRectangle(unsigned int primitive, float left, float bottom, float right, float top, float z = 0.0f);

// A rectangle of scene coordinates, bounds included.
struct HitReach {
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    bool contains(double x, double y) const { return x1 <= x && x <= x2 && y1 <= y && y <= y2; }
    void include(const HitReach& other);
};

class GLObject : public virtual Contextual {
public:
    // Appends itself to the parent's children when a parent is given; takes the next id.
    GLObject(GLObject* parent, const Point3& position);
    // Destroys the children first.
    ~GLObject() override;
    GLObject(const GLObject&) = delete;
    GLObject& operator=(const GLObject&) = delete;

    // ---- Virtual operations --------------------------------------------------------------
    // Also keeps the context seen as an engine instance (null when it is something else).
    void setContext(DorvelContext* context) override;
    virtual void setSelected(bool flag);
    virtual bool isVisible();
    virtual void setHover(bool flag);
    // Outline and defective colours, then every child's skin.
    virtual void applySkin();
    // Takes the child out (the caller owns it now); null, nothing changed, when not a child.
    virtual GLObject* removeChild(GLObject* child);
    virtual void translate(double dx, double dy, double dz);
    virtual void translateTree(const Point3& offset);
    virtual void setPosition(double x, double y, double z);
    // Moves the node to the point and its subtree by the same offset.
    virtual void moveTo(const Point3& point);
    // Draws the node at its own position (scene coordinates under the scene's view); the base
    // clears dirty, and every subclass starts with it. mode is the GL render mode.
    virtual void render(int mode);
    // For nodes just moved by a zoom ratio; the base renders.
    virtual void draw(int mode, double ratio);
    // Appends the nodes under the point (integer scene coordinates), deeper ones first.
    virtual void hit(int x, int y, std::vector<GLObject*>& out);
    // The same for the rectangle of two corners (x1 <= x2, y1 <= y2).
    virtual void hitBox(int x1, int y1, int x2, int y2, std::vector<GLObject*>& out);
    virtual void updateColour();
    // A rectangle no point outside of hits this node or any of its children, for caches of
    // picking; false when the node has none cheaper than its own test.
    virtual bool hitReach(HitReach& out) const;

    // ---- Tree walks ------------------------------------------------------------------------
    // Children first, then the node in its fill colour at its position. With a ratio other
    // than 1, nodes fixed to the view divide their stored position by it first. The matrices
    // stay as they are: the software renderer draws what it has gathered at every change of
    // them, so moving the origin per node would split the frame into thousands of draws.
    static void renderTree(GLObject* node, int mode, double ratio);
    static void setDirtyTree(GLObject* node, bool value);
    // Depth first, children before the node: every selected node.
    static void collectSelected(GLObject* node, std::vector<GLObject*>& out);

    // Counts every change of a node's place, size, skin or children anywhere on the canvas: a
    // cache of geometry is good while the count it was built at holds. GUI thread only.
    static uint64_t geometryEpoch() { return epoch; }
    static void geometryChanged() { ++epoch; }

    // The fill colour renderTree sets: selected, else hover, else normal.
    const RGBA& fillColour() const { return selected ? selectedColour : hover ? hoverColour : colour; }

    int32_t getId() const { return id; }
    const Point3& getPosition() const { return position; }
    GLObject* getParent() const { return parent; }
    const std::vector<GLObject*>& getChildren() const { return children; }
    DorvelInstance* getInstance() const { return instance; }
    bool isSelected() const { return selected; }
    bool isHover() const { return hover; }
    bool isFixedToView() const { return fixedToView; }
    void setFixedToView(bool flag) { fixedToView = flag; }
    bool isDirty() const { return dirty; }
    void setDirty(bool flag) { dirty = flag; }
    // What the node is, for lookups over many nodes that would otherwise cast each one.
    enum class NodeKind : uint8_t { node, box, pin, cable };
    NodeKind nodeKind() const { return nodeKindTag; }
    // A mark for one pass of the scene over its children (taking many out at once); clear
    // between passes.
    bool isMarked() const { return marked; }
    void setMarked(bool flag) { marked = flag; }

    const RGBA& getColour() const { return colour; }
    const RGBA& getSelectedColour() const { return selectedColour; }
    const RGBA& getHoverColour() const { return hoverColour; }
    const RGBA& getOutlineColour() const { return outlineColour; }
    const RGBA& getDefectiveColour() const { return defectiveColour; }

protected:
    // The children's hits, then this node's when the point or rectangle meets its extent of
    // width by height from its position.
    void hitExtent(int x, int y, double width, double height, std::vector<GLObject*>& out);
    void hitBoxExtent(int x1, int y1, int x2, int y2, double width, double height, std::vector<GLObject*>& out);
    // Grows the reach by every child's; false when a child has none.
    bool childrenReach(HitReach& reach) const;
    // The next id, as a node made now would get.
    void takeFreshId();
    // Outline and defective colours of this node alone.
    void applyOwnSkin();

    int32_t id;
    NodeKind nodeKindTag = NodeKind::node;  // set first in each kind's constructor
    bool marked = false;
    bool selected = false;
    bool hover = false;  // under the pointer, or lit by a selected cable
    bool visible = true;
    bool fixedToView = false;  // pins of the shown group, kept at the view's edges
    bool dirty = true;
    Point3 position;
    RGBA colour{0.0f, 0.0f, 0.0f, 0.0f};
    RGBA selectedColour{1.0f, 1.0f, 0.6f, 1.0f};
    RGBA hoverColour{0.8f, 0.8f, 0.8f, 1.0f};
    RGBA outlineColour{0.2f, 0.2f, 0.2f, 1.0f};
    std::vector<GLObject*> children;  // owned
    GLObject* parent;                  // not owned
    RGBA defectiveColour;
    DorvelInstance* instance = nullptr;  // not owned

private:
    static inline uint64_t epoch = 0;
};

}  // namespace quorel
