#include "platform/mainloop/MainLoopTimer.h"

#include <dlfcn.h>
#include <glib.h>

namespace quorel::mainloop {

namespace {

// The GLib calls the timer makes, found in the process's own copy of GLib.
struct GLibCalls {
    decltype(&g_timeout_source_new) timeoutSourceNew = nullptr;
    decltype(&g_source_set_callback) setCallback = nullptr;
    decltype(&g_source_attach) attach = nullptr;
    decltype(&g_source_destroy) destroy = nullptr;
    decltype(&g_source_unref) unref = nullptr;

    bool complete() const { return timeoutSourceNew && setCallback && attach && destroy && unref; }
};

// RTLD_NOLOAD: only a GLib the host (or another plug-in) loaded already; nothing is loaded here.
bool lookUp(GLibCalls& calls) {
    void* library = dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) return false;
    calls.timeoutSourceNew = reinterpret_cast<decltype(calls.timeoutSourceNew)>(dlsym(library, "g_timeout_source_new"));
    calls.setCallback = reinterpret_cast<decltype(calls.setCallback)>(dlsym(library, "g_source_set_callback"));
    calls.attach = reinterpret_cast<decltype(calls.attach)>(dlsym(library, "g_source_attach"));
    calls.destroy = reinterpret_cast<decltype(calls.destroy)>(dlsym(library, "g_source_destroy"));
    calls.unref = reinterpret_cast<decltype(calls.unref)>(dlsym(library, "g_source_unref"));
    // GLib stays in the process for as long as the host uses it: the handle's reference is dropped.
    dlclose(library);
    return calls.complete();
}

gboolean fire(gpointer data) {
    reinterpret_cast<MainLoopTimer::Callback>(data)();
    return G_SOURCE_CONTINUE;
}

}  // namespace

bool MainLoopTimer::available() {
    GLibCalls calls;
    return lookUp(calls);
}

bool MainLoopTimer::start(uint32_t intervalMilliseconds, Callback callback) {
    if (source != nullptr || callback == nullptr) return false;
    GLibCalls calls;
    if (!lookUp(calls)) return false;
    GSource* timeout = calls.timeoutSourceNew(intervalMilliseconds);
    if (timeout == nullptr) return false;
    calls.setCallback(timeout, &fire, reinterpret_cast<gpointer>(callback), nullptr);
    calls.attach(timeout, nullptr);
    source = timeout;
    return true;
}

void MainLoopTimer::stop() {
    if (source == nullptr) return;
    GLibCalls calls;
    // GLib cannot leave the process while a source of ours is attached to its context.
    if (lookUp(calls)) {
        calls.destroy(static_cast<GSource*>(source));
        calls.unref(static_cast<GSource*>(source));
    }
    source = nullptr;
}

}  // namespace quorel::mainloop
