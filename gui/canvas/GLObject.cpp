/*
 * Base node of the canvas's scene tree: ownership, placement, hit-testing and drawing. The
 * constructor hooks a node into its parent's children, and the destructor deletes whatever that
 * list still holds. Positions are absolute, not relative to the parent, so moving a subtree means
 * shifting every node in it. Hit queries, rendering and the collecting of selected nodes go
 * through the children before the node itself. Changes of place, skin or tree structure report
 * through geometryChanged().
 */
#include "gui/canvas/GLObject.h"

#include <GL/gl.h>

#include <algorithm>

#include "engine/DorvelInstance.h"

namespace quorel {

namespace {

// Unlocked; the constructor and takeFreshId both draw from it, so a fresh id is higher than those
// given out before.
int32_t g_nextId = 0;  // GUI thread only

}  // namespace

void HitReach::include(const HitReach& other) {
    x1 = std::min(x1, other.x1);
    y1 = std::min(y1, other.y1);
    x2 = std::max(x2, other.x2);
    y2 = std::max(y2, other.y2);
}

// All four edges count as inside.
bool pointInExtent(double x, double y, double left, double bottom, double width, double height) {
    return left <= x && x <= left + width && bottom <= y && y <= bottom + height;
}

// On each axis one of the two must start strictly inside the other: 0..10 meets an extent from 5
// to 25 because 0 < 5 < 10. x1 and y1 must be the smaller coordinates.
bool rectangleMeetsExtent(double x1, double y1, double x2, double y2, double left, double bottom, double width,
                          double height) {
    const bool horizontal = (x1 < left && left < x2) || (left < x1 && x1 < left + width);
    const bool vertical = (y1 < bottom && bottom < y2) || (bottom < y1 && y1 < bottom + height);
    return horizontal && vertical;
}

// The corners run round the outline, so the same four vertices serve a line loop as well as a
// filled quad.
void drawRectangle(unsigned int primitive, float left, float bottom, float right, float top, float z) {
    glBegin(primitive);
    glVertex3f(left, bottom, z);
    glVertex3f(right, bottom, z);
    glVertex3f(right, top, z);
    glVertex3f(left, top, z);
    glEnd();
}

namespace {

// Every node takes these; their keys are looked up once.
int32_t outlineNumber() {
    static const int32_t number = Skin::colourNumber("outline.color");
    return number;
}
int32_t defectiveNumber() {
    static const int32_t number = Skin::colourNumber("defective.color");
    return number;
}

}  // namespace

GLObject::GLObject(GLObject* parentNode, const Point3& place)
    : id(g_nextId++),
      position(place),
      parent(parentNode),
      defectiveColour(Skin::instance()->colourOf(defectiveNumber())) {
    // From here on the parent deletes this node, so a node with a parent must come from new.
    if (parent != nullptr) parent->children.push_back(this);
    geometryChanged();
}

void GLObject::takeFreshId() { id = g_nextId++; }

GLObject::~GLObject() {
    // This destructor leaves the parent's list alone, which keeps the loop's iterators valid. A
    // child deleted on its own must therefore go through removeChild first.
    for (GLObject* child : children) delete child;
    children.clear();
    geometryChanged();
}

// Setting the parent's context before its children's saves them the dynamic_cast; instance is null
// when the context is no DorvelInstance.
void GLObject::setContext(DorvelContext* context) {
    Contextual::setContext(context);
    // Nodes nearly always run in their parent's context: its cast is taken over.
    if (parent != nullptr && context != nullptr && parent->getContext() == context)
        instance = parent->instance;
    else
        instance = dynamic_cast<DorvelInstance*>(context);
}

void GLObject::setSelected(bool flag) {
    selected = flag;
    dirty = true;
}

bool GLObject::isVisible() { return visible; }

void GLObject::setHover(bool flag) {
    hover = flag;
    dirty = true;
}

void GLObject::applySkin() {
    applyOwnSkin();
    for (GLObject* child : children) child->applySkin();
}

void GLObject::applyOwnSkin() {
    geometryChanged();
    const Skin* skin = Skin::instance();
    outlineColour = skin->colourOf(outlineNumber());
    defectiveColour = skin->colourOf(defectiveNumber());
}

// Ownership passes to the caller: the child is not deleted, and its parent pointer stays as it
// was. Null means it was no direct child.
GLObject* GLObject::removeChild(GLObject* child) {
    auto found = std::find(children.begin(), children.end(), child);
    if (found == children.end()) return nullptr;
    children.erase(found);
    dirty = true;
    geometryChanged();
    return child;
}

void GLObject::translate(double dx, double dy, double dz) {
    geometryChanged();
    position.x += static_cast<float>(dx);
    position.y += static_cast<float>(dy);
    position.z += static_cast<float>(dz);
}

void GLObject::translateTree(const Point3& offset) {
    geometryChanged();
    position.x += offset.x;
    position.y += offset.y;
    position.z += offset.z;
    for (GLObject* child : children) child->translateTree(offset);
}

void GLObject::setPosition(double x, double y, double z) {
    geometryChanged();
    position = Point3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// Takes the subtree along, unlike setPosition and translate. The offset must be worked out before
// position is overwritten: a move from x 10 to 15 shifts a child at 12 to 17.
void GLObject::moveTo(const Point3& point) {
    geometryChanged();
    const Point3 offset{point.x - position.x, point.y - position.y, point.z - position.z};
    position = point;
    for (GLObject* child : children) child->translateTree(offset);
}

void GLObject::render(int) {
    // No emission material: without lighting (the canvas never enables it) it would show
    // nothing, and every change of it makes the software renderer draw what it has gathered.
    dirty = false;
}

void GLObject::draw(int mode, double) { render(mode); }

void GLObject::hit(int x, int y, std::vector<GLObject*>& out) {
    for (GLObject* child : children) child->hit(x, y, out);
}

void GLObject::hitBox(int x1, int y1, int x2, int y2, std::vector<GLObject*>& out) {
    for (GLObject* child : children) child->hitBox(x1, y1, x2, y2, out);
}

void GLObject::hitExtent(int x, int y, double width, double height, std::vector<GLObject*>& out) {
    // The qualified call bypasses virtual dispatch, so an override of hit can call hitExtent
    // without recursing endlessly.
    GLObject::hit(x, y, out);
    if (pointInExtent(x, y, position.x, position.y, width, height)) out.push_back(this);
}

void GLObject::hitBoxExtent(int x1, int y1, int x2, int y2, double width, double height, std::vector<GLObject*>& out) {
    GLObject::hitBox(x1, y1, x2, y2, out);
    if (rectangleMeetsExtent(x1, y1, x2, y2, position.x, position.y, width, height)) out.push_back(this);
}

// By default a node's reach is unknown, and that makes childrenReach fail for its parent.
bool GLObject::hitReach(HitReach&) const { return false; }

// Only widens reach, so the caller must start it off; after false it may be partly widened.
bool GLObject::childrenReach(HitReach& reach) const {
    HitReach child;
    for (const GLObject* node : children) {
        if (!node->hitReach(child)) return false;
        reach.include(child);
    }
    return true;
}

void GLObject::updateColour() {
    for (GLObject* child : children) child->updateColour();
}

void GLObject::renderTree(GLObject* node, int mode, double ratio) {
    for (GLObject* child : node->children) renderTree(child, mode, ratio);
    const RGBA& fill = node->fillColour();
    // Set just before the node draws, since drawing the children has changed GL's current colour.
    glColor3f(fill.red, fill.green, fill.blue);
    Point3& at = node->position;
    // The division is stored in the node, not undone after drawing: at ratio 2, x 10 becomes 5 and
    // stays 5. Pass a ratio other than 1 once per change of scale.
    if (ratio != 1.0 && node->fixedToView) {
        geometryChanged();
        at.x = static_cast<float>(at.x / ratio);
        at.y = static_cast<float>(at.y / ratio);
        at.z = static_cast<float>(at.z / ratio);
        node->draw(mode, ratio);
    } else {
        node->render(mode);
    }
}

void GLObject::setDirtyTree(GLObject* node, bool value) {
    node->dirty = value;
    for (GLObject* child : node->children) setDirtyTree(child, value);
}

void GLObject::collectSelected(GLObject* node, std::vector<GLObject*>& out) {
    for (GLObject* child : node->children) collectSelected(child, out);
    if (node->selected) out.push_back(node);
}

}  // namespace quorel
