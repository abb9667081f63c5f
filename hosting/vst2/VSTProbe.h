#pragma once
// Learning what one VST2 shared object holds: load it once, open its effect, ask its names, ids,
// flags and the speaker arrangements it accepts, and turn the answers into scan records. The
// probe can run in this process or in a forked child, which contains a plug-in that crashes,
// aborts or hangs while it is asked: the parent then reports the failure and goes on.

#include <exception>
#include <string>
#include <vector>

#include "hosting/vst2/VSTScanCache.h"
#include "platform/vst2/VstInterface.h"

namespace quorel {

class VSTLoadingException : public std::exception {
public:
    explicit VSTLoadingException(std::string text) : message(std::move(text)) {}
    ~VSTLoadingException() override = default;
    const char* what() const noexcept override { return message.c_str(); }

private:
    std::string message;
};

struct ProbeOutcome {
    enum class Failure { none, withMessage, unknown };
    struct LogLine {
        bool error = false;
        std::string text;
    };
    std::vector<VSTPluginRecord> records;
    std::vector<LogLine> log;  // written by the caller, in order
    Failure failure = Failure::none;
    std::string message;  // the exception's text for Failure::withMessage
};

// Sub-plug-ins asked of one shell at most; a shell that repeats an id also ends its walk.
inline constexpr int maxShellPlugins = 1024;

// The folders between the plug-in folder and the file ("" when it lies directly in it), and the
// last component without its extension.
std::string subFolderOf(const std::string& path, const std::string& pluginFolder);
std::string fileNameOf(const std::string& path);
// The four bytes, most significant first, "_" for those that are not printable.
std::string idTextOf(int32_t uniqueId);
// Whether a plug-in found under "main" is a VST2 effect: it answers effIdentify with 'NvEf', or
// reports VST 2.4 or later.
bool identifiesAsVST2(AEffect* effect);

// Appends the file's records; throws VSTLoadingException when the plug-in throws while it is
// asked or closed. pluginFolder names the folder the file was found under.
void probePlugin(const std::string& path, const std::string& pluginFolder, ProbeOutcome& outcome);
// As probePlugin, with every exception caught into the outcome.
ProbeOutcome probeInProcess(const std::string& path, const std::string& pluginFolder);
// In a forked child; a child that dies or does not answer within timeoutMilliseconds gives a
// failure whose message says so. Falls back to probeInProcess when no child can be made.
ProbeOutcome probeContained(const std::string& path, const std::string& pluginFolder, int timeoutMilliseconds);

}  // namespace quorel
