#pragma once
// The places of the process-wide services that other subsystems bring: each installs its start
// and close calls here, and the application's start-up and exit call them at their fixed place
// in the order. A hook left null is a service this build does not have: its step is skipped.

#include <string>
#include <vector>

namespace quorel {

struct ServiceHooks {
    // Start-up.
    void (*loadSkin)(const std::string& skinName) = nullptr;         // create the skin and load it
    bool (*mainDisplaySize)(int& width, int& height) = nullptr;       // the main display's bounds
    void (*createStreamer)() = nullptr;                               // the disk streamer; its thread starts
    void (*createMediaPool)() = nullptr;                              // with its file filters
    void (*createOSCMonitor)() = nullptr;
    std::string (*userDataFolder)() = nullptr;                        // the user's data folder, "" when missing
    std::vector<std::string> (*userDataFolders)() = nullptr;          // all three, "" for a missing one

    // Exit, in the order they are called.
    void (*destroyTopWindow)() = nullptr;
    void (*stopStreamerThread)() = nullptr;                           // returns once the thread has ended
    void (*closeOSCClient)() = nullptr;
    void (*closeOSCServer)() = nullptr;
    void (*closeOSCMonitor)() = nullptr;
    void (*closeHIDManager)() = nullptr;
    void (*closeReWireManager)() = nullptr;
    void (*closeMediaPool)() = nullptr;
    void (*closeSkin)() = nullptr;
    void (*closeVSTDLLCache)() = nullptr;
    void (*closeCommandManager)() = nullptr;
    void (*clearStreamerSlot)() = nullptr;                            // the streamer object itself stays
    void (*freeToneGeneratorTables)() = nullptr;                      // built again by the next cycle
    void (*clearFormulaLibraryFlag)() = nullptr;                      // loaded again by the next cycle
};

// The one set of hooks; install at load time or before the first plug-in object starts.
ServiceHooks& serviceHooks();

}  // namespace quorel
