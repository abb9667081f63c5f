/*
 * Plays the source side of a drag in one blocking call, all on the caller's thread and connection.
 * A real pointer move comes first, then the window under the point is looked up and a hidden
 * source window takes the selection. Enter and position messages open the talk, and the target's
 * status answer decides between drop and leave. While it waits for an answer, the same loop hands
 * the file's URI to whoever requests the selection, since the target may ask before or after the
 * drop.
 */
#include "tools/testhost/XdndSource.h"

#include <X11/Xatom.h>

#include <chrono>
#include <thread>

#include "tools/testhost/XTestPointer.h"

namespace quorel {

namespace {

using Clock = std::chrono::steady_clock;

// Interned with only-if-exists False, so each atom is created when the server lacks it and can be
// compared with incoming events without a check for None.
struct Atoms {
    explicit Atoms(Display* display)
        : aware(XInternAtom(display, "XdndAware", False)),
          proxy(XInternAtom(display, "XdndProxy", False)),
          enter(XInternAtom(display, "XdndEnter", False)),
          position(XInternAtom(display, "XdndPosition", False)),
          status(XInternAtom(display, "XdndStatus", False)),
          drop(XInternAtom(display, "XdndDrop", False)),
          finished(XInternAtom(display, "XdndFinished", False)),
          leave(XInternAtom(display, "XdndLeave", False)),
          selection(XInternAtom(display, "XdndSelection", False)),
          copy(XInternAtom(display, "XdndActionCopy", False)),
          uriList(XInternAtom(display, "text/uri-list", False)) {}
    Atom aware, proxy, enter, position, status, drop, finished, leave, selection, copy, uriList;
};

// Tells whether the property is there with at least one item, whatever its type. windowValue is
// written only for a 32-bit format and otherwise keeps what the caller put in it.
bool hasProperty(Display* display, Window window, Atom property, Window* windowValue = nullptr) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) != Success)
        return false;
    const bool found = type != None && count > 0;
    // Xlib hands back format 32 items as C longs, also where those have 64 bits, so reading the
    // item as a Window fits.
    if (found && windowValue != nullptr && format == 32) *windowValue = *reinterpret_cast<Window*>(data);
    if (data != nullptr) XFree(data);
    return found;
}

// The outermost window under the root point that takes drops, as sources look it up.
Window awareWindowAt(Display* display, const Atoms& atoms, int rootX, int rootY) {
    Window current = DefaultRootWindow(display);
    // Each round goes one level down, from the root to the child under the point, and ends at the
    // first aware one. The root itself is not tested, and the bound keeps the walk finite.
    for (int depth = 0; depth < 64; ++depth) {
        Window child = None;
        int x = 0, y = 0;
        if (!XTranslateCoordinates(display, DefaultRootWindow(display), current, rootX, rootY, &x, &y, &child) ||
            child == None)
            return None;
        if (hasProperty(display, child, atoms.aware)) return child;
        current = child;
    }
    return None;
}

void send(Display* display, Window to, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = to;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, to, False, NoEventMask, &event);
    XFlush(display);
}

// Serves the selection's data to whoever asks, until a client message of the type comes back
// or the time is up; answers that message's first data words.
bool waitFor(Display* display, Window source, const Atoms& atoms, Atom type, const std::string& uris, long& l1) {
    const auto due = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < due) {
        // XNextEvent blocks on an empty queue, so it is called only while events are pending;
        // otherwise the deadline could pass unnoticed. Events that match neither branch are taken
        // off the queue and dropped.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionRequest) {
                const XSelectionRequestEvent& asked = event.xselectionrequest;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.display = display;
                reply.xselection.requestor = asked.requestor;
                reply.xselection.selection = asked.selection;
                reply.xselection.target = asked.target;
                reply.xselection.time = asked.time;
                // None tells the requestor that the conversion failed; it stays so for another
                // selection or target.
                reply.xselection.property = None;
                if (asked.selection == atoms.selection && asked.target == atoms.uriList) {
                    // Older requestors may leave the property None, in which case the target atom
                    // names it.
                    const Atom property = asked.property != None ? asked.property : asked.target;
                    // The data must be in place before the notify goes out, as the requestor reads
                    // it on that event.
                    XChangeProperty(display, asked.requestor, property, atoms.uriList, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(uris.data()), static_cast<int>(uris.size()));
                    reply.xselection.property = property;
                }
                XSendEvent(display, asked.requestor, False, NoEventMask, &reply);
                XFlush(display);
            } else if (event.type == ClientMessage && event.xclient.window == source &&
                       event.xclient.message_type == type) {
                l1 = event.xclient.data.l[1];
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

// Waits up to ten seconds for the status and again for the finish. Without a status answer the
// result is "no status".
std::string dropFileWithXdnd(Display* display, Window window, int x, int y, const std::string& path) {
    const Atoms atoms(display);
    int rootX = 0, rootY = 0;
    Window child = None;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    moveXTestPointer(display, window, x, y);
    const Window target = awareWindowAt(display, atoms, rootX, rootY);
    if (target == None) return "no target";
    Window messages = target;
    // A target without a proxy leaves messages as it is, so the target gets them itself.
    hasProperty(display, target, atoms.proxy, &messages);

    const Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    // Ownership comes before the enter message, because the target may request the data as soon as
    // it hears of the drag.
    XSetSelectionOwner(display, atoms.selection, source, CurrentTime);
    const std::string uris = "file://" + path + "\r\n";
    const long from = static_cast<long>(source);
    std::string result = "dropped";
    long answer = 0;
    // The protocol version sits in the top byte. Bit 0 stays clear, which says that the types
    // offered are all in the message itself.
    send(display, messages, atoms.enter, from, 5L << 24, static_cast<long>(atoms.uriList), 0, 0);
    // The root point is packed with x in the high 16 bits: 300, 200 becomes 300 * 65536 + 200 =
    // 19661000.
    send(display, messages, atoms.position, from, 0, (static_cast<long>(rootX) << 16) | rootY, CurrentTime,
         static_cast<long>(atoms.copy));
    if (!waitFor(display, source, atoms, atoms.status, uris, answer)) {
        result = "no status";
    } else if ((answer & 1) == 0) {
        send(display, messages, atoms.leave, from, 0, 0, 0, 0);
        result = "refused";
    } else {
        send(display, messages, atoms.drop, from, 0, CurrentTime, 0, 0);
        if (!waitFor(display, source, atoms, atoms.finished, uris, answer)) result = "no finish";
    }
    // Reached by each outcome after the window's creation; destroying it also gives up the
    // selection.
    XDestroyWindow(display, source);
    XFlush(display);
    return result;
}

}  // namespace quorel
