// The editor view of the "Editor" test plug-in: attached to an X11 window id, it opens a child
// window of its own (on a connection of its own, as plug-ins do), sized as getSize says, follows
// onSize, and ticks a timer on the run loop its frame offers. Everything is recorded in the probe.

#include <X11/Xlib.h>

#include <cstring>

#include "platform/vst3/VST3Interfaces.h"
#include "tests/hosting/testvst3/TestVST3Probe.h"

using namespace Steinberg;

namespace {

// The timer is a member of TestView and dies with it, so the reference counts below are constants
// and no release by the run loop can delete it.
class TestTimer : public Linux::ITimerHandler {
public:
    explicit TestTimer(TestVST3Probe& probe) : probe(probe) {}
    tresult queryInterface(const TUID iid, void** obj) override {
        if (sameId(iid, FUnknown::iid) || sameId(iid, Linux::ITimerHandler::iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void onTimer() override { ++probe.timerCalls; }

private:
    TestVST3Probe& probe;
};

class TestView : public IPlugView {
public:
    // The view and its timer share one probe, held by reference: the probe must outlive both.
    explicit TestView(TestVST3Probe& probe) : probe(probe), timer(probe) {
        ++probe.viewsCreated;
        probe.view = this;
    }
    virtual ~TestView() {
        ++probe.viewsReleased;
        // Creating a second view overwrites probe.view, so a view clears the pointer only while it
        // still names itself. Releasing an older view then leaves the newer one recorded.
        if (probe.view == this) probe.view = nullptr;
    }

    tresult queryInterface(const TUID iid, void** obj) override {
        if (sameId(iid, FUnknown::iid) || sameId(iid, IPlugView::iid)) {
            *obj = this;
            // The caller gets a reference of its own and gives it back with release.
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return static_cast<uint32>(++references); }
    // The count starts at 1 for the creator, so a creator that took no further references deletes
    // the view with one release. The new count is kept in a local because no member may be read
    // after the delete.
    uint32 release() override {
        const int32_t left = --references;
        if (left == 0) delete this;
        return static_cast<uint32>(left);
    }

    tresult isPlatformTypeSupported(FIDString type) override {
        return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
    }
    tresult attached(void* parent, FIDString type) override {
        if (isPlatformTypeSupported(type) != kResultTrue || parent == nullptr) return kResultFalse;
        display = XOpenDisplay(nullptr);
        if (display == nullptr) return kResultFalse;
        ++probe.viewsAttached;
        probe.viewParent = reinterpret_cast<unsigned long>(parent);
        // The grown size is stored before the window is made, so the window and getSize agree.
        // With 300 x 200 and a grown size of 400 x 250, getSize answers 300 x 200 before this call
        // and 400 x 250 after it. Both sides must be set for it to apply.
        if (probe.grownWidth > 0 && probe.grownHeight > 0) {
            probe.viewWidth = probe.grownWidth;
            probe.viewHeight = probe.grownHeight;
        }
        window = XCreateSimpleWindow(display, probe.viewParent, 0, 0, static_cast<unsigned>(probe.viewWidth),
                                     static_cast<unsigned>(probe.viewHeight), 0, 0, 0x2a8f4f);
        XMapWindow(display, window);
        // Xlib only queues requests. This waits until the server has made and mapped the window,
        // so the id recorded next already exists for other connections.
        XSync(display, False);
        probe.viewWindow = window;
        // The run loop is looked up only here, so setFrame has to come before attached. Without a
        // frame, or with one that offers no run loop, the view still attaches but never ticks.
        if (probe.frame != nullptr) {
            void* found = nullptr;
            if (probe.frame->queryInterface(Linux::IRunLoop::iid, &found) == kResultOk && found != nullptr) {
                // The reference that queryInterface handed out is kept with the pointer until
                // removed gives it back.
                runLoop = static_cast<Linux::IRunLoop*>(found);
                probe.runLoopFound = true;
                // The interval is in milliseconds.
                runLoop->registerTimer(&timer, 10);
            }
        }
        return kResultOk;
    }
    tresult removed() override {
        ++probe.viewsRemoved;
        // The run loop holds a plain pointer to the timer member, so the timer is unregistered
        // first, while the run loop is still referenced.
        if (runLoop != nullptr) {
            runLoop->unregisterTimer(&timer);
            runLoop->release();
            runLoop = nullptr;
        }
        if (display != nullptr) {
            // The window belongs to this connection and has to be destroyed before the connection
            // is closed.
            if (window != 0) XDestroyWindow(display, window);
            XSync(display, False);
            XCloseDisplay(display);
        }
        // With these cleared, a later onSize only records the size, and a second removed counts
        // itself but frees nothing twice.
        display = nullptr;
        window = 0;
        probe.viewWindow = 0;
        return kResultOk;
    }
    tresult onWheel(float) override { return kResultFalse; }
    tresult onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult onKeyUp(char16, int16, int16) override { return kResultFalse; }
    tresult getSize(ViewRect* size) override {
        if (size == nullptr) return kInvalidArgument;
        *size = ViewRect{0, 0, probe.viewWidth, probe.viewHeight};
        return kResultOk;
    }
    // The size is recorded even when no window exists yet, and attached then opens the window with
    // it. The X call needs positive sides, since a width or height of 0 is a protocol error, whose
    // default handler ends the process.
    tresult onSize(ViewRect* newSize) override {
        if (newSize == nullptr) return kInvalidArgument;
        ++probe.onSizeCalls;
        probe.lastOnSize = *newSize;
        probe.viewWidth = newSize->getWidth();
        probe.viewHeight = newSize->getHeight();
        if (display != nullptr && window != 0 && probe.viewWidth > 0 && probe.viewHeight > 0) {
            XResizeWindow(display, window, static_cast<unsigned>(probe.viewWidth),
                          static_cast<unsigned>(probe.viewHeight));
            XSync(display, False);
        }
        return kResultOk;
    }
    tresult onFocus(TBool) override { return kResultOk; }
    // The frame is borrowed: no reference is taken, so it must stay alive for as long as the view
    // may use it.
    tresult setFrame(IPlugFrame* frame) override {
        probe.frame = frame;
        return kResultOk;
    }
    tresult canResize() override { return kResultTrue; }
    tresult checkSizeConstraint(ViewRect*) override { return kResultOk; }

private:
    TestVST3Probe& probe;
    TestTimer timer;
    int32_t references = 1;
    Display* display = nullptr;
    Window window = 0;
    Linux::IRunLoop* runLoop = nullptr;
};

}  // namespace

// The caller owns the one reference the new view starts with.
IPlugView* createTestView(TestVST3Probe& probe) { return new TestView(probe); }
