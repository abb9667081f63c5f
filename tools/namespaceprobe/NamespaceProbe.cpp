// Measures what happens when a host that runs GTK 2 or GTK 4 loads plug-in builds into link-map
// namespaces of their own (dlmopen), so that each gets private copies of GTK 3, GLib, libstdc++ and
// the C library. A diagnostic, not part of any build or test run:
//
//   dorvel-namespaceprobe [--toolkit gtk2|gtk4|none] [--in-process] [--share-keys N]
//                         [--strip-global] [--screenshot OUT.ppm] [--unload] [--idle-ms MS]
//                         [--then-load LIBRARY] [--host-thread-value] [--drag] BUILD.so...
//
// Each BUILD.so gets a namespace of its own (or, with --in-process, an ordinary dlopen), an editor in
// an X11 window of the probe's, an audio thread of the host's calling processReplacing, idle calls,
// a state chunk asked for from another host thread, a close and a reopen; --drag moves a box of the
// first editor with X Test input and compares the state chunks before and after. Times, resident memory and
// mapping counts are printed at each step. The two workarounds it can apply are what a namespace
// needs to get that far on glibc 2.36 and Mesa 22.3; both are unfit for a plug-in to ship:
//  --share-keys N  The C library in a namespace numbers pthread keys from 0 like the host's, but
//                  both store the values in the same slots of the thread descriptor, so GLib's
//                  GPrivate of one copy reads the other's (GObject crashes in g_slice). The probe
//                  holds N keys in the host's library and lets the namespace's use only those. Still
//                  unsound: a key of 32 or above set by the namespace on a thread of the host's puts
//                  a block of the namespace's malloc in the descriptor, which the host's C library
//                  frees at the thread's end ("double free or corruption"); the namespace's
//                  destructors never run on the host's threads (--host-thread-value stores such a
//                  value); and once the N keys are used up the namespace's GLib aborts the process.
//  --strip-global  A namespace has no global scope: dlopen with RTLD_GLOBAL from inside one
//                  crashes in the dynamic linker (add_to_global_resize), which Mesa's GLX does at
//                  its first context. And dlopen(NULL) inside one answers the host's program, where
//                  GTK 3 finds GTK 2's symbols and ends the process. The probe rewrites the dlopen
//                  slots of libGLX_mesa and libgmodule in the namespace to drop RTLD_GLOBAL and to
//                  answer dlopen(NULL) with the build's own handle.
// Each namespace also takes its C library's and GL libraries' thread-local storage from the static
// TLS reserve that libraries loaded later by the host need as well: --then-load shows whether one
// still loads afterwards.
// Run under Xvfb with GDK_BACKEND=x11 LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1.

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/vst2/VstInterface.h"
#include "tools/testhost/XTestPointer.h"

namespace {

struct Options {
    std::string toolkit = "gtk2";
    bool inProcess = false;
    int sharedKeys = 0;
    bool stripGlobal = false;
    bool unload = false;
    bool hostThreadValue = false;
    bool drag = false;
    int idleMilliseconds = 1500;
    std::string screenshot;
    std::string thenLoad;
    std::vector<std::string> builds;
};

double seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Resident memory in KB and the number of mappings of this process.
std::string footprint() {
    long rss = 0;
    char line[1024];
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "VmRSS:", 6) == 0) rss = std::atol(line + 6);
        std::fclose(status);
    }
    int maps = 0;
    if (FILE* file = std::fopen("/proc/self/maps", "r")) {
        while (std::fgets(line, sizeof line, file)) ++maps;
        std::fclose(file);
    }
    return "rss " + std::to_string(rss) + " KB, " + std::to_string(maps) + " mappings";
}

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
    switch (opcode) {
        case audioMasterVersion: return kVstVersion;
        case audioMasterGetProductString:
            if (ptr != nullptr) std::strcpy(static_cast<char*>(ptr), "NamespaceProbe");
            return 1;
        default: return 0;
    }
}

// The host's toolkit, loaded into the global scope and started first, as a GTK host has it. Returns
// the loop step the probe runs between idle calls, or nullptr.
using LoopStep = void (*)();
LoopStep startHostToolkit(const std::string& toolkit) {
    if (toolkit == "none") return [] {};
    const bool gtk2 = toolkit == "gtk2";
    void* gtk = dlopen(gtk2 ? "libgtk-x11-2.0.so.0" : "libgtk-4.so.1", RTLD_NOW | RTLD_GLOBAL);
    if (gtk == nullptr) {
        std::printf("host toolkit %s does not load: %s\n", toolkit.c_str(), dlerror());
        return nullptr;
    }
    void* init = dlsym(gtk, "gtk_init_check");
    const bool up = gtk2 ? reinterpret_cast<int (*)(int*, char***)>(init)(nullptr, nullptr) != 0
                         : reinterpret_cast<int (*)()>(init)() != 0;
    if (!up) return nullptr;
    if (gtk2) {
        // A window of the host's own: it must keep drawing while the editors run.
        auto windowNew = reinterpret_cast<void* (*)(int)>(dlsym(gtk, "gtk_window_new"));
        auto showAll = reinterpret_cast<void (*)(void*)>(dlsym(gtk, "gtk_widget_show_all"));
        showAll(windowNew(0));
    }
    return [] {
        static auto iterate = reinterpret_cast<int (*)(void*, int)>(dlsym(RTLD_DEFAULT, "g_main_context_iteration"));
        for (int i = 0; i < 50 && iterate(nullptr, 0) != 0; ++i) {
        }
    };
}

// The namespace's own pthread_key_create, to count what is left of the keys it was given.
struct NamespaceKeys {
    int (*create)(pthread_key_t*, void (*)(void*));
    int (*remove)(pthread_key_t);
    int (*set)(pthread_key_t, const void*);
};
std::vector<NamespaceKeys> s_namespaceKeys;

void holdKeysForNamespace(int count, Lmid_t& namespaceId) {
    void* libc = dlmopen(LM_ID_NEWLM, "libc.so.6", RTLD_NOW | RTLD_LOCAL);
    if (libc == nullptr) {
        std::printf("a new namespace's C library does not load: %s\n", dlerror());
        return;
    }
    dlinfo(libc, RTLD_DI_LMID, &namespaceId);
    auto create = reinterpret_cast<int (*)(pthread_key_t*, void (*)(void*))>(dlsym(libc, "pthread_key_create"));
    auto remove = reinterpret_cast<int (*)(pthread_key_t)>(dlsym(libc, "pthread_key_delete"));
    std::vector<pthread_key_t> held(static_cast<size_t>(count));
    for (pthread_key_t& key : held) pthread_key_create(&key, nullptr);
    pthread_key_t key;
    while (create(&key, nullptr) == 0) {
    }
    for (pthread_key_t heldKey : held) remove(heldKey);
    s_namespaceKeys.push_back(
        {create, remove, reinterpret_cast<int (*)(pthread_key_t, const void*)>(dlsym(libc, "pthread_setspecific"))});
    std::printf("namespace %ld uses the host's keys %u..%u only\n", static_cast<long>(namespaceId), held.front(),
                held.back());
}

std::vector<std::pair<Lmid_t, void*>> s_roots;  // each namespace's build

// Stands in for dlopen in the rewritten slots. dlopen loads into its caller's namespace, which would be
// the probe's here, so the caller's namespace is named explicitly; "the program" is that namespace's build.
__attribute__((noinline)) void* namespaceDlopen(const char* file, int mode) {
    Dl_info info;
    link_map* caller = nullptr;
    Lmid_t callerNamespace = LM_ID_BASE;
    // glibc's handles are its link maps.
    if (dladdr1(__builtin_return_address(0), &info, reinterpret_cast<void**>(&caller), RTLD_DL_LINKMAP) == 0 ||
        dlinfo(caller, RTLD_DI_LMID, &callerNamespace) != 0)
        return nullptr;
    if (file == nullptr)
        for (const auto& [id, root] : s_roots)
            if (id == callerNamespace) return root;
    return dlmopen(callerNamespace, file, mode & ~RTLD_GLOBAL);
}

// Points the object's relocated references to dlopen at namespaceDlopen; returns how many.
int rewriteDlopenSlots(void* handle) {
    link_map* map = nullptr;
    if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0) return 0;
    const ElfW(Rela)* tables[2] = {nullptr, nullptr};
    size_t sizes[2] = {0, 0};
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry) {
        switch (entry->d_tag) {
            case DT_JMPREL: tables[0] = reinterpret_cast<const ElfW(Rela)*>(entry->d_un.d_ptr); break;
            case DT_PLTRELSZ: sizes[0] = entry->d_un.d_val; break;
            case DT_RELA: tables[1] = reinterpret_cast<const ElfW(Rela)*>(entry->d_un.d_ptr); break;
            case DT_RELASZ: sizes[1] = entry->d_un.d_val; break;
            case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(entry->d_un.d_ptr); break;
            case DT_STRTAB: names = reinterpret_cast<const char*>(entry->d_un.d_ptr); break;
            default: break;
        }
    }
    int rewritten = 0;
    const long page = sysconf(_SC_PAGESIZE);
    for (int t = 0; t < 2; ++t) {
        for (size_t i = 0; tables[t] != nullptr && i < sizes[t] / sizeof(ElfW(Rela)); ++i) {
            const ElfW(Rela)& relocation = tables[t][i];
            if (std::strcmp(names + symbols[ELF64_R_SYM(relocation.r_info)].st_name, "dlopen") != 0) continue;
            auto** slot = reinterpret_cast<void**>(map->l_addr + relocation.r_offset);
            mprotect(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(slot) & ~static_cast<uintptr_t>(page - 1)),
                     static_cast<size_t>(page), PROT_READ | PROT_WRITE);
            *slot = reinterpret_cast<void*>(namespaceDlopen);
            ++rewritten;
        }
    }
    return rewritten;
}

struct Instance {
    void* handle = nullptr;
    AEffect* effect = nullptr;
    Window window = 0;
    std::atomic<bool> running{true};
    std::atomic<long> blocks{0};
    std::thread audio;

    VstIntPtr call(VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return effect->dispatcher(effect, opcode, 0, value, ptr, opt);
    }
};

void runAudio(Instance* instance) {
    constexpr int frames = 512;
    constexpr int channels = 64;
    std::vector<float> memory(channels * frames, 0.0f);
    std::vector<float*> buffers(channels);
    for (int c = 0; c < channels; ++c) buffers[c] = &memory[c * frames];
    while (instance->running) {
        instance->effect->processReplacing(instance->effect, buffers.data(), buffers.data(), frames);
        ++instance->blocks;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool load(Instance& instance, const std::string& build, const Options& o) {
    const double start = seconds();
    Lmid_t namespaceId = LM_ID_NEWLM;
    if (!o.inProcess && o.sharedKeys > 0) {
        holdKeysForNamespace(o.sharedKeys, namespaceId);
        if (namespaceId == LM_ID_NEWLM) return false;
    }
    instance.handle = o.inProcess ? dlopen(build.c_str(), RTLD_NOW | RTLD_LOCAL)
                                  : dlmopen(namespaceId, build.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (instance.handle == nullptr) {
        std::printf("%s does not load: %s\n", build.c_str(), dlerror());
        return false;
    }
    dlinfo(instance.handle, RTLD_DI_LMID, &namespaceId);
    const double loaded = seconds();
    auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(instance.handle, "VSTPluginMain"));
    instance.effect = entry != nullptr ? entry(hostCallback) : nullptr;
    if (instance.effect == nullptr) return false;
    std::printf("%s: namespace %ld, loaded in %.3f s, effect in %.3f s, editor flag %d, %s\n", build.c_str(),
                static_cast<long>(namespaceId), loaded - start, seconds() - loaded,
                (instance.effect->flags & effFlagsHasEditor) != 0, footprint().c_str());
    if (!o.inProcess && o.stripGlobal) {
        s_roots.emplace_back(namespaceId, instance.handle);
        int rewritten = 0;
        for (const char* object : {"libgmodule-2.0.so.0", "libGLX_mesa.so.0"})
            rewritten += rewriteDlopenSlots(dlmopen(namespaceId, object, RTLD_NOW | RTLD_LOCAL));
        std::printf("dlopen slots rewritten in the namespace: %d\n", rewritten);
    }
    instance.call(effOpen);
    instance.call(effSetSampleRate, 0, nullptr, 48000.0f);
    instance.call(effSetBlockSize, 512);
    instance.call(effMainsChanged, 1);
    return true;
}

bool openEditor(Instance& instance, Display* display, int column) {
    ERect* rect = nullptr;
    double start = seconds();
    const bool sized = instance.call(effEditGetRect, 0, &rect) != 0 && rect != nullptr;
    std::printf("effEditGetRect %d in %.3f s, %s\n", sized, seconds() - start, footprint().c_str());
    if (instance.window == 0) {
        const int width = sized ? rect->right - rect->left : 800;
        const int height = sized ? rect->bottom - rect->top : 600;
        instance.window = XCreateSimpleWindow(display, DefaultRootWindow(display), column * (width + 10), 0,
                                              static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0,
                                              0xffffff);
        XMapWindow(display, instance.window);
        XSync(display, False);
    }
    start = seconds();
    const bool opened = instance.call(effEditOpen, 0, reinterpret_cast<void*>(instance.window)) != 0;
    std::printf("effEditOpen %d in %.3f s, %s\n", opened, seconds() - start, footprint().c_str());
    return opened;
}

void idle(std::vector<Instance*>& instances, LoopStep loopStep, int milliseconds) {
    for (int elapsed = 0; elapsed < milliseconds; elapsed += 10) {
        for (Instance* instance : instances) instance->call(effEditIdle);
        loopStep();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool writeScreenshot(Display* display, const std::string& path) {
    XWindowAttributes root;
    XGetWindowAttributes(display, DefaultRootWindow(display), &root);
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(root.width),
                              static_cast<unsigned>(root.height), AllPlanes, ZPixmap);
    FILE* file = image != nullptr ? std::fopen(path.c_str(), "wb") : nullptr;
    if (file == nullptr) return false;
    std::fprintf(file, "P6\n%d %d\n255\n", root.width, root.height);
    for (int y = 0; y < root.height; ++y)
        for (int x = 0; x < root.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                                          static_cast<unsigned char>(pixel)};
            std::fwrite(rgb, 1, 3, file);
        }
    std::fclose(file);
    XDestroyImage(image);
    return true;
}

std::string stateChunk(Instance& instance) {
    void* data = nullptr;
    const VstIntPtr bytes = instance.call(effGetChunk, 0, &data);
    return bytes > 0 && data != nullptr ? std::string(static_cast<const char*>(data), static_cast<size_t>(bytes))
                                        : std::string();
}

// Drags with X Test input from one point of the window to another while the editors idle.
void drag(Display* display, Window window, int x1, int y1, int x2, int y2, std::vector<Instance*>& instances,
          LoopStep loopStep) {
    auto moveTo = [&](int x, int y) {
        quorel::moveXTestPointer(display, window, x, y);
        idle(instances, loopStep, 60);
    };
    moveTo(x1, y1);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    for (int step = 1; step <= 8; ++step) moveTo(x1 + (x2 - x1) * step / 8, y1 + (y2 - y1) * step / 8);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    idle(instances, loopStep, 200);
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--toolkit" && i + 1 < argc) o.toolkit = argv[++i];
        else if (a == "--in-process") o.inProcess = true;
        else if (a == "--share-keys" && i + 1 < argc) o.sharedKeys = std::atoi(argv[++i]);
        else if (a == "--strip-global") o.stripGlobal = true;
        else if (a == "--screenshot" && i + 1 < argc) o.screenshot = argv[++i];
        else if (a == "--unload") o.unload = true;
        else if (a == "--host-thread-value") o.hostThreadValue = true;
        else if (a == "--drag") o.drag = true;
        else if (a == "--idle-ms" && i + 1 < argc) o.idleMilliseconds = std::atoi(argv[++i]);
        else if (a == "--then-load" && i + 1 < argc) o.thenLoad = argv[++i];
        else if (!a.empty() && a[0] != '-') o.builds.push_back(a);
        else return false;
    }
    return !o.builds.empty() && (o.toolkit == "gtk2" || o.toolkit == "gtk4" || o.toolkit == "none");
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);  // the interesting runs end in a crash
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: dorvel-namespaceprobe [--toolkit gtk2|gtk4|none] [--in-process] [--share-keys N]\n"
                             "       [--strip-global] [--screenshot OUT.ppm] [--unload] [--idle-ms MS]\n"
                             "       [--then-load LIBRARY] [--host-thread-value] [--drag] BUILD.so...\n");
        return 2;
    }
    const double start = seconds();
    LoopStep loopStep = startHostToolkit(o.toolkit);
    if (loopStep == nullptr) return 77;
    std::printf("host toolkit %s up in %.3f s, %s\n", o.toolkit.c_str(), seconds() - start, footprint().c_str());
    XInitThreads();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::printf("no display\n");
        return 77;
    }
    std::vector<Instance*> instances;
    for (const std::string& build : o.builds) {
        auto* instance = new Instance;
        if (!load(*instance, build, o) || !openEditor(*instance, display, static_cast<int>(instances.size()))) {
            delete instance;
            break;
        }
        instance->audio = std::thread(runAudio, instance);
        instances.push_back(instance);
    }
    idle(instances, loopStep, o.idleMilliseconds);
    std::printf("after %d ms of idle calls: %s\n", o.idleMilliseconds, footprint().c_str());
    for (size_t i = 0; i < s_namespaceKeys.size(); ++i) {
        // Once its keys are gone, the namespace's GLib ends the process at its next pthread_key_create.
        std::vector<pthread_key_t> left;
        for (pthread_key_t key; s_namespaceKeys[i].create(&key, nullptr) == 0;) left.push_back(key);
        for (pthread_key_t key : left) s_namespaceKeys[i].remove(key);
        std::printf("namespace %zu left %zu of its %d keys unused\n", i + 1, left.size(), o.sharedKeys);
    }
    if (!o.screenshot.empty()) std::printf("screenshot %d\n", writeScreenshot(display, o.screenshot));
    for (Instance* instance : instances) {
        // A state chunk asked for from a thread the host made after the plug-in loaded.
        VstIntPtr bytes = 0;
        std::thread([&] {
            void* data = nullptr;
            bytes = instance->call(effGetChunk, 0, &data);
        }).join();
        std::printf("chunk from a new host thread: %ld bytes; %ld audio blocks\n", static_cast<long>(bytes),
                    instance->blocks.load());
    }
    if (o.drag && !instances.empty()) {
        // The lower box of the default layout, moved by its title: the move must reach the state.
        const std::string before = stateChunk(*instances[0]);
        drag(display, instances[0]->window, 445, 341, 600, 450, instances, loopStep);
        std::printf("a drag of a box %s the state chunk\n", stateChunk(*instances[0]) != before ? "changed" : "did not change");
        if (!o.screenshot.empty()) writeScreenshot(display, o.screenshot + ".drag.ppm");
    }
    if (o.hostThreadValue && !s_namespaceKeys.empty()) {
        // What GLib's GPrivate does when the namespace's code runs on a thread of the host's.
        const NamespaceKeys& keys = s_namespaceKeys.back();
        pthread_key_t key;
        if (keys.create(&key, nullptr) == 0) {
            std::printf("a host thread stores a value under the last namespace's key %u\n", key);
            std::thread([&] { keys.set(key, &key); }).join();
            std::printf("the host thread ended without a report from malloc\n");
            keys.remove(key);
        }
    }
    for (Instance* instance : instances) instance->call(effEditClose);
    idle(instances, loopStep, 100);
    for (size_t i = 0; i < instances.size(); ++i) openEditor(*instances[i], display, static_cast<int>(i));
    idle(instances, loopStep, 500);
    for (Instance* instance : instances) {
        instance->call(effEditClose);
        instance->running = false;
        instance->audio.join();
        instance->call(effMainsChanged, 0);
        instance->call(effClose);
        if (o.unload) std::printf("dlclose %d\n", dlclose(instance->handle));
    }
    std::printf("closed, %s; %.3f s in all\n", footprint().c_str(), seconds() - start);
    if (!o.thenLoad.empty()) {
        // What another plug-in of the host meets afterwards: its libraries' static TLS must still fit.
        void* later = dlopen(o.thenLoad.c_str(), RTLD_NOW | RTLD_LOCAL);
        std::printf("%s loads afterwards: %s\n", o.thenLoad.c_str(), later != nullptr ? "yes" : dlerror());
    }
    return 0;
}
