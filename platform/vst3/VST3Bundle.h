#pragma once
// A VST 3 bundle on Linux: the folder "Name.vst3" whose code is
// "Name.vst3/Contents/x86_64-linux/Name.so" (a plain shared object named ".vst3" is accepted too).
// Opening loads the code (RTLD_NOW | RTLD_LOCAL) and calls its "ModuleEntry" with the library
// handle; the code is never unloaded, so "ModuleExit" is never called.

#include <string>

namespace quorel::vst3 {

class Bundle {
public:
    // Null, with the loader's reason, when the path holds no loadable code. entryRefused is set
    // when "ModuleEntry" exists and answered false (the bundle is still returned). An exception
    // thrown by the entry passes through.
    static Bundle* open(const std::string& path, bool& entryRefused, std::string& reason);
    // The shared object a bundle path stands for.
    static std::string codePath(const std::string& bundlePath);

    void* symbol(const char* name) const;
    const std::string& getPath() const { return path; }

private:
    Bundle(std::string path, void* handle) : path(std::move(path)), handle(handle) {}
    std::string path;
    void* handle;
};

}  // namespace quorel::vst3
