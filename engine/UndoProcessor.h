#pragma once
// The undo history of a patch's editing commands. Submitting a command runs it and, when asked,
// keeps it for undo; undo and redo walk the history. Editing side only (no lock).

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quorel {

class UndoableCommand {
public:
    explicit UndoableCommand(std::string commandName) : name(std::move(commandName)) {}
    virtual ~UndoableCommand() = default;
    UndoableCommand(const UndoableCommand&) = delete;
    UndoableCommand& operator=(const UndoableCommand&) = delete;

    // Both answer whether the change was made.
    virtual bool doCommand() = 0;
    virtual bool undoCommand() = 0;

    const std::string& getName() const { return name; }

private:
    std::string name;
};

class UndoProcessor {
public:
    // The oldest commands are dropped beyond maxCommands.
    explicit UndoProcessor(size_t maxCommands = 100);

    // Takes the command and runs it. Kept for undo when store is true and it succeeded (the
    // commands that could be redone are dropped then); deleted otherwise. Null gives false.
    bool submit(UndoableCommand* command, bool store = true);
    bool undo();
    bool redo();
    bool canUndo() const { return current > 0; }
    bool canRedo() const { return current < commands.size(); }
    void clearCommands();
    size_t commandCount() const { return commands.size(); }
    // The names of the commands undo and redo would run; empty when there is none.
    std::string undoName() const { return canUndo() ? commands[current - 1]->getName() : std::string(); }
    std::string redoName() const { return canRedo() ? commands[current]->getName() : std::string(); }
    // Called after every change of what can be undone or redone (the Edit menu follows it).
    void setChangeListener(std::function<void()> listener) { changeListener = std::move(listener); }

    // The accelerator text shown after the redo menu entry ("\tCtrl+Shift+Z").
    void setRedoAccelerator(const std::string& text) { redoAccelerator = text; }
    const std::string& getRedoAccelerator() const { return redoAccelerator; }

private:
    std::vector<std::unique_ptr<UndoableCommand>> commands;
    size_t current = 0;  // commands before this index are done
    size_t maxCommands;
    std::string redoAccelerator;
    std::function<void()> changeListener;
    void changed() const {
        if (changeListener) changeListener();
    }
};

}  // namespace quorel
