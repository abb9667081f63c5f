#pragma once
// What a module window shows and where it goes, and where a UI message is routed: plain rules
// the window follows, kept apart from the toolkit so tests reach them without a display.

#include <cstdint>
#include <string>

namespace quorel {

// The window's own wx ids and the first id panels take from its counter.
namespace windowIds {
constexpr int frame = 199;
constexpr int random = 200, lock = 201, params = 202, mutate = 203, presetChoice = 204;
constexpr int presetRename = 205, presetAdd = 206, presetAddCopy = 207, presetRemoveMultiple = 208;
constexpr int presetLoad = 209, presetSave = 210, rename = 211, modeChoice = 212, midiLearn = 213;
constexpr int syncLabel = 214, syncChoice = 215, presetAddCopyReadOnly = 216, presetAddN = 217;
constexpr int presetAddNCopies = 218, presetOrganize = 219, presetRemove = 220;
constexpr int lastWindowId = 220;  // the counter's start: the first panel control gets 221
}  // namespace windowIds

// Which controls the bars hold, from the module's capability flags.
struct WindowBars {
    bool presetsBar = false;   // flag 32 or 16
    bool presets = false;      // flag 32: preset choice and "Presets"
    bool parameterButtons = false;  // flag 16: "Params", "Lock", "Random", "Mutate"
    bool midiLearn = false;    // flag 4 and the module has parameters
    bool mode = false;         // flag 8
    bool sync = false;         // a group, or flag 2
    bool syncShown = false;    // flag 2 (a group that cannot follow keeps it hidden)
    int panelRow = 1;          // the growable row of the window's sizer
};
WindowBars windowBars(uint32_t flags, bool hasParameters, bool isGroup);

// The frame's size from the remembered one and the fitted one.
struct WindowSize {
    int width = 0, height = 0;
};
WindowSize moduleWindowSize(int rememberedWidth, int rememberedHeight, int fittedWidth, int fittedHeight);
// The frame's size limited to a display's work area, keeping room for its top to lie 50 down.
WindowSize limitWindowSize(WindowSize size, int areaWidth, int areaHeight);
// A centred window whose top lies at 49 or above moves down to 50.
int centredWindowTop(int top);

// Where a UI message (the module's command without "UI_") goes.
enum class MessageRoute { none, window, panel };
MessageRoute routeUIMessage(const std::string& message);
// The panel's message: the text after "CONTAINED_".
std::string panelMessage(const std::string& message);

}  // namespace quorel
