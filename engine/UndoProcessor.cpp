/*
 * Keeps a linear history split by one index: commands before it can be undone, those from it
 * onwards redone. The index moves only after a command reports success, so a failed undo or redo
 * can be tried again.
 */
#include "engine/UndoProcessor.h"

namespace quorel {

UndoProcessor::UndoProcessor(size_t maxCommandCount) : maxCommands(maxCommandCount == 0 ? 1 : maxCommandCount) {}

bool UndoProcessor::submit(UndoableCommand* command, bool store) {
    std::unique_ptr<UndoableCommand> owned(command);
    if (!owned) return false;
    if (!owned->doCommand()) return false;
    if (!store) return true;
    commands.erase(commands.begin() + static_cast<std::ptrdiff_t>(current), commands.end());
    commands.push_back(std::move(owned));
    // With a limit of 100, storing a 101st command deletes the oldest, and the index is then reset
    // to the new size.
    if (commands.size() > maxCommands) commands.erase(commands.begin());
    current = commands.size();
    changed();
    return true;
}

bool UndoProcessor::undo() {
    if (!canUndo()) return false;
    if (!commands[current - 1]->undoCommand()) return false;
    --current;
    changed();
    return true;
}

bool UndoProcessor::redo() {
    if (!canRedo()) return false;
    if (!commands[current]->doCommand()) return false;
    ++current;
    changed();
    return true;
}

void UndoProcessor::clearCommands() {
    commands.clear();
    current = 0;
    changed();
}

}  // namespace quorel
