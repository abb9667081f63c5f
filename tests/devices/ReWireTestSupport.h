/*
 * Scripts a ReWire library from the test side and captures the message boxes the code under test
 * shows. TestLibrary points the loader at a variant's folder, opens the same bundle with dlopen
 * and forwards its helpers to trw_ functions found by name. Loading one file twice yields one
 * object, so what a test scripts is what the manager meets. Build a TestLibrary before calling
 * init() on the manager, and keep one alive at a time, because the folder, the manager and the
 * script state are shared by the whole process.
 */
#pragma once
// The tests' own ReWire library, loaded as the loader finds it, with its script functions.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "base/MessageBox.h"
#include "devices/ReWireManager.h"
#include "platform/rewire/ReWireLibrary.h"

namespace quorel::test::rewire {

class TestLibrary {
public:
    // variant: "full", "noidle", "missing", "old", or "" for a folder without any library.
    explicit TestLibrary(const std::string& variant = "full") {
        // A manager left by an earlier test would keep its old library bound, so it goes before
        // the folder changes.
        ReWireManager::destroy();
        setReWireFolderForTests(variant.empty() ? std::string(DORVEL_TEST_REWIRE) + "/none"
                                                : std::string(DORVEL_TEST_REWIRE) + "/" + variant);
        ReWireManager::setCloseWait(2, 1);
        if (variant.empty()) return;
        handle = dlopen((std::string(DORVEL_TEST_REWIRE) + "/" + variant + "/ReWire.bundle").c_str(), RTLD_NOW);
        EXPECT_NE(handle, nullptr) << dlerror();
        // The object may still be loaded from an earlier test, and then its devices and call log
        // would carry over.
        call<void (*)()>("trw_reset")();
    }
    ~TestLibrary() {
        // The manager's closing calls go into the library, so it is destroyed before the handle is
        // released.
        ReWireManager::destroy();
        setReWireFolderForTests("");
        ReWireManager::setCloseWait(30, 100);
        if (handle != nullptr) dlclose(handle);
    }
    // A copy would call dlclose on the same handle a second time.
    TestLibrary(const TestLibrary&) = delete;
    TestLibrary& operator=(const TestLibrary&) = delete;

    template <class F>
    F call(const char* name) {
        // F must match the signature of the trw_ function exactly, because the cast from dlsym
        // checks nothing.
        void* entry = handle != nullptr ? dlsym(handle, name) : nullptr;
        EXPECT_NE(entry, nullptr) << name;
        return reinterpret_cast<F>(entry);
    }

    int32_t addDevice(const char* name, int32_t channels, int32_t capacity) {
        return call<int32_t (*)(const char*, int32_t, int32_t)>("trw_addDevice")(name, channels, capacity);
    }
    void addBus(int32_t device, uint16_t bus, const char* name) {
        call<void (*)(int32_t, uint16_t, const char*)>("trw_addBus")(device, bus, name);
    }
    void nameChannel(int32_t device, int32_t busIndex, int32_t channel, const char* name) {
        call<void (*)(int32_t, int32_t, int32_t, const char*)>("trw_nameChannel")(device, busIndex, channel, name);
    }
    // Sets all four results at once, so a shorter call puts the later ones back to 1.
    void setResults(int32_t open, int32_t deviceOpen = 1, int32_t drive = 1, int32_t idle = 1) {
        call<void (*)(int32_t, int32_t, int32_t, int32_t)>("trw_setResults")(open, deviceOpen, drive, idle);
    }
    void setEnumerationResults(int32_t count, int32_t info) {
        call<void (*)(int32_t, int32_t)>("trw_setEnumerationResults")(count, info);
    }
    void setPanelConnected(bool connected, int32_t releaseAfterAsks = -1) {
        call<void (*)(int32_t, int32_t)>("trw_setPanelConnected")(connected ? 1 : 0, releaseAfterAsks);
    }
    void queue(int32_t device, const ReWireEvent& event) {
        call<void (*)(int32_t, const ReWireEvent*)>("trw_queueEvent")(device, &event);
    }
    void reportCount(int32_t device, int32_t count) { call<void (*)(int32_t, int32_t)>("trw_reportCount")(device, count); }
    std::string calls() { return call<const char* (*)()>("trw_calls")(); }
    void clearCalls() { call<void (*)()>("trw_clearCalls")(); }
    int32_t drives(int32_t device) { return call<int32_t (*)(int32_t)>("trw_drives")(device); }
    // Refers to the record inside the library. The next drive overwrites it, and adding a device
    // can move it.
    const ReWireDriveIn& lastIn(int32_t device) {
        return *call<const ReWireDriveIn* (*)(int32_t)>("trw_lastDriveIn")(device);
    }
    std::vector<ReWireEvent> lastEvents(int32_t device) {
        const int32_t n = call<int32_t (*)(int32_t)>("trw_lastEventCount")(device);
        const ReWireEvent* events = call<const ReWireEvent* (*)(int32_t)>("trw_lastEvents")(device);
        return std::vector<ReWireEvent>(events, events + n);
    }
    bool panelRunning(int32_t device) { return call<int32_t (*)(int32_t)>("trw_panelRunning")(device) != 0; }
    int32_t closeOKAsked() { return call<int32_t (*)()>("trw_closeOKAsked")(); }

private:
    void* handle = nullptr;
};

// Message boxes shown while it lives, captured.
class ShownMessages {
public:
    // Keeps the presenter found here and puts it back at the end, so captures can be nested.
    ShownMessages() : previous(messagePresenter()) {
        setMessagePresenter([this](const std::string& text, int) {
            shown.push_back(text);
            return 0;
        });
    }
    ~ShownMessages() { setMessagePresenter(previous); }
    std::vector<std::string> shown;

private:
    MessagePresenter previous;
};

inline ReWireEvent event(uint16_t type, int32_t v1 = 0, int32_t v2 = 0, uint16_t bus = 0, uint16_t channel = 0,
                         uint16_t status = 0, uint16_t d1 = 0, uint16_t d2 = 0) {
    ReWireEvent e{};
    e.type = type;
    e.value1 = v1;
    e.value2 = v2;
    e.bus = bus;
    e.channel = channel;
    e.status = status;
    e.data1 = d1;
    e.data2 = d2;
    return e;
}

}  // namespace quorel::test::rewire
