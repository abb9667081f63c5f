#pragma once
// The Help menu's latest-version check: one GET of the update service's version text for this
// platform, compared with the running version. The answer is outside input: only a short text of
// two decimal numbers joined by a point counts, and only a 200 answer is read.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorel {

inline constexpr const char* versionCheckPlatformTag = "linuxvst2";
inline constexpr uint32_t runningMajorVersion = 0;
inline constexpr uint32_t runningMinorVersion = 9767;
// Longest body taken as a version text; anything longer is no answer.
inline constexpr size_t versionTextCap = 64;
inline constexpr long versionCheckConnectTimeoutSeconds = 5;
inline constexpr long versionCheckTimeoutSeconds = 10;

// "major.minor", optionally followed by white space (a trailing line break); false otherwise.
bool parseVersionText(std::string_view body, uint32_t& major, uint32_t& minor);

// The message shown for the body: "Version Check", a line break, then "New version available : "
// and the body, "This is an unreleased version!" or "This is the latest version" (translated).
// Empty when the body is no version text.
std::string versionCheckMessage(std::string_view body);

// The service's address for this platform: "Application.updateServer" + "/versions/dorvel" + tag.
std::string versionCheckURL();

// Blocking: runs the request (time-outs set, status 200 required) and returns the message, or
// empty when there is nothing to tell (network failure, error status, no version text: logged).
std::string runVersionCheck(const std::string& url);

}  // namespace quorel
