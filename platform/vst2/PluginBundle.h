#pragma once
// A VST2 plug-in's shared object as the hosting code sees a bundle: an object made from a path,
// whose code is loaded (dlopen with RTLD_NOW | RTLD_LOCAL) and unloaded on request and whose
// entry points are looked up by name. One object per path text for the life of the process.

#include <string>

#include "platform/vst2/VstInterface.h"

// The plug-in's entry ("VSTPluginMain", or the older "main" that most Linux plug-ins export).
using VstPluginEntry = AEffect* (*)(audioMasterCallback host);

class PluginBundle {
public:
    // The object for the path, made on first use; null when the path names no regular file.
    static PluginBundle* create(const std::string& path);

    // True when the code is loaded (also when it was already); the loader's error text otherwise.
    bool loadExecutable();
    void unloadExecutable();
    bool isLoaded() const { return handle != nullptr; }
    // Null when the code is not loaded or lacks the name.
    void* functionPointer(const char* name) const;
    const std::string& getPath() const { return path; }
    const std::string& getLoadError() const { return loadError; }

private:
    explicit PluginBundle(std::string path) : path(std::move(path)) {}
    std::string path;
    std::string loadError;
    void* handle = nullptr;
};
