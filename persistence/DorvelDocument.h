#pragma once
// The patch document of one engine instance: it owns the main group of the loaded patch,
// remembers the name the patch is known under, and moves the patch between layout files,
// the host's state chunk and the running engine.
//
// Threads: the instance's owner thread, except saveDocument and saveDocumentChunk, which
// also run on whatever thread the host uses for its get-chunk call.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/DocumentInterface.h"

class TiXmlElement;

namespace quorel {

class Dorvel;
class DorvelGroup;
class DorvelInstance;
class ProcessHold;

class DorvelDocument : public DocumentInterface {
public:
    static constexpr const char* defaultLayoutName = "defaultVST.dorvel";

    explicit DorvelDocument(DorvelInstance& owner);
    ~DorvelDocument() override;
    DorvelDocument(const DorvelDocument&) = delete;
    DorvelDocument& operator=(const DorvelDocument&) = delete;

    DorvelGroup* getRootGroup() override { return mainGroup; }
    // The name the patch is known under: a path, or the translated "Untitled".
    std::string getFilePath() override { return fileName; }

    // The default layout, else an empty patch; named "Untitled" either way.
    void openDefaultDocument() override;
    // Where the default layout is: in the user's data folder, else in "layouts" of the program
    // folder ("Application.baseDir", else the plug-in's resource folder). mustExist false:
    // where the user's own one is to be saved.
    static void findDefaultLayout(std::string& path, bool mustExist);
    // Replaces the patch by the layout in the file and names the document *name, else the
    // path. True only for a main layout. A file that exists but is no main layout (not XML,
    // another document, a group file) is refused and the patch, its name and its undo history
    // stay; a missing file gives an empty patch. Afterwards there is always a main group.
    // The host's process calls stay out of both patches meanwhile (ProcessHold): a patch that a
    // call does not leave in time stays, refused as above. Callers stop processing first.
    bool openDocument(const std::string& path, const std::string* name) override;
    // Deletes the patch, forgets the name and empties the undo history.
    void closeDocument();
    // Writes the patch beside the destination, then puts it in place by a rename, so the
    // destination always holds either the old or the whole new layout. Unless skipBackup, an
    // existing destination is kept as path + ".previous". On failure the document keeps its
    // name and modified flag whatever rememberName and clearModified ask.
    bool saveDocument(const std::string& path, const WindowPlacement* placement, bool rememberName,
                      bool clearModified, bool linksByRegistry, bool skipBackup) override;

    // The state chunk for the host's get-chunk call: valid until the next call or the end of
    // the document. False, size 0 and chunk untouched on any failure.
    bool saveDocumentChunk(const uint8_t*& chunk, uint64_t& size);
    // Restores the patch from the host's chunk (read during the call only). A chunk that is
    // damaged, truncated or holds no main layout is refused: the running patch and the
    // processing state stay as they were.
    bool openDocumentChunk(const uint8_t* bytes, uint64_t size) override;

    // Modules whose windows are to be opened once an editor is there.
    std::vector<Dorvel*>& getWindowsToOpen() { return windowsToOpen; }
    const std::string& getFileName() const { return fileName; }
    // Why the last openDocument did not take its file as a layout (unreadable, not XML, nested
    // too deeply, not a main layout); empty after one that did, or that found no file.
    const std::string& getOpenRefusal() const { return openRefusal; }

    // prefix + six random characters, created empty with the mode less the umask, as an ordinary
    // open gives it; "" (logged) when it cannot be.
    static std::string makeTemporaryFile(const std::string& prefix, mode_t mode = 0666);

private:
    // The main group leaves the engine under the graph lock (the audio side only try-locks
    // it), so no block can still be pulling it when it is deleted.
    void replaceMainGroup(DorvelGroup* group);
    // openDocument's work once the layout is parsed (the chunk restore parses it itself).
    bool openParsedLayout(const TiXmlElement* boardLayout, const std::string& name);
    // An empty patch in place of the one there.
    bool openEmpty(const std::string& name);
    // Whether the patch may be replaced under the hold; the refusal says why not.
    bool held(const ProcessHold& hold);
    // Takes the reader's result (null: failed) as the patch, or an empty group in its place.
    bool finishOpen(DorvelGroup* loaded, const std::string& name);
    void deleteGroup(DorvelGroup* group);
    void bindToInstance(DorvelGroup& group);
    void prepareForSave(const WindowPlacement* placement);
    void afterOpen();
    bool stopProcessing();
    bool startProcessing();
    bool isPlaying();

    DorvelInstance& instance;  // not owned
    DorvelGroup* mainGroup = nullptr;  // owned
    std::string fileName;
    std::string openRefusal;
    std::vector<Dorvel*> windowsToOpen;  // not owned
    std::unique_ptr<uint8_t[]> chunkMemory;
};

// Installs the maker through which every engine instance gets a DorvelDocument.
void installDorvelDocumentMaker();

}  // namespace quorel
