#pragma once
// Cut, copy, delete and paste through the system clipboard, as selection documents.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/LinkInfo.h"
#include "gui/main/CommandBase.h"

namespace quorel {

class GLObject;

// The clipboard as the commands use it: plain text. The default is the toolkit's; tests
// install one in memory.
class ClipboardAccess {
public:
    virtual ~ClipboardAccess() = default;
    // False when the clipboard cannot be opened or holds no text.
    virtual bool getText(std::string& text) = 0;
    virtual bool setText(const std::string& text) = 0;
    virtual void clear() = 0;
};
// Installs (or, with null, puts back the toolkit's) clipboard; not owned.
void setClipboardAccess(ClipboardAccess* access);
ClipboardAccess& clipboardAccess();

// "Cut Selection", "Copy Selection", "Delete Selection" (the caller's name, translated here).
class CutSelectionCommand : public CommandBase {
public:
    static constexpr int32_t modeCut = 0;
    static constexpr int32_t modeCopy = 1;
    static constexpr int32_t modeDelete = 2;

    CutSelectionCommand(DorvelGroup* group, const std::vector<GLObject*>& selection, DorvelInstance* instance,
                        int32_t mode, const std::string& name);
    // Cut and delete refuse (false, graph untouched) when the selection could not be captured.
    bool doCommand() override;
    bool undoCommand() override;

    const std::string& getSelectionText() const { return selectionText; }

private:
    std::string groupUID;
    int32_t mode;
    std::vector<LinkInfo> links;
    std::vector<std::string> memberUIDs;
    std::string selectionText;
};

// "Paste Selection": the clipboard's text (read once, when the command is made) into a group,
// at an anchor point or shifted by 10 times the canvas's paste count.
class PasteSelectionCommand : public CommandBase {
public:
    PasteSelectionCommand(DorvelGroup* group, DorvelInstance* instance);
    // False, with no change and the modified flag left alone, when the clipboard held no
    // selection document.
    bool doCommand() override;
    bool undoCommand() override;

    bool useAnchor = false;
    float anchorX = -1.0f;
    float anchorY = -1.0f;

    const std::vector<std::string>& pastedUIDs() const { return newUIDs; }

private:
    std::string groupUID;
    std::string clipboardText;
    // What the first paste made, saved by its undo: a redo builds these again, not a new copy.
    std::string pastedText;
    std::vector<std::string> newUIDs;
    std::vector<LinkInfo> newLinks;
};

}  // namespace quorel
