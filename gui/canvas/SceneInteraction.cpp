// The scene's pointer state machine, its cable gestures and its keys.

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "base/PluginLog.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/DorvelPorts.h"
#include "core/Parameter.h"
#include "core/Skin.h"
#include "engine/DSPAdapter.h"
#include "engine/DorvelInstance.h"
#include "engine/EditorInterfaces.h"
#include "engine/UndoProcessor.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/Cable.h"
#include "gui/canvas/CanvasTexts.h"
#include "gui/canvas/Connector.h"
#include "gui/canvas/Scene.h"
#include "gui/main/CommandBase.h"
#include "gui/main/GroupCommands.h"
#include "gui/main/ClipboardCommands.h"

namespace quorel {

namespace {

// A null node counts as the scene too, so a caller that skips the scene needs no separate null
// test before it uses the node.
bool isScene(const GLObject* node, const Scene* scene) { return node == nullptr || node->getId() == scene->getId(); }

// Copies the pointers out, so a caller's loop does not run over the pin's own container. The
// cables are not owned by the list, and a pointer in it is no longer valid once its cable is
// deleted.
std::vector<Cable*> cablesOf(const Connector* pin) {
    std::vector<Cable*> out;
    for (const auto& entry : pin->getCables()) out.push_back(entry.second);
    return out;
}

}  // namespace

// Callers pass a freshly allocated command and must not touch it afterwards: it goes to the undo
// processor or, when there is no owner or no processor, is deleted here without having run. In
// that second case the gesture leaves the group as it was.
void Scene::submit(UndoableCommand* command) {
    if (owner != nullptr && owner->undoProcessor != nullptr)
        owner->undoProcessor->submit(command, true);
    else
        delete command;
}

// Compares whole links: both ids and both channels, through LinkInfo's equality. Without a group
// the answer is false, so a caller would go on to offer the link.
bool Scene::groupHasLink(const LinkInfo& link) const {
    if (group == nullptr) return false;
    const auto& list = group->getLinkList();
    return std::find(list.begin(), list.end(), link) != list.end();
}

// The word for the port kind becomes the middle part of the skin key. A kind without a word is
// logged and leaves the colour of the previous drag in place.
void Scene::setDragColour(int32_t kind) {
    const char* word = portKindWord(kind);
    if (word == nullptr) {
        logError() << "All Channel Type is invalid";
        return;
    }
    dragLineColour = Skin::instance()->colour(std::string("cable.") + word + ".color");
}

// ---- Pointer ---------------------------------------------------------------------------------

bool Scene::onMove(const PointerEvent& event) {
    if (needsGLInit) return false;
    const glm::vec2 at = canvasPoint(devicePixel(event.x), devicePixel(event.y));
    std::vector<GLObject*> hits;
    hit(static_cast<int>(at.x), static_cast<int>(at.y), hits);
    // With nothing under the pointer the result is true only if an earlier hover had to be
    // dropped. With hits it is true whatever processHits changed.
    if (hits.empty()) {
        if (hoverObject == nullptr) return false;
        dropHover();
        return true;
    }
    processHits(hits, event);
    return true;
}

// A release first ends the running gesture according to the mode, and some modes return right
// there. Whatever gets past that is tested against the radar, then hit tested and handed to
// processHits. modeReleased lives only inside this call: the end of a cable drag sets it, and it
// is back to modeIdle before the function returns.
void Scene::onButton(const PointerEvent& event) {
    if (needsGLInit) return;
    mouseX = devicePixel(event.x);
    mouseY = devicePixel(event.y);
    // Pointer y counts from the top edge, while unproject wants it from the bottom, hence h - y.
    // With a height of 600, a pointer at y 100 becomes 500.
    const double h = viewport[3];
    if (event.type == PointerEvent::leftUp) {
        switch (mode) {
        // The selection was settled on the press, so a release without a drag has nothing to do.
        // The mode may stay as it is, since the next press accepts modePressed as well as
        // modeIdle.
        case modePressed:
            return;
        case modeMoving:
            // Back to modePressed, because the press handling further down ignores hits while the
            // mode is modeMoving.
            mode = modePressed;
            bandWidth = bandHeight = 0;
            anchorX = mouseX;
            anchorY = mouseY;
            // insertArmed comes from the last drag step, but alt must still be held at the release
            // for the insertion to happen.
            if (event.alt && insertArmed) insertIntoCables();
            break;
        case modeBand: {
            // Sorting the corners makes the box independent of the direction in which the band was
            // drawn.
            const int x1 = std::min(mouseX, anchorX), x2 = std::max(mouseX, anchorX);
            const int y1 = std::min(mouseY, anchorY), y2 = std::max(mouseY, anchorY);
            bandWidth = bandHeight = 0;
            anchorX = mouseX;
            anchorY = mouseY;
            // Three corners are enough: lower left, lower right and upper left. The larger pointer
            // y is the lower edge, so with height 600 and pointer rows 100 and 250 the box runs
            // from 350 up to 500.
            const glm::vec3 first = unproject(x1, h - y2);
            const glm::vec3 second = unproject(x2, h - y2);
            const glm::vec3 third = unproject(x1, h - y1);
            std::vector<GLObject*> caught;
            // unproject yields view coordinates, and subtracting the pan offset gives the canvas
            // coordinates that the hit tests take.
            hitBox(static_cast<int>(first.x - position.x), static_cast<int>(first.y - position.y),
                   static_cast<int>(second.x - position.x), static_cast<int>(third.y - position.y), caught);
            if (caught.empty()) {
                // With the extend modifier the selection stays; either way the band is over, so
                // the next press is handled again.
                if (!event.extend()) unselectAll();
                mode = modeIdle;
                return;
            }
            // This must run while the mode is still modeBand, as that is the branch which selects
            // every caught node. With modePressed set first, the nodes would merely take the hover
            // from each other.
            processHits(caught, event);
            mode = modePressed;
            return;
        }
        case modeDrawingCables:
            mode = modeReleased;
            bandWidth = bandHeight = 0;
            anchorX = mouseX;
            anchorY = mouseY;
            break;
        default:
            break;
        }
    }
    const glm::vec3 view = unproject(mouseX, h - mouseY);
    if (event.type == PointerEvent::leftDown) {
        const bool inBox = radarLeft <= view.x && view.x <= radarRight && radarBottom <= view.y && view.y <= radarTop;
        const bool inContent = radarContentLeft <= view.x && view.x <= radarContentRight &&
                               radarContentBottom <= view.y && view.y <= radarContentTop;
        // A press on the radar pans the scene and goes no further, so objects lying beneath the
        // radar do not react to it.
        if (inBox || inContent) {
            const int w = static_cast<int>(radarRight - radarLeft);
            const int hh = static_cast<int>(radarTop - radarBottom);
            // Guards the divisions below against a radar with no width or height.
            if (w > 0 && hh > 0) {
                const int cx = static_cast<int>(w / 2 + radarLeft);
                const int cy = static_cast<int>(hh / 2 + radarBottom);
                const double z = getZoom();
                // Brings the clicked radar spot to the middle of the view. With a radar from 0 to
                // 200 and a viewport 1000 wide, a click at 80 is 20 short of the centre 100; times
                // 1000 / 200 that pans by 100 at zoom 1 and by 50 at zoom 2.
                position.x += static_cast<float>(static_cast<int>(cx - view.x) * (viewport[2] / static_cast<double>(w)) / z);
                position.y += static_cast<float>(static_cast<int>(cy - view.y) * (viewport[3] / static_cast<double>(hh)) / z);
            }
            return;
        }
    }
    std::vector<GLObject*> hits;
    hit(static_cast<int>(view.x - position.x), static_cast<int>(view.y - position.y), hits);
    // leftUp belongs here because the drop of a cable reaches processHits through the same branch.
    // With hits present, event types outside this list start nothing.
    const bool press = event.type == PointerEvent::leftDown || event.type == PointerEvent::middleDown ||
                       event.type == PointerEvent::rightDown || event.type == PointerEvent::leftUp ||
                       event.type == PointerEvent::leftDouble || event.type == PointerEvent::middleDouble;
    if (hits.empty()) {
        anchorX = mouseX;
        anchorY = mouseY;
        // The extend modifier keeps the selection and the mode when empty canvas is hit. A cable
        // released over nothing is cleared regardless, so its pins do not wait for another drop.
        if (!(event.extend() && mode != modeReleased)) {
            pendingPins.clear();
            unselectAll();
            mode = modeIdle;
        }
    } else if (press) {
        if (mode == modeIdle || mode == modePressed) {
            mode = modePressed;
            // An extended press works on all hits, while a plain one takes just the last in the
            // list.
            if (event.extend())
                processHits(hits, event);
            else
                processHits({hits.back()}, event);
        } else if (mode == modeReleased) {
            // The drop gets the full hit list, since the pin under the pointer need not be the
            // last entry.
            processHits(hits, event);
            mode = modeIdle;
        }
    }
    if (mode == modeReleased) mode = modeIdle;  // a drop on nothing
    if (event.type == PointerEvent::middleDouble) {
        position.x = position.y = 0.0f;
        if (group != nullptr) group->setZoom(1.0);
        layoutBoundaryPins();
    }
}

// The event type is looked at before the mode: a left press or double click is treated as such in
// every mode, and the band, drop and hover branches see the remaining events. The order of the
// hits matters, as several branches return after the first node they handle.
void Scene::processHits(const std::vector<GLObject*>& hits, const PointerEvent& event) {
    for (GLObject* node : hits) {
        if (isScene(node, this)) continue;
        if (event.type == PointerEvent::leftDown) {
            auto* pin = dynamic_cast<Connector*>(node);
            // startCable changes the mode, so just the first pin in the list can begin a gesture.
            // If it grabbed an existing cable, the rest of the hits are dropped.
            if (pin != nullptr && (mode == modeIdle || mode == modePressed)) {
                bool stop = false;
                startCable(pin, stop);
                if (stop) return;
                continue;
            }
            if (mode == modePressed) {
                // Pressing a node that is already selected keeps the whole selection, which is
                // what allows several nodes to be dragged together.
                if (!node->isSelected() && !event.extend()) unselectAll();
            } else if (mode == modeMoving) {
                unselectAll();
            }
            // Read before the loop, which selects this node along with the other hits. The extend
            // modifier then flips the earlier state, so a node that was selected ends up
            // unselected.
            const bool wasSelected = node->isSelected();
            for (GLObject* other : hits)
                if (!isScene(other, this)) other->setSelected(true);
            if (event.extend()) node->setSelected(!wasSelected);
        } else if (event.type == PointerEvent::leftDouble) {
            if (auto* box = dynamic_cast<Body*>(node)) {
                unselectAll();
                Dorvel* module = box->getModule();
                // The module may be a group itself or an adapter around a resampled one; the
                // wrapped group takes precedence when there is one.
                DorvelGroup* target = dynamic_cast<DorvelGroup*>(module);
                if (DorvelGroup* wrapped = DSPAdapter::resampledGroupOf(module)) target = wrapped;
                // With the extend modifier a group becomes the canvas's current group through a
                // command, unless it is read-only, when nothing happens. Every other double click
                // on a box opens the module's window.
                if (target != nullptr && event.extend()) {
                    if (target->isReadOnly()) return;
                    submit(new ChangeGroupCommand(group, target, owner));
                    return;
                }
                setModuleWindowOpen(module, true);
                return;
            }
            if (auto* pin = dynamic_cast<Connector*>(node); pin != nullptr && !pin->belongsToBox()) renameBoundaryPin(pin);
        } else if (mode == modeBand) {
            node->setSelected(true);
            // A cable caught by the band also lights the box pins at its ends. A cable may lack an
            // end, and pins on the group's own boundary are left alone.
            if (auto* cable = dynamic_cast<Cable*>(node))
                for (Connector* end : {cable->getSource(), cable->getDestination()})
                    if (end != nullptr && end->belongsToBox()) {
                        end->setLitByCable(true);
                        end->setHover(true);
                    }
        } else if (mode == modeReleased) {
            // dropCables goes through the full list itself, so continuing the loop would drop the
            // same cables again.
            dropCables(hits, event);
            return;
        } else if (node != hoverObject) {
            // The old object gives up its hover before the new one takes it, because hoverObject
            // remembers a single node.
            if (hoverObject != nullptr) hoverObject->setHover(false);
            node->setHover(true);
            hoverObject = node;
        }
    }
}

// The first drag event after a press decides the gesture: modeIdle turns into modeBand,
// modePressed into modeMoving and modePinGrabbed into modeDrawingCables. Later events continue in
// the new mode.
bool Scene::onDrag(const PointerEvent& event) {
    if (needsGLInit) return false;
    const int x = devicePixel(event.x), y = devicePixel(event.y);
    // Panning leaves the mode alone, so the next drag event pans again. The y step is subtracted
    // because pointer y grows downwards and canvas y upwards. Each step is relative to the last
    // pointer place, which therefore has to be stored.
    if ((mode == modeIdle || mode == modePressed) && (event.extend() || event.middleHeld)) {
        position.x += static_cast<float>(x - mouseX);
        position.y -= static_cast<float>(y - mouseY);
        mouseX = x;
        mouseY = y;
        return true;
    }
    bool moved = false;
    // This has to happen before the switch: once the mode is modeBand, processHits would select
    // the nodes under the pointer instead of giving them the hover.
    if (mode == modeIdle || mode == modeDrawingCables) moved = onMove(event);
    switch (mode) {
    case modeIdle:
        mode = modeBand;
        [[fallthrough]];
    case modeDrawingCables:
    case modeBand:
        // The size is signed and turns negative when the pointer moves left of or above the
        // anchor. The release sorts the corners.
        bandWidth = x - anchorX;
        bandHeight = y - anchorY;
        mouseX = x;
        mouseY = y;
        return true;
    case modePressed:
        mode = modeMoving;
        [[fallthrough]];
    case modeMoving:
        moveSelection(x, y, event);
        return true;
    case modeReleased:
        return moved;
    case modePinGrabbed:
        replug(event);
        return true;
    default:
        return false;
    }
}

// One step of a drag. The selection is collected and the insert and extract flags are set anew on
// each call, so pressing or letting go of alt in the middle of a drag takes effect at the next
// step.
void Scene::moveSelection(int x, int y, const PointerEvent& event) {
    const double h = viewport[3];
    bandWidth = x - mouseX;
    bandHeight = y - mouseY;
    std::vector<GLObject*> selection;
    collectSelected(this, selection);
    armInsertOrExtract(selection, event);
    // Both pointer places are unprojected and their difference is applied, which turns a step in
    // pixels into the units that translate works in.
    const glm::vec3 cur = unproject(x, h - y);
    const glm::vec3 prev = unproject(mouseX, h - mouseY);
    bool lit = false;
    bool extracted = false;
    for (GLObject* node : selection) {
        // The extraction deals with the whole selection at once, so it runs for the first node and
        // not again in this step.
        if (extractArmed && !extracted) {
            extractFromChains(selection);
            extracted = true;
        }
        // The call stands to the left of the || so that each output pin gets its turn; the other
        // way round, the first lit cable would keep the later pins from being tested.
        if (insertArmed)
            if (auto* pin = dynamic_cast<Connector*>(node); pin != nullptr && pin->isOutputPin())
                lit = lightInsertCandidates(pin) || lit;
        if (dynamic_cast<Cable*>(node) != nullptr) continue;  // cables follow their pins
        if (owner != nullptr) owner->pushEvent(InstanceEvent::modifiedMark, nullptr);
        node->translate(cur.x - prev.x, cur.y - prev.y, cur.z - prev.z);
    }
    mouseX = x;
    mouseY = y;
    // When no output pin lies over a fitting cable any more, the candidates are forgotten, so a
    // later release does not insert into a cable that was left behind.
    if (!lit) clearInsertHighlights();
}

void Scene::renameBoundaryPin(Connector* pin) {
    if (group == nullptr || !askPortName) return;
    // The directions cross over at the boundary: a pin that gives signal into the canvas stands
    // for an input port of the group, and the reverse.
    const int32_t direction = pin->isOutputPin() ? portInput : portOutput;
    const auto& ports = group->getPorts(direction);
    // The pin's index is checked against the current port list, which it indexes directly below.
    if (pin->getIndex() < 0 || static_cast<size_t>(pin->getIndex()) >= ports.size()) return;
    // The prompt works on a copy, so when it returns false the port keeps its name.
    std::string name = ports[static_cast<size_t>(pin->getIndex())].name;
    if (!askPortName(name)) return;
    group->setPortName(direction, static_cast<uint32_t>(pin->getIndex()), name);
    if (owner != nullptr) owner->pushEvent(InstanceEvent::modifiedMark, nullptr);
}

// ---- Cable gestures --------------------------------------------------------------------------

void Scene::startCable(Connector* pin, bool& stop) {
    // A selected cable on the pin means that the user wants to move that cable, not draw a new
    // one. Nothing is unplugged yet: replug does that at the first drag event, so a mere click
    // leaves the link intact.
    for (Cable* cable : cablesOf(pin))
        if (cable->isSelected()) {
            grabbedPin = pin;
            mode = modePinGrabbed;
            stop = true;
            return;
        }
    // The pressed pin waits in pendingPins as the fixed end until dropCables pairs it with the pin
    // under the release. The anchor is where the drag line starts.
    mode = modeDrawingCables;
    pendingPins.push_back(pin);
    setDragColour(pin->getKind());
    anchorX = mouseX;
    anchorY = mouseY;
}

// Pairs the ports of two modules in order, starting at the two given pins: the first matching
// source goes to the first matching destination, the second to the second. If sources 2 and 3 are
// of the pin's kind and the destinations from 0 are of kinds match, other, match, the result is 2
// to entry 0 and 3 to entry 2.
void Scene::multiLink(Connector* sourcePin, Connector* destinationPin, std::vector<LinkInfo>& out) {
    Dorvel* source = sourcePin->getModule();
    Dorvel* destination = destinationPin->getModule();
    if (source == nullptr || destination == nullptr) return;
    const bool same = source == destination;
    // Seen from inside, the current group's inputs are sources and its outputs are destinations,
    // the opposite of a module on the canvas. The same test covers a link from a group input
    // straight to an output of that group.
    const auto& sources = source->getPorts(source == group || same ? portInput : portOutput);
    const auto& destinations = destination->getPorts(destination == group || same ? portOutput : portInput);
    int32_t counters[5] = {0, 0, 0, 0, 0};
    // One kind throughout: the pressed pin's. Mixed lists then pair only ports of that kind,
    // which is all the link operation would accept.
    const int32_t kind = sourcePin->getKind();
    // The kind indexes the five counters, so anything outside 0 to 4 must stop here.
    if (kind < 0 || kind > 4) return;
    for (size_t r = static_cast<size_t>(std::max(sourcePin->getIndex(), 0)); r < sources.size(); ++r) {
        if (sources[r].kind != kind) continue;
        // Counts matching destinations up to the one whose turn it is. The increment sits behind
        // the kind test, so ports of another kind do not use up a place.
        int32_t seen = 0;
        const ChannelInfo* found = nullptr;
        for (size_t d = static_cast<size_t>(std::max(destinationPin->getIndex(), 0)); d < destinations.size(); ++d)
            if (destinations[d].kind == kind && seen++ == counters[kind]) {
                found = &destinations[d];
                break;
            }
        // The counter did not move, so the remaining sources would look for the same absent port;
        // stopping loses nothing.
        if (found == nullptr) break;
        ++counters[kind];
        const LinkInfo link{source->getUID(), static_cast<uint32_t>(r), destination->getUID(), found->channelId};
        // An existing link is left out of the list, yet its counter has already advanced, so the
        // pairs after it stay the same.
        if (!groupHasLink(link)) out.push_back(link);
    }
}

void Scene::dropCables(const std::vector<GLObject*>& hits, const PointerEvent& event) {
    std::vector<LinkInfo> bundle;
    for (GLObject* node : hits) {
        auto* d = dynamic_cast<Connector*>(node);
        if (d == nullptr) continue;
        for (Connector* s : pendingPins) {
            // A link needs two different pins of one kind, one giving and one taking.
            if (d == s || d->getKind() != s->getKind() || d->isOutputPin() == s->isOutputPin()) continue;
            // Two pins of the same box are not linked. Boundary pins have the scene as their
            // parent, and between those a straight link through the group is allowed.
            if (d->getParent() == s->getParent() && d->getParent() != this) break;
            // The output pin becomes the source whichever end the drag began at.
            Connector* source = d->isOutputPin() ? d : s;
            Connector* destination = d->isOutputPin() ? s : d;
            if (source->getModule() == nullptr || destination->getModule() == nullptr) continue;
            if (!event.extend()) {
                const LinkInfo link{source->getModule()->getUID(), static_cast<uint32_t>(source->getIndex()),
                                    destination->getModule()->getUID(), static_cast<uint32_t>(destination->getIndex())};
                // The second search keeps out repeats within this drop; the first knows just the
                // links the group already has.
                if (!groupHasLink(link) && std::find(bundle.begin(), bundle.end(), link) == bundle.end())
                    bundle.push_back(link);
            } else {
                // With the extend modifier the two pins are starting points, and multiLink fills
                // in the ports that follow. Each pair of pins gets a command of its own, while
                // plain links share one at the end.
                std::vector<LinkInfo> several;
                multiLink(source, destination, several);
                submit(new LinkDorvelsBundleCommand(group, several, owner));
            }
        }
    }
    if (!bundle.empty()) submit(new LinkDorvelsBundleCommand(group, bundle, owner));
    // The release ends the gesture whatever it met (a link that exists already, a box): pins
    // left pending would start the next, unrelated drag's cables.
    pendingPins.clear();
    mode = modeIdle;
}

// Turns a grabbed pin into an ordinary cable drag: its selected cables are unlinked, and their far
// ends become the pending pins. The release then connects them like newly drawn cables, and
// several cables can move at once.
bool Scene::replug(const PointerEvent& event) {
    if (grabbedPin == nullptr) return false;
    std::vector<LinkInfo> unlink;
    Connector* far = nullptr;
    float offsetX = 0, offsetY = 0;
    for (Cable* cable : cablesOf(grabbedPin)) {
        if (!cable->isSelected()) continue;
        const bool grabbedIsSource = cable->getSource() == grabbedPin;
        Connector* end = grabbedIsSource ? cable->getDestination() : cable->getSource();
        if (end == nullptr) continue;
        pendingPins.push_back(end);
        unlink.push_back(cable->link());
        // With several cables the last one decides the line's colour and start. The line begins at
        // the middle of the far pin, at its upper edge when that pin is the destination and at its
        // lower edge otherwise.
        far = end;
        offsetX = static_cast<float>(end->getWidth() / 2);
        offsetY = grabbedIsSource ? static_cast<float>(end->getHeight()) : 0.0f;
    }
    // Only the records: the cables are deleted by the command.
    Connector* farPin = far;
    Point3 farPlace = farPin != nullptr ? farPin->getPosition() : Point3{};
    // Place and kind are read before the command changes the links; after it, the pin pointer is
    // just tested against null.
    const int32_t farKind = farPin != nullptr ? farPin->getKind() : -1;
    if (!unlink.empty()) submit(new UnlinkDorvelsBundleCommand(group, unlink, owner));
    if (farPin != nullptr) {
        setDragColour(farKind);
        const glm::vec4 view(static_cast<float>(viewport[0]), static_cast<float>(viewport[1]),
                             static_cast<float>(viewport[2]), static_cast<float>(viewport[3]));
        // The way of a pointer position in reverse: canvas point plus pan, through zoom and
        // projection to window pixels, then y flipped back to count from the top.
        const glm::vec3 window = glm::project(
            glm::vec3(farPlace.x + offsetX + position.x, farPlace.y + offsetY + position.y, 0.0f), zoomMatrix(),
            projection, view);
        anchorX = static_cast<int>(window.x);
        anchorY = static_cast<int>(viewport[3] - window.y);
    }
    mouseX = devicePixel(event.x);
    mouseY = devicePixel(event.y);
    // From here on the drag events go the way of a new cable, so the unlinking happens once per
    // grab.
    mode = modeDrawingCables;
    return true;
}

// Decides what an alt drag does with the module of the first selected object. An unconnected
// module may be inserted into cables, a connected one is first pulled out of its chain. The two
// flags are not both set on return from an alt drag step.
void Scene::armInsertOrExtract(const std::vector<GLObject*>& selection, const PointerEvent& event) {
    insertArmed = false;
    if (!event.alt) return;
    insertArmed = true;
    extractArmed = false;
    if (selection.empty()) return;
    auto* pin = dynamic_cast<Connector*>(selection.front());
    if (pin == nullptr || pin->getModule() == nullptr) return;
    Dorvel* module = pin->getModule();
    const auto& ins = module->getPorts(portInput);
    const auto& outs = module->getPorts(portOutput);
    // A module without inputs or without outputs cannot sit in the middle of a cable.
    if (ins.empty() || outs.empty()) {
        insertArmed = false;
        return;
    }
    auto connected = [](const std::vector<ChannelInfo>& ports) {
        return std::any_of(ports.begin(), ports.end(), [](const ChannelInfo& p) { return p.connectionCount > 0; });
    };
    // One connection on either side is enough to choose extraction.
    if (connected(ins) || connected(outs)) {
        insertArmed = false;
        extractArmed = true;
    }
}

// Lets an output pin claim a cable beneath it and reports whether it lies over a claimed cable of
// fitting kind. insertPins maps a cable's id to the claiming pin, and insertCables holds the
// cables to light and later split.
bool Scene::lightInsertCandidates(Connector* pin) {
    if (needsGLInit) return false;
    std::vector<GLObject*> found;
    const Point3& at = pin->getPosition();
    hitBox(static_cast<int>(at.x), static_cast<int>(at.y), static_cast<int>(at.x + pin->getWidth()),
           static_cast<int>(at.y + pin->getHeight()), found);
    for (GLObject* node : found) {
        auto* cable = dynamic_cast<Cable*>(node);
        if (cable == nullptr || cable->getSource() == nullptr || cable->getDestination() == nullptr) continue;
        // The module's own cables are passed over, since it cannot be inserted between itself and
        // a neighbour.
        if (cable->getSource()->getModule() == pin->getModule() || cable->getDestination()->getModule() == pin->getModule())
            continue;
        // A pin index claims a single cable: output 0 lying over two free cables takes the first
        // found, and the second stays unclaimed.
        const bool taken = std::any_of(insertPins.begin(), insertPins.end(), [&](const auto& entry) {
            return entry.second->getIndex() == pin->getIndex();
        });
        if (!taken) insertPins[cable->getId()] = pin;
    }
    bool lit = false;
    for (GLObject* node : found) {
        auto* cable = dynamic_cast<Cable*>(node);
        if (cable == nullptr || cable->getDestination() == nullptr) continue;
        auto entry = insertPins.find(cable->getId());
        if (entry == insertPins.end() || entry->second->getKind() != cable->getDestination()->getKind()) continue;
        // The pin passes over the same cable on many drag steps, and a repeat in this list would
        // split the cable twice.
        if (std::find(insertCables.begin(), insertCables.end(), cable) == insertCables.end()) {
            cable->setHover(true);
            insertCables.push_back(cable);
        }
        lit = true;
    }
    return lit;
}

// The list and the map describe the same candidates, so they are emptied together.
void Scene::clearInsertHighlights() {
    for (Cable* cable : insertCables) cable->setHover(false);
    insertCables.clear();
    insertPins.clear();
}

// Splits each highlighted cable and puts the selected module in between. The links are collected
// first and the commands submitted after the loop, because the loop still reads the cables.
void Scene::insertIntoCables() {
    std::vector<LinkInfo> unlink, link;
    for (Cable* cable : insertCables) {
        cable->setHover(false);
        auto entry = insertPins.find(cable->getId());
        if (entry == insertPins.end()) continue;
        Connector* o = entry->second;
        std::vector<GLObject*> selection;
        collectSelected(this, selection);
        int boxes = 0;
        Dorvel* module = nullptr;
        Connector* in = nullptr;
        Connector* out = nullptr;
        for (GLObject* node : selection) {
            // The selection supplies the box and its two pins. Both must match the claiming pin in
            // kind and in position within that kind, so the second port of a kind pairs with the
            // second one opposite.
            if (auto* box = dynamic_cast<Body*>(node)) {
                ++boxes;
                module = box->getModule();
            } else if (auto* pin = dynamic_cast<Connector*>(node);
                       pin != nullptr && pin->getKind() == o->getKind() && pin->getKindIndex() == o->getKindIndex()) {
                (pin->isOutputPin() ? out : in) = pin;
            }
        }
        // With more than one box selected it would be unclear which one goes into the cable, so
        // that cable stays as it is.
        if (boxes != 1 || in == nullptr || out == nullptr || in->getKind() != out->getKind()) continue;
        // For module M with input 0 and output 0, a cable from A channel 1 to B channel 0 is
        // replaced by A 1 to M 0 and M 0 to B 0.
        const LinkInfo old = cable->link();
        unlink.push_back(old);
        const LinkInfo first{old.producerId, old.producerChannel, module->getUID(), static_cast<uint32_t>(in->getIndex())};
        const LinkInfo second{module->getUID(), static_cast<uint32_t>(out->getIndex()), old.listenerId, old.listenerChannel};
        if (!groupHasLink(first)) link.push_back(first);
        if (!groupHasLink(second)) link.push_back(second);
    }
    // insertCables holds plain pointers to cables that the unlink command deletes, so it is
    // emptied before that command is submitted.
    insertPins.clear();
    insertCables.clear();
    insertArmed = false;
    if (!unlink.empty()) submit(new UnlinkDorvelsBundleCommand(group, unlink, owner));
    if (!link.empty()) submit(new LinkDorvelsBundleCommand(group, link, owner));
}

// Takes the one selected box out of its chain and joins its neighbours directly. The pins are
// found in the selection, so a port whose pin is not selected is left out.
void Scene::extractFromChains(const std::vector<GLObject*>& selection) {
    int boxes = 0;
    Dorvel* module = nullptr;
    // The offset keeps an input and an output with the same index apart: input 3 has key 3, output
    // 3 has key 1027.
    std::map<int32_t, Connector*> pins;  // outputs under index + 1024
    for (GLObject* node : selection) {
        if (auto* box = dynamic_cast<Body*>(node)) {
            ++boxes;
            module = box->getModule();
        } else if (auto* pin = dynamic_cast<Connector*>(node)) {
            pins[pin->getIndex() + (pin->isOutputPin() ? 1024 : 0)] = pin;
        }
    }
    // Cleared before the early return as well, so that a selection with several boxes does not
    // leave the flag set.
    extractArmed = false;
    if (boxes != 1 || module == nullptr) return;
    std::vector<LinkInfo> unlink, link;
    for (int32_t kind = 0; kind <= 4; ++kind) {
        std::vector<ChannelInfo> ins, outs;
        module->getPortNames(portInput, kind, ins);
        module->getPortNames(portOutput, kind, outs);
        // The first input of a kind is paired with the first output of that kind, and so on. Ports
        // beyond the shorter list have no partner and keep their links.
        for (size_t j = 0; j < ins.size() && j < outs.size(); ++j) {
            // The channel id serves as the index into the module's full port list and, below, as
            // the key of the pin.
            const auto oi = static_cast<int32_t>(outs[j].channelId);
            const auto ii = static_cast<int32_t>(ins[j].channelId);
            const auto& allOuts = module->getPorts(portOutput);
            const auto& allIns = module->getPorts(portInput);
            if (allOuts[static_cast<size_t>(oi)].connectionCount < 1 || allIns[static_cast<size_t>(ii)].connectionCount < 1)
                continue;
            auto outPin = pins.find(oi + 1024);
            auto inPin = pins.find(ii);
            if (outPin == pins.end() || inPin == pins.end()) continue;
            const std::vector<Cable*> x = cablesOf(outPin->second);
            const std::vector<Cable*> y = cablesOf(inPin->second);
            if (x.empty() || y.empty()) continue;
            unlink.push_back(x.front()->link());
            unlink.push_back(y.front()->link());
            // From P to M to L, the producer end comes from the input's cable and the listener end
            // from the output's, which gives P to L.
            const LinkInfo from = y.front()->link(), to = x.front()->link();
            link.push_back(LinkInfo{from.producerId, from.producerChannel, to.listenerId, to.listenerChannel});
            for (size_t k = 1; k < x.size(); ++k)
                if (x.size() > y.size()) unlink.push_back(x[k]->link());
            for (size_t k = 1; k < y.size(); ++k)
                if (y.size() > x.size()) unlink.push_back(y[k]->link());
        }
    }
    if (!unlink.empty()) submit(new UnlinkDorvelsBundleCommand(group, unlink, owner));
    if (!link.empty()) submit(new LinkDorvelsBundleCommand(group, link, owner));
}

// ---- Keys and selection ----------------------------------------------------------------------

void Scene::zoomStep(double delta) {
    if (group == nullptr) return;
    // The old zoom has to be noted before setZoom replaces it.
    previousZoom = group->getZoom();
    zoomChanged = true;
    // The zoom stops at 0.25 going down: a step of -0.1 from 0.3 gives 0.25 and not 0.2. There is
    // no upper limit here.
    group->setZoom(std::max(group->getZoom() + delta, 0.25));
    layoutBoundaryPins();
}

// The result tells the caller whether the key was used; false leaves it free for other handling.
bool Scene::handleKey(int32_t flags, int32_t keyCode) {
    const bool zoomFlag = (flags & keyFlagZoom) != 0;
    switch (keyCode) {
    case 8:
    case 127: {
        if (countSelected() == 0) return false;
        std::vector<GLObject*> selection;
        collectSelected(this, selection);
        // The hovered node may be among those about to be deleted, so hoverObject must let go of
        // it first.
        dropHover();
        submit(new CutSelectionCommand(group, selection, owner, CutSelectionCommand::modeDelete, "Delete Selection"));
        mode = modeIdle;
        return true;
    }
    case 9:
        // In a group without a parent there is nowhere to go up to, but the key still counts as
        // used.
        if (group != nullptr && group->getParentGroup() != nullptr)
            submit(new ChangeGroupCommand(group, group->getParentGroup(), owner));
        return true;
    case 27:
        unselectAll();
        return true;
    case 65:
    case 97:
        if ((flags & keyFlagSelectAll) == 0) return false;
        for (GLObject* node : children) node->setSelected(true);
        return true;
    case 313:
        position.x = position.y = 0.0f;
        if (group != nullptr) group->setZoom(1.0);
        layoutBoundaryPins();
        return true;
    case 314:
    case 316:
        // The zoom flag has a meaning for codes 315 and 317 alone, so here the key is passed on.
        if (zoomFlag) return false;
        position.x += keyCode == 314 ? 5.0f : -5.0f;
        layoutBoundaryPins();
        return true;
    case 315:
    case 317:
        // The same two codes zoom in steps of 0.1 with the flag and pan by 5 without it.
        if (zoomFlag) {
            zoomStep(keyCode == 315 ? 0.1 : -0.1);
            return true;
        }
        position.y += keyCode == 315 ? -5.0f : 5.0f;
        layoutBoundaryPins();
        return true;
    case 366:
        zoomStep(0.1);
        return true;
    case 367:
        zoomStep(-0.1);
        return true;
    default:
        return false;
    }
}

// Replaces the selection by the boxes whose module name contains the text, matching case. An empty
// text selects every box.
void Scene::selectByName(const std::string& text) {
    unselectAll();
    for (GLObject* node : children) {
        auto* box = dynamic_cast<Body*>(node);
        if (box == nullptr) continue;
        Dorvel* module = box->getModule();
        bool match = text.empty() || module->getName().find(text) != std::string::npos;
        // A group also matches through something inside it, so a hit deeper down shows up as its
        // enclosing box. The inner search is skipped when the group's own name matched.
        if (auto* inner = dynamic_cast<DorvelGroup*>(module); inner != nullptr && !match)
            match = inner->containsName(text);
        if (match) box->setSelected(true);
    }
    if (owner != nullptr && owner->patchbay != nullptr) owner->patchbay->refreshCanvas();
}

void Scene::selectedObjects(std::vector<GLObject*>& out) { collectSelected(this, out); }

}  // namespace quorel
