// A VST2 plug-in with an X11 editor of its own for the window tests: effEditOpen makes a child
// window of the host's window on a display connection of the plug-in's own (as plug-ins do),
// effEditClose destroys it. It records the editor calls, keys and idle calls it gets, and on
// request asks the host for another size (audioMasterSizeWindow) or resizes its own view.

#include <X11/Xlib.h>

#include <cstdio>
#include <vector>

#include "platform/vst2/AudioEffectX.h"

namespace {

struct KeyCall {
    int opcode, index;
    long value;
    float opt;
};

struct Record {
    int opens = 0, closes = 0, idles = 0;
    unsigned long parent = 0, view = 0;
    std::vector<KeyCall> keys;
} record;

Display* display = nullptr;
ERect rect{0, 0, 160, 240};  // top, left, bottom, right
ERect grownRect{0, 0, 0, 0};  // the size effEditOpen switches to, when set

AEffectDispatcherProc glueDispatcher = nullptr;

VstIntPtr recordingDispatcher(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    switch (opcode) {
        case effEditKeyDown:
        case effEditKeyUp: record.keys.push_back({opcode, index, static_cast<long>(value), opt}); return 0;
        case effEditIdle: ++record.idles; return 0;
        default: return glueDispatcher(e, opcode, index, value, ptr, opt);
    }
}

class TestEditor : public AEffEditor {
public:
    using AEffEditor::AEffEditor;
    bool getRect(ERect** out) override {
        *out = &rect;
        return true;
    }
    bool open(void* parent) override {
        AEffEditor::open(parent);
        ++record.opens;
        record.parent = reinterpret_cast<unsigned long>(parent);
        if (display == nullptr) display = XOpenDisplay(nullptr);
        if (display == nullptr || record.parent == 0) return false;
        if (grownRect.right != 0) rect = grownRect;
        // Away from the corner: the host moves the view to its origin.
        record.view = XCreateSimpleWindow(display, record.parent, 5, 5, static_cast<unsigned>(rect.right - rect.left),
                                          static_cast<unsigned>(rect.bottom - rect.top), 0, 0, 0x3366cc);
        XMapWindow(display, record.view);
        XSync(display, False);
        return true;
    }
    void close() override {
        ++record.closes;
        if (display != nullptr && record.view != 0) {
            XDestroyWindow(display, record.view);
            XSync(display, False);
        }
        record.view = 0;
        AEffEditor::close();
    }
};

class TestEditorPlugin : public AudioEffectX {
public:
    explicit TestEditorPlugin(audioMasterCallback master) : AudioEffectX(master, 2, 2) {
        setUniqueID(fourCharCode('D', 't', 'E', 'd'));
        setNumInputs(2);
        setNumOutputs(2);
        canProcessReplacing();
        setEditor(new TestEditor(this));
        cEffect.flags |= effFlagsHasEditor;
        glueDispatcher = cEffect.dispatcher;
        cEffect.dispatcher = recordingDispatcher;
    }
    void processReplacing(float** in, float** out, VstInt32 frames) override {
        for (VstInt32 c = 0; c < 2; ++c)
            for (VstInt32 s = 0; s < frames; ++s) out[c][s] = in[c][s] * values[0];
    }
    void setParameter(VstInt32 index, float value) override {
        if (index >= 0 && index < 2) values[index] = value;
    }
    float getParameter(VstInt32 index) override { return index >= 0 && index < 2 ? values[index] : 0.0f; }
    void getParameterName(VstInt32 index, char* text) override { std::snprintf(text, 9, index == 0 ? "Level" : "Width"); }
    void setProgram(VstInt32 program) override {
        if (program >= 0 && program < 2) curProgram = program;
    }
    void getProgramName(char* name) override { std::snprintf(name, 25, "%s", names[curProgram]); }
    void setProgramName(char* name) override { std::snprintf(names[curProgram], sizeof(names[0]), "%s", name); }
    bool getEffectName(char* name) override {
        std::snprintf(name, 32, "Test Editor");
        return true;
    }
    bool getVendorString(char* text) override {
        std::snprintf(text, 64, "Dorvel; Tests");
        return true;
    }
    // The plug-in moves a parameter in its editor, as a user's drag would.
    void touch(VstInt32 index, float value) {
        setParameter(index, value);
        setParameterAutomated(index, value);
    }
    void askForSize(int width, int height) { sizeWindow(width, height); }
    float values[2] = {0.5f, 0.25f};
    char names[2][25] = {"Soft", "Loud"};
};

TestEditorPlugin* current = nullptr;

}  // namespace

extern "C" {
__attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback master) {
    current = new TestEditorPlugin(master);
    return current->getAeffect();
}
__attribute__((visibility("default"))) int dorvelEditorOpens() { return record.opens; }
__attribute__((visibility("default"))) int dorvelEditorCloses() { return record.closes; }
__attribute__((visibility("default"))) int dorvelEditorIdles() { return record.idles; }
__attribute__((visibility("default"))) unsigned long dorvelEditorParent() { return record.parent; }
__attribute__((visibility("default"))) unsigned long dorvelEditorView() { return record.view; }
__attribute__((visibility("default"))) int dorvelEditorKeyCount() { return static_cast<int>(record.keys.size()); }
// The key call at that position: opcode, index, value and opt.
__attribute__((visibility("default"))) void dorvelEditorKey(int at, int* opcode, int* index, long* value, float* opt) {
    const KeyCall& key = record.keys.at(static_cast<size_t>(at));
    *opcode = key.opcode;
    *index = key.index;
    *value = key.value;
    *opt = key.opt;
}
__attribute__((visibility("default"))) void dorvelEditorReset() { record = Record{}; }
__attribute__((visibility("default"))) void dorvelEditorRect(int width, int height) {
    rect = ERect{0, 0, static_cast<VstInt16>(height), static_cast<VstInt16>(width)};
}
// effEditOpen switches to this size (0 by 0: it keeps the size).
__attribute__((visibility("default"))) void dorvelEditorGrowOnOpen(int width, int height) {
    grownRect = ERect{0, 0, static_cast<VstInt16>(height), static_cast<VstInt16>(width)};
}
__attribute__((visibility("default"))) void dorvelEditorAskSize(int width, int height) {
    if (current) current->askForSize(width, height);
}
__attribute__((visibility("default"))) void dorvelEditorResizeView(int width, int height) {
    if (display == nullptr || record.view == 0) return;
    XResizeWindow(display, record.view, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display, False);
}
__attribute__((visibility("default"))) void dorvelEditorTouch(int index, float value) {
    if (current) current->touch(index, value);
}
}
