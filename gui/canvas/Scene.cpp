/*
 * Keeps the drawn tree of one group, with boxes for its modules, cables for its links and pins for
 * its own inputs and outputs, and paints it with OpenGL. Nodes join the end of the child list and
 * are indexed by module uid only when a lookup next needs them, so code that removes nodes must
 * bring the index up to date first. Cables that lose their box are set aside in a list the scene
 * owns until they are claimed or deleted. Mouse positions, the overlay and the boundary pins share
 * one projection and viewport, which setViewSize sets. Drawing and resizing do nothing until
 * initGL has run with a current context.
 */
#include "gui/canvas/Scene.h"

#include <GL/gl.h>

#include <algorithm>
#include <exception>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "base/PluginLog.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/DorvelPorts.h"
#include "core/Preferences.h"
#include "core/Skin.h"
#include "engine/DorvelInstance.h"
#include "engine/EditorInterfaces.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/Cable.h"
#include "gui/canvas/Connector.h"

namespace quorel {

namespace {

// The casts of the lookups, by the node's kind: they run for every node an edit touches.
Body* asBox(GLObject* node) {
    // The cast is static, so it is right only while a node reports the kind of the class it really
    // is. Null is accepted and gives null, as in the two helpers that follow.
    return node != nullptr && node->nodeKind() == GLObject::NodeKind::box ? static_cast<Body*>(node) : nullptr;
}
Connector* asPin(GLObject* node) {
    return node != nullptr && node->nodeKind() == GLObject::NodeKind::pin ? static_cast<Connector*>(node) : nullptr;
}
Cable* asCable(GLObject* node) {
    return node != nullptr && node->nodeKind() == GLObject::NodeKind::cable ? static_cast<Cable*>(node) : nullptr;
}

// Removes the first entry with this address and keeps the order of the rest. A list left empty
// stays where it is, which handOver depends on.
template <class Node>
void dropEntry(std::vector<Node*>& list, const GLObject* node) {
    auto at = std::find(list.begin(), list.end(), node);
    if (at != list.end()) list.erase(at);
}

// Unlike the list form, this one also erases the key when its list runs empty. A reference to that
// list is then dead, which is why callers that loop over a list while forgetting its cables loop
// over a copy.
template <class Map, class Key>
void dropEntry(Map& map, const Key& key, const GLObject* node) {
    auto found = map.find(key);
    if (found == map.end()) return;
    dropEntry(found->second, node);
    if (found->second.empty()) map.erase(found);
}

}  // namespace

// The order is what initFonts indexes by: normal, italic, hud, state, then the double sizes of
// normal, italic, state and hud, with the last two swapped against the first half. The state font
// has a fixed size of 10 and takes no preference. Fractions are cut off: at scale 1.25 a size of
// 12 gives 15 and the state font's 12.5 gives 12.
std::array<int, 8> sceneFontSizes(int fontSize, int italicSize, int hudSize, double scale) {
    auto size = [](double points) { return static_cast<int>(points); };
    return {size(fontSize * scale),     size(italicSize * scale),     size(hudSize * scale),
            size(10 * scale),           size(2 * scale * fontSize),   size(2 * scale * italicSize),
            size(20 * scale),           size(2 * scale * hudSize)};
}

Scene::Scene(DorvelInstance* instanceOwner, DorvelGroup* shownGroup)
    : GLObject(nullptr, Point3{}), owner(instanceOwner), group(shownGroup) {
    logInfo() << "Scene ctor";
    setContext(instanceOwner);
    dirty = true;
    applySkin();
}

Scene::~Scene() {
    logInfo() << "Scene dtor in";
    // The nodes go while the scene is whole: a cable leaves the scene's lists as it goes.
    const std::vector<GLObject*> copy = children;
    // Loops over a copy because children shrinks with each removal. The base class's removeChild
    // is called by name, so a box going does not set its cables aside; each cable in the copy goes
    // in its own turn.
    for (GLObject* node : copy) delete GLObject::removeChild(node);
    deleteTakenCables();
    font.reset();
    italicFont.reset();
    hudFont.reset();
    stateFont.reset();
    font2x.reset();
    italicFont2x.reset();
    stateFont2x.reset();
    hudFont2x.reset();
    logInfo() << "Scene dtor out";
}

void Scene::applySkin() {
    const Skin* skin = Skin::instance();
    const RGBA background = skin->colour("background.color");
    backgroundColour = {background.red, background.green, background.blue, 1.0f};
    radarFontColour = skin->colour("radar.font.color");
    radarBoxColour = skin->colour("radar.box.color");
    radarContentColour = skin->colour("radar.content.color");
    selectionBoxColour = skin->colour("selectionbox.color");
    // glClearColor needs a current context, so before the set-up only the field is stored and
    // initGL passes it on later.
    if (!needsGLInit) glClearColor(backgroundColour.red, backgroundColour.green, backgroundColour.blue, 1.0f);
    GLObject::applySkin();
}

// Called before nodes are taken out, so that hoverObject cannot be left pointing at one that its
// new owner deletes.
void Scene::dropHover() {
    if (hoverObject != nullptr) hoverObject->setHover(false);
    hoverObject = nullptr;
}

// Hands the child to the caller, who then owns it, or returns null if it is not a child of the
// scene. A box's cables leave with it but stay alive in takenCables, owned by the scene. The index
// is caught up first; otherwise a cable added since the last lookup would be missed and stay
// behind without its box.
GLObject* Scene::removeChild(GLObject* child) {
    dropHover();
    const auto at = std::find(children.begin(), children.end(), child);
    if (at == children.end()) return nullptr;
    catchUpLookups();
    takeOut(at);
    if (auto* box = asBox(child)) {
        if (const std::vector<Cable*>* listed = cablesListedAt(box->getModule()->getUID())) {
            // A copy, because takeOut forgets each cable and so edits, and at last erases, the
            // list being read.
            const std::vector<Cable*> cables = *listed;
            for (Cable* cable : cables) {
                takeOut(std::find(children.begin(), children.end(), cable));
                takenCables.push_back(cable);
            }
        }
    }
    return child;
}

// Deletes only what really was a child, and once even if it is named twice. Cables that hung on a
// deleted box but were not named themselves wait in takenCables.
void Scene::deleteChildren(const std::vector<GLObject*>& nodes) {
    for (GLObject* node : takeChildren(nodes)) delete node;
}

// Appends the found cables to out and removes just those from the scene; what out held before is
// not touched. The caller owns the cables afterwards. Links without a cable are skipped, so
// positions in out need not match those in links.
void Scene::takeCables(const std::vector<LinkInfo>& links, std::vector<Cable*>& out) {
    const size_t first = out.size();
    findCables(links, out);
    takeChildren(std::vector<GLObject*>(out.begin() + static_cast<std::ptrdiff_t>(first), out.end()));
}

void Scene::appendChild(GLObject* node) {
    // The node is not indexed here: it lies past lookups.indexed until catchUpLookups reaches it.
    // Appending at the end is what makes that single counter sufficient.
    children.push_back(node);
    dirty = true;
    geometryChanged();
}

namespace {

bool samePorts(const std::vector<ChannelInfo>& a, const std::vector<ChannelInfo>& b) {
    // With both end iterators given, lists of different length compare unequal instead of being
    // read past the shorter one's end.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ChannelInfo& x, const ChannelInfo& y) {
        return x.channelId == y.channelId && x.kind == y.kind && x.indexInKind == y.indexInKind;
    });
}

}  // namespace

// Reuses the box and cables of one module for another of the same type with the same ports,
// instead of deleting and building them again. It returns false while nothing has been changed
// yet, so the caller can still take the ordinary way; from dropHover on it goes through to the
// end. Both modules must be alive throughout, as their uids are held by reference.
bool Scene::handOver(const Dorvel* outgoing, Dorvel* incoming, const std::vector<LinkInfo>& made, double width,
                     double height) {
    if (outgoing == nullptr || incoming == nullptr || outgoing->getTypeId() != incoming->getTypeId() ||
        !samePorts(outgoing->getPorts(portInput), incoming->getPorts(portInput)) ||
        !samePorts(outgoing->getPorts(portOutput), incoming->getPorts(portOutput)))
        return false;
    catchUpLookups();
    const std::string& outUID = outgoing->getUID();
    const std::string& inUID = incoming->getUID();
    auto nodes = lookups.byUID.find(outUID);
    // Just one node may stand under the outgoing uid. A second box or a boundary pin of the same
    // module would have to be handled too, and is left to the ordinary way.
    if (nodes == lookups.byUID.end() || nodes->second.size() != 1) return false;
    Body* box = asBox(nodes->second.front());
    // No cable may be listed for the incoming uid yet, because its list is built from nothing
    // further down.
    if (box == nullptr || box->getModule() != outgoing || box->getSide() != 0 || cablesListedAt(inUID) != nullptr)
        return false;

    // Each made link's cable among the outgoing module's, found before anything changes.
    const std::vector<Cable*>* listed = cablesListedAt(outUID);
    const std::vector<Cable*> all = listed != nullptr ? *listed : std::vector<Cable*>{};
    std::vector<bool> carriedFlags(all.size(), false);
    std::vector<size_t> carried;  // into all, in the order of made
    carried.reserve(made.size());
    for (const LinkInfo& link : made) {
        // Finds a cable not yet spoken for. The flags matter when made holds the same link twice:
        // the second one passes over the cable the first took and needs another. A link without a
        // cable, or whose cable lacks a pin, gives up the whole handover.
        size_t at = 0;
        while (at < all.size() && (carriedFlags[at] || !all[at]->carriesRenamed(link, inUID, outUID))) ++at;
        if (at == all.size() || !all[at]->hasBothPins()) return false;
        carriedFlags[at] = true;
        carried.push_back(at);
    }
    // Out of the children and the lookups: the outgoing module's entries at once; each cable
    // leaves the list at its other end, which stays (maybe empty) for the cable to come back to.
    dropHover();
    box->setMarked(true);
    // Holds pointers to the lists at the far ends while the outgoing key is erased and the
    // incoming one inserted. That needs a map whose elements stay where they are through such
    // changes, as the standard node-based maps do.
    std::vector<std::vector<Cable*>*> farLists(all.size(), nullptr);
    auto farEnd = [&](const Cable* cable) -> const std::string& {
        return cable->sourceModuleUID() == outUID ? cable->destinationModuleUID() : cable->sourceModuleUID();
    };
    for (size_t i = 0; i < all.size(); ++i) {
        all[i]->setMarked(true);
        // A cable from the module to itself has no far end: it stands once in the module's own
        // list, which is erased as a whole below.
        if (farEnd(all[i]) == outUID) continue;
        auto found = lookups.cablesAt.find(farEnd(all[i]));
        if (found == lookups.cablesAt.end()) continue;
        // The list form of dropEntry is needed here; the map form would erase an emptied list and
        // leave farLists pointing at nothing.
        dropEntry(found->second, all[i]);
        farLists[i] = &found->second;
    }
    lookups.cablesAt.erase(outUID);
    lookups.byUID.erase(nodes);
    lookups.keyOf.erase(box);
    // One pass takes out the box and all its cables by their marks and clears each mark on the
    // way, so that the nodes can join again unmarked.
    std::erase_if(children, [](GLObject* child) {
        if (!child->isMarked()) return false;
        child->setMarked(false);
        return true;
    });

    const WindowPlacement place = incoming->getPlacement(0);
    box->takeOver(incoming, Point3{place.x, place.y, 0.0f}, width, height);
    appendChild(box);
    // Indexed as they join, as catchUpLookups would.
    lookups.byUID[inUID].push_back(box);
    lookups.keyOf.emplace(box, inUID);
    std::vector<Cable*>& incomingCables = lookups.cablesAt[inUID];
    incomingCables.reserve(carried.size());
    // Cables join the children and both lists in the order of made, so the lists keep the order of
    // the children and a lookup finds the same first cable as a walk would. Each cable keeps its
    // pins, which went with the box to the incoming module.
    for (size_t i = 0; i < made.size(); ++i) {
        Cable* cable = all[carried[i]];
        cable->reuseFor(made[i], cable->getSource(), cable->getDestination());
        appendChild(cable);
        incomingCables.push_back(cable);
        if (farLists[carried[i]] != nullptr) farLists[carried[i]]->push_back(cable);
    }
    // The index operator above made the list even if there is nothing to put in it, and an empty
    // list is not left under a key.
    if (incomingCables.empty()) lookups.cablesAt.erase(inUID);
    // The nodes that rejoined were entered by hand, so the index covers the whole child list
    // again; a smaller count would have catchUpLookups enter them twice.
    lookups.indexed = children.size();
    // The cables of links not made again go, and with them the lists they leave empty.
    for (size_t i = 0; i < all.size(); ++i) {
        // What is left are cables that no made link took. Their far list is looked up again rather
        // than reached through farLists, since an earlier turn of this loop may have erased it:
        // two leftover cables to the same module share one list. The cable's uids are read before
        // it is deleted.
        if (carriedFlags[i]) continue;
        if (farLists[i] != nullptr) {
            auto found = lookups.cablesAt.find(farEnd(all[i]));
            if (found != lookups.cablesAt.end() && found->second.empty()) lookups.cablesAt.erase(found);
        }
        delete all[i];
    }
    return true;
}

// Takes many children out with one pass over the list, using marks instead of a search for each
// node. The result is in child order, not in the order of nodes, names each child once, and
// belongs to the caller. Nodes that are not children are not in it.
std::vector<GLObject*> Scene::takeChildren(const std::vector<GLObject*>& nodes) {
    dropHover();
    catchUpLookups();
    for (GLObject* node : nodes) node->setMarked(true);
    std::vector<GLObject*> gone;
    for (GLObject* child : children)
        if (child->isMarked()) gone.push_back(child);
    // Strangers are passed over; the children's marks go when they are taken out.
    for (GLObject* node : nodes) node->setMarked(false);
    if (gone.empty()) return gone;
    for (GLObject* node : gone) {
        node->setMarked(true);
        // All leaving nodes are forgotten before the boxes are looked at. A cable that was asked
        // for itself is then no longer listed at its box and cannot land in takenCables as well.
        forget(node);
    }
    // A box's cables that are not leaving themselves stay with the scene, as removeChild keeps them.
    const size_t taken = takenCables.size();
    for (GLObject* node : gone) {
        auto* box = asBox(node);
        if (box == nullptr) continue;
        const std::vector<Cable*>* listed = cablesListedAt(box->getModule()->getUID());
        if (listed == nullptr) continue;
        // Copied because forget edits the list. A cable between two leaving boxes is forgotten in
        // the first box's turn, so the second does not list it and it is set aside once.
        const std::vector<Cable*> cables = *listed;
        for (Cable* cable : cables) {
            forget(cable);
            cable->setMarked(true);
            takenCables.push_back(cable);
        }
    }
    // Both the asked-for nodes and the cables just set aside carry a mark at this point. The marks
    // must be cleared only afterwards, and on the cables only from index taken on, where this
    // call's entries begin.
    std::erase_if(children, [](const GLObject* child) { return child->isMarked(); });
    for (size_t i = taken; i < takenCables.size(); ++i) takenCables[i]->setMarked(false);
    lookups.indexed = children.size();
    dirty = true;
    geometryChanged();
    for (GLObject* node : gone) node->setMarked(false);
    return gone;
}


// Accepts the end iterator and does nothing then, so the result of a find can be passed straight
// in. The counter drops only for a child inside the indexed part: with 5 of 7 children indexed,
// removing the one at position 2 leaves 4 indexed, while removing the one at position 6 leaves 5.
void Scene::takeOut(std::vector<GLObject*>::iterator at) {
    if (at == children.end()) return;
    GLObject* child = *at;
    if (static_cast<size_t>(at - children.begin()) < lookups.indexed) {
        --lookups.indexed;
        forget(child);
    }
    children.erase(at);
    dirty = true;
    geometryChanged();
}

// A cable is found under the uids of its ends, so it must still be alive and carry the ends it was
// indexed with. If both ends are the same module, the second call simply finds nothing. Boxes and
// pins go by the uid recorded in keyOf, without asking their module.
void Scene::forget(GLObject* child) {
    if (auto* cable = asCable(child)) {
        dropEntry(lookups.cablesAt, cable->sourceModuleUID(), cable);
        dropEntry(lookups.cablesAt, cable->destinationModuleUID(), cable);
    } else if (auto key = lookups.keyOf.find(child); key != lookups.keyOf.end()) {
        dropEntry(lookups.byUID, key->second, child);
        lookups.keyOf.erase(key);
    }
}

const std::vector<Cable*>* Scene::cablesListedAt(const std::string& uid) const {
    auto found = lookups.cablesAt.find(uid);
    return found != lookups.cablesAt.end() ? &found->second : nullptr;
}

// Enters the children that joined since the last call, from lookups.indexed to the end; with 10
// indexed out of 15 it looks at five nodes. A cable is listed at both its modules, but once if
// they are the same. Nodes without a module are counted and not listed.
void Scene::catchUpLookups() const {
    for (; lookups.indexed < children.size(); ++lookups.indexed) {
        GLObject* node = children[lookups.indexed];
        const Dorvel* module = nullptr;
        if (auto* cable = asCable(node)) {
            lookups.cablesAt[cable->sourceModuleUID()].push_back(cable);
            if (cable->destinationModuleUID() != cable->sourceModuleUID())
                lookups.cablesAt[cable->destinationModuleUID()].push_back(cable);
            continue;
        }
        if (auto* pin = asPin(node))
            module = pin->getModule();
        else if (auto* box = asBox(node))
            module = box->getModule();
        if (module == nullptr) continue;
        lookups.byUID[module->getUID()].push_back(node);
        lookups.keyOf.emplace(node, module->getUID());
    }
}

// Takes a set-aside cable off the list without deleting it, so that deleteTakenCables will not
// delete it a second time. A cable that is not listed changes nothing.
void Scene::forgetTakenCable(Cable* cable) { std::erase(takenCables, cable); }

void Scene::deleteTakenCables() {
    std::vector<Cable*> taken;
    // The member is emptied before the first delete, so a cable that takes itself off the list as
    // it goes does not disturb the vector being walked.
    taken.swap(takenCables);
    for (Cable* cable : taken) delete cable;
}

// The stored reaches only thin out the candidates; the node's own hit still decides. The index is
// rebuilt when the geometry epoch has moved since it was made, so a change to the tree or to a
// position that does not raise the epoch would leave stale entries here.
void Scene::hit(int x, int y, std::vector<GLObject*>& out) {
    if (hitIndexEpoch != geometryEpoch()) buildHitIndex();
    for (const HitEntry& entry : hitIndex)
        if (entry.always || entry.reach.contains(x, y)) entry.node->hit(x, y, out);
}

void Scene::buildHitIndex() {
    hitIndex.clear();
    hitIndex.reserve(children.size());
    for (GLObject* child : children) {
        HitEntry entry{{}, child, false};
        // A node that cannot state its reach is asked at every hit rather than left out.
        entry.always = !child->hitReach(entry.reach);
        hitIndex.push_back(entry);
    }
    hitIndexEpoch = geometryEpoch();
}

// Empties the scene for another group and keeps fonts and OpenGL state. Each pointer into the old
// tree, and the index with its counter, is cleared before the nodes are deleted, so nothing refers
// to them while they go. The hovered node is not told, as it is about to be deleted.
void Scene::reset(DorvelGroup* shownGroup) {
    logInfo() << "Scene::reset in";
    group = shownGroup;
    hoverObject = nullptr;
    insertCables.clear();
    insertPins.clear();
    insertArmed = false;
    grabbedPin = nullptr;
    // The pending pins are kept, but they pointed into the old tree.
    pendingPins.clear();
    lookups = LookupIndex{};
    const std::vector<GLObject*> copy = children;
    for (GLObject* node : copy) delete GLObject::removeChild(node);
    deleteTakenCables();
    dirty = true;
    logInfo() << "Scene::reset out";
}

void Scene::initGL() {
    // A paint that comes while the set-up runs (a toolkit loop turning inside it) waits for it.
    if (!needsGLInit || settingUpGL) return;
    settingUpGL = true;
    logInfo() << "Entering OpenGL scene init";
    glClearColor(backgroundColour.red, backgroundColour.green, backgroundColour.blue, 1.0f);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    GLint current[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, current);
    viewport = {current[0], current[1], current[2], current[3]};
    // glGetString returns null when it fails, for instance without a current context, and a null
    // character pointer must not be written to the log stream.
    auto text = [](GLenum name) {
        const auto* value = reinterpret_cast<const char*>(glGetString(name));
        return value != nullptr ? value : "";
    };
    logInfo() << "OpenGL Version: " << text(GL_VERSION);
    logInfo() << "OpenGL Vendor: " << text(GL_VENDOR);
    logInfo() << "OpenGL Renderer: " << text(GL_RENDERER);
    logInfo() << "OpenGL Extensions: " << text(GL_EXTENSIONS);
    int32_t antialiased = readPreference(pref::glAntialiasedlines);
    if (antialiased != 0) {
        glEnable(GL_LINE_SMOOTH);
        logInfo() << "Using OpenGL Antialiased Lines";
    } else {
        logInfo() << "Not using OpenGL Antialiased Lines";
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    initFonts();
    if (font) {
        // Every glyph becomes a texture now rather than in the middle of a frame; the Latin-1
        // codes above 127 become their UTF-8 forms in the font.
        std::string glyphs;
        for (int code = 32; code <= 254; ++code) glyphs.push_back(static_cast<char>(code));
        font->advance(glyphs);
    }
    logInfo() << "Loading Textures...";
    const std::string problem = Skin::instance()->loadStateImages();
    // The canvas goes on without what is missing; the user is told once, on the status line,
    // which never holds up the host's thread as a box would.
    static bool told = false;
    if (!problem.empty() && !told && owner != nullptr && owner->mainWindow != nullptr) {
        told = true;
        owner->mainWindow->postStatusMessage(problem);
    }
    logInfo() << "Exiting OpenGL scene init";
    settingUpGL = false;
    // Cleared last: until here paint and resize return at once and a nested initGL is held off by
    // settingUpGL.
    needsGLInit = false;
}

void Scene::initFonts() {
    logInfo() << "Scene initFonts in";
    int32_t fontSize = 12, italicSize = 12, hudSize = 12;
    readConfigInt(pref::glFontSize.name, &fontSize);
    readConfigInt(pref::glItalicSize.name, &italicSize);
    readConfigInt(pref::glHudSize.name, &hudSize);
    const std::array<int, 8> sizes = sceneFontSizes(fontSize, italicSize, hudSize, backingScale);
    // An exception leaves the remaining fonts unset and the scene usable, which is why initGL
    // tests font and paint tests hudFont2x before drawing with them.
    try {
        const Skin* skin = Skin::instance();
        // A skin that names no font for groups or for the overlay gets its normal font in that
        // place.
        const std::string& italicPath = skin->m_groupsFont.empty() ? skin->m_normalFont : skin->m_groupsFont;
        const std::string& hudPath = skin->m_hudFont.empty() ? skin->m_normalFont : skin->m_hudFont;
        logInfo() << "Loading Fonts...";
        // A font that cannot load or size logs itself and then measures and draws nothing.
        font = std::make_unique<TextureFont>(skin->m_normalFont, sizes[0], "Unable to load font: ",
                                             "Unable to set font size");
        italicFont = std::make_unique<TextureFont>(italicPath, sizes[1], "Unable to load italic font: ",
                                                   "Unable to set italic font size");
        hudFont = std::make_unique<TextureFont>(hudPath, sizes[2], "Unable to load hud font: ",
                                                "Unable to set hud font size");
        stateFont = std::make_unique<TextureFont>(skin->m_stateFont, sizes[3], "Unable to load state font: ",
                                                  "Unable to set state font size");
        font2x = std::make_unique<TextureFont>(skin->m_normalFont, sizes[4], "Unable to load font2x: ",
                                               "Unable to set font2x size");
        italicFont2x = std::make_unique<TextureFont>(italicPath, sizes[5], "Unable to load italic font2x: ",
                                                     "Unable to set italic font2x size");
        stateFont2x = std::make_unique<TextureFont>(skin->m_stateFont, sizes[6], "Unable to load state font2x: ",
                                                    "Unable to set state font2x size");
        hudFont2x = std::make_unique<TextureFont>(hudPath, sizes[7], "Unable to load hud font2x: ",
                                                  "Unable to set hud font size");
        logInfo() << "Setting Fonts sizes...";
    } catch (const std::exception& error) {
        logError() << "Major problem when loading fonts: " << error.what();
    }
    logInfo() << "Scene initFonts out";
}

// Turns window units into pixels and centres the projection: 800 by 600 at scale 2 gives a
// viewport of 1600 by 1200 and coordinates from -800 to 800 and -600 to 600, with y upwards. The
// boundary pins are placed after that because they stand relative to the viewport's height.
void Scene::setViewSize(int width, int height) {
    const int w = static_cast<int>(backingScale * width);
    const int h = static_cast<int>(backingScale * height);
    projection = glm::ortho(-w / 2.0f, w / 2.0f, -h / 2.0f, h / 2.0f, -1.0f, 1.0f);
    viewport[2] = w;
    viewport[3] = h;
    layoutBoundaryPins();
}

void Scene::resize(int width, int height) {
    if (needsGLInit) return;
    setViewSize(width, height);
    glViewport(0, 0, viewport[2], viewport[3]);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(glm::value_ptr(projection));
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Spreads the shown group's own pins along the top and bottom edges. At zoom 1, three inputs stand
// at x = -20, 0 and 20. The height is divided by the zoom because drawing multiplies by it: with a
// viewport 600 high, y is 280 at zoom 1 and 140 at zoom 2, both 20 pixels below the top edge. Pins
// inside boxes are not children of the scene and are not moved.
void Scene::layoutBoundaryPins() {
    if (group == nullptr) return;
    const auto nIn = static_cast<double>(group->getPorts(portInput).size());
    const auto nOut = static_cast<double>(group->getPorts(portOutput).size());
    const double z = group->getZoom();
    const double h = viewport[3];
    const auto topOffset = static_cast<float>(-((nIn - 1) * 0.5 * (20 / z)));
    const auto bottomOffset = static_cast<float>(-((nOut - 1) * 0.5 * (20 / z)));
    int top = 0, bottom = 0;
    for (GLObject* node : children) {
        auto* pin = dynamic_cast<Connector*>(node);
        if (pin == nullptr) continue;
        // The group's inputs are sources inside it: output pins along the top edge.
        if (pin->isOutputPin())
            pin->setPosition((top++ * 20 * z + topOffset) / z, (h * 0.5 - 20) / z, pin->getPosition().z);
        else
            pin->setPosition((bottom++ * 20 * z + bottomOffset) / z, (-h * 0.5 + 20) / z, pin->getPosition().z);
        pin->setDirty(true);
    }
}

glm::mat4 Scene::zoomMatrix() const {
    const auto z = static_cast<float>(getZoom());
    return glm::scale(glm::mat4(1.0f), glm::vec3(z, z, z));
}

// Expects y counted from the bottom, as OpenGL does, so callers with mouse positions turn it round
// first. Zoom is taken out of the result but the pan is not: in a viewport of 800 by 600 at zoom
// 2, the point (600, 300) gives (100, 0).
glm::vec3 Scene::unproject(double windowX, double windowY) const {
    const glm::vec4 view(static_cast<float>(viewport[0]), static_cast<float>(viewport[1]),
                         static_cast<float>(viewport[2]), static_cast<float>(viewport[3]));
    return glm::unProject(glm::vec3(static_cast<float>(windowX), static_cast<float>(windowY), 0.0f), zoomMatrix(),
                          projection, view);
}

// Takes mouse pixels counted from the top left and also removes the pan. In the same viewport at
// zoom 2 with a pan of (30, 0), the mouse at (600, 200) gives (70, 50).
glm::vec2 Scene::canvasPoint(int x, int y) const {
    const glm::vec3 view = unproject(x, viewport[3] - y);
    return {view.x - position.x, view.y - position.y};
}

// Works out the small map at the bottom right: a square of 40 units of the backing scale, 10 from
// both edges, and in it the rectangle the contents cover. Since the bounds start at 0, the origin
// is included whenever there is not exactly one child. Only positions count, not the nodes' sizes;
// a single child is given 15 by 15 so that it has an area.
void Scene::computeOverlayGeometry() {
    contentMinX = contentMaxX = contentMinY = contentMaxY = 0;
    if (children.size() == 1) {
        const Point3& at = children.front()->getPosition();
        contentMinX = at.x;
        contentMaxX = at.x + 15.0;
        contentMinY = at.y;
        contentMaxY = at.y + 15.0;
    } else {
        for (GLObject* node : children) {
            const Point3& at = node->getPosition();
            if (at.x < contentMinX)
                contentMinX = at.x;
            else if (at.x >= contentMaxX)
                contentMaxX = at.x;
            if (at.y < contentMinY)
                contentMinY = at.y;
            else if (at.y >= contentMaxY)
                contentMaxY = at.y;
        }
    }
    const double s = backingScale;
    const double w = viewport[2];
    const glm::vec3 c0 = unproject(0, 0);
    const glm::vec3 c1 = unproject(viewport[2], viewport[3]);
    const glm::vec3 r1 = unproject(w - 50 * s, 10 * s);
    const glm::vec3 r2 = unproject(w - 10 * s, 50 * s);
    radarLeft = r1.x;
    radarBottom = r1.y;
    radarRight = r2.x;
    radarTop = r2.y;
    const double z = getZoom();
    const double spanX = c1.x - c0.x, spanY = c1.y - c0.y;
    // Scales the visible width to the width of the map. At zoom 1 and scale 1 with 800 units
    // visible the factor is 0.05, so an object 200 from the view's left edge lies 10 from the
    // map's. Contents beyond the view extend past the frame. The test keeps an empty viewport from
    // dividing by zero.
    const double fx = spanX != 0 ? (1 / z) * (40 / spanX) * s : 0;
    const double fy = spanY != 0 ? (1 / z) * (40 / spanY) * s : 0;
    radarContentLeft = (contentMinX - c0.x + position.x) * fx + r1.x;
    radarContentRight = (contentMaxX - c0.x + position.x) * fx + r1.x;
    radarContentBottom = (contentMinY - c0.y + position.y) * fy + r1.y;
    radarContentTop = (contentMaxY - c0.y + position.y) * fy + r1.y;
}

std::string Scene::groupPath() const {
    if (group == nullptr) return {};
    std::string path = group->getName();
    // Each ancestor is put in front, so the topmost group comes first, as in "Main / Synths /
    // Lead".
    for (DorvelGroup* up = group->getParentGroup(); up != nullptr; up = up->getParentGroup())
        path = up->getName() + " / " + path;
    return path;
}

void Scene::renderObjects() {
    const float zoom = static_cast<float>(getZoom());
    glMatrixMode(GL_MODELVIEW);
    glm::mat4 view = glm::translate(zoomMatrix(), glm::vec3(position.x, position.y, 0.0f));
    glLoadMatrixf(glm::value_ptr(view));
    double ratio = 1.0;
    if (zoomChanged) {
        // The ratio tells the nodes how far the zoom moved, 1.5 when going from 1 to 1.5. The flag
        // is used up by whichever draws first, this method or paint; the next drawing passes 1
        // again.
        ratio = zoom / previousZoom;
        zoomChanged = false;
    }
    renderTree(this, GL_RENDER, ratio);
    glLoadMatrixf(glm::value_ptr(zoomMatrix()));
    setDirtyTree(this, false);
}

// Draws the objects with zoom and pan, then the overlay on top. The matrix is reloaded without the
// pan in between, because the overlay's points come from unproject, which leaves the pan in. The
// dirty marks are cleared last, once the nodes have been drawn.
void Scene::paint() {
    if (needsGLInit || group == nullptr) return;
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(glm::value_ptr(projection));
    glMatrixMode(GL_MODELVIEW);
    glm::mat4 view = glm::translate(zoomMatrix(), glm::vec3(position.x, position.y, 0.0f));
    glLoadMatrixf(glm::value_ptr(view));
    double ratio = 1.0;
    if (zoomChanged) {
        ratio = getZoom() / previousZoom;
        zoomChanged = false;
    }
    // The objects texture only their texts, and switch texturing on for those themselves.
    glDisable(GL_TEXTURE_2D);
    renderTree(this, GL_RENDER, ratio);
    glLoadMatrixf(glm::value_ptr(zoomMatrix()));

    computeOverlayGeometry();
    const auto s = static_cast<float>(backingScale);
    glDisable(GL_TEXTURE_2D);
    glLineWidth(1.3f * s);
    glColor3f(radarBoxColour.red, radarBoxColour.green, radarBoxColour.blue);
    drawRectangle(GL_LINE_LOOP, static_cast<float>(radarLeft), static_cast<float>(radarBottom),
                  static_cast<float>(radarRight), static_cast<float>(radarTop));
    glColor4f(radarContentColour.red, radarContentColour.green, radarContentColour.blue, radarContentColour.alpha);
    const auto left = static_cast<float>(radarContentLeft), right = static_cast<float>(radarContentRight);
    const auto bottom = static_cast<float>(radarContentBottom), top = static_cast<float>(radarContentTop);
    drawRectangle(GL_LINE_LOOP, left, bottom, right, top);
    drawRectangle(GL_QUADS, left, bottom, right, top);

    if (hudFont2x) {
        const glm::vec3 t = unproject(viewport[0] + 10, 10);
        const auto z = static_cast<float>(getZoom());
        glColor4f(radarFontColour.red, radarFontColour.green, radarFontColour.blue, radarFontColour.alpha);
        glEnable(GL_TEXTURE_2D);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glPushMatrix();
        // Under the identity matrix the text does not grow with the zoom, so its position has to
        // be multiplied by the zoom by hand. The double-size font drawn at half scale comes out at
        // its normal size.
        glLoadIdentity();
        glTranslatef(z * t.x, z * t.y, z * t.z);
        glScalef(0.5f, 0.5f, 0.5f);
        hudFont2x->render(groupPath());
        glPopMatrix();
        glDisable(GL_TEXTURE_2D);
    }

    const double h = viewport[3];
    if (mode == modeBand) {
        const glm::vec3 u = unproject(anchorX, h - anchorY);
        const glm::vec3 v = unproject(anchorX + bandWidth, h - bandHeight - anchorY);
        glEnable(GL_LINE_STIPPLE);
        // The two patterns are each other's complement, so changing blinkPhase swaps dashes and
        // gaps.
        glLineStipple(5, blinkPhase == 0 ? 0xAAAA : 0x5555);
        glLineWidth(s);
        glColor3f(selectionBoxColour.red, selectionBoxColour.green, selectionBoxColour.blue);
        drawRectangle(GL_LINE_LOOP, u.x, u.y, v.x, v.y);
        glDisable(GL_LINE_STIPPLE);
    } else if (mode == modeDrawingCables) {
        const glm::vec3 u = unproject(mouseX, h - mouseY);
        const glm::vec3 v = unproject(anchorX, h - anchorY);
        glColor3f(dragLineColour.red, dragLineColour.green, dragLineColour.blue);
        glBegin(GL_LINES);
        glVertex3f(u.x, u.y, 0.0f);
        glVertex3f(v.x, v.y, 0.0f);
        glEnd();
    }
    // Puts back the texturing state that initGL set, which the drawing above has switched off.
    glEnable(GL_TEXTURE_2D);
    setDirtyTree(this, false);
}

void Scene::unselectAll() {
    std::vector<GLObject*> selectedObjects;
    collectSelected(this, selectedObjects);
    for (GLObject* node : selectedObjects) node->setSelected(false);
}

int32_t Scene::countSelected() {
    std::vector<GLObject*> selectedObjects;
    collectSelected(this, selectedObjects);
    return static_cast<int32_t>(selectedObjects.size());
}

int32_t Scene::countSelectedBodies() {
    std::vector<GLObject*> selectedObjects;
    collectSelected(this, selectedObjects);
    return static_cast<int32_t>(std::count_if(selectedObjects.begin(), selectedObjects.end(),
                                              [](GLObject* node) { return dynamic_cast<Body*>(node) != nullptr; }));
}

// Looks through the given nodes for a pin of this module, either one standing on its own, as the
// shown group's pins do, or one inside the module's box. Returns null if there is none.
Connector* Scene::findConnector(const std::vector<GLObject*>& nodes, const std::string& uid, int32_t direction,
                                int32_t index) {
    const bool output = direction == portOutput;
    for (GLObject* node : nodes) {
        if (auto* pin = asPin(node)) {
            if (pin->getModule() != nullptr && pin->getModule()->getUID() == uid && pin->isOutputPin() == output &&
                pin->getIndex() == index)
                return pin;
        } else if (auto* box = asBox(node)) {
            if (box->getModule()->getUID() != uid) continue;
            // A box makes each of its pins once, the inputs first, each side in index order:
            // where the pin would stand is tried before the walk.
            const std::vector<GLObject*>& pins = box->getChildren();
            const size_t inputs = output ? box->getModule()->getPorts(portInput).size() : 0;
            // With 2 inputs, output 1 is expected at child 3. The guess is checked for side and
            // index before it is returned, so a box arranged otherwise costs only the walk that
            // follows. A negative index skips the guess.
            const size_t guess = static_cast<size_t>(index) + inputs;
            if (index >= 0 && guess < pins.size()) {
                auto* boxPin = asPin(pins[guess]);
                if (boxPin != nullptr && boxPin->isOutputPin() == output && boxPin->getIndex() == index) return boxPin;
            }
            for (GLObject* child : box->getChildren()) {
                auto* boxPin = asPin(child);
                if (boxPin != nullptr && boxPin->isOutputPin() == output && boxPin->getIndex() == index) return boxPin;
            }
        }
    }
    return nullptr;
}

Connector* Scene::findPin(const std::string& uid, int32_t direction, int32_t index) const {
    catchUpLookups();
    auto found = lookups.byUID.find(uid);
    if (found == lookups.byUID.end()) return nullptr;
    return findConnector(found->second, uid, direction, index);
}

Cable* Scene::findCable(const LinkInfo& link) const {
    catchUpLookups();
    return firstCableOf(link, {});
}

void Scene::findCables(const std::vector<LinkInfo>& links, std::vector<Cable*>& out) const {
    catchUpLookups();
    const size_t first = out.size();
    for (const LinkInfo& link : links) {
        // The same link twice in the list names its second cable the second time.
        const std::span<Cable* const> given(out.data() + first, out.size() - first);
        if (Cable* cable = firstCableOf(link, given)) out.push_back(cable);
    }
}

// A cable is listed at both its ends, so it is enough to walk the shorter list, and without a list
// at either end there is no cable. The lists are filled in child order, so the first match is the
// earliest child that carries the link.
Cable* Scene::firstCableOf(const LinkInfo& link, std::span<Cable* const> passedOver) const {
    const std::vector<Cable*>* from = cablesListedAt(link.producerId);
    const std::vector<Cable*>* to = from != nullptr ? cablesListedAt(link.listenerId) : nullptr;
    if (to == nullptr) return nullptr;
    for (Cable* cable : from->size() <= to->size() ? *from : *to)
        if (cable->carries(link) && std::find(passedOver.begin(), passedOver.end(), cable) == passedOver.end())
            return cable;
    return nullptr;
}

// Checks the index against plain walks over all children and returns false at the first
// difference. It compares the lookups for each cable, then each entry's uid and presence among the
// children, then the totals. The totals are needed to notice nodes or cable ends missing from the
// index. The repeated walks make it slow on large groups.
bool Scene::lookupIndexAgrees() const {
    catchUpLookups();
    auto walkCable = [this](const LinkInfo& link) -> Cable* {
        for (GLObject* node : children)
            if (auto* cable = dynamic_cast<Cable*>(node); cable != nullptr && cable->link() == link) return cable;
        return nullptr;
    };
    for (GLObject* node : children) {
        if (auto* cable = dynamic_cast<Cable*>(node)) {
            const LinkInfo link = cable->link();
            if (findCable(link) != walkCable(link)) return false;
            if (findPin(link.producerId, portOutput, static_cast<int32_t>(link.producerChannel)) !=
                    findConnector(children, link.producerId, portOutput, static_cast<int32_t>(link.producerChannel)) ||
                findPin(link.listenerId, portInput, static_cast<int32_t>(link.listenerChannel)) !=
                    findConnector(children, link.listenerId, portInput, static_cast<int32_t>(link.listenerChannel)))
                return false;
        }
    }
    // Every indexed entry is a child, under the uid it has now.
    size_t entries = 0;
    for (const auto& [uid, nodes] : lookups.byUID) {
        for (const GLObject* node : nodes) {
            if (std::find(children.begin(), children.end(), node) == children.end()) return false;
            const auto* pin = dynamic_cast<const Connector*>(node);
            const auto* box = dynamic_cast<const Body*>(node);
            const Dorvel* module = pin != nullptr ? pin->getModule() : box != nullptr ? box->getModule() : nullptr;
            if (module == nullptr || module->getUID() != uid) return false;
        }
        entries += nodes.size();
    }
    size_t ends = 0;
    for (const auto& [uid, list] : lookups.cablesAt) ends += list.size();
    size_t expectedEntries = 0, expectedEnds = 0;
    for (GLObject* node : children) {
        if (auto* cable = dynamic_cast<Cable*>(node)) {
            const LinkInfo link = cable->link();
            // A cable from a module to itself is listed once, any other at two ends; this has to
            // match what catchUpLookups enters.
            expectedEnds += link.producerId == link.listenerId ? 1 : 2;
        } else if (auto* pin = dynamic_cast<Connector*>(node); pin != nullptr ? pin->getModule() != nullptr
                                                                            : dynamic_cast<Body*>(node) != nullptr)
            ++expectedEntries;
    }
    return entries == expectedEntries && ends == expectedEnds &&
           lookups.keyOf.size() == entries && lookups.indexed == children.size();
}

void Scene::findBodiesOf(const std::vector<GLObject*>& nodes, const Dorvel* module, std::vector<Body*>& out) {
    for (GLObject* node : nodes)
        if (auto* box = asBox(node); box != nullptr && box->getModule() == module) out.push_back(box);
}

void Scene::findBodiesOf(const Dorvel* module, std::vector<Body*>& out) const {
    // Nodes without a module are never indexed, so a search for null has to walk the children.
    if (module == nullptr) return findBodiesOf(children, module, out);
    catchUpLookups();
    auto found = lookups.byUID.find(module->getUID());
    if (found == lookups.byUID.end()) return;
    for (GLObject* node : found->second)
        if (auto* box = asBox(node); box != nullptr && box->getModule() == module) out.push_back(box);
}

// Builds the drawing of a group in an order that matters: boxes first, then the group's own pins,
// then the cables, which need the pins at both ends to exist.
void fillScene(Scene& scene, DorvelGroup& group) {
    std::vector<std::string> uids;
    group.getDorvels(uids);
    for (const std::string& uid : uids)
        if (Dorvel* module = group.findDorvel(uid))
            createBody(&scene, module, Point3{}, 100.0, 20.0 * scene.backingScale);
    const Skin* skin = Skin::instance();
    // The casts cut the scaled spacing to whole pixels: 7 at scale 1.5 gives 10, not 10.5.
    const double outSpacing = static_cast<int>(skin->m_connectorOutSpacing * scene.backingScale);
    const double inSpacing = static_cast<int>(skin->m_connectorInSpacing * scene.backingScale);
    auto addPins = [&](int32_t direction, int32_t pinDirection, double spacing) {
        for (const ChannelInfo& port : group.getPorts(direction)) {
            auto* pin = new Connector(&scene, &group, pinDirection, port.kind, static_cast<int32_t>(port.channelId),
                                      static_cast<int32_t>(port.indexInKind), spacing, spacing, Point3{});
            pin->setFixedToView(true);
            pin->setDirty(true);
            pin->setScale(scene.backingScale);
        }
    };
    // The group's inputs are sources inside it.
    addPins(portInput, 1, outSpacing);
    addPins(portOutput, 0, inSpacing);
    for (const LinkInfo& link : group.getLinkList()) {
        auto* cable = new Cable(&scene, link);
        // A link whose pins cannot both be found gets no cable; the one just made is taken out
        // again and deleted.
        if (!cable->hasBothPins()) delete scene.removeChild(cable);
    }
    // Runs after all boundary pins exist, since their places depend on how many there are.
    scene.layoutBoundaryPins();
}

// Without a group the zoom is 1, which keeps the zoom matrix invertible for unproject and the
// divisions by the zoom defined.
double Scene::getZoom() const { return group != nullptr ? group->getZoom() : 1.0; }

}  // namespace quorel
