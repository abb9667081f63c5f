#pragma once
// What the engine instance needs of its patch document: the root group, the document's own
// file path, and saving the patch to a layout file and reading it back. The layout
// persistence implements it and installs a maker; the instance owns the document it made.

#include <cstdint>
#include <string>

#include "core/WindowPlacement.h"

namespace quorel {

class DorvelGroup;
class DorvelInstance;

class DocumentInterface {
public:
    virtual ~DocumentInterface() = default;

    // The patch; null only before a document was opened.
    virtual DorvelGroup* getRootGroup() = 0;
    // The document's own file path ("" while untitled).
    virtual std::string getFilePath() = 0;

    // The user's default layout, else an empty untitled patch; the root group exists afterwards.
    virtual void openDefaultDocument() = 0;
    // Replaces the patch by the layout in the file; the document then takes *name as its own
    // path (the opened path when name is null). Clears the instance's modified flag. False,
    // logged, when the file is missing or not a main layout; the patch may then be whatever
    // the reading left.
    virtual bool openDocument(const std::string& path, const std::string* name) = 0;
    // Writes the whole patch to the file. placement: the editor's window placement, or null.
    // rememberPath false keeps the document's own path; clearModified true clears the
    // instance's modified flag; noBackup false keeps an existing file as "<path>.previous".
    virtual bool saveDocument(const std::string& path, const WindowPlacement* placement, bool rememberPath,
                              bool clearModified, bool writerOption, bool noBackup) = 0;
    // Restores the patch from a plug-in state chunk. Owner thread of the instance only.
    virtual bool openDocumentChunk(const uint8_t* bytes, uint64_t size) = 0;
};

// Makes the document of an instance (the instance's undo processor is its command history;
// the document uses it but does not own it).
using DocumentMaker = DocumentInterface* (*)(DorvelInstance& instance);

// Installs (or, with null, removes) the maker.
void setDocumentMaker(DocumentMaker maker);
// Null while none is installed.
DocumentMaker documentMaker();

}  // namespace quorel
