#pragma once
// Another X client on the test's display, as a program beside the editor uses the clipboard: it
// reads what the clipboard's owner offers (its targets, a target's text, large texts in
// increments) and takes the clipboard with a text of its own, answering requests while asked to.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quorel::test {

class XClipboardPeer {
public:
    XClipboardPeer() : display(XOpenDisplay(nullptr)) {
        if (display == nullptr) return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display, window, PropertyChangeMask);
        clipboard = atom("CLIPBOARD");
        property = atom("XCLIPBOARD_PEER");
    }
    ~XClipboardPeer() {
        if (display == nullptr) return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    XClipboardPeer(const XClipboardPeer&) = delete;
    XClipboardPeer& operator=(const XClipboardPeer&) = delete;
    bool connected() const { return display != nullptr; }

    // The owner's answer for target within the limit: its bytes, or nothing when it refused or
    // did not answer (then `answered` says which).
    std::optional<std::string> read(const std::string& target, std::chrono::milliseconds limit, bool* answered = nullptr) {
        const auto end = Clock::now() + limit;
        if (answered != nullptr) *answered = false;
        XDeleteProperty(display, window, property);
        XConvertSelection(display, clipboard, atom(target), property, window, CurrentTime);
        XEvent event;
        do {
            if (!nextEvent(event, end)) return std::nullopt;
        } while (event.type != SelectionNotify);
        if (answered != nullptr) *answered = true;
        if (event.xselection.property == None) return std::nullopt;
        Atom type = None;
        std::string bytes = takeProperty(type);
        if (type != atom("INCR")) return bytes;
        // The owner sends a large text in parts, each after the last one was taken.
        bytes.clear();
        for (;;) {
            if (!nextEvent(event, end)) return std::nullopt;
            if (event.type != PropertyNotify || event.xproperty.atom != property || event.xproperty.state != PropertyNewValue)
                continue;
            const std::string part = takeProperty(type);
            if (part.empty()) return bytes;
            bytes += part;
        }
    }
    // The targets the owner offers, by name.
    std::vector<std::string> targets(std::chrono::milliseconds limit) {
        std::vector<std::string> names;
        const std::optional<std::string> list = read("TARGETS", limit);
        if (!list) return names;
        for (size_t at = 0; at + sizeof(Atom) <= list->size(); at += sizeof(Atom)) {
            Atom each = None;
            list->copy(reinterpret_cast<char*>(&each), sizeof(Atom), at);
            char* name = XGetAtomName(display, each);
            names.emplace_back(name != nullptr ? name : "");
            if (name != nullptr) XFree(name);
        }
        return names;
    }

    // Takes the clipboard with text, offered as UTF8_STRING; true once the server says this
    // client owns it.
    bool own(const std::string& ownText) {
        text = ownText;
        // A time of the server's own: ownership at CurrentTime may lose to a later request.
        XChangeProperty(display, window, property, XA_STRING, 8, PropModeReplace, nullptr, 0);
        XEvent event;
        const auto end = Clock::now() + std::chrono::seconds(5);
        do {
            if (!nextEvent(event, end)) return false;
        } while (event.type != PropertyNotify || event.xproperty.atom != property);
        XSetSelectionOwner(display, clipboard, window, event.xproperty.time);
        return XGetSelectionOwner(display, clipboard) == window;
    }
    // Answers the requests that come within the wait (texts small enough to go at once).
    void serve(std::chrono::milliseconds wait) {
        const auto end = Clock::now() + wait;
        XEvent event;
        while (nextEvent(event, end)) {
            if (event.type != SelectionRequest) continue;
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.display = display;
            reply.requestor = request.requestor;
            reply.selection = request.selection;
            reply.target = request.target;
            reply.time = request.time;
            reply.property = request.property != None ? request.property : request.target;
            const Atom utf8 = atom("UTF8_STRING");
            if (request.target == atom("TARGETS")) {
                const Atom offered[] = {atom("TARGETS"), utf8};
                XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered), 2);
            } else if (request.target == utf8) {
                XChangeProperty(display, request.requestor, reply.property, utf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
            } else {
                reply.property = None;
            }
            XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
            XFlush(display);
        }
    }

private:
    using Clock = std::chrono::steady_clock;

    Atom atom(const std::string& name) { return XInternAtom(display, name.c_str(), False); }

    bool nextEvent(XEvent& event, Clock::time_point end) {
        XFlush(display);
        while (XPending(display) == 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) return false;
            pollfd waiting{ConnectionNumber(display), POLLIN, 0};
            poll(&waiting, 1, static_cast<int>(std::min<long long>(left, 50)));
        }
        XNextEvent(display, &event);
        return true;
    }
    std::string takeProperty(Atom& type) {
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        type = None;
        if (XGetWindowProperty(display, window, property, 0, 1 << 24, True, AnyPropertyType, &type, &format, &items,
                               &after, &data) != Success)
            return {};
        std::string bytes;
        if (data != nullptr) {
            bytes.assign(reinterpret_cast<const char*>(data), items * static_cast<unsigned long>(format / 8 == 4 ? sizeof(long) : format / 8));
            XFree(data);
        }
        return bytes;
    }

    Display* display;
    Window window = 0;
    Atom clipboard = None;
    Atom property = None;
    std::string text;
};

}  // namespace quorel::test
