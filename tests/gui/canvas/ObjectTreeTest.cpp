// The canvas object tree without a display: ids, ownership, removal, selection walks, dirty
// marks and the two rectangle rules.

#include <gtest/gtest.h>

#include "gui/canvas/GLObject.h"
#include "tests/gui/canvas/CanvasTestSupport.h"

namespace quorel::test {
namespace {

// A node whose extent is a square, picked by the shared rules; counts its destruction.
class Square : public GLObject {
public:
    // The counter is optional. Tests that only look at picking or marks leave it null, and then
    // nothing is counted.
    Square(GLObject* parent, Point3 at, double side, int* destroyed = nullptr)
        : GLObject(parent, at), size(side), deaths(destroyed) {}
    ~Square() override {
        if (deaths) ++*deaths;
    }
    // The base call goes first because it visits the children. That puts deeper objects ahead of
    // this node in the list; with the two steps swapped, the parent would come first.
    void hit(int x, int y, std::vector<GLObject*>& out) override {
        GLObject::hit(x, y, out);
        if (pointInExtent(x, y, position.x, position.y, size, size)) out.push_back(this);
    }
    double size;
    // Borrowed, and shared by several nodes in one test; it must outlive them, since the
    // destructor writes through it.
    int* deaths;
};

TEST(ObjectTreeTest, NodesTakeConsecutiveIdsAndBelongToTheirParent) {
    DefaultSkin skin;
    GLObject root(nullptr, Point3{});
    // Nothing deletes these nodes here: the parent given to the constructor takes them over, so
    // they must come from the heap while the root may live on the stack.
    auto* a = new GLObject(&root, Point3{1, 2, 3});
    auto* b = new GLObject(&root, Point3{});
    EXPECT_EQ(b->getId(), a->getId() + 1);
    EXPECT_EQ(root.getChildren(), (std::vector<GLObject*>{a, b}));
    EXPECT_EQ(a->getParent(), &root);
    EXPECT_TRUE(a->isDirty());
    EXPECT_TRUE(a->isVisible());
    EXPECT_EQ(a->getDefectiveColour(), Skin::instance()->colour("defective.color"));
    EXPECT_EQ(a->getSelectedColour(), (RGBA{1.0f, 1.0f, 0.6f, 1.0f}));
    EXPECT_EQ(a->getHoverColour(), (RGBA{0.8f, 0.8f, 0.8f, 1.0f}));
    EXPECT_EQ(a->getOutlineColour(), (RGBA{0.2f, 0.2f, 0.2f, 1.0f}));
    // A node without a parent joins no tree, which is why the root still has two children.
    GLObject loose(nullptr, Point3{});
    EXPECT_EQ(loose.getParent(), nullptr);
    EXPECT_EQ(root.getChildren().size(), 2u);
}

TEST(ObjectTreeTest, DestroyingANodeDestroysItsSubtreeAndRemovalHandsTheChildOver) {
    DefaultSkin skin;
    int destroyed = 0;
    auto* root = new GLObject(nullptr, Point3{});
    auto* a = new Square(root, Point3{}, 1, &destroyed);
    auto* b = new Square(root, Point3{}, 1, &destroyed);
    // Kept in no variable, since it is reachable only through its parent. It shows that
    // destruction goes down more than one level.
    new Square(a, Point3{}, 1, &destroyed);
    auto* c = new Square(root, Point3{}, 1, &destroyed);

    // New nodes start out dirty, so the marks are cleared first; otherwise the checks below could
    // not tell a failed removal from a successful one.
    GLObject::setDirtyTree(root, false);
    GLObject stranger(nullptr, Point3{});
    EXPECT_EQ(root->removeChild(&stranger), nullptr);
    EXPECT_FALSE(root->isDirty()) << "a failed removal changes nothing";
    EXPECT_EQ(root->removeChild(b), b);
    EXPECT_TRUE(root->isDirty());
    EXPECT_EQ(root->getChildren(), (std::vector<GLObject*>{a, c})) << "the order of the rest is kept";
    // Takes a, its child and c, which makes 3. The removed b is no longer in the tree and belongs
    // to the test, so its own delete brings the count to 4.
    delete root;
    EXPECT_EQ(destroyed, 3);
    delete b;
    EXPECT_EQ(destroyed, 4);
}

TEST(ObjectTreeTest, WalksVisitChildrenBeforeTheirNode) {
    DefaultSkin skin;
    GLObject root(nullptr, Point3{});
    auto* box = new Square(&root, Point3{0, 0, 0}, 50);
    auto* pinA = new Square(box, Point3{0, 50, 0}, 8);
    auto* pinB = new Square(box, Point3{16, 50, 0}, 8);
    auto* other = new Square(&root, Point3{100, 0, 0}, 20);
    // Selected in the order box, pinB, pinA on purpose: the collected list follows the tree and
    // not the order of selection.
    for (GLObject* node : {static_cast<GLObject*>(box), static_cast<GLObject*>(pinB), static_cast<GLObject*>(pinA)})
        node->setSelected(true);

    std::vector<GLObject*> selected;
    GLObject::collectSelected(&root, selected);
    EXPECT_EQ(selected, (std::vector<GLObject*>{pinA, pinB, box})) << "the box's pins come before the box";

    std::vector<GLObject*> hits;
    // The point lies on the box's upper edge at y = 50, which is also pinA's lower edge. Both
    // bounds are included, so both objects are hit.
    root.hit(5, 50, hits);
    EXPECT_EQ(hits, (std::vector<GLObject*>{pinA, box})) << "deeper objects first";
    hits.clear();
    root.hit(50, 49, hits);
    EXPECT_EQ(hits, std::vector<GLObject*>{box}) << "bounds are included";
    hits.clear();
    root.hit(110, 10, hits);
    EXPECT_EQ(hits, std::vector<GLObject*>{other});

    GLObject::setDirtyTree(&root, false);
    EXPECT_FALSE(pinA->isDirty());
    EXPECT_FALSE(other->isDirty());
    pinA->setHover(true);
    EXPECT_TRUE(pinA->isDirty());
    // The fill colour is chosen by rank: selected, then hover, then the plain colour. Taking the
    // states away one at a time uncovers the next.
    EXPECT_EQ(pinA->fillColour(), pinA->getSelectedColour()) << "selected wins over hover";
    pinA->setSelected(false);
    EXPECT_EQ(pinA->fillColour(), pinA->getHoverColour());
    pinA->setHover(false);
    EXPECT_EQ(pinA->fillColour(), pinA->getColour());
}

TEST(ObjectTreeTest, MovesTranslateTheOwnPositionOrTheWholeSubtree) {
    DefaultSkin skin;
    GLObject box(nullptr, Point3{10, 20, 0});
    auto* pin = new GLObject(&box, Point3{10, 40, 0});
    box.translate(1, 2, 0);
    EXPECT_EQ(box.getPosition(), (Point3{11, 22, 0}));
    EXPECT_EQ(pin->getPosition(), (Point3{10, 40, 0}));
    box.translateTree(Point3{1, 1, 0});
    EXPECT_EQ(pin->getPosition(), (Point3{11, 41, 0}));
    // The step is computed from the present position (12, 23), so the pin moves by (-12, -23),
    // from (11, 41) to (-1, 18). setPosition() further down moves the node alone.
    box.moveTo(Point3{0, 0, 0});
    EXPECT_EQ(box.getPosition(), (Point3{0, 0, 0}));
    EXPECT_EQ(pin->getPosition(), (Point3{-1, 18, 0}));
    box.setPosition(5, 5, 0);
    EXPECT_EQ(pin->getPosition(), (Point3{-1, 18, 0}));
}

// On each axis the rectangle must either start strictly inside the node or reach strictly across
// its lower edge. With the node from 9 to 39, x1 = 10 starts inside, and 0 to 100 reaches across
// 9. Where x1 equals the node's edge, both strict tests fail, even though the areas overlap.
TEST(ObjectTreeTest, RectangleRuleNeedsTheRectangleAcrossTheLowerEdgeOrStartingInside) {
    struct Case {
        double x1, y1, x2, y2, left, bottom;
        bool hit;
    };
    const Case cases[] = {
        {10, 10, 20, 20, 10, 5, false},  // x1 equals the node's x: neither strict test passes
        {10, 10, 20, 20, 9, 5, true},    // starts inside the node
        {0, 0, 100, 100, 9, 5, true},    // spans the node's lower-left corner
        {45, 10, 60, 20, 9, 5, false},   // right of the node (9 + 30 = 39)
        {10, 40, 20, 60, 9, 5, false},   // above it
        {10, 34, 20, 60, 9, 5, true},    // starts inside vertically
        {10, 35, 20, 60, 9, 5, false},   // starts on the upper edge
    };
    for (const Case& c : cases)
        EXPECT_EQ(rectangleMeetsExtent(c.x1, c.y1, c.x2, c.y2, c.left, c.bottom, 30, 30), c.hit)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " against " << c.left << "," << c.bottom;
    // The point rule includes the bounds, unlike the rectangle rule: 9 + 30 = 39 and 5 + 30 = 35
    // still hit, 39.5 does not.
    EXPECT_TRUE(pointInExtent(39, 35, 9, 5, 30, 30));
    EXPECT_FALSE(pointInExtent(39.5, 35, 9, 5, 30, 30));
}

// getContext() hands back whatever was set, while getInstance() gives null unless the context
// really is a DorvelInstance. Callers must therefore expect null even when a context is present.
TEST(ObjectTreeTest, TheContextIsSeenAsAnEngineInstanceOnlyWhenItIsOne) {
    DefaultSkin skin;
    layout::Instance other;
    DorvelInstance instance;
    GLObject node(nullptr, Point3{});
    node.setContext(&other);
    EXPECT_EQ(node.getContext(), &other);
    EXPECT_EQ(node.getInstance(), nullptr);
    node.setContext(&instance);
    EXPECT_EQ(node.getInstance(), &instance);
    node.setContext(nullptr);
    EXPECT_EQ(node.getInstance(), nullptr);
}

}  // namespace
}  // namespace quorel::test
