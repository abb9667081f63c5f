#pragma once
// What every fuzz target needs: a private data and preference folder (nothing of the user's
// is read or written), and one initialised engine instance whose patch document is the real one.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "base/MessageBox.h"
#include "core/Preferences.h"
#include "engine/DorvelInstance.h"
#include "engine/FileSystem.h"
#include "groups/PolyphonicDorvel.h"
#include "persistence/DorvelDocument.h"
#include "platform/cf/PreferenceDomain.h"

namespace quorel::fuzz {

inline DorvelInstance& sharedInstance() {
    static DorvelInstance* instance = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "dorvel-fuzz-XXXXXX").string();
        const char* folder = ::mkdtemp(pattern.data());
        if (folder != nullptr) {
            ::setenv("XDG_DATA_HOME", folder, 1);
            cf::setPreferencesRoot(std::string(folder) + "/config");
        }
        forgetTempFolderForTesting();
        writeConfigInt(pref::pluginAutoProcess.name, 0);
        // Message boxes would only be logged; keep the run quiet and fast.
        setMessagePresenter([](const std::string&, int) { return 0; });
        installDorvelDocumentMaker();
        // As the plug-in starts: the polyphonic container's layout element is read too.
        PolyphonicDorvel::installLayoutElement();
        auto* made = new DorvelInstance();
        made->sampleRate = 44100;
        made->blockSize = 64;
        made->init();
        return made;
    }();
    return *instance;
}

// Sets the NUL-separated texts of `rest` as the named attributes of the holder, in order, as far
// as the texts go.
template <typename Holder, size_t N>
void setAttributeTexts(Holder& holder, const char* const (&names)[N], const std::string& rest) {
    size_t start = 0;
    for (const char* name : names) {
        if (start > rest.size()) break;
        const size_t end = rest.find('\0', start);
        holder.setAttribute(name, rest.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

}  // namespace quorel::fuzz
