#pragma once
// Points the preferences store at a fresh temporary folder for one test, so that the developer's own
// settings neither change the test's results nor receive its values; restores the store at the end.

#include <string>

#include "platform/cf/PreferenceDomain.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {

class ScopedPreferences {
public:
    ScopedPreferences() : previousRoot(cf::preferencesRoot()) { cf::setPreferencesRoot(folder.str()); }
    ~ScopedPreferences() { cf::setPreferencesRoot(previousRoot); }
    ScopedPreferences(const ScopedPreferences&) = delete;
    ScopedPreferences& operator=(const ScopedPreferences&) = delete;

    // The folder that stands in for $XDG_CONFIG_HOME, and the store's file inside it.
    const std::string& root() const { return folder.str(); }
    std::string file() const { return cf::preferencesFilePath("com.quorel.dorvel"); }

private:
    TempFolder folder;
    std::string previousRoot;
};

}  // namespace quorel::test
