#pragma once
// The application object of the plug-in: the first plug-in object of a process starts it (the
// global start-up), the last one ends it (the ordered shutdown of the process-wide services).
// Main thread only. No GUI library is needed: without an editor the system runs without its GUI.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/GuiIdleListener.h"

namespace quorel {

class PluginLog;
class HistoryConfiguration;

class DorvelApp : public GuiIdleListener {
public:
    DorvelApp();
    ~DorvelApp() override;
    DorvelApp(const DorvelApp&) = delete;
    DorvelApp& operator=(const DorvelApp&) = delete;

    // The global start-up; false leaves every plug-in object of this cycle inert.
    virtual bool OnInit();
    // The ordered shutdown: 0 after a normal run, 1 after a failed start-up.
    virtual int OnExit();
    // The GUI library's idle work and pending events (nothing while no GUI runs).
    virtual void processIdle();
    // One line at start: whether an editor can open in this process, and if not, why.
    static void logEditorAvailability();
    // The configured skin, through the GUI's hook: at the start-up, or once the GUI object
    // loads into a running application. Nothing without the hook.
    void loadSkin();
    // The GUI timer's primary listener.
    void onGuiIdle(double elapsedMilliseconds) override;

    // Finds or creates the product folder of domain 0 (user), 1 (local) or 2 (network) and its
    // subfolders, and stores its path in userDataFolders[index]; another index does nothing.
    void prepareUserDataFolder(int32_t index);

    static const char* appName() { return "Dorvel"; }

    std::string resourcesFolder;               // empty when the plug-in has no resource folder
    bool localeActive = false;                 // no translation catalogue is loaded
    std::vector<std::string> userDataFolders;  // always three entries once started; "" = missing
    bool rewireLockedInPlugin = true;          // ReWire mixer neither started nor closed while set
    std::unique_ptr<PluginLog> logFile;
    bool manualPluginWindowResize = false;
    int32_t appearanceMode = -1;
    bool showProgressDialogs = true;
    void* topWindow = nullptr;  // the GUI's top window; none while no GUI runs
    std::string startFailure;   // why the last OnInit answered false; empty after one that succeeded

private:
    void closeLog();
    // This cycle's start-up succeeded (startupComplete stays set from any earlier cycle).
    bool startedThisCycle = false;
};

// The application of the running cycle; null outside a cycle.
DorvelApp* currentDorvelApp();
// The application factory: makes the application object and makes it current.
DorvelApp* createDorvelApp();

// What the plug-in object calls. The first object: makes the application when there is none and
// runs OnInit, answering its result (false = inert cycle). The last object: runs OnExit, deletes
// the application and clears it; does nothing without an application.
bool startDorvelApp();
void stopDorvelApp();

// Process-wide values set by the start-up.
extern bool startupComplete;  // never cleared once set
extern bool noFloatingWindows;
// The canvas's curve resolution: straight segments per cable (1 draws straight lines) and the
// parameter step 1 / cableSteps. GUI thread.
extern int32_t cableSteps;
extern float cableStepSize;
inline constexpr int32_t defaultCableSteps = 30;
// More would cost every frame thousands of evaluations per cable.
inline constexpr int32_t maximumCableSteps = 1000;
// Reads "GL.cableSteps" into both; a stored count outside 1..maximumCableSteps is damaged and
// gives the default (logged).
void loadCableSteps();
extern std::string virtualMIDIPortClientName;
extern std::vector<std::string> virtualMIDIInputNames;
extern std::vector<std::string> virtualMIDIOutputNames;
extern int32_t virtualMIDIUniqueIDBase;
extern std::string appTitle;  // "Quorel Dorvel 0.9767 (<build date>)"

}  // namespace quorel
