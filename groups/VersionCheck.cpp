/*
 * Fetches a short version text into a capped buffer, parses it and turns the comparison with the
 * running version into a message. A failure at any step comes back as an empty string, and
 * runVersionCheck logs which step it was.
 */
#include "groups/VersionCheck.h"

#include <cctype>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/PreferenceKeys.h"
#include "groups/HTTPTransfer.h"

namespace quorel {

namespace {

// Digits from pos on; false when there are none or the number would not fit.
bool readNumber(std::string_view text, size_t& pos, uint32_t& value) {
    const size_t start = pos;
    uint64_t number = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) != 0) {
        number = number * 10 + static_cast<uint64_t>(text[pos] - '0');
        // Checked after each digit, so the 64-bit number cannot overflow however many digits
        // follow: 4294967295 passes, 4294967296 is refused at its last digit.
        if (number > UINT32_MAX) return false;
        ++pos;
    }
    value = static_cast<uint32_t>(number);
    return pos > start;
}

}  // namespace

// On false, major and minor may already have been written, so they count only when the result is
// true. "0.9767" and a line break give 0 and 9767; "0.9767b" is refused by the last loop.
bool parseVersionText(std::string_view body, uint32_t& major, uint32_t& minor) {
    if (body.empty() || body.size() > versionTextCap) return false;
    size_t pos = 0;
    if (!readNumber(body, pos, major)) return false;
    if (pos >= body.size() || body[pos] != '.') return false;
    ++pos;
    if (!readNumber(body, pos, minor)) return false;
    for (; pos < body.size(); ++pos)
        if (std::isspace(static_cast<unsigned char>(body[pos])) == 0) return false;
    return true;
}

std::string versionCheckMessage(std::string_view body) {
    uint32_t major = 0, minor = 0;
    if (!parseVersionText(body, major, minor)) return {};
    std::string message = translate("Version Check") + "\n";
    // The parts compare as whole numbers, not as a decimal fraction: against 0.9767, a body of
    // 0.10000 is newer and 0.9700 means an unreleased build is running.
    if (minor > runningMinorVersion || major != runningMajorVersion)
        message += translate("New version available") + " : " + std::string(body);
    else if (minor != runningMinorVersion)
        message += translate("This is an unreleased version!");
    else
        message += translate("This is the latest version");
    return message;
}

std::string versionCheckURL() {
    return readPreferenceText(pref::applicationUpdateServer) + "/versions/dorvel" + versionCheckPlatformTag;
}

std::string runVersionCheck(const std::string& url) {
    MemoryBuffer buffer;
    buffer.cap = versionTextCap;
    const TransferResult result =
        fetchToMemory(url, buffer, TransferTimeouts{versionCheckConnectTimeoutSeconds, versionCheckTimeoutSeconds});
    if (!result.ok) {
        logError() << "VersionCheck - CURLCode: " << result.curlCode;
        return {};
    }
    // A completed transfer can still carry an error page, so the status is tested before the body
    // is read.
    if (result.status != 200) {
        logError() << "VersionCheck - HTTP status: " << result.status;
        return {};
    }
    const std::string message = versionCheckMessage(buffer.bytes);
    if (message.empty()) logError() << "VersionCheck - the answer is no version text";
    return message;
}

}  // namespace quorel
