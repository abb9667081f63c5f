#pragma once
// The root of the canvas's object tree: the boxes of the shown group's modules, the cables of
// its links and the pins of the group's own ports hang under it. It holds the view (the shown
// group's zoom, its own position as the pan), the projection it draws with, the texture fonts,
// the overlay colours and the state of the pointer gesture in progress, and finds pins and
// cables for its children.
//
// Coordinates: device pixels are window units times backingScale; the projection is
// orthographic, centred on the window, one unit per device pixel, y upward. The model-view
// scales by the zoom, then translates by the pan. The matrices are kept here (never read back
// from GL), so picking and gestures work without a GL context.
//
// GUI thread only; fonts are made and used with the canvas's GL context current.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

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

// A pointer event as the scene takes it: the position in window units, y from the top. The
// extend modifier is Shift or Control (the Command key of other platforms).
struct PointerEvent {
    enum Type { move, leftDown, leftUp, leftDouble, middleDown, middleUp, middleDouble, rightDown };
    Type type = move;
    double x = 0.0, y = 0.0;
    bool shift = false, control = false, alt = false;
    bool leftHeld = false, middleHeld = false;
    bool extend() const { return shift || control; }
};

// Pointer modes of the scene.
enum SceneMode : int32_t {
    modeIdle = 0,
    modeMoving = 1,         // moving the selection
    modeDrawingCables = 2,  // cables follow the pointer from pendingPins
    modeBand = 3,           // rubber band
    modePressed = 4,        // pressed on an object; the next drag moves the selection
    modeReleased = 5,       // cables released, linking in progress
    modePinGrabbed = 6,     // pressed on a pin with selected cables
};

class Scene : public GLObject {
public:
    Scene(DorvelInstance* owner, DorvelGroup* shownGroup);
    ~Scene() override;

    void applySkin() override;
    // Takes the child out, which the caller then owns; with a box also the cables that start or
    // end at its module, which the scene keeps until its reset or its end unless someone holding
    // one deletes it first.
    GLObject* removeChild(GLObject* child) override;
    // Takes every listed child out in one pass over the children, as removeChild would one by
    // one (a box's other cables stay with the scene), and deletes them; strangers are skipped.
    void deleteChildren(const std::vector<GLObject*>& nodes);
    // The first cable child of each link, as findCables gives them, taken out of the tree for the
    // caller, who owns them then (to reuse them for other links, or delete them).
    void takeCables(const std::vector<LinkInfo>& links, std::vector<Cable*>& out);
    // A node made elsewhere, or taken out before, joins as the last child.
    void appendChild(GLObject* node);
    // The outgoing module's one box and its cables handed to the incoming module of the same type
    // and ports: the box (at the incoming module's place) and, in the order of `made` (the
    // incoming module's links), the cable each had as the outgoing module's become the last
    // children, as if made now; the outgoing module's other cables are deleted. False, with
    // nothing changed, when the box or a cable cannot be handed over so.
    bool handOver(const Dorvel* outgoing, Dorvel* incoming, const std::vector<LinkInfo>& made, double width,
                  double height);
    // A cable taken out with its box is being deleted by its holder (the cable's destructor).
    void forgetTakenCable(Cable* cable);
    // The children's hits in order, through a cache of their reaches: a pointer is tested only
    // against the few nodes it can meet. The cache is rebuilt after any change of geometry.
    void hit(int x, int y, std::vector<GLObject*>& out) override;

    // Shows another group: every child is deleted; pan, mode, pending pins, fonts and GL
    // state stay.
    void reset(DorvelGroup* shownGroup);

    // ---- GL set-up (the canvas's context current) ------------------------------------------
    // Once: clear colour, blending, line smoothing ("GL.antialiasedlines"), fonts, the glyph
    // cache and the skin's badge textures.
    void initGL();
    // The eight texture fonts: body, group (italic), HUD and state, in single and double size
    // ("GL.fontSize", "GL.italicSize", "GL.hudSize", 12 each when absent; 10 for the state
    // font), times backingScale.
    void initFonts();
    // A new window size in window units: viewport, projection, boundary pins. Does nothing
    // before initGL.
    void resize(int width, int height);
    // The view's part of resize, without GL (tests call it directly).
    void setViewSize(int width, int height);
    // The group's boundary pins along the top (the group's inputs) and bottom (outputs) edges,
    // 20 device pixels inside them and 20 times the zoom apart.
    void layoutBoundaryPins();

    // ---- Drawing -------------------------------------------------------------------------
    // One frame: the tree at the view's pan and zoom, the radar, the group path, the gesture
    // overlay; every changed mark is cleared. Nothing before initGL or without a group.
    void paint();
    // What paint works out before it draws the overlays (no GL): the content extent of the
    // direct children, the radar box and content rectangle.
    void computeOverlayGeometry();
    // The shown group's name after its ancestors' names, " / " between them.
    std::string groupPath() const;
    // The unprojection of a window point (y up) under the zoom scale alone: a view point.
    glm::vec3 unproject(double windowX, double windowY) const;
    // A pointer position (device pixels, y from the top) as canvas coordinates.
    glm::vec2 canvasPoint(int x, int y) const;

    // ---- Pointer (GL set-up done; nothing before) ------------------------------------------
    // Hover at the pointer; true when something changed.
    bool onMove(const PointerEvent& event);
    // One step of a drag with the left or middle button held; true when something changed.
    bool onDrag(const PointerEvent& event);
    void onButton(const PointerEvent& event);
    // One event applied to the objects of a hit list, in order.
    void processHits(const std::vector<GLObject*>& hits, const PointerEvent& event);
    // Asks for a boundary pin's new port name; false when cancelled. The canvas shows the
    // rename dialog; tests answer directly.
    std::function<bool(std::string& name)> askPortName;

    // ---- Keys --------------------------------------------------------------------------------
    static constexpr int32_t keyFlagZoom = 1;       // the up and down arrows zoom
    static constexpr int32_t keyFlagSelectAll = 8;  // the A key selects everything
    // A toolkit key code (8 Backspace, 9 Tab, 27 Escape, 65/97 A, 127 Delete, 313 Home, 314 to
    // 317 the arrows, 366/367 Page Up/Down); true when the scene handled it. Zoom steps of 0.1
    // with a floor of 0.25, pan steps of 5 canvas units, Home back to pan (0, 0) and zoom 1.
    bool handleKey(int32_t flags, int32_t keyCode);
    // Selects the boxes whose module name contains the text (case-sensitive; empty: every box),
    // and group boxes with such a name anywhere inside.
    void selectByName(const std::string& text);
    // The selected boxes, cables and pins as the selection writer takes them.
    void selectedObjects(std::vector<GLObject*>& out);

    // ---- Selection and lookups -----------------------------------------------------------
    void unselectAll();
    int32_t countSelected();
    int32_t countSelectedBodies();
    // The pin with the uid's module, direction (portOutput / portInput) and port index among
    // the children: a pin of the shown group, or the first such pin of a box of that module.
    static Connector* findConnector(const std::vector<GLObject*>& children, const std::string& uid, int32_t direction,
                                    int32_t index);
    // The same among this scene's children, through the lookup index.
    Connector* findPin(const std::string& uid, int32_t direction, int32_t index) const;
    // The first cable child of that link, or null.
    Cable* findCable(const LinkInfo& link) const;
    // For each link in turn the first cable child of it not already given, when there is one.
    void findCables(const std::vector<LinkInfo>& links, std::vector<Cable*>& out) const;
    // Every lookup findPin and findCable answer through the index answered by walking the
    // children instead: false when the index has drifted from the tree (for tests).
    bool lookupIndexAgrees() const;
    // Every box of the module among the children (a module may have two).
    static void findBodiesOf(const std::vector<GLObject*>& children, const Dorvel* module, std::vector<Body*>& out);
    // The same among this scene's children, through the lookup index.
    void findBodiesOf(const Dorvel* module, std::vector<Body*>& out) const;

    // Draws the tree alone under the current projection: zoom and pan on the model-view, the
    // tree drawn with the zoom ratio of a zoom step, then every dirty mark cleared.
    void renderObjects();

    double getZoom() const;
    float panX() const { return position.x; }
    float panY() const { return position.y; }
    DorvelGroup* getGroup() const { return group; }
    DorvelInstance* getOwner() const { return owner; }
    const glm::mat4& projectionMatrix() const { return projection; }

    // ---- State the canvas and the gestures share -----------------------------------------
    bool needsGLInit = true;
    bool settingUpGL = false;  // initGL is running
    int anchorX = 0, anchorY = 0;  // gesture anchor, device pixels, y from the top
    int mouseX = 0, mouseY = 0;    // last pointer position handled
    int bandWidth = 0, bandHeight = 0;
    int blinkPhase = 0;  // 0 or 1, flipped by the canvas's blink timer: the band's stipple
    double contentMinX = 0, contentMaxX = 0, contentMinY = 0, contentMaxY = 0;
    double radarContentLeft = 0, radarContentRight = 0, radarContentBottom = 0, radarContentTop = 0;
    GLObject* hoverObject = nullptr;  // not owned
    std::vector<Cable*> insertCables;
    std::vector<Cable*> takenCables;  // owned: out of the tree with their boxes
    std::map<int32_t, Connector*> insertPins;  // by cable id
    int32_t mode = modeIdle;
    Connector* grabbedPin = nullptr;
    std::vector<Connector*> pendingPins;
    RGBA dragLineColour{0, 0, 0, 0};
    RGBA radarFontColour{0, 0, 0, 0};
    RGBA radarBoxColour{0, 0, 0, 0};
    RGBA radarContentColour{0, 0, 0, 0};
    RGBA selectionBoxColour{0, 0, 0, 0};
    RGBA backgroundColour{0, 0, 0, 1};
    std::array<int, 4> viewport{0, 0, 0, 0};  // x, y, width, height in device pixels
    double radarLeft = 0, radarBottom = 0, radarRight = 0, radarTop = 0;
    bool insertArmed = false;
    bool extractArmed = false;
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
    std::unique_ptr<CanvasFont> hudFont;
    std::unique_ptr<CanvasFont> stateFont;
    std::unique_ptr<CanvasFont> font2x;
    std::unique_ptr<CanvasFont> italicFont2x;
    std::unique_ptr<CanvasFont> stateFont2x;
    std::unique_ptr<CanvasFont> hudFont2x;

private:
    void deleteTakenCables();
    // Lets go of the hovered object and takes its highlight off: a flag left on an object that
    // stays would outlive the pointer, and a right press takes the hovered box for the one under it.
    void dropHover();
    // Cable gestures.
    void startCable(Connector* pin, bool& stop);
    void dropCables(const std::vector<GLObject*>& hits, const PointerEvent& event);
    void multiLink(Connector* source, Connector* destination, std::vector<LinkInfo>& out);
    bool replug(const PointerEvent& event);
    void armInsertOrExtract(const std::vector<GLObject*>& selection, const PointerEvent& event);
    bool lightInsertCandidates(Connector* pin);
    void insertIntoCables();
    void extractFromChains(const std::vector<GLObject*>& selection);
    void moveSelection(int x, int y, const PointerEvent& event);
    void setDragColour(int32_t kind);
    bool groupHasLink(const LinkInfo& link) const;
    void submit(class UndoableCommand* command);
    void clearInsertHighlights();
    void renameBoundaryPin(Connector* pin);
    void zoomStep(double delta);
    int devicePixel(double units) const { return static_cast<int>(units * backingScale); }

    // The model-view of a frame's overlays: the zoom scale alone.
    glm::mat4 zoomMatrix() const;

    void buildHitIndex();
    // deleteChildren without the deletion: the listed children taken out, in the children's order.
    std::vector<GLObject*> takeChildren(const std::vector<GLObject*>& nodes);
    // Takes the child at that place out of children and out of the lookup index.
    void takeOut(std::vector<GLObject*>::iterator at);
    // Takes the child out of the lookup index alone (the caller takes it out of children).
    void forget(GLObject* child);
    // The cables listed under the uid, or null.
    const std::vector<Cable*>* cablesListedAt(const std::string& uid) const;
    // The first indexed cable of the link that is not one of those passed over, or null.
    Cable* firstCableOf(const LinkInfo& link, std::span<Cable* const> passedOver) const;
    // Takes the children added since the last lookup into the index.
    void catchUpLookups() const;

    DorvelInstance* owner;  // not owned
    DorvelGroup* group;     // not owned
    glm::mat4 projection{1.0f};

    // One entry per child, in the children's order; a child without a reach is always tested.
    struct HitEntry {
        HitReach reach;
        GLObject* node;
        bool always;
    };
    std::vector<HitEntry> hitIndex;
    uint64_t hitIndexEpoch = ~uint64_t{0};

    // The children by module uid (boxes and the group's own pins) and cables by the uids at their
    // ends, each list in the children's order, so that edits on a large canvas do not walk it for
    // every pin; a cable is found among those at whichever of its ends has fewer. The first `indexed` children are in it; a node joins children
    // from its base constructor, before it knows its module, so later ones are taken in at the
    // next lookup. A module's uid does not change while its box is shown.
    struct LookupIndex {
        std::unordered_map<std::string, std::vector<GLObject*>> byUID;
        std::unordered_map<std::string, std::vector<Cable*>> cablesAt;
        std::unordered_map<const GLObject*, std::string> keyOf;  // the byUID key of each entry
        size_t indexed = 0;
    };
    mutable LookupIndex lookups;
};

// Fills the scene from the group: a box per module, the group's own pins (its inputs as output
// pins along the top edge, its outputs along the bottom), a cable per link (dropped at once
// when one of its pins is missing), then the pins' layout.
void fillScene(Scene& scene, DorvelGroup& group);

// The point sizes initFonts gives the eight fonts, in field order (font, italicFont, hudFont,
// stateFont, font2x, italicFont2x, stateFont2x, hudFont2x).
std::array<int, 8> sceneFontSizes(int fontSize, int italicSize, int hudSize, double backingScale);

}  // namespace quorel
